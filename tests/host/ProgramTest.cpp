// The quillon-host program driven through commands, with the probe plug-in
// logging the messages it receives on standard output.
#include <gtest/gtest.h>
#include <unistd.h>

#include <sstream>
#include <string>
#include <vector>

#include "tests/support/TestSupport.h"

namespace {

std::string hostPath() { return qtest::binDir() + "/quillon-host"; }
std::string armScene() { return qtest::sourceDir() + "/examples/arm.json"; }

// Runs the host to its end with the probe plug-in always loaded first; args follow that option, so
// a "--plugin" among them asks for a second load. The commands are the program's input, and its
// end ends the host, which is why tests need no closing "quit".
qtest::ProcessResult runHost(const std::string& commands, std::vector<std::string> args = {},
                             const std::vector<std::string>& env = {}) {
  std::vector<std::string> argv = {hostPath(), "--plugin", QHOST_PROBE_PLUGIN};
  argv.insert(argv.end(), args.begin(), args.end());
  return qtest::runProcess(argv, commands, 30, env);
}

// Splits at newlines as getline does: text ending in a newline gives no extra empty entry, and
// empty text gives an empty vector.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) out.push_back(line);
  return out;
}

// The probe's lines without the instance-pass and dialog-refresh messages.
std::vector<std::string> events(const std::string& out) {
  // The probe prints 269 and 293 in idle passes too, so their number is not fixed by the commands,
  // and an exact comparison of the whole output would fail from run to run. Only whole-line
  // matches are dropped; their order is checked on the unfiltered lines instead.
  std::vector<std::string> kept;
  for (const std::string& l : lines(out))
    if (l != "msg 269" && l != "msg 293") kept.push_back(l);
  return kept;
}

// Gives the first match, or -1 when there is none. Callers assert on the result before casting it
// to size_t, since -1 would become a huge index.
int indexOf(const std::vector<std::string>& v, const std::string& s) {
  for (size_t i = 0; i < v.size(); ++i)
    if (v[i] == s) return static_cast<int>(i);
  return -1;
}

}  // namespace

TEST(Program, MessagesOfARun) {
  // With the default step of 0.05, "step 2" gives two 298 messages, at 0.0000 and 0.0500. The
  // explicit "stop" then brings 286 while the plug-in is still loaded.
  qtest::ProcessResult r = runHost("start\nstep 2\nstop\n", {"--scene", armScene()});
  ASSERT_EQ(0, r.exitCode) << r.err;
  // 298 comes before each step, at the time before it; none follows the last step.
  std::vector<std::string> expected = {"start version=30602 step=0.05", "msg 285", "msg 298 time=0.0000",
                                       "msg 298 time=0.0500", "msg 286", "end outstanding=0"};
  EXPECT_EQ(expected, events(r.out)) << r.out;
  // Every pass opens with the instance pass, then 293; 285 and 298 follow them in the same pass.
  std::vector<std::string> all = lines(r.out);
  for (size_t i = 0; i < all.size(); ++i) {
    if (all[i] == "msg 293") {
      // Guards the all[i - 1] below: with i at 0 the unsigned subtraction would wrap round.
      ASSERT_GE(i, 1u);
      EXPECT_EQ("msg 269", all[i - 1]) << i;
    }
    // 298 is matched by its first seven characters because the time follows it on the line. The
    // line before may also be 285, for a pass that both starts the run and makes its first step.
    if (all[i] == "msg 285" || all[i].compare(0, 7, "msg 298") == 0) {
      ASSERT_GE(i, 1u);
      EXPECT_TRUE(all[i - 1] == "msg 293" || all[i - 1] == "msg 285") << i << ": " << all[i - 1];
    }
  }
  EXPECT_GT(qtest::countOf(r.out, "msg 269\n"), 3);
}

TEST(Program, StepLeavesTheRunHeldUntilMoreStepsAreAsked) {
  // "step 2" without a "start" begins the run itself, hence the 285. The later "start" is refused
  // because that run is only held, and "step 1" carries on at 2 * 0.05 = 0.1000 rather than from
  // zero.
  qtest::ProcessResult r = runHost("step 2\nobjects\nstart\nstep 1\n", {"--scene", armScene()});
  ASSERT_EQ(0, r.exitCode) << r.err;
  std::vector<std::string> expected = {"start version=30602 step=0.05", "msg 285", "msg 298 time=0.0000",
                                       "msg 298 time=0.0500", "msg 298 time=0.1000", "msg 286",
                                       "end outstanding=0"};
  // End of input while running ends the run (286) before the plug-in is ended.
  EXPECT_EQ(expected, events(r.out)) << r.out;
  // The host's own reports go to standard error, so they never mix with the probe's lines compared
  // above.
  EXPECT_NE(std::string::npos, r.err.find("simulation already running")) << r.err;
}

