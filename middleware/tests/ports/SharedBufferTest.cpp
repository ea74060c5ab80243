// The buffer an InPort shares among its push connections outlives them: what
// a dropped connection delivered and nobody read is still there for the
// reader after a later connection, which brings its own buffer settings.
#include "TestHelpers.h"

#include <string>
#include <utility>
#include <vector>

namespace {

using Settings = std::vector<std::pair<const char*, const char*>>;

class SharedBuffer : public qtest::TwoComponents {
 protected:
  std::string connect(RTC::PortService_ptr out, const Settings& settings)
  {
    RTC::ConnectorProfile prof = qtest::dataConnector(out, b->in.getPortRef());
    for (const auto& setting : settings) qtest::addProperty(prof, setting.first, setting.second);
    EXPECT_EQ(RTC::RTC_OK, out->connect(prof));
    return std::string(prof.connector_id);
  }

  bool write(RTC::OutPort<RTC::TimedDoubleSeq>& port, int i)
  {
    RTC::TimedDoubleSeq sample = qtest::makeSample(i);
    return port.write(sample);
  }

  // Reads while the port has something new: the first payload number of each.
  std::vector<int> drain()
  {
    std::vector<int> got;
    while (b->in.isNew() && got.size() < 16) {
      EXPECT_TRUE(b->in.read());
      got.push_back(static_cast<int>(b->inValue.data[0]));
    }
    return got;
  }
};

TEST_F(SharedBuffer, UnreadSamplesOutliveTheirConnectionUnlessTheNextOneResizesTheBuffer)
{
  struct Case {
    const char* name;
    Settings second;           // the later connection's buffer settings
    bool newBeforeAnyWrite;    // isNew() on the fresh connection
    std::vector<bool> writes;  // results of writing 3 and 4 through it
    std::vector<int> read;
  };
  const Case cases[] = {
      // The length of the first connection stays (2, holding the unread 2);
      // its own full policy applies.
      {"policy only", {{"dataport.buffer.write.full_policy", "do_nothing"}}, true, {true, false}, {2, 3}},
      {"length and policy",
       {{"dataport.buffer.length", "3"}, {"dataport.buffer.write.full_policy", "do_nothing"}},
       false, {true, true}, {3, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string first = connect(a->out.getPortRef(), {{"dataport.buffer.length", "2"}});
    ASSERT_TRUE(write(a->out, 1));
    ASSERT_TRUE(write(a->out, 2));
    ASSERT_TRUE(b->in.read());
    EXPECT_EQ(1.0, b->inValue.data[0]);
    ASSERT_EQ(RTC::RTC_OK, a->out.getPortRef()->disconnect(first.c_str()));
    EXPECT_FALSE(b->in.isNew());  // no connection, nothing to tell

    connect(b->out.getPortRef(), c.second);
    EXPECT_EQ(c.newBeforeAnyWrite, b->in.isNew());
    EXPECT_EQ(c.writes[0], write(b->out, 3));
    EXPECT_EQ(c.writes[1], write(b->out, 4));
    EXPECT_EQ(c.read, drain());
    EXPECT_EQ(RTC::RTC_OK, b->in.getPortRef()->disconnect_all());
    // Drained, so the next case starts from the same place.
  }
}

// A second writer joining does not take the first one's unread samples away.
TEST_F(SharedBuffer, AJoiningWriterKeepsWhatTheOtherDelivered)
{
  connect(a->out.getPortRef(), {});
  ASSERT_TRUE(write(a->out, 1));
  ASSERT_TRUE(write(a->out, 2));
  connect(b->out.getPortRef(), {{"dataport.buffer.read.empty_policy", "do_nothing"}});
  ASSERT_TRUE(write(b->out, 3));
  EXPECT_EQ((std::vector<int>{1, 2, 3}), drain());
  // The joining connection's empty policy now holds: no read-back.
  EXPECT_FALSE(b->in.read());
}

}  // namespace
