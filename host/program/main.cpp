// quillon-host: a headless host that loads V-REP plug-ins and drives them from
// commands on standard input or in a script file.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <future>
#include <thread>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "host/Control.h"
#include "host/program/Plugins.h"
#include "host/program/Session.h"

namespace {

// Set from the signal handler, tested by the command loop in run() and shared with Session by
// const reference. Nothing here clears it again, so one signal is enough to end the loop.
std::atomic<bool> interrupted(false);

// Only stores the flag, because very little else is permitted inside a signal handler. The real
// shutdown happens in run() once the loop sees the flag.
void onSignal(int) { interrupted = true; }

const char kUsage[] =
    "usage: quillon-host [options]\n"
    "\n"
    "Loads V-REP plug-ins (every libv_repExt*.so beside this program, or those named\n"
    "with --plugin), starts them, and runs the host's main loop, reading commands one\n"
    "a line from standard input (or from --script FILE). At end of input, or on quit,\n"
    "a running simulation is ended, the plug-ins are ended and the program exits 0.\n"
    "Plug-ins are started and ended on the program's UI thread and messaged on its\n"
    "simulation thread, as the simulators do.\n"
    "\n"
    "options:\n"
    "  --as PROFILE          the simulator to stand in for: vrep-3.6 (default),\n"
    "                        coppeliasim-4.4 or coppeliasim-4.6; the 4.x ones load\n"
    "                        libcoppeliaSim.so by bare name through LD_LIBRARY_PATH,\n"
    "                        and also libsimExt*.so plug-ins at start-up\n"
    "  -H                    coppeliasim-4.6 only: no plug-ins at start-up\n"
    "  --load-plugin NAME    coppeliasim-4.6 only: load libsimNAME.so from this program's\n"
    "                        folder on demand, through simInit (repeatable)\n"
    "  --scene PATH          load this scene file at start-up\n"
    "  --plugin PATH         load this plug-in (repeatable; then no folder search)\n"
    "  --script FILE         read commands from FILE instead of standard input\n"
    "  --version-number N    the program version reported to plug-ins (default: the\n"
    "                        profile's, 30602, 40400 or 40600)\n"
    "  --realtime            pace simulation steps to wall-clock time (default: free running)\n"
    "  --help                this text\n"
    "\n"
    "commands:\n"
    "  load PATH       load a scene (only while stopped)\n"
    "  start           start, or resume, the simulation (no steps are made yet)\n"
    "  pause           pause the simulation\n"
    "  stop            stop the simulation (it ends in the next pass: message 286)\n"
    "  step N          make exactly N steps, starting or resuming the simulation if needed;\n"
    "                  afterwards the simulation stays running but makes no further steps\n"
    "                  until a command asks for steps\n"
    "  run SECONDS     like step, for SECONDS of simulated time (rounded to whole steps)\n"
    "  wait SECONDS    keep the main loop going for SECONDS of wall-clock time; while the\n"
    "                  simulation runs (e.g. started by a plug-in) every pass makes a step\n"
    "  menu LABEL      choose the module menu item with that label (message 292)\n"
    "  answer TEXT     confirm the newest open dialog with TEXT as its input\n"
    "  cancel          cancel the newest open dialog\n"
    "  timestep SEC    set the simulation time step (only while stopped; default 0.05)\n"
    "  objects         list the scene tree on standard error: handle type name parent\n"
    "  tubes           the number of tube ends open (sensor models' and plug-ins')\n"
    "  quit            end the program\n"
    "\n"
    "Every pass of the main loop sends the plug-ins message 269 (instance pass), then\n"
    "293; 285 before the first step of a run, 298 before each step (a plug-in that sets\n"
    "its reply data to other than -1 holds the pass), 286 when a run ends, 292 for a\n"
    "menu choice. Between commands the loop keeps passing every ~2 ms without\n"
    "stepping. Every command is followed by one pass. The host's own messages go to\n"
    "standard error; standard output carries what the plug-ins print.\n";

// Lines from a file descriptor, waiting at most a given time for the next one.
class LineReader {
 public:
  // The descriptor is borrowed: run() opens it and closes it after the simulation thread has
  // ended.
  explicit LineReader(int fd) : fd_(fd) {}
  // 1: a line; 0: none within the timeout; -1: end of input.
  int next(std::string& line, int timeoutMs) {
    // Buffered lines are served before the descriptor is touched. If one read brings "start\nstep
    // 5\n", this call returns "start" and the next returns "step 5" without polling.
    for (;;) {
      size_t nl = buffer_.find('\n');
      if (nl != std::string::npos) {
        line = buffer_.substr(0, nl);
        buffer_.erase(0, nl + 1);
        return 1;
      }
      // A last line without a newline still counts: "quit" followed by end of input returns 1 with
      // "quit", and only the following call returns -1.
      if (eof_) {
        if (buffer_.empty()) return -1;
        // The swap leaves the caller's previous line in buffer_, so it must be cleared or that
        // text would come back as another command.
        line.swap(buffer_);
        buffer_.clear();
        return 1;
      }
      pollfd p = {fd_, POLLIN, 0};
      // The timeout applies to each poll, so a line arriving in pieces can take longer than
      // timeoutMs in total.
      int r = poll(&p, 1, timeoutMs);
      // Returning 0 on an interrupted wait lets the caller test its interrupt flag at once instead
      // of waiting again.
      if (r < 0 && errno == EINTR) return 0;
      if (r == 0) return 0;
      char chunk[4096];
      ssize_t n = read(fd_, chunk, sizeof(chunk));
      // EAGAIN means a non-blocking descriptor has nothing to give yet, which is not the end of
      // input.
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) return 0;
      if (n <= 0) {
        if (n < 0)
          std::fprintf(stderr, "quillon-host: cannot read commands: %s; taken as the end of input\n",
                       std::strerror(errno));
        // Going round again, rather than returning -1 here, hands out any unfinished line still in
        // the buffer first.
        eof_ = true;
        continue;
      }
      buffer_.append(chunk, static_cast<size_t>(n));
    }
  }

