// The ring buffer behind every data connection: length, full and empty
// policies, read-back of the last sample, takers that trade contents.
#include <rtm/RTC.h>
#include <rtm/RingBuffer.h>
#include <rtm/PortUtil.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

using RTC::BufferStatus;
using RTC::RingBufferConfig;

// One timeout value serves both directions, so a case built here gives readers and writers the
// same patience. The default of 0.05 keeps the cases that expect TIMEOUT short; tests in which
// another thread ends the wait pass 10.0 instead, so that a slow machine does not turn the wake-up
// into a timeout.
RingBufferConfig config(size_t length, RingBufferConfig::FullPolicy full,
                        RingBufferConfig::EmptyPolicy empty, double timeout = 0.05)
{
  RingBufferConfig c;
  c.length = length;
  c.fullPolicy = full;
  c.emptyPolicy = empty;
  c.writeTimeout = timeout;
  c.readTimeout = timeout;
  return c;
}

// Returns the unread samples oldest first. The loop asks readable() instead of reading until a
// failure, because a dry buffer under EMPTY_READBACK keeps answering BUFFER_OK and would never end
// it. v starts at -1, a value no test writes, so a read that delivered nothing stands out in the
// result.
std::vector<int> drain(RTC::RingBuffer<int>& buffer)
{
  std::vector<int> out;
  while (buffer.readable() > 0) {
    int v = -1;
    EXPECT_EQ(BufferStatus::BUFFER_OK, buffer.read(v));
    out.push_back(v);
  }
  return out;
}

TEST(RingBuffer, DefaultsAreLengthEightOverwriteReadback)
{
  RTC::RingBuffer<int> buffer;
  EXPECT_EQ(8u, buffer.length());
  // Ten writes into eight slots: 8 and 9 push out 0 and 1, each write still reports BUFFER_OK, and
  // 2 to 9 remain.
  for (int i = 0; i < 10; ++i) EXPECT_EQ(BufferStatus::BUFFER_OK, buffer.write(i));
  EXPECT_TRUE(buffer.full());
  EXPECT_EQ((std::vector<int>{2, 3, 4, 5, 6, 7, 8, 9}), drain(buffer));
}

TEST(RingBuffer, FullPolicies)
{
  // Each case fills three slots with 1, 2, 3 and then writes 4; fourthWrite is the status of that
  // write and contents what a drain finds afterwards.
  struct Case {
    RingBufferConfig::FullPolicy policy;
    BufferStatus::Enum fourthWrite;
    std::vector<int> contents;
  };
  // Overwriting gives up the oldest sample, so 1 is lost and 4 gets in. The other two policies
  // leave the buffer as it was and differ in the status: DO_NOTHING reports BUFFER_FULL, BLOCK
  // reports TIMEOUT once the write timeout has run out.
  const Case cases[] = {
    {RingBufferConfig::FULL_OVERWRITE, BufferStatus::BUFFER_OK, {2, 3, 4}},
    {RingBufferConfig::FULL_DO_NOTHING, BufferStatus::BUFFER_FULL, {1, 2, 3}},
    {RingBufferConfig::FULL_BLOCK, BufferStatus::TIMEOUT, {1, 2, 3}},
  };
  for (const Case& c : cases) {
    RTC::RingBuffer<int> buffer(config(3, c.policy, RingBufferConfig::EMPTY_DO_NOTHING));
    for (int i = 1; i <= 3; ++i) ASSERT_EQ(BufferStatus::BUFFER_OK, buffer.write(i));
    EXPECT_EQ(c.fourthWrite, buffer.write(4)) << c.policy;
    EXPECT_EQ(c.contents, drain(buffer)) << c.policy;
  }
}

TEST(RingBuffer, BlockedWriterResumesWhenAReaderMakesRoom)
{
  // With a single slot, one write fills the buffer and one read is enough to let the blocked
  // writer go on.
  RTC::RingBuffer<int> buffer(config(1, RingBufferConfig::FULL_BLOCK,
                                     RingBufferConfig::EMPTY_DO_NOTHING, 10.0));
  ASSERT_EQ(BufferStatus::BUFFER_OK, buffer.write(1));
  std::thread reader([&buffer] {
    // Give the writer time to block on the full buffer first.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    int v;
    buffer.read(v);
  });
  // Waits here until the reader has taken 1. Should the reader run first, the slot is already free
  // and the result is the same; the sleep only makes it likely that the waiting path is the one
  // exercised.
  EXPECT_EQ(BufferStatus::BUFFER_OK, buffer.write(2));
  // The thread uses buffer by reference, so it has to end before the drain and before buffer goes
  // out of scope.
  reader.join();
  EXPECT_EQ(std::vector<int>{2}, drain(buffer));
}

