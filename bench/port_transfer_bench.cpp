// Samples across processes through the data ports, with nothing but the
// ports' public interface (so that it builds against either middleware): an
// OutPort of this process pushes, with the flush subscription, to an InPort
// of a second process (this program run with --receive) on 127.0.0.1, whose
// reader thread reads each sample into the port's bound variable and reports
// it back on a socket of its own. Each iteration first sends as many bytes
// as the sample's payload through a plain TCP socket pair between the same
// two processes, one block and a one-byte answer, as one put() is one
// request and its reply: the anchor, what the machine allows for that size.
// Both start once the reader has read the sample before, so that neither
// shares the machine with the reader; the timed block follows an untimed one
// and a read through it, so that it meets the socket at its best. Counters:
// samples_per_s, MB_per_s (of payload), socket_us and x_socket (the anchor,
// and the write's time over it: 2 or less is half the machine's limit or
// more), read_us (the receiver's read() of one sample, beside the timed
// part).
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

// The samples: a vector of doubles, an image and a point cloud.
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

// What the reader reports after each read of a port that delivered.
struct ReadReport {
  std::uint32_t sink;          // the port's index
  std::uint32_t samples;       // samples read
  std::uint64_t nanoseconds;   // the time the reads took
};

// A listening socket on 127.0.0.1; its port in port, -1 on failure.
int listenOnLoopback(int& port) {
  const int listener = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof(address);
  if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
      listen(listener, 1) != 0 || getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
    return -1;
  port = ntohs(address.sin_port);
  return listener;
}

int connectToLoopback(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  if (fd < 0 || connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) return -1;
  noDelay(fd);
  return fd;
}

const char* const sinkNames[] = {"vector", "image", "cloud"};

int receive() {
  qbench::BenchManager process("port_transfer_receiver");
  std::vector<std::unique_ptr<qbench::OwnedPort>> ports;
  std::vector<Sink*> sinks = {new TypedSink<RTC::TimedDoubleSeq>(sinkNames[0]),
                              new TypedSink<RTC::CameraImage>(sinkNames[1]),
                              new TypedSink<RTC::PointCloud>(sinkNames[2])};
  for (Sink* sink : sinks) ports.emplace_back(sink);
  RTC::RTObject_impl* owner = qbench::createPortOwner(process.manager(), std::move(ports));
  int blocksPort = 0, readsPort = 0;
  const int blocksListener = listenOnLoopback(blocksPort);
  const int readsListener = listenOnLoopback(readsPort);
  if (owner == nullptr || blocksListener < 0 || readsListener < 0) return 1;
  std::thread blocks(answerBlocks, blocksListener);

  for (Sink* sink : sinks) {
    CORBA::String_var ior = process.orb()->object_to_string(sink->reference());
    std::cout << "port " << sink->name() << " " << ior.in() << "\n";
  }
  std::cout << "sockets " << blocksPort << " " << readsPort << "\nready" << std::endl;

  std::atomic<bool> done(false);
  std::thread reader([&] {
    const int reports = accept(readsListener, nullptr, nullptr);
    if (reports < 0) return;
    noDelay(reports);
    while (!done) {
      for (std::uint32_t i = 0; i < sinks.size(); ++i) {
        const auto start = std::chrono::steady_clock::now();
        const long samples = sinks[i]->readAll();
        if (samples == 0) continue;
        const ReadReport report = {
            i, static_cast<std::uint32_t>(samples),
            static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                           std::chrono::steady_clock::now() - start)
                                           .count())};
        if (!writeFully(reports, &report, sizeof(report))) done = true;
      }
      std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
    close(reports);
  });

  std::string line;
  while (std::getline(std::cin, line) && line != "quit") {
  }
  done = true;
  // Ends an accept that still waits, for a sender that never connected.
  shutdown(blocksListener, SHUT_RDWR);
  shutdown(readsListener, SHUT_RDWR);
  reader.join();
  blocks.join();
  close(blocksListener);
  close(readsListener);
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
    int blocksPort = 0, readsPort = 0;
    while (lines >> word) {
      if (word == "port" && lines >> name >> text) iors[name] = text;
      if (word == "sockets") lines >> blocksPort >> readsPort;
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
    socket_ = connectToLoopback(blocksPort);
    reports_ = connectToLoopback(readsPort);
    if (socket_ < 0 || reports_ < 0) failure_ = "cannot reach the receiver's sockets";
  }

  ~Sender() {
    // The connections go first, while the receiver still answers.
    if (owner_ != nullptr) owner_->exit();
    if (socket_ >= 0) close(socket_);
    if (reports_ >= 0) close(reports_);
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

  // Waits until the receiver has read samples samples from the port of that
  // index in all; false if it stopped reporting.
  bool awaitReads(std::uint32_t sink, long samples) {
    while (readSamples_[sink] < samples) {
      ReadReport report;
      if (!readFully(reports_, &report, sizeof(report)) || report.sink >= 3) return false;
      readSamples_[report.sink] += report.samples;
      readNanoseconds_[report.sink] += report.nanoseconds;
    }
    return true;
  }
  long readSamples(std::uint32_t sink) const { return readSamples_[sink]; }
  double readNanoseconds(std::uint32_t sink) const { return static_cast<double>(readNanoseconds_[sink]); }

 private:
  qbench::BenchManager process_;
  std::unique_ptr<qtest::BackgroundProcess> receiver_;
  RTC::RTObject_impl* owner_ = nullptr;  // owns the sources
  TypedSource<RTC::TimedDoubleSeq>* vector_ = nullptr;
  TypedSource<RTC::CameraImage>* image_ = nullptr;
  TypedSource<RTC::PointCloud>* cloud_ = nullptr;
  int socket_ = -1;
  int reports_ = -1;
  long readSamples_[3] = {0, 0, 0};
  std::uint64_t readNanoseconds_[3] = {0, 0, 0};
  std::string failure_;
};