TEST(Program, QuitWhileRunningEndsTheRunFirst) {
  // "step 5" stands after "quit" and must not be carried out: the expected list has no 298. No
  // scene is given either, so a run does not depend on one.
  qtest::ProcessResult r = runHost("start\nquit\nstep 5\n");
  ASSERT_EQ(0, r.exitCode) << r.err;
  std::vector<std::string> expected = {"start version=30602 step=0.05", "msg 285", "msg 286", "end outstanding=0"};
  EXPECT_EQ(expected, events(r.out)) << r.out;
}

TEST(Program, PauseResumeAndTimeStep) {
  // "run 0.02" at a step of 0.01 makes two steps, at 0.0000 and 0.0100, and "step 1" takes the
  // paused run on at 0.0200. The second "pause", the second "stop" and the zero time step are each
  // turned down with a message and leave the plug-in's messages unchanged.
  qtest::ProcessResult r = runHost("timestep 0.01\nrun 0.02\npause\npause\nstep 1\nstop\nstop\ntimestep 0\n");
  ASSERT_EQ(0, r.exitCode) << r.err;
  // The start line still says 0.05 because the plug-in is started before the first command changes
  // the time step.
  std::vector<std::string> expected = {"start version=30602 step=0.05", "msg 285", "msg 298 time=0.0000",
                                       "msg 298 time=0.0100", "msg 298 time=0.0200", "msg 286", "end outstanding=0"};
  EXPECT_EQ(expected, events(r.out)) << r.out;
  EXPECT_NE(std::string::npos, r.err.find("simulation paused")) << r.err;
  EXPECT_NE(std::string::npos, r.err.find("nothing to pause")) << r.err;
  EXPECT_NE(std::string::npos, r.err.find("already stopped")) << r.err;
  EXPECT_NE(std::string::npos, r.err.find("time step must be")) << r.err;
}

TEST(Program, MenuChoiceAndConfirmedDialog) {
  // The answer has a space in it to show that the rest of the line is taken as the input, not just
  // its first word. The probe fetches it at a later 293, once the dialog result is 1.
  qtest::ProcessResult r = runHost("menu Probe Ask\nanswer hello world\n");
  ASSERT_EQ(0, r.exitCode) << r.err;
  // Item numbers follow the order in which the probe registered its entries, so "Probe Ask" is 0.
  // "release 1 -1" means the first release of the input buffer succeeds and a second one of the
  // same pointer is refused, which leaves no buffer outstanding at the end.
  std::vector<std::string> expected = {"start version=30602 step=0.05", "msg 292 item=0", "dialog 0",
                                       "input hello world", "release 1 -1", "end outstanding=0"};
  EXPECT_EQ(expected, events(r.out)) << r.out;
  // 292 comes within a pass, after the instance pass and before 293.
  std::vector<std::string> all = lines(r.out);
  int menu = indexOf(all, "msg 292 item=0");
  ASSERT_GE(menu, 1);
  EXPECT_EQ("msg 269", all[static_cast<size_t>(menu - 1)]);
  // Two lines on, not one, because the probe prints "dialog 0" while it is handling 292.
  EXPECT_EQ("msg 293", all[static_cast<size_t>(menu + 2)]);
}

TEST(Program, CancelledDialogAndBadMenuChoices) {
  // The first "cancel" closes the dialog, and the probe sees result 2. The second "cancel" and the
  // late "answer" then find none open, which makes the two "no dialog is open" reports counted
  // below.
  qtest::ProcessResult r = runHost("menu Probe Ask\ncancel\ncancel\nanswer late\nmenu No Such Item\nmenu\n");
  ASSERT_EQ(0, r.exitCode) << r.err;
  std::vector<std::string> expected = {"start version=30602 step=0.05", "msg 292 item=0", "dialog 0", "cancelled 0",
                                       "end outstanding=0"};
  EXPECT_EQ(expected, events(r.out)) << r.out;
  EXPECT_EQ(2, qtest::countOf(r.err, "no dialog is open")) << r.err;
  EXPECT_NE(std::string::npos, r.err.find("no menu item labelled 'No Such Item'")) << r.err;
  EXPECT_NE(std::string::npos, r.err.find("'menu' needs a menu item label")) << r.err;
}

