#pragma once
// Helpers shared by the tests: a naming service on loopback, temporary
// folders, rtc.conf files and child processes (the headless host, clients).
#include <sys/types.h>

#include <string>
#include <vector>

namespace qtest {

// A temporary folder, removed with its contents on destruction.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// Writes text to a file; returns the path.
std::string writeFile(const std::string& path, const std::string& text);

// Debian's omniNames on 127.0.0.1 on a free port, with a private log folder;
// stopped by its pid on destruction.
class NameServer {
 public:
  NameServer();
  ~NameServer();
  NameServer(const NameServer&) = delete;
  NameServer& operator=(const NameServer&) = delete;
  int port() const { return port_; }
  std::string address() const;  // "127.0.0.1:PORT"
  pid_t pid() const { return pid_; }
  // Stops the process (SIGSTOP) and returns once it has stopped: connections
  // are still taken, calls never answered. thaw() (or the destructor) lets it
  // go on.
  void freeze();
  void thaw();

 private:
  TempDir dir_;
  int port_ = 0;
  pid_t pid_ = -1;
  bool frozen_ = false;
};

// A naming service that takes connections on 127.0.0.1 and never answers a
// call: a socket that listens and never writes.
class SilentNameServer {
 public:
  SilentNameServer();
  ~SilentNameServer();
  SilentNameServer(const SilentNameServer&) = delete;
  SilentNameServer& operator=(const SilentNameServer&) = delete;
  int port() const { return port_; }  // 0 when no socket could be made
  std::string address() const;        // "127.0.0.1:PORT"
  // True once a request has arrived on an accepted connection (within 30 s).
  bool holdRequest();
  // Closes everything: the held call fails and a new one is refused.
  void release();

 private:
  int listener_ = -1;
  int held_ = -1;
  int port_ = 0;
};

// An environment variable as it was on construction, put back on destruction.
class SavedVariable {
 public:
  explicit SavedVariable(const char* name);
  ~SavedVariable();
  SavedVariable(const SavedVariable&) = delete;
  SavedVariable& operator=(const SavedVariable&) = delete;

 private:
  const char* name_;
  bool set_;
  std::string value_;
};

// A free TCP port on 127.0.0.1 (bound and released at once), between
// firstTestPort and lastTestPort.
constexpr int firstTestPort = 10000;
constexpr int lastTestPort = 32767;
int freePort();

// Writes rtc.conf into dir: ORB endpoints on 127.0.0.1 only, naming at the
// given address ("" disables naming), the manager kept alive without
// components, plus extraLines. Returns its path (for RTC_MANAGER_CONFIG).
std::string writeRtcConf(const TempDir& dir, const std::string& nameServerAddress,
                         const std::string& extraLines = "");

struct ProcessResult {
  int exitCode = -1;  // -1 when killed or not started
  std::string out;
  std::string err;
  bool timedOut = false;
};

// Runs argv[0] (a path) with the extra environment entries ("KEY=VALUE"),
// feeds stdinText, collects both outputs; kills the child after the timeout.
ProcessResult runProcess(const std::vector<std::string>& argv, const std::string& stdinText,
                         double timeoutSeconds, const std::vector<std::string>& extraEnv = {});

// A child process running beside the test, its stdout and stderr collected
// by a reader thread; killed on destruction if still running.
class BackgroundProcess {
 public:
  BackgroundProcess(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv = {});
  ~BackgroundProcess();
  BackgroundProcess(const BackgroundProcess&) = delete;
  BackgroundProcess& operator=(const BackgroundProcess&) = delete;

  void writeLine(const std::string& text);
  void closeStdin();
  // True once stdout contains needle (searching everything written so far).
  bool waitForOutput(const std::string& needle, double timeoutSeconds);
  bool waitForError(const std::string& needle, double timeoutSeconds);
  std::string out() const;
  std::string err() const;
  // Exit code; kills the child and returns -1 when it does not end in time.
  int wait(double timeoutSeconds);
  void kill();
  // Stops the child (SIGSTOP) and returns once it has stopped; thaw() lets it
  // go on (SIGCONT).
  void freeze();
  void thaw();
  pid_t pid() const { return pid_; }

 private:
  struct Impl;
  Impl* impl_;
  pid_t pid_ = -1;
};

// The folder of the running test executable: <build>/bin, beside quillon-host.
std::string binDir();
// The source tree's root (for examples/ and the like).
std::string sourceDir();

// Number of non-overlapping occurrences of needle in text.
int countOf(const std::string& text, const std::string& needle);

}  // namespace qtest
