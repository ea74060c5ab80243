#pragma once
// Hands the viewer's messages to every connected page as server-sent events,
// each page at its own pace. What waits for a page is bounded: a frame
// stream keeps only its latest frame, a time series at most a backlog of
// rows, and a page that goes takes its queue with it. The latest frames and
// a short history of each series are kept for pages that connect later.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace quillon {

class EventHub {
 public:
  struct Limits {
    std::size_t maxClients = 16;
    std::size_t rowBacklog = 256;   // rows of one series waiting for one page
    std::size_t rowHistory = 600;   // rows of one series a new page starts with
  };
  class Client;

  explicit EventHub(const Limits& limits);
  EventHub(const EventHub&) = delete;
  EventHub& operator=(const EventHub&) = delete;

  // A new page's queue, holding the latest frames and the series' history;
  // null when maxClients pages are connected or the hub is closed.
  std::shared_ptr<Client> join();
  void leave(const std::shared_ptr<Client>& client);

  // The event `name` with the JSON text json as key's latest frame: it
  // replaces whatever of key still waits for a page.
  void publishFrame(const std::string& key, const std::string& name, const std::string& json);
  // One row (a JSON array) of the series key, sent in "series" events
  // {"id": key, "rows": [...]}, oldest first.
  void publishRow(const std::string& key, const std::string& row);
  // Drops everything of key, kept or waiting.
  void forget(const std::string& key);

  // Waits up to timeout until something waits for client, then moves all of
  // it, as event-stream text, into out (empty after a timeout). False once
  // the hub is closed or the client has left.
  bool take(Client& client, std::chrono::milliseconds timeout, std::string& out);
  // Ends every take(); later joins fail.
  void close();

  std::size_t clientCount() const;
  // How many pages ever joined.
  std::uint64_t joins() const;

 private:
  typedef std::shared_ptr<const std::string> Text;
  struct Pending {
    Text frame;              // set for a frame key
    std::deque<Text> rows;   // rows of a series key
  };

  static void queue(Client& client, const std::string& key, const Text& frame);
  void queueRow(Client& client, const std::string& key, const Text& row) const;

  Limits limits_;
  mutable std::mutex mutex_;
  bool closed_ = false;
  std::uint64_t joins_ = 0;
  std::vector<std::shared_ptr<Client>> clients_;
  std::vector<std::string> order_;  // kept keys, in the order they first came
  std::map<std::string, Text> frames_;
  std::map<std::string, std::deque<Text>> history_;

 public:
  class Client {
   private:
    friend class EventHub;
    std::condition_variable ready;
    bool gone = false;
    std::vector<std::string> order;  // waiting keys, in the order they began to wait
    std::map<std::string, Pending> pending;
  };
};

}  // namespace quillon
