/*
 * Creates the surroundings a test needs: temporary folders and configuration files, a real or mute
 * naming service on loopback, and child processes whose output can be searched. Most helpers tie a
 * resource to an object, so a folder, socket, variable or process is dealt with when that object's
 * scope ends. Children started through spawnChild talk over three pipes, which runProcess drains
 * in the calling thread and BackgroundProcess in a reader thread that shares its text under a
 * mutex. A child may be reaped just once, so BackgroundProcess remembers whether that happened and
 * keeps the status.
 */
#include "tests/support/TestSupport.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <limits.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <random>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace qtest {
namespace {

using Clock = std::chrono::steady_clock;

// Based on the steady clock, so a change of the system's date neither shortens nor stretches a
// timeout.
double secondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

void removeTree(const std::string& path) {
  std::string cmd = "rm -rf '" + path + "'";
  if (std::system(cmd.c_str()) != 0) {
    // Nothing more to do: a leftover temporary folder does not fail a test.
  }
}

// Owns both ends; a closed end becomes -1, so closing it again, or destroying the Pipe later, does
// nothing. O_CLOEXEC keeps these descriptors out of programs exec'd by the test, where a stray
// write end would hold back end of file.
struct Pipe {
  int fd[2] = {-1, -1};
  Pipe() {
    if (pipe2(fd, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  }
  void closeRead() { if (fd[0] >= 0) { close(fd[0]); fd[0] = -1; } }
  void closeWrite() { if (fd[1] >= 0) { close(fd[1]); fd[1] = -1; } }
  ~Pipe() { closeRead(); closeWrite(); }
};

// Forks and execs argv with the current environment plus extraEnv; the
// child's stdin/stdout/stderr are the given pipe ends.
pid_t spawnChild(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv,
                 Pipe& in, Pipe& out, Pipe& err) {
  // Both pointer arrays are built before fork: the process may have several threads, and the child
  // should then make only async-signal-safe calls until execve, which rules out allocating. The
  // arrays point into argv and env, which must not change until the exec.
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string entry(*e);
    bool overridden = false;
    for (const std::string& extra : extraEnv) {
      std::string key = extra.substr(0, extra.find('='));
      // Comparing through the "=" matches whole names: an extra "PATH=/x" compares five
      // characters, so "PATH=/bin" is dropped while "PATHEXT=y" stays.
      if (entry.compare(0, key.size() + 1, key + "=") == 0) overridden = true;
    }
    if (!overridden) env.push_back(entry);
  }
  env.insert(env.end(), extraEnv.begin(), extraEnv.end());
  std::vector<char*> cargv;
  for (const std::string& a : argv) cargv.push_back(const_cast<char*>(a.c_str()));
  cargv.push_back(nullptr);
  std::vector<char*> cenv;
  for (const std::string& e : env) cenv.push_back(const_cast<char*>(e.c_str()));
  cenv.push_back(nullptr);

  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    // dup2 clears close-on-exec on the copies, so the program keeps 0, 1 and 2 while the original
    // pipe ends vanish at execve.
    dup2(in.fd[0], 0);
    dup2(out.fd[1], 1);
    dup2(err.fd[1], 2);
    // The child leads a group of its own, which lets a kill of the negative pid reach its
    // descendants too.
    setpgid(0, 0);
    execve(cargv[0], cargv.data(), cenv.data());
    // Reached only when execve fails. The parent finds this text in the child's error output and
    // 127 as its exit code.
    const char msg[] = "exec failed\n";
    if (write(2, msg, sizeof(msg) - 1) < 0) _exit(127);
    _exit(127);
  }
  // The parent drops the child's ends; if it kept the write ends of out and err, its own reads
  // would never see end of file.
  in.closeRead();
  out.closeWrite();
  err.closeWrite();
  return pid;
}

// Appends one chunk of at most 64 KiB. End of file and a read error both give false, which callers
// take as the stream being closed.
bool readInto(int fd, std::string& sink) {
  char buf[65536];
  ssize_t n = read(fd, buf, sizeof(buf));
  if (n > 0) {
    sink.append(buf, static_cast<size_t>(n));
    return true;
  }
  return false;
}

// A normal exit with 3 gives 3; a child ended by a signal gives -1.
int exitCodeOf(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  return -1;
}

// Stops a child of this process and returns once it has stopped: SIGSTOP
// wakes one thread of the child, and until that thread runs (later, on a busy
// machine) the others go on serving. False when the child ended instead
// (its status in *status).
bool stopChild(pid_t pid, int* status) {
  if (::kill(pid, SIGSTOP) != 0) return false;
  for (;;) {
    // WUNTRACED makes waitpid report a stop as well as an end. When the pid comes back without
    // being stopped, the child has been reaped here and must not be waited for again.
    const pid_t r = waitpid(pid, status, WUNTRACED);
    if (r == pid && WIFSTOPPED(*status)) return true;
    if (r == pid || (r < 0 && errno != EINTR)) return false;
  }
}

}  // namespace