 private:
  int fd_;
  std::string buffer_;
  bool eof_ = false;
};

// Exit status 2 marks a bad command line; failures after parsing give 1.
int usageError(const std::string& message) {
  std::fprintf(stderr, "quillon-host: %s\n(see quillon-host --help)\n", message.c_str());
  return 2;
}

// The 4.x simulators' launcher puts the program's folder on LD_LIBRARY_PATH
// and starts the program, which loads libcoppeliaSim.so by bare name; the
// stand-in's 4.x program and its libraries sit beside this one. Returns only
// when it cannot start it.
int launchCoppeliaSim(const std::string& profile, char** argv) {
  const std::string folder = qhost::executableFolder();
  const char* before = std::getenv("LD_LIBRARY_PATH");
  // The profile's own folder goes first so that its library is found before others. With folder
  // /opt/q, profile coppeliasim-4.4 and an earlier value /usr/x, the result is
  // /opt/q/coppeliasim-4.4:/usr/x.
  std::string path = folder + "/" + profile;
  // An unset or empty value adds no colon, since the dynamic linker reads an empty entry as the
  // current directory.
  if (before != nullptr && before[0] != '\0') path += std::string(":") + before;
  setenv("LD_LIBRARY_PATH", path.c_str(), 1);
  const std::string program = folder + "/quillon-host-coppeliasim";
  // The linker reads LD_LIBRARY_PATH when a program starts, so the process is replaced after
  // setting it. argv goes along unchanged and the new program parses the same options again.
  execv(program.c_str(), argv);
  std::fprintf(stderr, "quillon-host: cannot start %s: %s\n", program.c_str(), std::strerror(errno));
  return 1;
}

