#include "tools/view/ViewServer.h"

#include <httplib.h>
#include <sys/socket.h>
#include <nlohmann/json.hpp>

#include <chrono>

#include "tools/view/WebAssets.h"

namespace quillon {
namespace {

// How long an event stream waits before it writes a comment, which also
// finds a page that has gone.
const std::chrono::milliseconds kKeepAlive(1000);
// Threads beyond the event streams, for the page's files and the controls.
const std::size_t kSpareThreads = 8;
// Control requests must carry it: a page of another site cannot add a
// header of its own to a request here without a preflight this server never
// answers.
const char* const kControlHeader = "X-Quillon-Control";

void serveAsset(const std::string& name, httplib::Response& res) {
  const WebAsset* asset = findWebAsset(name);
  if (asset == nullptr) {
    res.status = 404;
    res.set_content("not found\n", "text/plain");
    return;
  }
  res.set_header("Cache-Control", "no-cache");
  res.set_content(reinterpret_cast<const char*>(asset->data), asset->size, asset->mime);
}

}  // namespace

bool loopbackHost(const std::string& host, int port) {
  const std::string suffix = ":" + std::to_string(port);
  for (const char* name : {"127.0.0.1", "localhost", "[::1]"}) {
    const std::string bare(name);
    if (host == bare || host == bare + suffix) return true;
  }
  return false;
}

ViewServer::ViewServer(EventHub& hub, SimulatorControl& control, std::size_t maxClients,
                       std::function<std::string()> status)
    : hub_(hub), control_(control), status_(std::move(status)), server_(new httplib::Server) {
  const std::size_t threads = maxClients + kSpareThreads;
  server_->new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
  server_->set_keep_alive_timeout(2);
  // The library's default adds SO_REUSEPORT, which would let a second viewer
  // share the port (and its pages) with the first.
  server_->set_socket_options([](socket_t sock) {
    int yes = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const void*>(&yes), sizeof yes);
  });
  server_->set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
    if (loopback_ && !loopbackHost(req.get_header_value("Host"), port_)) {
      res.status = 403;
      res.set_content("this viewer answers to 127.0.0.1 and localhost only\n", "text/plain");
      return httplib::Server::HandlerResponse::Handled;
    }
    return httplib::Server::HandlerResponse::Unhandled;
  });
  server_->set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
    res.status = 500;
    res.set_content("internal error\n", "text/plain");
  });

  server_->Get("/", [](const httplib::Request&, httplib::Response& res) { serveAsset("index.html", res); });
  server_->Get(R"(/([a-z]+\.(js|css)))", [](const httplib::Request& req, httplib::Response& res) {
    serveAsset(req.matches[1], res);
  });
  server_->Get("/events", [this](const httplib::Request&, httplib::Response& res) {
    std::shared_ptr<EventHub::Client> client = hub_.join();
    if (!client) {
      res.status = 503;
      res.set_content("too many pages are open\n", "text/plain");
      return;
    }
    res.set_header("Cache-Control", "no-cache");
    EventHub* hub = &hub_;
    res.set_chunked_content_provider(
        "text/event-stream",
        [hub, client](size_t, httplib::DataSink& sink) {
          try {
            std::string text;
            if (!hub->take(*client, kKeepAlive, text)) return false;
            if (text.empty()) text = ": still here\n\n";
            return sink.is_writable() && sink.write(text.data(), text.size());
          } catch (...) {
            // Out of memory, most likely: this page's stream ends, the viewer goes on.
            return false;
          }
        },
        [hub, client](bool) { hub->leave(client); });
  });
  server_->Post(R"(/api/(start|pause|stop))", [this](const httplib::Request& req, httplib::Response& res) {
    if (req.get_header_value(kControlHeader) != "1") {
      res.status = 403;
      res.set_content("control requests carry the header " + std::string(kControlHeader) + ": 1\n", "text/plain");
      return;
    }
    const CommandOutcome outcome = control_.command(req.matches[1]);
    res.status = outcome.ok ? 200 : 502;
    res.set_content(nlohmann::json{{"ok", outcome.ok}, {"message", outcome.message}}.dump(
                        -1, ' ', false, nlohmann::json::error_handler_t::replace),
                    "application/json");
  });
  server_->Get("/api/status", [this](const httplib::Request&, httplib::Response& res) {
    res.set_header("Cache-Control", "no-cache");
    res.set_content(status_(), "application/json");
  });
}

ViewServer::~ViewServer() = default;

int ViewServer::bind(const std::string& address, int port) {
  loopback_ = address == "127.0.0.1" || address == "localhost" || address == "::1";
  if (port == 0) {
    port_ = server_->bind_to_any_port(address);
  } else {
    port_ = server_->bind_to_port(address, port) ? port : -1;
  }
  return port_;
}

bool ViewServer::serve() {
  if (stopping_) return true;
  return server_->listen_after_bind();
}

void ViewServer::stop() {
  stopping_ = true;
  server_->stop();
}

}  // namespace quillon
