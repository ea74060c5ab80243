/*
 * Runs the test helpers against real programs and checks what comes back: exit codes, both output
 * streams, time-outs, talk line by line, naming on loopback, port numbers and substring counts.
 * Each test builds its own helpers, so none relies on another having run.
 */
#include <gtest/gtest.h>

#include "tests/support/TestSupport.h"

namespace {

TEST(TestSupport, RunProcessFeedsInputAndCollectsBothOutputs) {
  qtest::ProcessResult r = qtest::runProcess(
      {"/bin/sh", "-c", "read a; echo \"got $a\"; echo \"env $QX\" >&2; exit 3"}, "hello\n", 10,
      {"QX=42"});
  EXPECT_FALSE(r.timedOut);
  EXPECT_EQ(3, r.exitCode);
  EXPECT_EQ("got hello\n", r.out);
  EXPECT_EQ("env 42\n", r.err);
}

TEST(TestSupport, RunProcessKillsOnTimeout) {
  // The sleep outlasts the 0.3 s limit a hundredfold, so the kill has to end it; -1 lies outside
  // the exit codes 0 to 255.
  qtest::ProcessResult r = qtest::runProcess({"/bin/sleep", "30"}, "", 0.3);
  EXPECT_TRUE(r.timedOut);
  EXPECT_EQ(-1, r.exitCode);
}

TEST(TestSupport, BackgroundProcessTalksLineByLine) {
  qtest::BackgroundProcess p({"/bin/sh", "-c", "while read l; do echo \"echo $l\"; done"});
  p.writeLine("one");
  EXPECT_TRUE(p.waitForOutput("echo one", 5));
  // End of file makes read fail, which ends the loop with status 0; without it wait would reach
  // its 5 s limit.
  p.closeStdin();
  EXPECT_EQ(0, p.wait(5));
}

TEST(TestSupport, NameServerAnswersOnLoopback) {
  qtest::NameServer ns;
  qtest::ProcessResult r = qtest::runProcess(
      {"/usr/bin/nameclt", "-ORBInitRef", "NameService=corbaloc::" + ns.address() + "/NameService",
       "list"},
      "", 10);
  EXPECT_EQ(0, r.exitCode) << r.err;
}

// Test servers stay out of the kernel's ephemeral ports (32768 and up).
TEST(TestSupport, FreePortsLieBelowTheEphemeralRange) {
  for (int i = 0; i < 20; ++i) {
    const int port = qtest::freePort();
    EXPECT_GE(port, qtest::firstTestPort);
    EXPECT_LT(port, 32768);
  }
  qtest::NameServer ns;
  EXPECT_LT(ns.port(), 32768);
}

TEST(TestSupport, CountOfCountsWholeOccurrences) {
  EXPECT_EQ(2, qtest::countOf("a-b-a-b", "a-b"));
  // Matches do not overlap: after the one at 0 the search goes on at 2, where a single a is left.
  EXPECT_EQ(1, qtest::countOf("aaa", "aa"));
  EXPECT_EQ(0, qtest::countOf("abc", ""));
}

}  // namespace
