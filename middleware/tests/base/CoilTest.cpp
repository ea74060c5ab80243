// coil: property trees, string conversions and helpers, tasks, time values.
#include <rtm/RTC.h>
#include <coil/Properties.h>
#include <coil/Task.h>
#include <coil/Time.h>
#include <coil/TimeValue.h>
#include <coil/stringutil.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// Three keys give three leaves. The inner nodes a and a.b exist for lookup but do not count in
// size() or appear in propertyNames().
TEST(Properties, DottedKeysFormATree) {
  coil::Properties p;
  p.setProperty("a.b.c", "1");
  p.setProperty("a.b.d", "2");
  p.setProperty("x", "3");
  // ASSERT rather than EXPECT, because the next line dereferences the result and must not run on
  // null.
  ASSERT_NE(p.findNode("a.b"), nullptr);
  EXPECT_EQ(p.findNode("a.b")->getLeaf().size(), 2u);
  EXPECT_STREQ(p.findNode("a.b.c")->getValue(), "1");
  // Keys are relative to the node they are asked of, so b.d under a is the same leaf as a.b.d
  // under the root.
  EXPECT_EQ(p.getNode("a").getProperty("b.d"), "2");
  EXPECT_EQ(p.findNode("a")->getRoot(), &p);
  EXPECT_EQ(p.propertyNames(), (std::vector<std::string>{"a.b.c", "a.b.d", "x"}));
  EXPECT_EQ(p.size(), 3);
  // An escaped dot does not separate.
  p.setProperty("k\\.l", "4");
  EXPECT_NE(p.hasKey("k\\.l"), nullptr);
  EXPECT_EQ(p.findNode("k"), nullptr);
}

TEST(Properties, ValuesFallBackToDefaults) {
  coil::Properties p;
  p.setDefault("rate", "1000");
  EXPECT_EQ(p.getProperty("rate"), "1000");
  EXPECT_EQ(p.getDefault("rate"), "1000");
  // setProperty returns the value stored before, not the effective one. The first call therefore
  // gives an empty string although the default 1000 was in force, and the second gives 30.
  EXPECT_EQ(p.setProperty("rate", "30"), "");
  EXPECT_EQ(p.getProperty("rate"), "30");
  EXPECT_EQ(p.setProperty("rate", "40"), "30");
  EXPECT_EQ(p.getDefault("rate"), "1000");
  EXPECT_EQ(p.getProperty("missing"), "");
  EXPECT_EQ(p.getProperty("missing", "fallback"), "fallback");
  p.setProperty("empty", "");
  // With a fallback argument, a value stored as an empty string counts as unset.
  EXPECT_EQ(p.getProperty("empty", "fallback"), "fallback");
}

TEST(Properties, ArrayConstructorReadsTrimmedDefaultsUpToEmptyKey) {
  // Keys and values alternate. The empty key ends the list, so the pair after it is not read.
  const char* spec[] = {
    "implementation_id", " Demo ",
    "exec_cxt.periodic.rate", "1000",
    "", "",
    "after.terminator", "never read",
  };
  coil::Properties p(spec);
  EXPECT_EQ(p.getProperty("implementation_id"), "Demo");
  // The array fills the default slot and leaves the value slot empty. getProperty still returns
  // Demo because it falls back to the default.
  EXPECT_STREQ(p.findNode("implementation_id")->getValue(), "");
  EXPECT_STREQ(p.findNode("implementation_id")->getDefaultValue(), "Demo");
  EXPECT_EQ(p.getProperty("exec_cxt.periodic.rate"), "1000");
  EXPECT_EQ(p.findNode("after.terminator"), nullptr);
  EXPECT_EQ(p.size(), 2);

  // The second argument counts strings, not pairs: two strings make one key with its value, hence
  // one leaf.
  coil::Properties limited(spec, 2);
  EXPECT_EQ(limited.size(), 1);
}

TEST(Properties, NonConstIndexCreatesKeysAndCopiesEffectiveValue) {
  coil::Properties p;
  p.setDefault("a", "dflt");
  const coil::Properties& cp = p;
  // Reading through a const tree leaves it unchanged, as the null findNode shows. The same read
  // through the non-const operator adds the key.
  EXPECT_EQ(cp["b"], "");
  EXPECT_EQ(p.findNode("b"), nullptr);
  EXPECT_EQ(p["b"], "");
  EXPECT_NE(p.findNode("b"), nullptr);
  EXPECT_EQ(p["a"], "dflt");
  // The non-const operator hands out a reference to the value slot, so it first copies the default
  // there. A mere read thus turns a default into an explicit value.
  EXPECT_STREQ(p.findNode("a")->getValue(), "dflt");
  p["c.d"] = "set";
  EXPECT_EQ(p.getProperty("c.d"), "set");
}

