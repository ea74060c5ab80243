/*
 * Fans out server-sent events to pages that read at different speeds. Publishers store the newest
 * frame or row of a key under mutex_, queue it for each joined page and wake that page's take(),
 * which turns all that waits into one piece of event-stream text. The texts are immutable and
 * shared, so queues hold pointers and not copies. A page goes through join(), then take() until it
 * returns false, then leave(); close() ends this for good.
 */
#include "tools/view/EventHub.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace quillon {
namespace {

// A blank line ends an event and a line break ends the data field, so data must be a single line,
// as JSON dumped without indentation is.
void appendEvent(std::string& out, const std::string& name, const std::string& data) {
  out += "event: ";
  out += name;
  out += "\ndata: ";
  out += data;
  out += "\n\n";
}

}  // namespace

EventHub::EventHub(const Limits& limits) : limits_(limits) {}

std::shared_ptr<EventHub::Client> EventHub::join() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (closed_ || clients_.size() >= limits_.maxClients) return nullptr;
  std::shared_ptr<Client> client(new Client);
  // Replaying in order_ gives a late page the keys in the order they first came. The lock is held
  // from here until the client is in clients_, so no message falls between the replay and the live
  // ones.
  for (const std::string& key : order_) {
    auto frame = frames_.find(key);
    if (frame != frames_.end()) queue(*client, key, frame->second);
    auto rows = history_.find(key);
    if (rows != history_.end())
      for (const Text& row : rows->second) queueRow(*client, key, row);
  }
  clients_.push_back(client);
  ++joins_;
  return client;
}

void EventHub::leave(const std::shared_ptr<Client>& client) {
  std::lock_guard<std::mutex> lock(mutex_);
  // A take() still waiting on this client wakes, sees gone and returns false.
  client->gone = true;
  client->pending.clear();
  client->order.clear();
  clients_.erase(std::remove(clients_.begin(), clients_.end(), client), clients_.end());
  client->ready.notify_all();
}

void EventHub::queue(Client& client, const std::string& key, const Text& frame) {
  Pending& pending = client.pending[key];
  // A key joins the line only when nothing of it waits yet. A newer frame therefore replaces the
  // old one in place, and a fast stream cannot push itself behind or ahead of others.
  if (!pending.frame && pending.rows.empty()) client.order.push_back(key);
  pending.frame = frame;
}

void EventHub::queueRow(Client& client, const std::string& key, const Text& row) const {
  Pending& pending = client.pending[key];
  if (!pending.frame && pending.rows.empty()) client.order.push_back(key);
  pending.rows.push_back(row);
  while (pending.rows.size() > limits_.rowBacklog) pending.rows.pop_front();
}

void EventHub::publishFrame(const std::string& key, const std::string& name, const std::string& json) {
  std::string text;
  appendEvent(text, name, json);
  const Text frame = std::make_shared<const std::string>(std::move(text));
  std::lock_guard<std::mutex> lock(mutex_);
  if (closed_) return;
  // A key is new only if neither map holds it, which keeps order_ free of duplicates. The test has
  // to come before the maps are written.
  if (frames_.find(key) == frames_.end() && history_.find(key) == history_.end()) order_.push_back(key);
  frames_[key] = frame;
  for (const std::shared_ptr<Client>& client : clients_) {
    queue(*client, key, frame);
    client->ready.notify_all();
  }
}

void EventHub::publishRow(const std::string& key, const std::string& row) {
  const Text text = std::make_shared<const std::string>(row);
  std::lock_guard<std::mutex> lock(mutex_);
  if (closed_) return;
  if (frames_.find(key) == frames_.end() && history_.find(key) == history_.end()) order_.push_back(key);
  std::deque<Text>& kept = history_[key];
  kept.push_back(text);
  while (kept.size() > limits_.rowHistory) kept.pop_front();
  for (const std::shared_ptr<Client>& client : clients_) {
    queueRow(*client, key, text);
    client->ready.notify_all();
  }
}

void EventHub::forget(const std::string& key) {
  std::lock_guard<std::mutex> lock(mutex_);
  frames_.erase(key);
  history_.erase(key);
  order_.erase(std::remove(order_.begin(), order_.end(), key), order_.end());
  for (const std::shared_ptr<Client>& client : clients_) {
    client->pending.erase(key);
    client->order.erase(std::remove(client->order.begin(), client->order.end(), key), client->order.end());
  }
}

bool EventHub::take(Client& client, std::chrono::milliseconds timeout, std::string& out) {
  out.clear();
  std::unique_lock<std::mutex> lock(mutex_);
  // The predicate is checked again after each wake-up, so a key forgotten in the meantime does not
  // end the wait. After a time-out order is empty, and the result is true with an empty out.
  client.ready.wait_for(lock, timeout, [&] { return closed_ || client.gone || !client.order.empty(); });
  if (closed_ || client.gone) return false;
  for (const std::string& key : client.order) {
    Pending& pending = client.pending[key];
    if (pending.frame) out += *pending.frame;
    if (!pending.rows.empty()) {
      // Rows are JSON already and are only joined: key a.b with rows [1,5] and [2,6] gives
      // {"id":"a.b","rows":[[1,5],[2,6]]}. Only the key needs escaping, and bytes in it that are
      // not UTF-8 are replaced instead of throwing.
      std::string data = "{\"id\":" + nlohmann::json(key).dump(-1, ' ', false,
                                                               nlohmann::json::error_handler_t::replace) +
                         ",\"rows\":[";
      for (std::size_t i = 0; i < pending.rows.size(); ++i) {
        if (i > 0) data += ',';
        data += *pending.rows[i];
      }
      data += "]}";
      appendEvent(out, "series", data);
    }
  }
  client.order.clear();
  client.pending.clear();
  return true;
}

void EventHub::close() {
  std::lock_guard<std::mutex> lock(mutex_);
  closed_ = true;
  for (const std::shared_ptr<Client>& client : clients_) client->ready.notify_all();
  clients_.clear();
}

std::size_t EventHub::clientCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return clients_.size();
}

std::uint64_t EventHub::joins() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return joins_;
}

}  // namespace quillon
