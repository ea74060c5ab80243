// Samples across processes through the data ports, with nothing but the
// ports' public interface (so that it builds against either middleware): an
// OutPort of this process pushes, with the flush subscription, to an InPort
// of a second process (this program run with --receive) on 127.0.0.1, whose
// reader thread reads every sample that waits into the port's bound variable
// and reports each read, with the time it ended, on a socket of its own.
//
// Measured at the sink and sustained: each iteration sends a burst of
// samples back to back and counts the time from the first write to the end
// of the receiver's read of the last one, and the samples it read. Beside
// it, in the same iteration and in alternating order, the anchor: a burst of
// as many blocks of the payload's size through a plain TCP socket pair
// between the same two processes, each block answered with one byte before
// the next goes, as each put() is one request and its reply; the receiver
// reads each block whole into memory and reports the one that ends a burst.
// Counters:
// samples_per_s and MB_per_s (of payload) at the sink, socket_per_s, of_socket
// (the ports' rate over the socket's), lost (samples written but never read:
// the buffer overwrote them), write_us (the time inside one write(), which
// returns with the put's reply: socket_us over it bounds of_socket, whatever
// the receiver's reads cost), socket_us (one block of the socket's burst),
// read_us (the receiver's read() of one sample).
#include <rtm/RTC.h>
#include <rtm/idl/BasicDataTypeSkel.h>
#include <rtm/idl/InterfaceDataTypesSkel.h>

#include <rtm/InPort.h>
#include <rtm/Manager.h>
#include <rtm/OutPort.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <iostream>
#include <map>
#include <mutex>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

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
  // The sequence number (tm.sec) of the last sample read.
  virtual std::uint32_t lastSequence() const = 0;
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
  std::uint32_t lastSequence() const override { return static_cast<std::uint32_t>(value_.tm.sec); }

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

std::uint64_t steadyNanoseconds() {
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
          .count());
}

// What the receiver reports after each read of a port that delivered, and
// after each block of the socket pair. The steady clock is the system's
// monotonic clock, the same in both processes.
struct ReadReport {
  std::uint32_t sink;          // the port's index, or socketSink
  std::uint32_t samples;       // samples (blocks) read
  std::uint32_t sequence;      // the last one's sequence number
  std::uint32_t unused;
  std::uint64_t nanoseconds;   // the time the reads took
  std::uint64_t endedAt;       // steadyNanoseconds() when they ended
};

const std::uint32_t socketSink = 3;

// The receiver's end of the reports socket, shared by the reader and the
// block thread.
class Reports {
 public:
  void attach(int fd) {
    std::lock_guard<std::mutex> lock(mutex_);
    fd_ = fd;
  }
  bool send(const ReadReport& report) {
    std::lock_guard<std::mutex> lock(mutex_);
    return fd_ >= 0 && writeFully(fd_, &report, sizeof(report));
  }

 private:
  std::mutex mutex_;
  int fd_ = -1;
};

// The header of a block: its length, its sequence number, and whether it
// ends a burst.
struct BlockHeader {
  std::uint64_t size;
  std::uint32_t sequence;
  std::uint32_t last;
};