TEST(Program, PluginStartedRunStepsDuringWait) {
  // The plug-in, not a command, starts this run, and the host makes its steps while it waits. How
  // many fit into the wait depends on timing, so the test pins the opening lines by position and
  // searches for the stop request.
  qtest::ProcessResult r = runHost("menu Probe Start\nwait 0.3\nmenu Probe Stop\n");
  ASSERT_EQ(0, r.exitCode) << r.err;
  std::vector<std::string> ev = events(r.out);
  // Makes sure the fixed positions below exist: 0 is the start line, 1 the 292 message, 2 the
  // request's result, 3 is 285 and 4 the first 298.
  ASSERT_GE(ev.size(), 6u) << r.out;
  EXPECT_EQ("start request -> 1", ev[2]);
  EXPECT_EQ("msg 285", ev[3]);
  EXPECT_EQ("msg 298 time=0.0000", ev[4]) << r.out;
  int stop = indexOf(ev, "stop request -> 1");
  // The stop must come after position 4, that is, after at least one 298 message of the run.
  ASSERT_GT(stop, 4) << r.out;
  EXPECT_EQ("msg 286", ev[static_cast<size_t>(stop + 1)]);
  EXPECT_EQ("end outstanding=0", ev.back());
}

TEST(Program, StopRequestedByThePluginEndsTheRunInThatPass) {
  // "Probe Stop" is the third menu entry, so item 2. 286 follows the request with no 298 between
  // them, and the next "step 1" opens a fresh run whose time is back at 0.0000.
  qtest::ProcessResult r = runHost("step 1\nmenu Probe Stop\nstep 1\n");
  ASSERT_EQ(0, r.exitCode) << r.err;
  std::vector<std::string> expected = {
      "start version=30602 step=0.05", "msg 285", "msg 298 time=0.0000", "msg 292 item=2", "stop request -> 1",
      "msg 286", "msg 285", "msg 298 time=0.0000", "msg 286", "end outstanding=0"};
  EXPECT_EQ(expected, events(r.out)) << r.out;
}

TEST(Program, ScriptFileAndVersionNumber) {
  qtest::TempDir dir;
  // The comment and the blank line must be skipped without a report as a command. The end of the
  // script ends the run as the end of standard input does, hence the 286 expected below.
  std::string script = qtest::writeFile(dir.file("commands.txt"), "# a comment\n\nstep 1\n");
  qtest::ProcessResult r = runHost("", {"--script", script, "--version-number", "20603"});
  ASSERT_EQ(0, r.exitCode) << r.err;
  std::vector<std::string> expected = {"start version=20603 step=0.05", "msg 285", "msg 298 time=0.0000",
                                       "msg 286", "end outstanding=0"};
  EXPECT_EQ(expected, events(r.out)) << r.out;
}

TEST(Program, RefusingPluginIsUnloadedAndNotMessaged) {
  qtest::ProcessResult r = runHost("step 2\n", {}, {"QHOST_PROBE_REFUSE=1"});
  ASSERT_EQ(0, r.exitCode) << r.err;
  // The whole output is compared, unfiltered: after a refusal the probe must get no message, not
  // even 269, and its end function must not be called, as that would print "end outstanding".
  EXPECT_EQ("probe refuses\n", r.out);
  EXPECT_NE(std::string::npos, r.err.find("refused to start")) << r.err;
}

TEST(Program, ReportsBadCommandsAndKeepsGoing) {
  // One bad command of each kind: an unknown name, words where numbers belong, a negative
  // duration, missing arguments and an unreadable file. 1e300 is a valid number but asks for too
  // many steps, so it has a message of its own. None of them changes the exit code.
  qtest::ProcessResult r = runHost(
      "frobnicate\nstep many\nrun -1\nrun 1e300\nwait x\ntimestep\nload\nload /nonexistent/scene.json\nstep 1\n");
  ASSERT_EQ(0, r.exitCode) << r.err;
  EXPECT_NE(std::string::npos, r.err.find("unknown command 'frobnicate'")) << r.err;
  EXPECT_NE(std::string::npos, r.err.find("'step' needs a whole number")) << r.err;
  EXPECT_NE(std::string::npos, r.err.find("'run' needs")) << r.err;
  EXPECT_NE(std::string::npos, r.err.find("'run' asks for more than")) << r.err;
  EXPECT_NE(std::string::npos, r.err.find("'wait' needs")) << r.err;
  EXPECT_NE(std::string::npos, r.err.find("'timestep' needs")) << r.err;
  EXPECT_NE(std::string::npos, r.err.find("'load' needs a scene file")) << r.err;
  EXPECT_NE(std::string::npos, r.err.find("cannot load scene: cannot read '/nonexistent/scene.json'")) << r.err;
  EXPECT_NE(std::string::npos, r.out.find("msg 298 time=0.0000")) << r.out;  // the last command still ran
}