TempDir::TempDir() {
  const char* base = getenv("TMPDIR");
  std::string templ = std::string(base != nullptr ? base : "/tmp") + "/quillon-test-XXXXXX";
  // mkdtemp replaces the X characters in place, so it needs a writable, null-terminated copy.
  std::vector<char> buf(templ.begin(), templ.end());
  buf.push_back('\0');
  if (mkdtemp(buf.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = buf.data();
}

TempDir::~TempDir() { removeTree(path_); }

std::string writeFile(const std::string& path, const std::string& text) {
  std::ofstream f(path, std::ios::binary);
  f << text;
  if (!f) throw std::runtime_error("cannot write " + path);
  return path;
}

namespace {
bool bindable(int port) {
  int s = socket(AF_INET, SOCK_STREAM, 0);
  if (s < 0) return false;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<uint16_t>(port));
  const bool ok = bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0;
  close(s);
  return ok;
}
}  // namespace

// Below the kernel's ephemeral range (32768 and up), where every ORB endpoint,
// viewer and client socket of the tests running beside this one gets its
// port: a port picked there and released could be taken by one of them before
// the server meant for it binds, and a client would then talk GIOP to another
// test's process. Picked at random, so that tests starting together rarely
// pick the same one.
int freePort() {
  static std::mutex mutex;
  // Seeded once per process; mixing in the pid separates processes that start at the same clock
  // reading. The mutex guards the engine, whose state changes with each draw.
  static std::mt19937 pick(static_cast<std::mt19937::result_type>(
      std::chrono::steady_clock::now().time_since_epoch().count() ^ (getpid() << 16)));
  std::lock_guard<std::mutex> guard(mutex);
  std::uniform_int_distribution<int> ports(firstTestPort, lastTestPort);
  for (int attempt = 0; attempt < 1000; ++attempt) {
    const int port = ports(pick);
    if (bindable(port)) return port;
  }
  throw std::runtime_error("cannot find a free port");
}

namespace {
bool portAccepts(int port) {
  int s = socket(AF_INET, SOCK_STREAM, 0);
  if (s < 0) return false;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<uint16_t>(port));
  bool ok = connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0;
  close(s);
  return ok;
}
// Lists the root context with the command line client; the five-second limit keeps a server that
// accepts but does not answer from blocking the caller.
bool nameServiceAnswers(int port) {
  ProcessResult r = runProcess({"/usr/bin/nameclt", "-ORBInitRef",
                                "NameService=corbaloc::127.0.0.1:" + std::to_string(port) + "/NameService",
                                "list"},
                               "", 5.0);
  return r.exitCode == 0;
}
}  // namespace