TEST(Properties, CopiesAndMergesSeeLeavesOnly) {
  coil::Properties src;
  src.setProperty("node", "hidden");   // becomes an inner node below
  src.setProperty("node.leaf", "v");
  src.setDefault("d", "def");
  // The copy keeps values and defaults apart, so d still has an empty value and the default def.
  // The text set on node is lost, because node has a child and is no longer a leaf.
  coil::Properties copy(src);
  EXPECT_EQ(copy.getProperty("node.leaf"), "v");
  EXPECT_STREQ(copy.findNode("node")->getValue(), "");
  EXPECT_STREQ(copy.findNode("d")->getValue(), "");
  EXPECT_STREQ(copy.findNode("d")->getDefaultValue(), "def");

  coil::Properties assigned;
  assigned.setProperty("old", "x");
  // Assignment drops what the target held before, while the << below merges: it overwrites keys
  // present in both trees and keeps the rest.
  assigned = src;
  EXPECT_EQ(assigned.findNode("old"), nullptr);
  EXPECT_EQ(assigned.getProperty("node.leaf"), "v");

  coil::Properties target;
  target.setProperty("node.leaf", "old");
  target.setProperty("kept", "k");
  target << src;
  EXPECT_EQ(target.getProperty("node.leaf"), "v");
  EXPECT_EQ(target.getProperty("kept"), "k");
  // Merged defaults arrive as values.
  EXPECT_STREQ(target.findNode("d")->getValue(), "def");
  EXPECT_STREQ(target.findNode("node")->getValue(), "");
}

TEST(Properties, NodeOperations) {
  coil::Properties p;
  EXPECT_EQ(&p.getNode(""), &p);
  EXPECT_TRUE(p.createNode("a.b"));
  // False means the node already existed, not that an error occurred.
  EXPECT_FALSE(p.createNode("a.b"));
  EXPECT_NE(p.hasKey("a"), nullptr);
  EXPECT_EQ(p.hasKey("a.b"), nullptr);  // direct children only
  p.setProperty("c", "3");
  // removeNode detaches the subtree and passes ownership to the caller, which is why the test
  // deletes it. The child b stays attached to the removed node.
  coil::Properties* removed = p.removeNode("a");
  ASSERT_NE(removed, nullptr);
  EXPECT_EQ(p.findNode("a"), nullptr);
  EXPECT_EQ(removed->getRoot(), &p);  // detached, but still naming its root
  EXPECT_NE(removed->findNode("b"), nullptr);
  delete removed;
  EXPECT_EQ(p.removeNode("a"), nullptr);
  EXPECT_EQ(p.getProperty("c"), "3");
  p.setProperty("x.y", "1");
  p.clear();
  EXPECT_EQ(p.size(), 0);
}

TEST(Properties, LoadsTheFileFormat) {
  // The first separator ends the key, be it colon, equals sign or blank, so first:sep=wins gives
  // key first and value sep=wins. A trailing backslash joins the next line without its leading
  // blanks, which makes "a" and "   b" into ab.
  std::istringstream in(
      "# comment\n"
      "  ! another comment\n"
      "\n"
      "colon.key: value one\n"
      "equals.key = two\n"
      "blank.key three\n"
      "first:sep=wins\n"
      "continued: a\\\n"
      "   b\n"
      "   spaced   :   trimmed   \n");
  coil::Properties p;
  p.load(in);
  EXPECT_EQ(p.getProperty("colon.key"), "value one");
  EXPECT_EQ(p.getProperty("equals.key"), "two");
  EXPECT_EQ(p.getProperty("blank.key"), "three");
  EXPECT_EQ(p.getProperty("first"), "sep=wins");
  EXPECT_EQ(p.getProperty("continued"), "ab");
  EXPECT_EQ(p.getProperty("spaced"), "trimmed");
  // The two comment lines and the blank line add no keys, and the continued entry counts once.
  EXPECT_EQ(p.size(), 6);

  // A round trip: what store() writes, header included, must load back to the same names, even for
  // a value that contains a separator itself.
  std::ostringstream out;
  p.store(out, " header");
  std::istringstream again(out.str());
  coil::Properties q;
  q.load(again);
  EXPECT_EQ(q.propertyNames(), p.propertyNames());
  EXPECT_EQ(q.getProperty("first"), "sep=wins");
}

// The value field is compared only when ok is true, so the table says nothing about the output
// variable after a failed conversion.
struct IntCase {
  const char* text;
  bool ok;
  int value;
};