TEST(Program, LoadAndListObjects) {
  qtest::ProcessResult r = runHost("load " + armScene() + "\nobjects\nstart\nload " + armScene() + "\n");
  ASSERT_EQ(0, r.exitCode) << r.err;
  EXPECT_NE(std::string::npos, r.err.find("scene loaded")) << r.err;
  // The last column is the parent's number from the first column, -1 for a root: Arm_link1 names
  // 2, which is Arm_joint1. Each level is indented by two more spaces, and the leading newline
  // ties the match to the start of a line.
  EXPECT_NE(std::string::npos, r.err.find("\n1 0 Arm -1\n  2 1 Arm_joint1 1\n    3 0 Arm_link1 2\n")) << r.err;
  EXPECT_NE(std::string::npos, r.err.find("cannot load a scene while a simulation runs")) << r.err;
}

TEST(Program, CommandLineErrors) {
  // Exit codes differ by cause: 1 for a scene that cannot be loaded, 2 for a bad option or option
  // value, and 0 for a plug-in that cannot be loaded, which is only reported.
  qtest::ProcessResult bad = qtest::runProcess({hostPath(), "--scene", "/nonexistent.json"}, "", 30);
  EXPECT_EQ(1, bad.exitCode);
  EXPECT_NE(std::string::npos, bad.err.find("cannot load scene")) << bad.err;
  qtest::ProcessResult option = qtest::runProcess({hostPath(), "--bogus"}, "", 30);
  EXPECT_EQ(2, option.exitCode);
  EXPECT_NE(std::string::npos, option.err.find("unknown option '--bogus'")) << option.err;
  qtest::ProcessResult version = qtest::runProcess({hostPath(), "--version-number", "3.2"}, "", 30);
  EXPECT_EQ(2, version.exitCode);
  qtest::ProcessResult missing = qtest::runProcess({hostPath(), "--plugin", "/nonexistent/libv_repExtX.so"}, "", 30);
  EXPECT_EQ(0, missing.exitCode);
  EXPECT_NE(std::string::npos, missing.err.find("cannot load plug-in '/nonexistent/libv_repExtX.so'")) << missing.err;
  // runHost names the probe already, so this asks for the same file twice. It must be started once
  // only, or its menu entries would be registered twice.
  qtest::ProcessResult twice = runHost("", {"--plugin", QHOST_PROBE_PLUGIN});
  EXPECT_EQ(0, twice.exitCode);
  EXPECT_EQ(1, qtest::countOf(twice.out, "start version=")) << twice.out;
  EXPECT_NE(std::string::npos, twice.err.find("is loaded already; not started again")) << twice.err;
  qtest::TempDir dir;
  // A folder can be opened for reading on Linux but fails at the first read, so this covers a read
  // error rather than a missing file.
  qtest::ProcessResult folder = runHost("", {"--script", dir.path()});
  EXPECT_EQ(0, folder.exitCode);
  EXPECT_NE(std::string::npos, folder.err.find("cannot read commands: Is a directory")) << folder.err;
  qtest::ProcessResult help = qtest::runProcess({hostPath(), "--help"}, "", 30);
  EXPECT_EQ(0, help.exitCode);
  EXPECT_NE(std::string::npos, help.out.find("usage: quillon-host")) << help.out;
}

TEST(Program, RealtimeRunMakesTheSameSteps) {
  // 0.1 at a step of 0.02 makes five steps, at 0.00 to 0.08, so 0.0800 is the last time shown.
  // Only the steps are checked, not how long they take.
  qtest::ProcessResult r = runHost("timestep 0.02\nrun 0.1\n", {"--realtime"});
  ASSERT_EQ(0, r.exitCode) << r.err;
  EXPECT_EQ(5, qtest::countOf(r.out, "msg 298")) << r.out;
  EXPECT_NE(std::string::npos, r.out.find("msg 298 time=0.0800")) << r.out;
}