NameServer::NameServer() {
  // pid_ stays -1 until a server has proved ready, so it both ends the loop and tells the
  // destructor whether there is something to stop. Each of the five attempts draws a new port and
  // waits up to 10 seconds.
  for (int attempt = 0; attempt < 5 && pid_ < 0; ++attempt) {
    port_ = freePort();
    std::string p = std::to_string(port_);
    std::vector<std::string> argv = {"/usr/bin/omniNames", "-start", p, "-datadir", dir_.path(),
                                     "-errlog", dir_.file("errlog"),
                                     "-ORBendPoint", "giop:tcp:127.0.0.1:" + p};
    pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
      int devnull = open("/dev/null", O_RDWR);
      dup2(devnull, 0);
      dup2(devnull, 1);
      dup2(devnull, 2);
      setpgid(0, 0);
      std::vector<char*> cargv;
      for (const std::string& a : argv) cargv.push_back(const_cast<char*>(a.c_str()));
      cargv.push_back(nullptr);
      execv(cargv[0], cargv.data());
      _exit(127);
    }
    Clock::time_point start = Clock::now();
    while (secondsSince(start) < 10.0) {
      // omniNames accepts connections a moment before its root context
      // answers; ready means a client can list it.
      if (portAccepts(port_) && nameServiceAnswers(port_)) {
        pid_ = pid;
        break;
      }
      int status = 0;
      if (waitpid(pid, &status, WNOHANG) == pid) break;  // died: port taken meanwhile
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (pid_ < 0) {
      ::kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
  }
  if (pid_ < 0) throw std::runtime_error("omniNames did not start");
}

NameServer::~NameServer() {
  if (pid_ > 0) {
    // A stopped process does not act on SIGTERM until it is continued, so a frozen server is
    // thawed first. It then has about 3 seconds to leave before SIGKILL.
    thaw();
    ::kill(pid_, SIGTERM);
    Clock::time_point start = Clock::now();
    int status = 0;
    while (waitpid(pid_, &status, WNOHANG) == 0) {
      if (secondsSince(start) > 3.0) {
        ::kill(pid_, SIGKILL);
        waitpid(pid_, &status, 0);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
}

std::string NameServer::address() const { return "127.0.0.1:" + std::to_string(port_); }

void NameServer::freeze() {
  int status = 0;
  if (pid_ > 0 && !frozen_) frozen_ = stopChild(pid_, &status);
}

void NameServer::thaw() {
  if (frozen_) ::kill(pid_, SIGCONT);
  frozen_ = false;
}

// Port 0 from the zeroed address lets the kernel choose, and getsockname reads the choice back.
// port_ stays 0 if a step fails. Once listening, the kernel completes connections even before
// accept is called.
SilentNameServer::SilentNameServer() : listener_(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof(address);
  if (listener_ >= 0 && bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
      listen(listener_, 16) == 0 && getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) == 0)
    port_ = ntohs(address.sin_port);
}

SilentNameServer::~SilentNameServer() { release(); }

std::string SilentNameServer::address() const { return "127.0.0.1:" + std::to_string(port_); }

// Waits for a connection, then for its first bytes, each with its own 30-second limit. The bytes
// are read and dropped, and the connection stays open in held_ so that the caller keeps waiting
// for a reply.
bool SilentNameServer::holdRequest() {
  pollfd waiting = {listener_, POLLIN, 0};
  if (poll(&waiting, 1, 30000) != 1) return false;
  held_ = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
  if (held_ < 0) return false;
  pollfd asked = {held_, POLLIN, 0};
  char request[512];
  return poll(&asked, 1, 30000) == 1 && read(held_, request, sizeof(request)) > 0;
}

void SilentNameServer::release() {
  if (held_ >= 0) close(held_);
  if (listener_ >= 0) close(listener_);
  // Resetting both descriptors makes the destructor's call harmless after an explicit release.
  held_ = listener_ = -1;
}

// set_ tells an unset variable from an empty one. Only the name's pointer is kept, so the string
// must outlive this object, as a literal does.
SavedVariable::SavedVariable(const char* name) : name_(name), set_(std::getenv(name) != nullptr) {
  if (set_) value_ = std::getenv(name);
}

SavedVariable::~SavedVariable() {
  if (set_)
    setenv(name_, value_.c_str(), 1);
  else
    unsetenv(name_);
}

std::string writeRtcConf(const TempDir& dir, const std::string& nameServerAddress,
                         const std::string& extraLines) {
  std::string text =
      "corba.endpoints: 127.0.0.1:\n"
      "manager.shutdown_on_nortcs: NO\n"
      "manager.shutdown_auto: NO\n"
      "logger.enable: NO\n";
  if (nameServerAddress.empty()) {
    text += "naming.enable: NO\n";
  } else {
    text += "naming.enable: YES\ncorba.nameservers: " + nameServerAddress + "\n";
  }
  text += extraLines;
  // Ends the last extra line with a newline if it lacks one; an empty extraLines adds nothing.
  if (!extraLines.empty() && extraLines.back() != '\n') text += "\n";
  return writeFile(dir.file("rtc.conf"), text);
}

ProcessResult runProcess(const std::vector<std::string>& argv, const std::string& stdinText,
                         double timeoutSeconds, const std::vector<std::string>& extraEnv) {
  ProcessResult result;
  Pipe in, out, err;
  pid_t pid = spawnChild(argv, extraEnv, in, out, err);
  // With SIGPIPE ignored, writing to a child that has closed its stdin fails with an error instead
  // of ending the test process. The setting applies to the whole process and stays in force.
  signal(SIGPIPE, SIG_IGN);
  size_t written = 0;
  // Without input the child sees end of file on stdin at once, so one that reads to the end does
  // not hang.
  if (stdinText.empty()) in.closeWrite();
  Clock::time_point start = Clock::now();
  bool outOpen = true, errOpen = true;
  // Runs until both outputs reach end of file or time is up; on a timeout the text gathered so far
  // stays in the result.
  while (outOpen || errOpen) {
    double left = timeoutSeconds - secondsSince(start);
    if (left <= 0) {
      result.timedOut = true;
      ::kill(-pid, SIGKILL);
      break;
    }
    std::vector<pollfd> fds;
    if (outOpen) fds.push_back({out.fd[0], POLLIN, 0});
    if (errOpen) fds.push_back({err.fd[0], POLLIN, 0});
    if (in.fd[1] >= 0) fds.push_back({in.fd[1], POLLOUT, 0});
    // Adding 1 keeps a remainder below a millisecond from becoming a zero wait: 0.0004 s gives 1
    // ms. Longer waits are cut to 100 ms, so 0.25 s gives 251, then 100.
    int ms = static_cast<int>(left * 1000) + 1;
    if (poll(fds.data(), fds.size(), ms > 100 ? 100 : ms) < 0) continue;
    for (const pollfd& p : fds) {
      // Any event counts, not just POLLIN: a hang-up without data must still lead to a read, whose
      // end of file closes the stream.
      if (p.revents == 0) continue;
      if (p.fd == out.fd[0] && !readInto(out.fd[0], result.out)) outOpen = false;
      if (p.fd == err.fd[0] && !readInto(err.fd[0], result.err)) errOpen = false;
      if (p.fd == in.fd[1]) {
        ssize_t n = write(in.fd[1], stdinText.data() + written, stdinText.size() - written);
        // A write may take only part of the text, so the next round resumes at written. Closing
        // after the last byte, or on an error, gives the child its end of file.
        if (n > 0) written += static_cast<size_t>(n);
        if (n < 0 || written == stdinText.size()) in.closeWrite();
      }
    }
  }
  int status = 0;
  waitpid(pid, &status, 0);
  result.exitCode = result.timedOut ? -1 : exitCodeOf(status);
  return result;
}

// The mutex guards outText, errText and ended, which the reader thread shares with the test.
// status and reaped are not touched by the reader.
struct BackgroundProcess::Impl {
  Pipe in, out, err;
  mutable std::mutex mutex;
  std::condition_variable changed;
  std::string outText, errText;
  bool ended = false;
  std::thread reader;
  int status = 0;
  bool reaped = false;
};

BackgroundProcess::BackgroundProcess(const std::vector<std::string>& argv,
                                     const std::vector<std::string>& extraEnv)
    : impl_(new Impl) {
  signal(SIGPIPE, SIG_IGN);
  pid_ = spawnChild(argv, extraEnv, impl_->in, impl_->out, impl_->err);
  Impl* impl = impl_;
  impl_->reader = std::thread([impl] {
    bool outOpen = true, errOpen = true;
    while (outOpen || errOpen) {
      pollfd fds[2];
      nfds_t n = 0;
      if (outOpen) fds[n++] = {impl->out.fd[0], POLLIN, 0};
      if (errOpen) fds[n++] = {impl->err.fd[0], POLLIN, 0};
      if (poll(fds, n, 100) <= 0) continue;
      for (nfds_t i = 0; i < n; ++i) {
        if (fds[i].revents == 0) continue;
        std::string chunk;
        // Reading happens before the lock is taken, so the mutex is held only while the text is
        // appended.
        bool alive = readInto(fds[i].fd, chunk);
        std::lock_guard<std::mutex> lock(impl->mutex);
        if (fds[i].fd == impl->out.fd[0]) {
          if (alive) impl->outText += chunk; else outOpen = false;
        } else {
          if (alive) impl->errText += chunk; else errOpen = false;
        }
        impl->changed.notify_all();
      }
    }
    // Set after the last append and under the same lock, so whoever sees ended also sees the
    // complete text; the notification spares waiters the rest of their timeout.
    std::lock_guard<std::mutex> lock(impl->mutex);
    impl->ended = true;
    impl->changed.notify_all();
  });
}

BackgroundProcess::~BackgroundProcess() {
  // The order matters: killing the child closes its pipe ends, the reader then meets end of file
  // and can be joined, and only after that may the Impl it uses be deleted.
  kill();
  if (impl_->reader.joinable()) impl_->reader.join();
  delete impl_;
}

// Repeats after partial writes and gives up silently once the child no longer reads. After
// closeStdin it does nothing.
void BackgroundProcess::writeLine(const std::string& text) {
  if (impl_->in.fd[1] < 0) return;
  std::string line = text + "\n";
  size_t done = 0;
  while (done < line.size()) {
    ssize_t n = write(impl_->in.fd[1], line.data() + done, line.size() - done);
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

void BackgroundProcess::closeStdin() { impl_->in.closeWrite(); }

namespace {
// The caller must hold the lock; text and ended are references, so each wake-up sees what the
// reader has added since.
bool waitForText(std::unique_lock<std::mutex>& lock, std::condition_variable& changed,
                 const std::string& text, const std::string& needle, const bool& ended,
                 double timeoutSeconds) {
  Clock::time_point deadline =
      Clock::now() + std::chrono::milliseconds(static_cast<long>(timeoutSeconds * 1000));
  // The whole text is searched each time, so a needle split over chunks is found: "rea" alone
  // fails, and after "dy" arrives "ready" matches.
  while (text.find(needle) == std::string::npos) {
    if (ended || changed.wait_until(lock, deadline) == std::cv_status::timeout) {
      // A last search, because text may have arrived just as the deadline passed.
      return text.find(needle) != std::string::npos;
    }
  }
  return true;
}
}  // namespace

bool BackgroundProcess::waitForOutput(const std::string& needle, double timeoutSeconds) {
  std::unique_lock<std::mutex> lock(impl_->mutex);
  return waitForText(lock, impl_->changed, impl_->outText, needle, impl_->ended, timeoutSeconds);
}

bool BackgroundProcess::waitForError(const std::string& needle, double timeoutSeconds) {
  std::unique_lock<std::mutex> lock(impl_->mutex);
  return waitForText(lock, impl_->changed, impl_->errText, needle, impl_->ended, timeoutSeconds);
}

std::string BackgroundProcess::out() const {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  return impl_->outText;
}

std::string BackgroundProcess::err() const {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  return impl_->errText;
}

int BackgroundProcess::wait(double timeoutSeconds) {
  // Later calls answer from the stored status, since the pid can no longer be waited for.
  if (impl_->reaped) return exitCodeOf(impl_->status);
  Clock::time_point start = Clock::now();
  while (true) {
    pid_t r = waitpid(pid_, &impl_->status, WNOHANG);
    if (r == pid_) {
      impl_->reaped = true;
      // Joining the reader first means out() and err() are complete when the exit code is
      // returned.
      if (impl_->reader.joinable()) impl_->reader.join();
      return exitCodeOf(impl_->status);
    }
    if (secondsSince(start) > timeoutSeconds) {
      kill();
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

void BackgroundProcess::freeze() {
  if (impl_->reaped || pid_ <= 0) return;
  // If the child ended instead of stopping, stopChild has already collected its status. Marking it
  // reaped lets wait() return that exit code and keeps kill() from signalling the old pid.
  if (!stopChild(pid_, &impl_->status) && !WIFSTOPPED(impl_->status)) impl_->reaped = true;
}

void BackgroundProcess::thaw() {
  if (!impl_->reaped && pid_ > 0) ::kill(pid_, SIGCONT);
}

void BackgroundProcess::kill() {
  // Signals the group to reach descendants, then the child itself. SIGKILL also ends a stopped
  // process, so a frozen child needs no thaw.
  if (impl_->reaped || pid_ <= 0) return;
  ::kill(-pid_, SIGKILL);
  ::kill(pid_, SIGKILL);
  waitpid(pid_, &impl_->status, 0);
  impl_->reaped = true;
  // Not a normal exit as exitCodeOf decodes it, so wait() after kill() returns -1.
  impl_->status = -1;
}

std::string binDir() {
  char path[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", path, sizeof(path) - 1);
  if (n <= 0) return ".";
  // readlink adds no terminating null, so the length comes from its result. "/b/bin/t" becomes
  // "/b/bin".
  std::string exe(path, static_cast<size_t>(n));
  return exe.substr(0, exe.rfind('/'));
}

std::string sourceDir() { return QUILLON_SOURCE_DIR; }

int countOf(const std::string& text, const std::string& needle) {
  // An empty needle would match at the same position forever, as the search advances by its
  // length. Otherwise matches do not overlap: "aa" in "aaa" counts 1.
  if (needle.empty()) return 0;
  int count = 0;
  for (std::string::size_type pos = text.find(needle); pos != std::string::npos;
       pos = text.find(needle, pos + needle.size())) {
    ++count;
  }
  return count;
}

}  // namespace qtest
