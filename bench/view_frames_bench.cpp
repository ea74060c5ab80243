// What the viewer spends on one sample before it reaches a page: a camera
// image to PNG and its event, a depth cloud to its frame and event, a scan to
// its event, and a page's queue taking one of each.
#include <benchmark/benchmark.h>

#include <string>

#include "tools/view/EventHub.h"
#include "tools/view/StreamEvents.h"

namespace {

RTC::CameraImage image(int width, int height) {
  RTC::CameraImage image;
  image.width = static_cast<CORBA::UShort>(width);
  image.height = static_cast<CORBA::UShort>(height);
  image.bpp = 24;
  image.format = CORBA::string_dup("bitmap");
  image.pixels.length(static_cast<CORBA::ULong>(width * height * 3));
  // A picture of flat shapes, as the host renders them.
  for (CORBA::ULong i = 0; i < image.pixels.length(); ++i)
    image.pixels[i] = static_cast<CORBA::Octet>((i / 3 % width) * 4 / width * 60 + (i % 3) * 30);
  return image;
}

void ImageEvent(benchmark::State& state) {
  const RTC::CameraImage picture = image(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  std::string scratch, error;
  for (auto _ : state) benchmark::DoNotOptimize(quillon::imageJson("CameraRTC0.image", picture, scratch, error));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(ImageEvent)->Args({64, 48})->Args({640, 480})->Args({1280, 720})->Unit(benchmark::kMicrosecond);

void CloudEvent(benchmark::State& state) {
  RTC::PointCloud cloud;
  cloud.points.length(static_cast<CORBA::ULong>(state.range(0)));
  for (CORBA::ULong i = 0; i < cloud.points.length(); ++i) {
    cloud.points[i].point.x = 0.001 * i;
    cloud.points[i].point.y = 1.0;
    cloud.points[i].point.z = -1.0;
    cloud.points[i].colour.r = i % 256;
  }
  std::string scratch;
  for (auto _ : state)
    benchmark::DoNotOptimize(
        quillon::cloudJson("DepthRTC0.pointCloud", cloud, quillon::ColourOrder::BlueGreenRed, 65536, scratch));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(CloudEvent)->Arg(768)->Arg(307200)->Unit(benchmark::kMicrosecond);

void ScanEvent(benchmark::State& state) {
  RTC::RangeData scan;
  scan.config.angularRes = 0.0175;
  scan.ranges.length(181);
  for (CORBA::ULong i = 0; i < 181; ++i) scan.ranges[i] = 1.0 + 0.01 * i;
  for (auto _ : state) benchmark::DoNotOptimize(quillon::scanJson("RangeRTC0.range", scan));
}
BENCHMARK(ScanEvent)->Unit(benchmark::kMicrosecond);

// Publishing a frame and a row to N open pages, and each page taking them.
void HubRound(benchmark::State& state) {
  quillon::EventHub::Limits limits;
  quillon::EventHub hub(limits);
  std::vector<std::shared_ptr<quillon::EventHub::Client>> pages;
  for (int i = 0; i < state.range(0); ++i) pages.push_back(hub.join());
  const std::string frame(4000, 'x');
  std::string out;
  for (auto _ : state) {
    hub.publishFrame("CameraRTC0.image", "image", frame);
    hub.publishRow("RobotRTC0.currentPosition", "[1.0,0.1,0.2,0.3]");
    for (auto& page : pages) hub.take(*page, std::chrono::milliseconds(0), out);
  }
}
BENCHMARK(HubRound)->Arg(1)->Arg(16)->Unit(benchmark::kMicrosecond);

}  // namespace

