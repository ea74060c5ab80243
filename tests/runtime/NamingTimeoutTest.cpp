// The headless host and the plug-in against a naming service that takes
// calls and never answers: omniNames stopped after the start, or a socket
// that was never anything else. Each call is bounded by the plug-in's call
// time-out, so the host thread, the runner and the end go on. And the end of
// a host whose names are gone: the manager's shutdown() throws at the first
// unbind that fails, and the plug-in still ends with its ORB.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/plugin/OutputOrder.h"
#include "tests/support/TestSupport.h"

namespace {

using outputorder::inOrder;

const char* const managerUpLine = " --- Failed to create RTC.\n";

std::string hostName() {
  char name[256] = {};
  gethostname(name, sizeof(name) - 1);
  return name;
}

// Where out has a line that starts with head and ends with tail (the time
// taken, between them, varies); npos when it has none.
std::string::size_type timedLine(const std::string& out, const std::string& head, const std::string& tail) {
  for (std::string::size_type at = out.find(head); at != std::string::npos; at = out.find(head, at + 1)) {
    const std::string::size_type end = out.find('\n', at);
    const std::string line = out.substr(at, end == std::string::npos ? std::string::npos : end - at);
    if ((at == 0 || out[at - 1] == '\n') && line.size() >= head.size() + tail.size() &&
        line.compare(line.size() - tail.size(), tail.size(), tail) == 0)
      return at;
  }
  return std::string::npos;
}

// The end of the runner's and the spawn's lines for a naming call that timed out.
std::string namingTail(const std::string& address, const std::string& timeout, const std::string& consequence) {
  return " s: a naming service of corba.nameservers (" + address + ") did not answer within the call time-out of " +
         timeout + " ms; " + consequence;
}

// The headless host with the arm scene, its manager naming nameServer, with
// extraConf in its rtc.conf.
class Host {
 public:
  Host(const std::string& nameServer, const std::string& extraConf)
      : conf_(qtest::writeRtcConf(dir_, nameServer, extraConf)),
        process_({qtest::binDir() + "/quillon-host", "--plugin", qtest::binDir() + "/libv_repExtQuillon.so",
                  "--scene", qtest::sourceDir() + "/examples/arm.json"},
                 {"RTC_MANAGER_CONFIG=" + conf_}) {}

  // Waits until spawns reach the running manager (a spawn it refuses, two
  // "?", prints its line only then); by then DEDIRED has been registered.
  bool waitForManager() {
    for (int attempt = 0; attempt < 60; ++attempt) {
      process_.writeLine("menu Add Object RTC\nanswer Floor\nanswer a?b");
      if (process_.waitForOutput(managerUpLine, 1.0)) return true;
    }
    return false;
  }

  qtest::BackgroundProcess& process() { return process_; }