TEST(StringTo, IntTable) {
  // Leading blanks are skipped and reading stops at the first character that does not fit, so 3.7
  // gives 3. Text without a leading number fails, as does 99999999999, which does not fit in a
  // 32-bit int.
  const IntCase cases[] = {
    {"12", true, 12},   {" 12abc", true, 12}, {"3.7", true, 3},  {"-5", true, -5},
    {"12 ", true, 12},  {"", false, 0},       {"abc", false, 0}, {"   ", false, 0},
    {"99999999999", false, 0},
  };
  for (const IntCase& c : cases) {
    int v = 0;
    EXPECT_EQ(coil::stringTo(v, c.text), c.ok) << '"' << c.text << '"';
    if (c.ok) {
      EXPECT_EQ(v, c.value) << '"' << c.text << '"';
    }
  }
  int v = 7;
  EXPECT_FALSE(coil::stringTo(v, nullptr));
}

TEST(StringTo, DoubleBoolAndString) {
  double d = 0;
  EXPECT_TRUE(coil::stringTo(d, "1e3"));
  EXPECT_DOUBLE_EQ(d, 1000.0);
  EXPECT_TRUE(coil::stringTo(d, "0.05s"));
  EXPECT_DOUBLE_EQ(d, 0.05);
  EXPECT_FALSE(coil::stringTo(d, ""));

  bool b = false;
  EXPECT_TRUE(coil::stringTo(b, "1"));
  EXPECT_TRUE(b);
  EXPECT_TRUE(coil::stringTo(b, "0"));
  EXPECT_FALSE(b);
  // Only the digits 0 and 1 convert to bool. Words need coil::toBool, tested below.
  EXPECT_FALSE(coil::stringTo(b, "true"));
  EXPECT_FALSE(coil::stringTo(b, "false"));
  EXPECT_FALSE(coil::stringTo(b, "2"));

  std::string s;
  // Strings are taken whole, blanks included, and an empty one succeeds, unlike the numeric
  // conversions. Null is still refused.
  EXPECT_TRUE(coil::stringTo(s, "  kept as is  "));
  EXPECT_EQ(s, "  kept as is  ");
  EXPECT_TRUE(coil::stringTo(s, ""));
  EXPECT_EQ(s, "");
  EXPECT_FALSE(coil::stringTo(s, nullptr));
}