TEST(RingBuffer, EmptyPolicies)
{
  // Two statuses are kept per policy because read-back can only repeat a sample once there has
  // been one: before the first write even EMPTY_READBACK reports BUFFER_EMPTY.
  struct Case {
    RingBufferConfig::EmptyPolicy policy;
    BufferStatus::Enum neverWritten;
    BufferStatus::Enum afterDrain;
  };
  const Case cases[] = {
    {RingBufferConfig::EMPTY_READBACK, BufferStatus::BUFFER_EMPTY, BufferStatus::BUFFER_OK},
    {RingBufferConfig::EMPTY_DO_NOTHING, BufferStatus::BUFFER_EMPTY, BufferStatus::BUFFER_EMPTY},
    {RingBufferConfig::EMPTY_BLOCK, BufferStatus::TIMEOUT, BufferStatus::TIMEOUT},
  };
  for (const Case& c : cases) {
    RTC::RingBuffer<int> buffer(config(4, RingBufferConfig::FULL_OVERWRITE, c.policy));
    int v = -1;
    EXPECT_EQ(c.neverWritten, buffer.read(v)) << c.policy;
    // A read that finds nothing must leave the caller's variable alone, whatever the policy.
    EXPECT_EQ(-1, v);
    buffer.write(5);
    buffer.write(6);
    EXPECT_EQ((std::vector<int>{5, 6}), drain(buffer));
    v = -1;
    EXPECT_EQ(c.afterDrain, buffer.read(v)) << c.policy;
    // Of 5 and 6, read-back repeats the later one; under the other policies v keeps the -1 set
    // just before.
    EXPECT_EQ(c.afterDrain == BufferStatus::BUFFER_OK ? 6 : -1, v) << c.policy;
    // A sample that is read back does not count as readable, which is what lets drain() end under
    // EMPTY_READBACK.
    EXPECT_EQ(0u, buffer.readable());
  }
}

TEST(RingBuffer, ReadbackAfterWrapDeliversTheLastSample)
{
  RTC::RingBuffer<int> buffer(config(3, RingBufferConfig::FULL_OVERWRITE,
                                     RingBufferConfig::EMPTY_READBACK));
  // Seven writes go round the three slots more than twice, so the last sample has to be found
  // after the positions have wrapped; 5, 6 and 7 are left.
  for (int i = 1; i <= 7; ++i) buffer.write(i);
  EXPECT_EQ((std::vector<int>{5, 6, 7}), drain(buffer));
  int v = 0;
  EXPECT_EQ(BufferStatus::BUFFER_OK, buffer.read(v));
  EXPECT_EQ(7, v);
  // Reading back does not use the sample up: a second read on the dry buffer delivers 7 again.
  EXPECT_EQ(BufferStatus::BUFFER_OK, buffer.read(v));
  EXPECT_EQ(7, v);
}

// A taker trades contents with the slot; read back, it is handed nothing and
// keeps what it took last, while the traded slot is written over in turn.
TEST(RingBuffer, TakersTradeContentsWithTheSlotAndKeepTheLastOnReadBack)
{
  for (RingBufferConfig::EmptyPolicy empty :
       {RingBufferConfig::EMPTY_READBACK, RingBufferConfig::EMPTY_DO_NOTHING}) {
    SCOPED_TRACE(empty);
    RTC::RingBuffer<std::string> buffer(config(2, RingBufferConfig::FULL_OVERWRITE, empty));
    std::string held = "held";
    // Each trade leaves the former content of held in the slot. Starting from "held", taking "a"
    // puts "held" in the first slot, and taking "b" puts "a" in the second.
    auto trade = [&held](std::string& slot) { held.swap(slot); };
    EXPECT_EQ(BufferStatus::BUFFER_EMPTY, buffer.takeWith(trade));
    buffer.write("a");
    buffer.write("b");
    EXPECT_EQ(BufferStatus::BUFFER_OK, buffer.takeWith(trade));
    EXPECT_EQ("a", held);
    EXPECT_EQ(BufferStatus::BUFFER_OK, buffer.takeWith(trade));
    EXPECT_EQ("b", held);
    // Only the status depends on the policy. If read-back ran the trade on the slot just emptied,
    // held would turn from "b" into the "a" left there.
    const BufferStatus::Enum drained = empty == RingBufferConfig::EMPTY_READBACK ? BufferStatus::BUFFER_OK
                                                                                 : BufferStatus::BUFFER_EMPTY;
    EXPECT_EQ(drained, buffer.takeWith(trade));
    EXPECT_EQ("b", held);
    // The slots still hold the leftovers of the trades. Three writes into two slots must replace
    // them, so that "d" and "e" come out and neither "held" nor "a" reappears.
    buffer.write("c");
    buffer.write("d");
    buffer.write("e");  // overwrites "c"
    EXPECT_EQ(BufferStatus::BUFFER_OK, buffer.takeWith(trade));
    EXPECT_EQ("d", held);
    EXPECT_EQ(BufferStatus::BUFFER_OK, buffer.takeWith(trade));
    EXPECT_EQ("e", held);
  }
}