 private:
  qtest::TempDir dir_;
  std::string conf_;
  qtest::BackgroundProcess process_;
};

// The issue as a user meets it, with the plug-in's default time-out (also on
// 2.0, whose own default corba.args the plug-in replaces by 1.x's empty one):
// the spawn's registration waits 5 s on the stopped naming service, then the
// host steps and quits.
TEST(NamingTimeout, ASpawnWaitsOnlyTheTimeOutForAStoppedNamingService) {
  qtest::NameServer names;
  Host host(names.address(), "");
  ASSERT_TRUE(host.waitForManager()) << host.process().out();
  names.freeze();
  host.process().writeLine("menu Add Gyro RTC\nanswer Gyro\nanswer\nstep 10\nobjects");
  EXPECT_TRUE(host.process().waitForError("PoseMarker", 40)) << host.process().out();
  host.process().writeLine("quit");
  host.process().closeStdin();
  EXPECT_EQ(host.process().wait(40), 0);
  const std::string out = host.process().out();
  EXPECT_TRUE(inOrder(out, {" -- Spawning GyroRTC (objectName = Gyro)",
                            " - Registering RTC(Gyro) in RTCHolder", " - Starting RobotRTC(Gyro)",
                            " - Stopping RobotRTC(Gyro)", " - ManagerRunner::svc() ends.", "exiting v_repEnd"}));
  const std::string::size_type line = timedLine(out, " --- createComponent took ",
                                                namingTail(names.address(), "5000", "GyroRTC0 may be missing there."));
  ASSERT_NE(line, std::string::npos) << out;
  EXPECT_LT(line, out.find(" - Registering RTC(Gyro) in RTCHolder"));
}

// Stopped after the names were bound: the manager's shutdown unbinds them,
// each call bounded, and SIGTERM ends the host as quit does.
TEST(NamingTimeout, TheEndUnbindsWithinTheTimeOutAndSaysSo) {
  qtest::NameServer names;
  Host host(names.address(), "corba.args: -ORBclientCallTimeOutPeriod 2000");
  ASSERT_TRUE(host.waitForManager()) << host.process().out();
  host.process().writeLine("menu Add Gyro RTC\nanswer Gyro\nanswer");
  ASSERT_TRUE(host.process().waitForOutput(" - Registering RTC(Gyro) in RTCHolder\n", 20)) << host.process().out();
  names.freeze();
  kill(host.process().pid(), SIGTERM);
  EXPECT_EQ(host.process().wait(40), 0);
  const std::string out = host.process().out();
  EXPECT_EQ(qtest::countOf(out, " --- createComponent took "), 0) << out;
  EXPECT_TRUE(inOrder(out, {" - ManagerRunner::svc() ending.", " - ManagerRunner::svc() ends.", "exiting v_repEnd"}));
  EXPECT_NE(timedLine(out, " - ManagerRunner: shutting the manager down took ",
                      namingTail(names.address(), "2000", "names may be left bound there.")),
            std::string::npos)
      << out;
  // The first unbind that timed out ended the manager's shutdown there.
  EXPECT_EQ(qtest::countOf(out, " - ManagerRunner: the manager's shutdown could not unbind " + hostName() +
                                    ".host_cxt/DEDIRED0.rtc on corba.nameservers (" + names.address() +
                                    "): CORBA::TIMEOUT (the naming service did not answer within the call "
                                    "time-out); its ORB was shut down without it.\n"),
            1)
      << out;
}

// A host that quits once its DEDIRED's name was removed by someone else
// (another host of the same machine quitting, a user's rtdel), or once its
// naming service has gone: the manager's shutdown() throws NotFound or
// TRANSIENT at that unbind and skips the ORB's shutdown; the plug-in ends it
// and says which name, and the host exits 0.
TEST(NamesGone, TheEndSaysWhichNameCouldNotBeUnboundAndEndsCleanly) {
  struct Case {
    const char* what;
    bool removeName;  // else the naming service is stopped
    const char* exception;
    const char* why;
  };
  // The connection to a naming service that went fails as COMM_FAILURE or
  // TRANSIENT, depending on where the ORB notices.
  const Case cases[] = {
      {"name removed", true, "CosNaming::NamingContext::NotFound", " (someone else removed it)"},
      {"naming service gone", false, "CORBA::", " (the naming service is not reachable)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<qtest::NameServer> names(new qtest::NameServer());
    const std::string address = names->address();
    Host host(address, "");
    ASSERT_TRUE(host.waitForManager()) << host.process().out();
    const std::string dedired = hostName() + ".host_cxt/DEDIRED0.rtc";
    if (c.removeName) {
      const qtest::ProcessResult removed = qtest::runProcess(
          {"/usr/bin/nameclt", "-ORBInitRef", "NameService=corbaloc::" + address + "/NameService", "unbind",
           dedired},
          "", 10.0);
      ASSERT_EQ(removed.exitCode, 0) << removed.out << removed.err;
    } else {
      names.reset();
    }
    host.process().writeLine("quit");
    host.process().closeStdin();
    EXPECT_EQ(host.process().wait(40), 0);
    const std::string out = host.process().out();
    EXPECT_NE(timedLine(out,
                        " - ManagerRunner: the manager's shutdown could not unbind " + dedired +
                            " on corba.nameservers (" + address + "): " + c.exception,
                        c.why + std::string("; its ORB was shut down without it.")),
              std::string::npos)
        << out;
    EXPECT_TRUE(inOrder(out, {" - ManagerRunner::svc() ending.", " - ManagerRunner::svc() ends.",
                              "exiting v_repEnd"}))
        << out;
    EXPECT_EQ(qtest::countOf(out, "svc() failed"), 0) << out;
  }
}

// Silent from the start: the manager's contact in its initialisation is
// bounded and said; the naming service is then left out, so spawns cost nothing.
TEST(NamingTimeout, AStartAgainstASilentNamingServiceIsBoundedAndSaid) {
  qtest::SilentNameServer silent;
  ASSERT_NE(silent.port(), 0);
  Host host(silent.address(), "corba.args: -ORBclientCallTimeOutPeriod 2000");
  ASSERT_TRUE(host.waitForManager()) << host.process().out();
  host.process().writeLine("menu Add Gyro RTC\nanswer Gyro\nanswer\nstep 2\nquit");
  host.process().closeStdin();
  EXPECT_EQ(host.process().wait(40), 0);
  const std::string out = host.process().out();
  EXPECT_NE(timedLine(out, " - ManagerRunner: starting the manager took ",
                      namingTail(silent.address(), "2000", "components may be missing there.")),
            std::string::npos)
      << out;
  EXPECT_TRUE(inOrder(out, {" - Registering RTC(Gyro) in RTCHolder", " - Starting RobotRTC(Gyro)",
                            " - ManagerRunner::svc() ends."}));
  EXPECT_EQ(qtest::countOf(out, " --- createComponent took "), 0) << out;
  EXPECT_EQ(qtest::countOf(out, "shutting the manager down took"), 0) << out;
}

}  // namespace