Sender* sender = nullptr;

// Reads every cache line of block.
unsigned touch(const std::vector<char>& block) {
  unsigned sum = 0;
  for (size_t i = 0; i < block.size(); i += 64) sum += static_cast<unsigned char>(block[i]);
  return sum;
}

template <class T>
void transfer(benchmark::State& state, TypedSource<T>& source, std::uint32_t sink, T& sample) {
  if (!sender->failure().empty()) {
    state.SkipWithError(sender->failure().c_str());
    return;
  }
  const size_t bytes = payloadSize(sample);
  const std::vector<char> block(bytes, 'q');
  bool ok = true;
  // Sizes the buffers on both sides.
  long written = sender->readSamples(sink);
  for (int i = 0; i < 3; ++i) {
    ok = source.write(sample) && ok;
    ok = sender->awaitReads(sink, ++written) && ok;
  }
  const long readBefore = sender->readSamples(sink);
  const double readNanosecondsBefore = sender->readNanoseconds(sink);
  double writeSeconds = 0.0;
  double socketSeconds = 0.0;
  for (auto _ : state) {
    ok = sender->awaitReads(sink, written) && ok;
    // The socket at its best: its threads awake and the block in the cache
    // (as the sample's payload is once marshalled), after an untimed block.
    ok = sender->sendBlock(block) && ok;
    benchmark::DoNotOptimize(touch(block));
    const auto start = std::chrono::steady_clock::now();
    ok = sender->sendBlock(block) && ok;
    const auto middle = std::chrono::steady_clock::now();
    ++sample.tm.sec;
    ok = source.write(sample) && ok;
    const double seconds = qbench::secondsBetween(middle, std::chrono::steady_clock::now());
    ++written;
    state.SetIterationTime(seconds);
    writeSeconds += seconds;
    socketSeconds += qbench::secondsBetween(start, middle);
  }
  ok = sender->awaitReads(sink, written) && ok;
  if (!ok) state.SkipWithError("a write, a block or a read failed");
  const double writes = static_cast<double>(state.iterations());
  state.counters["samples_per_s"] = writeSeconds > 0.0 ? writes / writeSeconds : 0.0;
  state.counters["MB_per_s"] = writeSeconds > 0.0 ? writes * static_cast<double>(bytes) / writeSeconds / 1e6 : 0.0;
  state.counters["payload_bytes"] = static_cast<double>(bytes);
  state.counters["socket_us"] = benchmark::Counter(socketSeconds * 1e6, benchmark::Counter::kAvgIterations);
  state.counters["x_socket"] = socketSeconds > 0.0 ? writeSeconds / socketSeconds : 0.0;
  const long reads = sender->readSamples(sink) - readBefore;
  state.counters["read_us"] = reads > 0 ? (sender->readNanoseconds(sink) - readNanosecondsBefore) / 1e3 / reads : 0.0;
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
    transfer(state, sender->vector(), 0, vector);
  }));
  setUp(benchmark::RegisterBenchmark("PortTransfer/CameraImage/640x480", [](benchmark::State& state) {
    transfer(state, sender->image(), 1, smallImage);
  }));
  setUp(benchmark::RegisterBenchmark("PortTransfer/CameraImage/1280x720", [](benchmark::State& state) {
    transfer(state, sender->image(), 1, largeImage);
  }));
  setUp(benchmark::RegisterBenchmark("PortTransfer/PointCloud/640x480", [](benchmark::State& state) {
    transfer(state, sender->cloud(), 2, cloud);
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