TEST(RingBuffer, BlockedReaderGetsTheNextWrite)
{
  RTC::RingBuffer<int> buffer(config(2, RingBufferConfig::FULL_OVERWRITE,
                                     RingBufferConfig::EMPTY_BLOCK, 10.0));
  // No sleep is needed: if the write comes first the read finds 42 at once, otherwise it blocks
  // until the write wakes it.
  std::thread writer([&buffer] { buffer.write(42); });
  int v = 0;
  EXPECT_EQ(BufferStatus::BUFFER_OK, buffer.read(v));
  writer.join();
  EXPECT_EQ(42, v);
}

TEST(RingBuffer, InitDropsSamplesAndForgetsReadback)
{
  RTC::RingBuffer<int> buffer;
  // Written and read once, so that the buffer has a last sample it could repeat when init() is
  // called.
  buffer.write(1);
  int v = 0;
  buffer.read(v);
  buffer.init(config(2, RingBufferConfig::FULL_DO_NOTHING, RingBufferConfig::EMPTY_READBACK));
  EXPECT_EQ(2u, buffer.length());
  // The new policy is EMPTY_READBACK, so a remembered 1 would give BUFFER_OK here.
  EXPECT_EQ(BufferStatus::BUFFER_EMPTY, buffer.read(v));
  buffer.write(1);
  buffer.write(2);
  // The third write meets two full slots and is refused, which shows that the new length and full
  // policy are both in force.
  EXPECT_EQ(BufferStatus::BUFFER_FULL, buffer.write(3));
}

TEST(RingBufferConfigParse, KeysOfTheBufferNode)
{
  coil::Properties prop;
  prop.setProperty("length", "3");
  // Blanks around the value and its letter case do not matter.
  prop.setProperty("write.full_policy", " Do_Nothing ");
  prop.setProperty("write.timeout", "0.5");
  prop.setProperty("read.empty_policy", "block");
  prop.setProperty("read.timeout", "2");
  RingBufferConfig c = quillon::parseRingBufferConfig(prop);
  EXPECT_EQ(3u, c.length);
  EXPECT_EQ(RingBufferConfig::FULL_DO_NOTHING, c.fullPolicy);
  EXPECT_DOUBLE_EQ(0.5, c.writeTimeout);
  EXPECT_EQ(RingBufferConfig::EMPTY_BLOCK, c.emptyPolicy);
  EXPECT_DOUBLE_EQ(2.0, c.readTimeout);
}

TEST(RingBufferConfigParse, InvalidOrMissingEntriesKeepTheBase)
{
  coil::Properties prop;
  prop.setProperty("length", "0");
  prop.setProperty("write.full_policy", "drop");
  prop.setProperty("read.timeout", "soon");
  // Length 5 and FULL_BLOCK differ from the defaults of 8 and overwriting, so falling back to
  // those instead of the base would be noticed. A zero length, an unknown policy and a timeout
  // that is no number are ignored like the missing read.empty_policy.
  RingBufferConfig base = config(5, RingBufferConfig::FULL_BLOCK, RingBufferConfig::EMPTY_DO_NOTHING, 3.0);
  RingBufferConfig c = quillon::parseRingBufferConfig(prop, base);
  EXPECT_EQ(5u, c.length);
  EXPECT_EQ(RingBufferConfig::FULL_BLOCK, c.fullPolicy);
  EXPECT_EQ(RingBufferConfig::EMPTY_DO_NOTHING, c.emptyPolicy);
  EXPECT_DOUBLE_EQ(3.0, c.readTimeout);
}

}  // namespace