// Takes one connection and answers each block with one byte once it has
// read it whole; reports the block that ends a burst, with the count since
// the one before, after its answer.
void answerBlocks(int listener, Reports& reports) {
  const int fd = accept(listener, nullptr, nullptr);
  if (fd < 0) return;
  noDelay(fd);
  std::vector<char> block;
  BlockHeader header = {0, 0, 0};
  std::uint32_t blocks = 0;
  while (readFully(fd, &header, sizeof(header))) {
    block.resize(header.size);
    if (!readFully(fd, block.data(), block.size())) break;
    const std::uint64_t endedAt = steadyNanoseconds();
    ++blocks;
    const char answer = 1;
    if (!writeFully(fd, &answer, 1)) break;
    if (header.last != 0) {
      reports.send({socketSink, blocks, header.sequence, 0, 0, endedAt});
      blocks = 0;
    }
  }
  close(fd);
}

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
  Reports reports;
  std::thread blocks(answerBlocks, blocksListener, std::ref(reports));

  for (Sink* sink : sinks) {
    CORBA::String_var ior = process.orb()->object_to_string(sink->reference());
    std::cout << "port " << sink->name() << " " << ior.in() << "\n";
  }
  std::cout << "sockets " << blocksPort << " " << readsPort << "\nready" << std::endl;

  std::atomic<bool> done(false);
  std::thread reader([&] {
    const int fd = accept(readsListener, nullptr, nullptr);
    if (fd < 0) return;
    noDelay(fd);
    reports.attach(fd);
    // Its polls wake when asked, not up to 50 us later, so that samples do
    // not wait in the buffer for it.
    prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
    while (!done) {
      for (std::uint32_t i = 0; i < sinks.size(); ++i) {
        const std::uint64_t start = steadyNanoseconds();
        const long samples = sinks[i]->readAll();
        if (samples == 0) continue;
        const std::uint64_t end = steadyNanoseconds();
        if (!reports.send({i, static_cast<std::uint32_t>(samples), sinks[i]->lastSequence(), 0, end - start, end}))
          done = true;
      }
      std::this_thread::sleep_for(std::chrono::microseconds(20));
    }
    reports.attach(-1);
    close(fd);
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

  // One block to the receiver, its header and bytes in one call as a
  // request goes, and its answer.
  bool sendBlock(const std::vector<char>& block, std::uint32_t sequence, bool last) {
    BlockHeader header = {block.size(), sequence, last ? 1u : 0u};
    iovec parts[2] = {{&header, sizeof(header)}, {const_cast<char*>(block.data()), block.size()}};
    size_t left = sizeof(header) + block.size();
    while (left > 0) {
      const ssize_t n = writev(socket_, parts, 2);
      if (n <= 0) return false;
      left -= static_cast<size_t>(n);
      size_t sent = static_cast<size_t>(n);
      for (iovec& part : parts) {
        const size_t taken = sent < part.iov_len ? sent : part.iov_len;
        part.iov_base = static_cast<char*>(part.iov_base) + taken;
        part.iov_len -= taken;
        sent -= taken;
      }
    }
    char answer = 0;
    return readFully(socket_, &answer, 1);
  }

  // What the receiver read of one sink up to a sequence number.
  struct Reads {
    long samples = 0;          // samples (blocks) read
    double nanoseconds = 0.0;  // the time their reads took
    std::uint64_t endedAt = 0; // when the read of the last one ended
  };

  // Takes the receiver's reports until it has read the sample (block) with
  // that sequence number from the sink of that index; what it read of that
  // sink since the call before. False if the receiver stopped reporting.
  bool awaitSequence(std::uint32_t sink, std::uint32_t sequence, Reads& reads) {
    reads = pending_[sink];
    pending_[sink] = Reads();
    while (!(reads.samples > 0 && lastSequence_[sink] == sequence)) {
      ReadReport report;
      if (!readFully(reports_, &report, sizeof(report)) || report.sink > socketSink) return false;
      Reads& into = report.sink == sink ? reads : pending_[report.sink];
      into.samples += report.samples;
      into.nanoseconds += static_cast<double>(report.nanoseconds);
      into.endedAt = report.endedAt;
      lastSequence_[report.sink] = report.sequence;
    }
    return true;
  }

 private:
  qbench::BenchManager process_;
  std::unique_ptr<qtest::BackgroundProcess> receiver_;
  RTC::RTObject_impl* owner_ = nullptr;  // owns the sources
  TypedSource<RTC::TimedDoubleSeq>* vector_ = nullptr;
  TypedSource<RTC::CameraImage>* image_ = nullptr;
  TypedSource<RTC::PointCloud>* cloud_ = nullptr;
  int socket_ = -1;
  int reports_ = -1;
  Reads pending_[socketSink + 1];
  std::uint32_t lastSequence_[socketSink + 1] = {0, 0, 0, 0};
  std::string failure_;
};

Sender* sender = nullptr;

// Sequence numbers, one series for all ports and the socket; 0 is never
// sent.
std::uint32_t nextSequence = 0;

// A burst of count samples through the port, each written once the write
// before has returned, as fast as the port takes them; false if a write
// failed or the receiver stopped reporting. seconds runs from the first
// write to the end of the receiver's read of the last one.
// writeSeconds adds the time spent inside write().
template <class T>
bool portBurst(TypedSource<T>& source, std::uint32_t sink, T& sample, int count, double& seconds,
               Sender::Reads& reads, double& writeSeconds) {
  bool ok = true;
  const std::uint64_t start = steadyNanoseconds();
  std::uint64_t writing = 0;
  for (int i = 0; i < count; ++i) {
    sample.tm.sec = ++nextSequence;
    const std::uint64_t before = steadyNanoseconds();
    ok = source.write(sample) && ok;
    writing += steadyNanoseconds() - before;
  }
  writeSeconds += static_cast<double>(writing) / 1e9;
  ok = sender->awaitSequence(sink, nextSequence, reads) && ok;
  seconds = static_cast<double>(reads.endedAt - start) / 1e9;
  return ok;
}

// The same through the socket pair.
bool socketBurst(const std::vector<char>& block, int count, double& seconds) {
  bool ok = true;
  const std::uint64_t start = steadyNanoseconds();
  for (int i = 0; i < count; ++i) ok = sender->sendBlock(block, ++nextSequence, i + 1 == count) && ok;
  Sender::Reads reads;
  ok = sender->awaitSequence(socketSink, nextSequence, reads) && ok;
  seconds = static_cast<double>(reads.endedAt - start) / 1e9;
  return ok;
}

template <class T>
void transfer(benchmark::State& state, TypedSource<T>& source, std::uint32_t sink, T& sample, int burst) {
  if (!sender->failure().empty()) {
    state.SkipWithError(sender->failure().c_str());
    return;
  }
  const size_t bytes = payloadSize(sample);
  const std::vector<char> block(bytes, 'q');
  double seconds = 0.0;
  Sender::Reads reads;
  // Sizes the buffers on both sides.
  double writeSeconds = 0.0;
  bool ok = portBurst(source, sink, sample, 3, seconds, reads, writeSeconds) && socketBurst(block, 3, seconds);
  writeSeconds = 0.0;
  double portSeconds = 0.0, socketSeconds = 0.0, readNanoseconds = 0.0;
  long samplesRead = 0, written = 0, blocks = 0;
  bool socketFirst = false;
  for (auto _ : state) {
    // Alternating order, so that neither always follows the other.
    socketFirst = !socketFirst;
    double socketBurstSeconds = 0.0;
    if (socketFirst) ok = socketBurst(block, burst, socketBurstSeconds) && ok;
    ok = portBurst(source, sink, sample, burst, seconds, reads, writeSeconds) && ok;
    if (!socketFirst) ok = socketBurst(block, burst, socketBurstSeconds) && ok;
    state.SetIterationTime(seconds);
    portSeconds += seconds;
    socketSeconds += socketBurstSeconds;
    samplesRead += reads.samples;
    readNanoseconds += reads.nanoseconds;
    written += burst;
    blocks += burst;
  }
  if (!ok) state.SkipWithError("a write, a block or a read failed");
  const double rate = portSeconds > 0.0 ? static_cast<double>(samplesRead) / portSeconds : 0.0;
  const double socketRate = socketSeconds > 0.0 ? static_cast<double>(blocks) / socketSeconds : 0.0;
  state.counters["samples_per_s"] = rate;
  state.counters["MB_per_s"] = rate * static_cast<double>(bytes) / 1e6;
  state.counters["payload_bytes"] = static_cast<double>(bytes);
  state.counters["socket_per_s"] = socketRate;
  state.counters["of_socket"] = socketRate > 0.0 ? rate / socketRate : 0.0;
  state.counters["lost"] = static_cast<double>(written - samplesRead);
  state.counters["write_us"] = written > 0 ? writeSeconds * 1e6 / static_cast<double>(written) : 0.0;
  state.counters["socket_us"] = blocks > 0 ? socketSeconds * 1e6 / static_cast<double>(blocks) : 0.0;
  state.counters["read_us"] = samplesRead > 0 ? readNanoseconds / 1e3 / static_cast<double>(samplesRead) : 0.0;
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
    transfer(state, sender->vector(), 0, vector, 2000);
  }));
  setUp(benchmark::RegisterBenchmark("PortTransfer/CameraImage/640x480", [](benchmark::State& state) {
    transfer(state, sender->image(), 1, smallImage, 200);
  }));
  setUp(benchmark::RegisterBenchmark("PortTransfer/CameraImage/1280x720", [](benchmark::State& state) {
    transfer(state, sender->image(), 1, largeImage, 60);
  }));
  setUp(benchmark::RegisterBenchmark("PortTransfer/PointCloud/640x480", [](benchmark::State& state) {
    transfer(state, sender->cloud(), 2, cloud, 20);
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