// Parses options, settles the profile, opens the input and loads the scene before any thread or
// plug-in exists, so those failures can simply return. After that, this thread starts and ends the
// start-up plug-ins while a second one runs the command loop.
int run(int argc, char** argv) {
  std::string scene, script, profileName = "vrep-3.6";
  std::vector<std::string> plugins, onDemand;
  bool realtime = false, noStartupPlugins = false;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    // Takes the next word as the option's value and advances i past it, even if it begins with a
    // dash: "--scene -H" names a scene "-H". At the end of the arguments it returns false and
    // leaves out untouched.
    auto value = [&](std::string& out) {
      if (i + 1 >= argc) return false;
      out = argv[++i];
      return true;
    };
    std::string v;
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (arg == "--realtime") {
      realtime = true;
    } else if (arg == "--as") {
      if (!value(profileName)) return usageError("--as needs a profile");
    } else if (arg == "-H") {
      noStartupPlugins = true;
    } else if (arg == "--load-plugin") {
      if (!value(v) || v.empty()) return usageError("--load-plugin needs a name");
      onDemand.push_back(v);
    } else if (arg == "--scene") {
      if (!value(scene)) return usageError("--scene needs a path");
    } else if (arg == "--script") {
      if (!value(script)) return usageError("--script needs a path");
    } else if (arg == "--plugin") {
      if (!value(v)) return usageError("--plugin needs a path");
      plugins.push_back(v);
    } else if (arg == "--version-number") {
      if (!value(v)) return usageError("--version-number needs a number");
      char* end = nullptr;
      // strtol signals overflow through errno but never resets it, so an old error would otherwise
      // reject a good number.
      errno = 0;
      long n = std::strtol(v.c_str(), &end, 10);
      // Empty text needs its own test because end then points at the terminator, as after a full
      // parse. "40400x" stops at the x and is refused; the upper bound keeps the cast to int
      // lossless.
      if (v.empty() || *end != '\0' || errno != 0 || n < 0 || n > 2147483647L)
        return usageError("--version-number needs a whole number, not '" + v + "'");
      qhost::setProgramVersion(static_cast<int>(n));
    } else {
      return usageError("unknown option '" + arg + "'");
    }
  }
  qhost::Profile profile;
  if (!qhost::profileNamed(profileName, profile))
    return usageError("unknown profile '" + profileName + "' (vrep-3.6, coppeliasim-4.4 or coppeliasim-4.6)");
  // Compares the requested profile with that of the library this program runs on. Only a vrep-3.6
  // program launches the other one; a 4.x program that still mismatches reports an error, which
  // prevents it from launching itself endlessly.
  if (profileName != qhost::profileName()) {
    // This program runs on the library of one simulator; another is the 4.x program's.
    if (profile.coppeliaSim && std::string(qhost::profileName()) == "vrep-3.6")
      return launchCoppeliaSim(profileName, argv);
    std::fprintf(stderr, "quillon-host: this program runs on the library of %s, not of %s\n", qhost::profileName(),
                 profileName.c_str());
    return 1;
  }
  if ((noStartupPlugins || !onDemand.empty()) && profileName != "coppeliasim-4.6")
    return usageError("-H and --load-plugin need --as coppeliasim-4.6");

  int input = STDIN_FILENO;
  if (!script.empty()) {
    // Close-on-exec keeps the script's descriptor out of programs started later from this process.
    input = open(script.c_str(), O_RDONLY | O_CLOEXEC);
    if (input < 0) {
      std::fprintf(stderr, "quillon-host: cannot read script '%s': %s\n", script.c_str(), std::strerror(errno));
      return 1;
    }
  }
  if (!scene.empty()) {
    std::string error;
    if (!qhost::loadScene(scene, error)) {
      std::fprintf(stderr, "quillon-host: cannot load scene: %s\n", error.c_str());
      return 1;
    }
    std::fprintf(stderr, "quillon-host: scene loaded: %s\n", scene.c_str());
  }

  // Plug-in output goes to stdout, usually a pipe: make it arrive line by line.
  setvbuf(stdout, nullptr, _IOLBF, 0);
  struct sigaction action;
  // Zeroed flags leave SA_RESTART off, so interrupted blocking calls can fail with EINTR.
  std::memset(&action, 0, sizeof(action));
  action.sa_handler = onSignal;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  // Writing to a pipe whose reader has gone then fails with an error instead of killing the
  // process.
  signal(SIGPIPE, SIG_IGN);

  // This thread is the UI thread: it starts the plug-ins found at start-up
  // and ends them. The simulation thread is named before they start, so that
  // the host tells the two apart from their first call, and runs the loop.
  qhost::setUiThread();
  qhost::Plugins loaded(profile);
  // A two-way handshake: named tells this thread that the simulation thread is registered, started
  // tells that thread that start-up loading is over.
  std::promise<void> named, started;
  // A plain bool is enough, as it is read only after join(), which orders it after the write.
  bool failed = false;
  std::thread simulation([&] {
    qhost::setSimulationThread();
    named.set_value();
    started.get_future().wait();
    // An exception leaving a thread's function would terminate the process, and the handlers in
    // main() cover only the main thread.
    try {
      for (const std::string& name : onDemand) loaded.loadOnDemand(name);
      qhost::Session session(loaded, realtime, interrupted);
      LineReader reader(input);
      std::string line;
      while (!interrupted) {
        // The 2 ms timeout paces the idle loop: with no command waiting, each round makes one pass
        // without a step.
        int r = reader.next(line, 2);
        if (r < 0) break;
        if (r == 0) {
          session.pass(false);
          continue;
        }
        if (!session.execute(line)) break;
      }
      // Quit, end of input and a signal all arrive here. The run is ended before the on-demand
      // plug-ins are, so they are still loaded when it finishes.
      session.finish();
      loaded.endOnDemand();
    } catch (const std::exception& e) {
      std::fprintf(stderr, "quillon-host: fatal: %s\n", e.what());
      failed = true;
    }
  });
  named.get_future().wait();
  if (!noStartupPlugins)
    loaded.load(plugins.empty() ? qhost::findPlugins(qhost::executableFolder(), profile) : plugins);
  // Needed even when start-up loading was skipped, or the simulation thread would wait forever and
  // join() with it.
  started.set_value();
  simulation.join();
  // Comes after the join, so the command loop can no longer be using the plug-ins.
  loaded.end();
  if (input != STDIN_FILENO) close(input);
  return failed ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return run(argc, argv);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "quillon-host: fatal: %s\n", e.what());
  } catch (...) {
    std::fprintf(stderr, "quillon-host: fatal error\n");
  }
  return 1;
}
