// The viewer's per-page queues: latest frames only, bounded series backlogs,
// a start for late pages, and nothing kept for a page that left.
#include <gtest/gtest.h>

#include <chrono>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "tools/view/EventHub.h"

namespace {

using std::chrono::milliseconds;

// The events of an event-stream text, as "name:data" lines.
std::vector<std::string> events(const std::string& text) {
  std::vector<std::string> out;
  // Matches an event line directly followed by one data line and a blank line; text of another
  // shape is skipped without an error.
  const std::regex event("event: ([^\n]*)\ndata: ([^\n]*)\n\n");
  for (std::sregex_iterator it(text.begin(), text.end(), event), end; it != end; ++it)
    out.push_back((*it)[1].str() + ":" + (*it)[2].str());
  return out;
}

// Takes what is already queued, without waiting. An empty result means nothing was queued; the
// check inside fails if the hub no longer serves this page.
std::vector<std::string> take(quillon::EventHub& hub, quillon::EventHub::Client& client) {
  std::string text;
  EXPECT_TRUE(hub.take(client, milliseconds(0), text));
  return events(text);
}

quillon::EventHub::Limits limits(std::size_t clients, std::size_t backlog, std::size_t history) {
  quillon::EventHub::Limits l;
  l.maxClients = clients;
  l.rowBacklog = backlog;
  l.rowHistory = history;
  return l;
}

TEST(EventHub, APageGetsOnlyTheLatestFrameOfEachStreamInTheOrderTheyFirstWaited) {
  quillon::EventHub hub(limits(4, 8, 8));
  auto page = hub.join();
  ASSERT_TRUE(page);
  hub.publishFrame("cam", "image", "{\"n\":1}");
  hub.publishFrame("scan", "scan", "{\"n\":2}");
  // Replaces the waiting frame 1 but keeps its place, so "cam" still comes before "scan", which
  // was published in between.
  hub.publishFrame("cam", "image", "{\"n\":3}");
  EXPECT_EQ(std::vector<std::string>({"image:{\"n\":3}", "scan:{\"n\":2}"}), take(hub, *page));
  EXPECT_TRUE(take(hub, *page).empty());
  hub.publishFrame("scan", "scan", "{\"n\":4}");
  EXPECT_EQ(std::vector<std::string>({"scan:{\"n\":4}"}), take(hub, *page));
}

TEST(EventHub, SeriesRowsComeInBatchesOfAtMostTheBacklog) {
  // The backlog of 3 is smaller than the history of 10, so it is the backlog that cuts here: of
  // rows 1 to 5 the page gets 3, 4 and 5. The bound holds per series, so the gyro row pushes out
  // no joints row.
  quillon::EventHub hub(limits(4, 3, 10));
  auto page = hub.join();
  for (int i = 1; i <= 5; ++i) hub.publishRow("joints", "[" + std::to_string(i) + "]");
  hub.publishRow("gyro", "[9]");
  EXPECT_EQ(std::vector<std::string>({"series:{\"id\":\"joints\",\"rows\":[[3],[4],[5]]}",
                                      "series:{\"id\":\"gyro\",\"rows\":[[9]]}"}),
            take(hub, *page));
}

TEST(EventHub, ALatePageStartsWithTheLatestFramesAndTheSeriesHistory) {
  // Here the history of 2 is the smaller bound: of three rows a late page gets [2] and [3].
  quillon::EventHub hub(limits(4, 100, 2));
  hub.publishFrame("streams", "streams", "{\"s\":1}");
  hub.publishRow("joints", "[1]");
  hub.publishRow("joints", "[2]");
  hub.publishRow("joints", "[3]");
  hub.publishFrame("cam", "image", "{\"a\":1}");
  // The second "streams" frame takes the place of the first, so a late page still gets it ahead of
  // the series and the image.
  hub.publishFrame("streams", "streams", "{\"s\":2}");
  auto late = hub.join();
  EXPECT_EQ(std::vector<std::string>({"streams:{\"s\":2}", "series:{\"id\":\"joints\",\"rows\":[[2],[3]]}",
                                      "image:{\"a\":1}"}),
            take(hub, *late));
  // Forgotten streams are neither kept nor waiting.
  hub.publishFrame("cam", "image", "{\"a\":2}");
  hub.publishRow("joints", "[4]");
  hub.forget("cam");
  hub.forget("joints");
  // The page had a frame and a row waiting when their streams were forgotten; both are gone from
  // its queue. The new page below shows that they are gone from the kept start as well.
  EXPECT_TRUE(take(hub, *late).empty());
  EXPECT_EQ(std::vector<std::string>({"streams:{\"s\":2}"}), take(hub, *hub.join()));
}

TEST(EventHub, PagesAreCountedBoundedAndLetGo) {
  quillon::EventHub hub(limits(2, 8, 8));
  auto first = hub.join();
  auto second = hub.join();
  ASSERT_TRUE(first && second);
  // A full hub answers with an empty pointer instead of a page.
  EXPECT_FALSE(hub.join()) << "a third page beyond the limit";
  EXPECT_EQ(2u, hub.clientCount());
  hub.publishFrame("cam", "image", "{}");
  hub.leave(first);
  EXPECT_EQ(1u, hub.clientCount());
  std::string text;
  EXPECT_FALSE(hub.take(*first, milliseconds(0), text)) << "a page that left gets nothing more";
  EXPECT_TRUE(hub.join()) << "its place is free again";
  // Counts the pages let in so far, not those present: first, second and the one that took the
  // free place. The refused one is not counted.
  EXPECT_EQ(3u, hub.joins());
}

TEST(EventHub, TakeWaitsForAnEventOrTheTimeoutAndEndsWithTheHub) {
  quillon::EventHub hub(limits(2, 8, 8));
  auto page = hub.join();
  // The old text shows that take() clears its output even when it has nothing to deliver.
  std::string text = "stale";
  // A timeout is no failure: take() returns true with empty text. False is kept for a page that
  // has left or a hub that is closed.
  EXPECT_TRUE(hub.take(*page, milliseconds(20), text));
  EXPECT_EQ("", text) << "nothing waited";

  std::thread publisher([&] {
    // The pause gives take() time to be waiting already. Should the frame come first, it is queued
    // and the result is the same.
    std::this_thread::sleep_for(milliseconds(50));
    hub.publishFrame("cam", "image", "{}");
  });
  EXPECT_TRUE(hub.take(*page, milliseconds(30000), text));
  EXPECT_EQ(std::vector<std::string>({"image:{}"}), events(text));
  publisher.join();

  std::thread closer([&] {
    std::this_thread::sleep_for(milliseconds(50));
    hub.close();
  });
  // Nothing is queued at this point, so without the wake-up from close() this call would last the
  // full 30 s.
  EXPECT_FALSE(hub.take(*page, milliseconds(30000), text)) << "a closed hub ends the wait";
  closer.join();
  EXPECT_FALSE(hub.join());
}

}  // namespace
