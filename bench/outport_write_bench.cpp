// OutPort::write through a flush connection to an InPort of the same
// process: writes per second and heap bytes allocated per write, for a
// 640x480 CameraImage and a small TimedDoubleSeq. Allocations are counted by
// interposing malloc and friends, on the writing thread only, after a
// warm-up that sizes the ports' buffers.
// The data types first: the ports' templates find their Any and CDR
// operators at definition.
#include <rtm/RTC.h>
#include <rtm/idl/BasicDataTypeSkel.h>
#include <rtm/idl/InterfaceDataTypesSkel.h>
#include <rtm/Manager.h>
#include <rtm/InPort.h>
#include <rtm/OutPort.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runtime/ManagerGuard.h"
#include "bench/PortOwner.h"

extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* ptr, size_t size);
}

namespace {

__thread bool counting = false;
__thread unsigned long long allocatedBytes = 0;
__thread unsigned long long allocationCount = 0;

void count(size_t size)
{
  if (counting) {
    allocatedBytes += size;
    ++allocationCount;
  }
}

}  // namespace

extern "C" void* malloc(size_t size)
{
  count(size);
  return __libc_malloc(size);
}

extern "C" void* calloc(size_t n, size_t size)
{
  count(n * size);
  return __libc_calloc(n, size);
}

extern "C" void* realloc(void* ptr, size_t size)
{
  count(size);
  return __libc_realloc(ptr, size);
}

namespace {

template <class DataType>
void run(const char* label, DataType& sample, int writes)
{
  DataType outValue;
  DataType inValue;
  RTC::OutPort<DataType> out("out", outValue);
  RTC::InPort<DataType> in("in", inValue);
  coil::Properties none;
  out.init(none);
  in.init(none);
  RTC::ConnectorProfile profile(qbench::flushConnector(out.getPortRef(), in.getPortRef()));
  if (out.getPortRef()->connect(profile) != RTC::RTC_OK) {
    std::printf("%s: connect failed\n", label);
    return;
  }
  // Warm-up: every slot of the InPort's ring buffer and the marshalling
  // buffer reach their steady size.
  for (int i = 0; i < 32; ++i) {
    out.write(sample);
    in.read();
  }
  int failed = 0;
  allocatedBytes = 0;
  allocationCount = 0;
  auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < writes; ++i) {
    sample.tm.sec = static_cast<CORBA::ULong>(i);
    counting = true;
    bool ok = out.write(sample);
    counting = false;
    if (!ok) ++failed;
  }
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  while (in.isNew()) in.read();
  const bool delivered = inValue.tm.sec == sample.tm.sec;
  std::printf("%-28s %8d writes  %10.0f writes/s  %12.1f bytes/write  %8.2f allocs/write  %d failed%s\n",
              label, writes, writes / seconds, static_cast<double>(allocatedBytes) / writes,
              static_cast<double>(allocationCount) / writes, failed,
              delivered ? "" : "  (not delivered)");
  out.disconnect_all();
  out.deactivatePort();
  in.deactivatePort();
}

}  // namespace

int main()
{
  char arg0[] = "outport_write_bench";
  char opt[] = "-o";
  char naming[] = "naming.enable:NO";
  char opt2[] = "-o";
  char endpoint[] = "corba.endpoints:127.0.0.1:";
  // Without components the manager would shut itself down after a while.
  char opt3[] = "-o";
  char stayUp[] = "manager.shutdown_auto:NO";
  char* argv[] = {arg0, opt, naming, opt2, endpoint, opt3, stayUp, nullptr};
  RTC::Manager* manager = RTC::Manager::init(7, argv);
  if (manager == nullptr) return 1;
  manager->activateManager();
  quillon::ManagerGuard guard;
  guard.serve(*manager);

  RTC::CameraImage image;
  image.width = 640;
  image.height = 480;
  image.bpp = 24;
  image.format = CORBA::string_dup("rgb");
  image.fDiv = 1.0;
  image.pixels.length(640 * 480 * 3);
  std::memset(image.pixels.get_buffer(), 0x5a, image.pixels.length());
  run("CameraImage 640x480 rgb", image, 500);

  RTC::TimedDoubleSeq seq;
  seq.data.length(16);
  for (CORBA::ULong i = 0; i < seq.data.length(); ++i) seq.data[i] = i * 0.5;
  run("TimedDoubleSeq 16 doubles", seq, 100000);

  guard.shutdown();
  return 0;
}
