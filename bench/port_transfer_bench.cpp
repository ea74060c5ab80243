// Samples across processes through the data ports, with nothing but the
// ports' public interface (so that it builds against either middleware): an
// OutPort of this process pushes, with the flush subscription, to an InPort
// of a second process (this program run with --receive) on 127.0.0.1, whose
// reader thread reads every sample that arrives into the port's bound
// variable. Each iteration first sends as many bytes as the sample's payload
// through a plain TCP socket pair between the same two processes, one block
// and a one-byte answer, as one put() is one request and its reply: the
// anchor, what the machine allows for that size. Counters: samples_per_s,
// MB_per_s (of payload), socket_us and x_socket (the anchor and the write's
// time over it: 2 or less is half the machine's limit or more), read_share
// (the samples the receiver read, of those written).
#include <rtm/RTC.h>
#include <rtm/idl/BasicDataTypeSkel.h>
#include <rtm/idl/InterfaceDataTypesSkel.h>

#include <rtm/InPort.h>
#include <rtm/Manager.h>
#include <rtm/OutPort.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/AnchoredTiming.h"
#include "bench/BenchManager.h"
#include "bench/PortOwner.h"
#include "runtime/OrbMessageLimit.h"
#include "tests/support/TestSupport.h"

namespace {

// The samples, by port name.
void makeSample(RTC::TimedDoubleSeq& sample, int length) {
  sample.tm.sec = sample.tm.nsec = 0;
  sample.data.length(static_cast<CORBA::ULong>(length));
  for (int i = 0; i < length; ++i) sample.data[static_cast<CORBA::ULong>(i)] = 0.25 * i;
}

void makeSample(RTC::CameraImage& sample, int width, int height) {
  sample.tm.sec = sample.tm.nsec = 0;
  sample.width = static_cast<CORBA::UShort>(width);
  sample.height = static_cast<CORBA::UShort>(height);
  sample.bpp = 24;
  sample.format = CORBA::string_dup("bitmap");
  sample.fDiv = 1.0;
  sample.pixels.length(static_cast<CORBA::ULong>(width * height * 3));
  CORBA::Octet* pixels = sample.pixels.get_buffer();
  for (CORBA::ULong i = 0; i < sample.pixels.length(); ++i) pixels[i] = static_cast<CORBA::Octet>(i * 7);
}

void makeSample(RTC::PointCloud& sample, int width, int height) {
  sample.tm.sec = sample.tm.nsec = 0;
  sample.points.length(static_cast<CORBA::ULong>(width * height));
  for (CORBA::ULong i = 0; i < sample.points.length(); ++i) {
    RTC::PointCloudPoint& p = sample.points[i];
    p.point.x = 0.001 * i;
    p.point.y = -0.002 * i;
    p.point.z = 1.5;
    p.colour.r = 0.25;
    p.colour.g = 0.5;
    p.colour.b = 0.75;
  }
}

template <class T>
size_t payloadSize(const T& sample) {
  cdrMemoryStream stream;
  sample >>= stream;
  return stream.bufSize();
}

// --- the receiving process ---

class Sink : public qbench::OwnedPort {
 public:
  // Reads every sample that waits; returns how many.
  virtual long readAll() = 0;
};

template <class T>
class TypedSink : public Sink {
 public:
  explicit TypedSink(const std::string& name) : name_(name), in_(name_.c_str(), value_) {}
  const std::string& name() const override { return name_; }
  RTC::InPortBase* inPort() override { return &in_; }
  long readAll() override {
    long n = 0;
    while (in_.isNew()) {
      if (in_.read()) ++n;
    }
    return n;
  }

