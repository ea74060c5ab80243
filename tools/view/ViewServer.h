#pragma once
// The viewer's HTTP side (cpp-httplib): the page and its files, the event
// stream each page receives, and the simulation's controls.
#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "tools/view/EventHub.h"
#include "tools/view/SimulatorControl.h"

namespace httplib {
class Server;
}

namespace quillon {

class ViewServer {
 public:
  // status: the JSON text of GET /api/status.
  ViewServer(EventHub& hub, SimulatorControl& control, std::size_t maxClients, std::function<std::string()> status);
  ~ViewServer();
  ViewServer(const ViewServer&) = delete;
  ViewServer& operator=(const ViewServer&) = delete;

  // Binds to address and port (0: a free one); the port, or -1.
  int bind(const std::string& address, int port);
  // Serves until stop(); false when serving failed.
  bool serve();
  // Safe from any thread, also before serve().
  void stop();

 private:
  EventHub& hub_;
  SimulatorControl& control_;
  std::function<std::string()> status_;
  std::unique_ptr<httplib::Server> server_;
  bool loopback_ = true;
  int port_ = -1;
  std::atomic<bool> stopping_{false};
};

// Whether a request's Host header names this machine's loopback at port
// (127.0.0.1, localhost or [::1]): a page of another site that a name of its
// own points here (DNS rebinding) must not reach a viewer served on loopback.
bool loopbackHost(const std::string& host, int port);

}  // namespace quillon
