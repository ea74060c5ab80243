#pragma once
// The viewer's HTTP side (libmicrohttpd): the page and its files, the event
// stream each page receives, and the simulation's controls. What one
// request may hold is bounded (its head, its body), and so is what clients
// that send slowly or never read can take: each connection has a thread of
// its own and at most the head's bytes, there are at most maxConnections,
// and one that makes no progress for idleSeconds is closed.
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "tools/view/EventHub.h"
#include "tools/view/SimulatorControl.h"

struct MHD_Daemon;
struct MHD_Connection;

namespace quillon {

struct ServerLimits {
  std::size_t maxConnections = 256;
  unsigned idleSeconds = 5;      // also a page whose stream stays blocked
  std::size_t headBytes = 16384;  // request line and headers of one request
  std::size_t bodyBytes = 1024;   // the controls carry none
};

class ViewServer {
 public:
  // status: the JSON text of GET /api/status. allowHosts: names the Host
  // header may give beyond those of this machine.
  ViewServer(EventHub& hub, SimulatorControl& control, const ServerLimits& limits,
             std::function<std::string()> status, std::vector<std::string> allowHosts);
  ~ViewServer();
  ViewServer(const ViewServer&) = delete;
  ViewServer& operator=(const ViewServer&) = delete;

  // Binds to address and port (0: a free one) and starts answering; the
  // port, or -1.
  int bind(const std::string& address, int port);
  // Whether the bound address is one of this machine's loopback addresses.
  bool loopback() const { return loopback_; }
  // The names the Host header may give.
  const std::vector<std::string>& allowed() const { return allowed_; }
  // Serves until stop(); false when serving failed.
  bool serve();
  // Safe from any thread, also before serve().
  void stop();

 private:
  struct Request;
  struct Stream;
  friend struct ServerCallbacks;
  int route(MHD_Connection* connection, const std::string& url, const std::string& method);

  EventHub& hub_;
  SimulatorControl& control_;
  ServerLimits limits_;
  std::function<std::string()> status_;
  std::vector<std::string> extra_;
  std::vector<std::string> allowed_;
  MHD_Daemon* daemon_ = nullptr;
  bool loopback_ = true;
  int port_ = -1;
  std::mutex mutex_;
  std::condition_variable stopped_;
  bool stopping_ = false;
};

}  // namespace quillon