 private:
  std::string name_;
  T value_;
  RTC::InPort<T> in_;
};

bool readFully(int fd, void* data, size_t size) {
  char* at = static_cast<char*>(data);
  while (size > 0) {
    const ssize_t n = read(fd, at, size);
    if (n <= 0) return false;
    at += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

bool writeFully(int fd, const void* data, size_t size) {
  const char* at = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = write(fd, at, size);
    if (n <= 0) return false;
    at += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

void noDelay(int fd) {
  int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
}

// Takes one connection and answers each block (its length, then its bytes)
// with one byte.
void answerBlocks(int listener) {
  const int fd = accept(listener, nullptr, nullptr);
  if (fd < 0) return;
  noDelay(fd);
  std::vector<char> block;
  std::uint64_t size = 0;
  while (readFully(fd, &size, sizeof(size))) {
    block.resize(size);
    if (!readFully(fd, block.data(), block.size())) break;
    const char answer = 1;
    if (!writeFully(fd, &answer, 1)) break;
  }
  close(fd);
}

int receive() {
  qbench::BenchManager process("port_transfer_receiver");
  std::vector<std::unique_ptr<qbench::OwnedPort>> ports;
  std::vector<Sink*> sinks;
  for (const char* name : {"vector", "image", "cloud"}) {
    Sink* sink = nullptr;
    if (std::string(name) == "vector") sink = new TypedSink<RTC::TimedDoubleSeq>(name);
    if (std::string(name) == "image") sink = new TypedSink<RTC::CameraImage>(name);
    if (std::string(name) == "cloud") sink = new TypedSink<RTC::PointCloud>(name);
    sinks.push_back(sink);
    ports.emplace_back(sink);
  }
  RTC::RTObject_impl* owner = qbench::createPortOwner(process.manager(), std::move(ports));
  if (owner == nullptr) return 1;

  const int listener = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof(address);
  if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
      listen(listener, 1) != 0 || getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
    return 1;
  std::thread blocks(answerBlocks, listener);

  std::atomic<bool> done(false);
  std::map<std::string, std::atomic<long>> reads;
  for (Sink* sink : sinks) reads[sink->name()] = 0;
  std::thread reader([&] {
    while (!done) {
      for (Sink* sink : sinks) reads[sink->name()] += sink->readAll();
      std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
  });

  for (Sink* sink : sinks) {
    CORBA::String_var ior = process.orb()->object_to_string(sink->reference());
    std::cout << "port " << sink->name() << " " << ior.in() << "\n";
  }
  std::cout << "socket " << ntohs(address.sin_port) << "\nready" << std::endl;
  std::string line;
  while (std::getline(std::cin, line) && line.compare(0, 5, "reads") == 0) {
    std::cout << line;
    for (Sink* sink : sinks) std::cout << " " << sink->name() << "=" << reads[sink->name()];
    std::cout << std::endl;
  }
  done = true;
  reader.join();
  shutdown(listener, SHUT_RDWR);
  close(listener);
  blocks.join();
  owner->exit();
  return 0;
}

// --- the sending process ---

class Source : public qbench::OwnedPort {};

template <class T>
class TypedSource : public Source {
 public:
  explicit TypedSource(const std::string& name) : name_(name), out_(name_.c_str(), value_) {}
  const std::string& name() const override { return name_; }
  RTC::OutPortBase* outPort() override { return &out_; }
  bool write(T& sample) { return out_.write(sample); }

 private:
  std::string name_;
  T value_;
  RTC::OutPort<T> out_;
};

class Sender {
 public:
  Sender()
      : process_("port_transfer_bench"),
        receiver_(new qtest::BackgroundProcess({qtest::binDir() + "/port_transfer_bench", "--receive"})) {
    if (!receiver_->waitForOutput("ready\n", 60)) {
      failure_ = "the receiver did not start: " + receiver_->err();
      return;
    }
    std::map<std::string, std::string> iors;
    std::istringstream lines(receiver_->out());
    std::string word, name, text;
    int socketPort = 0;
    while (lines >> word) {
      if (word == "port" && lines >> name >> text) iors[name] = text;
      if (word == "socket") lines >> socketPort;
    }
    vector_ = new TypedSource<RTC::TimedDoubleSeq>("vector");
    image_ = new TypedSource<RTC::CameraImage>("image");
    cloud_ = new TypedSource<RTC::PointCloud>("cloud");
    std::vector<std::unique_ptr<qbench::OwnedPort>> ports;
    ports.emplace_back(vector_);
    ports.emplace_back(image_);
    ports.emplace_back(cloud_);
    owner_ = qbench::createPortOwner(process_.manager(), std::move(ports));
    if (owner_ == nullptr) {
      failure_ = "no component for the sources";
      return;
    }
    for (Source* source : std::vector<Source*>{vector_, image_, cloud_}) {
      CORBA::Object_var object = process_.orb()->string_to_object(iors[source->name()].c_str());
      RTC::PortService_var sink = RTC::PortService::_narrow(object.in());
      RTC::ConnectorProfile profile = qbench::flushConnector(source->reference(), sink.in());
      if (CORBA::is_nil(sink) || source->reference()->connect(profile) != RTC::RTC_OK) {
        failure_ = "cannot connect " + source->name();
        return;
      }
    }
    socket_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(socketPort));
    if (socket_ < 0 || connect(socket_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
      failure_ = "cannot reach the receiver's socket";
      return;
    }
    noDelay(socket_);
  }

  ~Sender() {
    // The connections go first, while the receiver still answers.
    if (owner_ != nullptr) owner_->exit();
    if (socket_ >= 0) close(socket_);
    receiver_->writeLine("quit");
    receiver_->closeStdin();
    receiver_->wait(60);
  }

  const std::string& failure() const { return failure_; }
  TypedSource<RTC::TimedDoubleSeq>& vector() { return *vector_; }
  TypedSource<RTC::CameraImage>& image() { return *image_; }
  TypedSource<RTC::PointCloud>& cloud() { return *cloud_; }

  // One block of size bytes to the receiver and its answer.
  bool sendBlock(const std::vector<char>& block) {
    const std::uint64_t size = block.size();
    char answer = 0;
    return writeFully(socket_, &size, sizeof(size)) && writeFully(socket_, block.data(), block.size()) &&
           readFully(socket_, &answer, 1);
  }

  // Samples the receiver has read from the port of that name so far.
  long reads(const std::string& port) {
    const std::string request = "reads " + std::to_string(++requests_);
    receiver_->writeLine(request);
    if (!receiver_->waitForOutput(request + " ", 60)) return -1;
    const std::string out = receiver_->out();
    const std::string::size_type line = out.rfind(request + " ");
    const std::string::size_type at = out.find(" " + port + "=", line);
    return at == std::string::npos ? -1 : std::atol(out.c_str() + at + port.size() + 2);
  }

 private:
  qbench::BenchManager process_;
  std::unique_ptr<qtest::BackgroundProcess> receiver_;
  RTC::RTObject_impl* owner_ = nullptr;  // owns the sources
  TypedSource<RTC::TimedDoubleSeq>* vector_ = nullptr;
  TypedSource<RTC::CameraImage>* image_ = nullptr;
  TypedSource<RTC::PointCloud>* cloud_ = nullptr;
  int socket_ = -1;
  int requests_ = 0;
  std::string failure_;
};

Sender* sender = nullptr;

template <class T>
void transfer(benchmark::State& state, TypedSource<T>& source, T& sample) {
  if (!sender->failure().empty()) {
    state.SkipWithError(sender->failure().c_str());
    return;
  }
  const size_t bytes = payloadSize(sample);
  const std::vector<char> block(bytes, 'q');
  // Sizes the buffers on both sides; the reader takes the last of these
  // before the count starts.
  for (int i = 0; i < 3; ++i) source.write(sample);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  const long readBefore = sender->reads(source.name());
  bool ok = true;
  const double seconds = qbench::timeAgainst(
      state, "socket",
      [&] {
        ++sample.tm.sec;
        ok = source.write(sample) && ok;
      },
      [&] { ok = sender->sendBlock(block) && ok; });
  if (!ok) state.SkipWithError("a write or a block failed");
  // The last sample may still be on its way to the reader.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  const double written = static_cast<double>(state.iterations());
  state.counters["samples_per_s"] = seconds > 0.0 ? written / seconds : 0.0;
  state.counters["MB_per_s"] = seconds > 0.0 ? written * static_cast<double>(bytes) / seconds / 1e6 : 0.0;
  state.counters["payload_bytes"] = static_cast<double>(bytes);
  state.counters["read_share"] = static_cast<double>(sender->reads(source.name()) - readBefore) / written;
}

void registerTransfers() {
  static RTC::TimedDoubleSeq vector;
  static RTC::CameraImage smallImage, largeImage;
  static RTC::PointCloud cloud;
  makeSample(vector, 7);
  makeSample(smallImage, 640, 480);
  makeSample(largeImage, 1280, 720);
  makeSample(cloud, 640, 480);
  auto setUp = [](benchmark::internal::Benchmark* b) { b->UseManualTime()->Unit(benchmark::kMicrosecond); };
  setUp(benchmark::RegisterBenchmark("PortTransfer/TimedDoubleSeq/7", [](benchmark::State& state) {
    transfer(state, sender->vector(), vector);
  }));
  setUp(benchmark::RegisterBenchmark("PortTransfer/CameraImage/640x480", [](benchmark::State& state) {
    transfer(state, sender->image(), smallImage);
  }));
  setUp(benchmark::RegisterBenchmark("PortTransfer/CameraImage/1280x720", [](benchmark::State& state) {
    transfer(state, sender->image(), largeImage);
  }));
  setUp(benchmark::RegisterBenchmark("PortTransfer/PointCloud/640x480", [](benchmark::State& state) {
    transfer(state, sender->cloud(), cloud);
  }));
}

}  // namespace

int main(int argc, char** argv) {
  // Point clouds are above omniORB's default message limit; both processes
  // take it from the environment. No thread runs yet.
  quillon::raiseOrbMessageLimit();
  if (argc == 2 && std::string(argv[1]) == "--receive") return receive();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  sender = new Sender();
  registerTransfers();
  benchmark::RunSpecifiedBenchmarks();
  delete sender;
  benchmark::Shutdown();
  return 0;
}