TEST(Program, IdleLoopKeepsPassing) {
  // Runs in the background with its input left open, because the end of input would end the host
  // before idle passes could be seen.
  qtest::BackgroundProcess host({hostPath(), "--plugin", QHOST_PROBE_PLUGIN});
  ASSERT_TRUE(host.waitForOutput("start version=", 20));
  // With no command at all the plug-in is still called, pass after pass.
  ASSERT_TRUE(host.waitForOutput("msg 269\nmsg 293\nmsg 269\nmsg 293\nmsg 269\nmsg 293\n", 20)) << host.out();
  host.writeLine("menu Probe Start");
  ASSERT_TRUE(host.waitForOutput("msg 285", 20)) << host.out();
  // Ends the host with the run still going, so 286 has to appear although nothing asked for a
  // stop.
  host.closeStdin();
  EXPECT_EQ(0, host.wait(20));
  EXPECT_EQ(0, qtest::countOf(host.out(), "msg 298"));  // a started run makes no steps unless asked
  EXPECT_NE(std::string::npos, host.out().find("msg 286\n"));
}

// A plug-in that answers 298 with reply data other than -1 holds that pass:
// no step, no time advance; the steps asked for are made afterwards.
TEST(Program, APluginHoldsAPassAt298) {
  // The probe writes 1 into the reply data of the first two 298 messages. Both passes stay at
  // 0.0000, the third makes the first step and the fourth the second: four 298 messages for two
  // steps.
  qtest::ProcessResult r = runHost("step 2\n", {}, {"QHOST_PROBE_HOLD=2"});
  ASSERT_EQ(0, r.exitCode) << r.err;
  std::vector<std::string> expected = {"start version=30602 step=0.05", "msg 285", "msg 298 time=0.0000", "hold",
                                       "msg 298 time=0.0000", "hold", "msg 298 time=0.0000", "msg 298 time=0.0500",
                                       "msg 286", "end outstanding=0"};
  EXPECT_EQ(expected, events(r.out)) << r.out;
}

// Each profile as the simulator it stands in for: its program version, the
// entry points it looks up first, the reply data it passes, and the start on
// another thread than the messages, where 4.6 refuses the calls that need
// the simulation thread (the time step here). The 4.x ones run on
// libcoppeliaSim.so, which the probe built for them shares.
TEST(Program, ProfilesStartAndMessageAsTheirSimulators) {
  struct Case {
    const char* profile;
    const char* plugin;
    // Holds the version and the time step read during start; -1 is the failed time step call of
    // the 4.6 profile.
    const char* startLine;
    bool throughSimStart;
    // True when 269, 285 and 286 come with a null reply pointer instead of four values of -1.
    bool noReplyForPasses;
  };
  const Case cases[] = {
      {"vrep-3.6", QHOST_PROBE_PLUGIN, "start version=30602 step=0.05\n", false, false},
      {"coppeliasim-4.4", QHOST_SIM_PROBE_PLUGIN, "start version=40400 step=0.05\n", true, false},
      {"coppeliasim-4.6", QHOST_SIM_PROBE_PLUGIN, "start version=40600 step=-1\n", true, true},
  };
  for (const Case& c : cases) {
    qtest::ProcessResult r = qtest::runProcess({hostPath(), "--as", c.profile, "--plugin", c.plugin}, "step 1\n", 30,
                                               {"QHOST_PROBE_REPLIES=1"});
    ASSERT_EQ(0, r.exitCode) << c.profile << ": " << r.err;
    EXPECT_EQ(c.throughSimStart, r.out.find("started through simStart\n") != std::string::npos) << c.profile;
    EXPECT_NE(std::string::npos, r.out.find(c.startLine)) << c.profile << ": " << r.out;
    EXPECT_NE(std::string::npos, r.out.find("messages on the start thread: no\n")) << c.profile << ": " << r.out;
    // The leading space and the newline make the match cover the rest of the line, so a longer
    // reply cannot pass for a null one.
    const char* passReply = c.noReplyForPasses ? " null\n" : " -1 -1 -1 -1\n";
    for (const char* number : {"269", "285", "286"})
      EXPECT_NE(std::string::npos, r.out.find(std::string("reply ") + number + passReply))
          << c.profile << " " << number;
    // These two carry reply data in every profile listed; for 298 the probe needs it, since that
    // is where it writes its hold.
    for (const char* number : {"293", "298"})
      EXPECT_NE(std::string::npos, r.out.find(std::string("reply ") + number + " -1 -1 -1 -1\n"))
          << c.profile << " " << number;
  }
}