TEST(StringUtil, SplitTrimsAndKeepsEmptyPieces) {
  struct Case {
    const char* input;
    const char* delim;
    bool ignoreEmpty;
    coil::vstring expected;
  };
  // An empty input gives no pieces at all, while a trailing delimiter gives one more empty piece
  // unless ignoreEmpty is set. The delimiter is matched as a whole string, so a::b splits into two
  // pieces, not three.
  const Case cases[] = {
    {"", ",", false, {}},
    {"a", ",", false, {"a"}},
    {" a , b ,c ", ",", false, {"a", "b", "c"}},
    {"a,,b,", ",", false, {"a", "", "b", ""}},
    {"a,,b,", ",", true, {"a", "b"}},
    {"RTC:v:c:id:1.0", ":", false, {"RTC", "v", "c", "id", "1.0"}},
    {"k=v&&x=y&", "&", false, {"k=v", "", "x=y", ""}},
    {"a::b", "::", false, {"a", "b"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(coil::split(c.input, c.delim, c.ignoreEmpty), c.expected)
        << '"' << c.input << '"';
  }
}

TEST(StringUtil, ToBoolIsACaseInsensitiveSubstringTest) {
  EXPECT_TRUE(coil::toBool("YES", "YES", "NO", false));
  EXPECT_TRUE(coil::toBool("yes", "YES", "NO", false));
  EXPECT_FALSE(coil::toBool("No", "YES", "NO", true));
  // The last argument decides only when neither word is found. In the case above, "No" wins over a
  // default of true.
  EXPECT_TRUE(coil::toBool("maybe", "YES", "NO", true));
  EXPECT_FALSE(coil::toBool("maybe", "YES", "NO", false));
  // Substrings count, and yes is tested first.
  EXPECT_TRUE(coil::toBool("eyesore", "YES", "NO", false));
  EXPECT_TRUE(coil::toBool("yes-no", "YES", "NO", false));
}

TEST(StringUtil, NormalizeFlattenAndFriends) {
  std::string s = "\t Push,Pull  ";
  // normalize trims and lowers the string in place and also returns it, so the caller's variable
  // changes too.
  EXPECT_EQ(coil::normalize(s), "push,pull");
  EXPECT_EQ(s, "push,pull");
  std::string t = "  both  ";
  coil::eraseHeadBlank(t);
  EXPECT_EQ(t, "both  ");
  coil::eraseBothEndsBlank(t);
  EXPECT_EQ(t, "both");
  EXPECT_EQ(coil::flatten({"a", "b", "c"}), "a, b, c");
  EXPECT_EQ(coil::flatten({}), "");
  EXPECT_EQ(coil::otos(42), "42");
  EXPECT_EQ(coil::otos(0.5), "0.5");
  std::string r = "%n.rtc/%n";
  coil::replaceString(r, "%n", "Comp0");
  EXPECT_EQ(r, "Comp0.rtc/Comp0");
  EXPECT_TRUE(coil::isAbsolutePath("/etc/rtc.conf"));
  EXPECT_FALSE(coil::isAbsolutePath("rtc.conf"));
  EXPECT_TRUE(coil::isURL("http://x"));
  EXPECT_FALSE(coil::isURL("/a/b"));
  EXPECT_EQ(coil::unescape(coil::escape("a\tb\\c\"")), "a\tb\\c\"");
}

TEST(TimeValue, NormalizesAndConverts) {
  // Microseconds of a million or more carry into the seconds: 1 s + 1500000 us becomes 2 s +
  // 500000 us.
  coil::TimeValue a(1, 1500000);
  EXPECT_EQ(a.sec(), 2);
  EXPECT_EQ(a.usec(), 500000);
  coil::TimeValue b(0.25);
  EXPECT_EQ(b.sec(), 0);
  EXPECT_EQ(b.usec(), 250000);
  EXPECT_DOUBLE_EQ(static_cast<double>(a), 2.5);
  coil::TimeValue d = a - b;
  EXPECT_EQ(d.sec(), 2);
  EXPECT_EQ(d.usec(), 250000);
  // 0.25 - 2.5 gives -2.25, so the sign has to survive although the time is split into two fields.
  coil::TimeValue neg = b - a;
  EXPECT_EQ(neg.sign(), -1);
  EXPECT_DOUBLE_EQ(static_cast<double>(neg), -2.25);
  EXPECT_EQ(coil::TimeValue().sign(), 0);
  coil::TimeValue before = coil::gettimeofday();
  coil::sleep(coil::TimeValue(0, 20000));
  coil::TimeValue after = coil::gettimeofday();
  // The sleep is 20 ms. The bound of 19 ms leaves room for rounding, and there is no upper bound
  // because a loaded machine may sleep longer.
  EXPECT_GE(static_cast<double>(after - before), 0.019);
}

// A task that records which hooks ran. The fields are atomic because the task's thread writes them
// while the test thread reads them. release starts as true, so svc() runs through unless a test
// clears it first.
class CountingTask : public coil::Task {
 public:
  std::atomic<int> runs{0};
  std::atomic<int> finalized{0};
  std::atomic<bool> opened{false};
  std::atomic<bool> release{true};
  std::atomic<bool> finished{false};
  int open(void*) override {
    opened = true;
    return 0;
  }
  int svc() override {
    ++runs;
    while (!release) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // The delay before finished is set exposes a wait() that returns too early: the test would
    // then still read false.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    finished = true;
    return 0;
  }
  void finalize() override {
    // The base class goes first, so a test that sees the new count knows the base clean-up is done
    // and may activate the task again.
    coil::Task::finalize();
    ++finalized;
  }
};

void waitFor(const std::atomic<int>& counter, int value) {
  // Gives up after 5000 polls of at least 1 ms without reporting anything. The caller's own
  // expectations must catch a counter that never got there.
  for (int i = 0; i < 5000 && counter < value; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

TEST(Task, ActivateStartsOneThreadAndWaitJoinsIt) {
  CountingTask task;
  // Must precede activate(). It holds the first run inside svc(), so the second activate() is sure
  // to meet a running task.
  task.release = false;
  task.activate();
  task.activate();  // already running: ignored
  waitFor(task.runs, 1);
  task.release = true;
  EXPECT_EQ(task.wait(), 0);
  EXPECT_TRUE(task.finished);
  // The count is polled, so the test does not depend on finalize() being complete when wait()
  // returns.
  waitFor(task.finalized, 1);
  EXPECT_EQ(task.runs, 1);
  EXPECT_EQ(task.finalized, 1);
  EXPECT_FALSE(task.opened);  // activate() does not call open()
}

TEST(Task, CanBeActivatedAgainAfterSvcReturned) {
  CountingTask task;
  task.activate();
  // Waiting for finalize() rather than for svc() matters here, because the next activate() must
  // not find the first run still active and be ignored.
  waitFor(task.finalized, 1);
  EXPECT_EQ(task.wait(), 0);  // nothing running any more: returns at once
  task.activate();
  waitFor(task.finalized, 2);
  EXPECT_EQ(task.runs, 2);
  EXPECT_EQ(task.finalized, 2);
  EXPECT_EQ(task.suspend(), 0);
  EXPECT_EQ(task.resume(), 0);
}

TEST(Task, DefaultHooksReturnZero) {
  coil::Task task;
  EXPECT_EQ(task.open(), 0);
  EXPECT_EQ(task.close(), 0);
  EXPECT_EQ(task.svc(), 0);
  // Nothing was activated, so wait() has no thread to join and must return instead of blocking.
  EXPECT_EQ(task.wait(), 0);
}

}  // namespace