TEST(Program, ProfileOptionsAreChecked) {
  qtest::ProcessResult unknown = qtest::runProcess({hostPath(), "--as", "coppeliasim-9.9"}, "", 30);
  EXPECT_EQ(2, unknown.exitCode);
  EXPECT_NE(std::string::npos, unknown.err.find("unknown profile 'coppeliasim-9.9'")) << unknown.err;
  for (const char* option : {"-H", "--load-plugin"}) {
    std::vector<std::string> argv = {hostPath(), "--as", "coppeliasim-4.4", option};
    // "--load-plugin" is given a value so that the failure is about the profile and not about a
    // missing argument.
    if (std::string(option) == "--load-plugin") argv.push_back("Probe");
    qtest::ProcessResult r = qtest::runProcess(argv, "", 30);
    EXPECT_EQ(2, r.exitCode) << option;
    EXPECT_NE(std::string::npos, r.err.find("need --as coppeliasim-4.6")) << r.err;
  }
}

// The plug-ins a profile loads at start-up from the program's folder:
// libv_repExt<Name>.so, and in 4.x libsimExt<Name>.so too; never a name with
// "_" right after the prefix. The programs run from a folder of their own
// here, with the probes under those names.
TEST(Program, StartUpPluginsAreTheProfilesFilesOfTheProgramsFolder) {
  qtest::TempDir dir;
  // Both programs are real copies, so that the folder searched for plug-ins is this one and not
  // the build folder with its other files.
  for (const char* program : {"quillon-host", "quillon-host-coppeliasim"}) {
    qtest::ProcessResult copy =
        qtest::runProcess({"/bin/cp", qtest::binDir() + "/" + program, dir.file(program)}, "", 30);
    ASSERT_EQ(0, copy.exitCode) << copy.err;
  }
  ASSERT_EQ(0, symlink((qtest::binDir() + "/coppeliasim-4.4").c_str(), dir.file("coppeliasim-4.4").c_str()));
  ASSERT_EQ(0, symlink(QHOST_PROBE_PLUGIN, dir.file("libv_repExtProbe.so").c_str()));
  ASSERT_EQ(0, symlink(QHOST_SIM_PROBE_PLUGIN, dir.file("libsimExtProbe.so").c_str()));
  // The same working probe under a name with "_" after the prefix, so only the name can keep it
  // from being loaded.
  ASSERT_EQ(0, symlink(QHOST_SIM_PROBE_PLUGIN, dir.file("libsimExt_Probe.so").c_str()));

  qtest::ProcessResult vrep = qtest::runProcess({dir.file("quillon-host")}, "", 30);
  ASSERT_EQ(0, vrep.exitCode) << vrep.err;
  // Without "--as" the host runs as V-REP 3.6. One start is expected although three probe files
  // lie in the folder, as the libsimExt names do not belong to this profile.
  EXPECT_EQ(1, qtest::countOf(vrep.out, "start version=30602")) << vrep.out;
  EXPECT_NE(std::string::npos, vrep.err.find("plug-in 'Probe' started (" + dir.file("libv_repExtProbe.so")))
      << vrep.err;
  EXPECT_EQ(std::string::npos, vrep.err.find("libsimExt")) << vrep.err;

  // The V-REP probe needs libv_rep.so, a second simulator library here: gone.
  ASSERT_EQ(0, unlink(dir.file("libv_repExtProbe.so").c_str()));
  qtest::ProcessResult coppelia = qtest::runProcess({dir.file("quillon-host"), "--as", "coppeliasim-4.4"}, "", 30);
  ASSERT_EQ(0, coppelia.exitCode) << coppelia.err;
  // The two lines must be adjacent and occur once: the probe was entered through simStart, and the
  // underscored file added no second start.
  EXPECT_EQ(1, qtest::countOf(coppelia.out, "started through simStart\nstart version=40400")) << coppelia.out;
  EXPECT_NE(std::string::npos, coppelia.err.find("plug-in 'Probe' started (" + dir.file("libsimExtProbe.so")))
      << coppelia.err;
  EXPECT_EQ(std::string::npos, coppelia.err.find("libsimExt_Probe")) << coppelia.err;
}
