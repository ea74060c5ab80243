/*
 * Serves the viewer over HTTP with libmicrohttpd. bind() opens the socket, works out the accepted
 * Host names and starts the daemon, whose threads do the answering; serve() only holds its caller
 * until stop(). A request enters through ServerCallbacks::answer, which checks the Host header and
 * the size of the body before route() picks a built-in file, the status, an event stream or a
 * simulator command. The port and the allowed names are set before the daemon starts, so
 * connection threads read them without a lock; mutex_ guards the stopping flag alone.
 */
#include "tools/view/ViewServer.h"

#include <microhttpd.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstring>
#include <memory>
#include <regex>

#include "tools/view/HostCheck.h"
#include "tools/view/WebAssets.h"

namespace quillon {
namespace {

// How long an event stream waits before it writes a comment, which also
// finds a page that has gone.
const std::chrono::milliseconds kKeepAlive(1000);
// Bytes handed to the library per write of an event stream.
const std::size_t kStreamBlock = 64 * 1024;
// A connection's thread needs little: the handlers keep their data on the heap.
const std::size_t kThreadStack = 256 * 1024;
// Control requests must carry it: a page of another site cannot add a
// header of its own to a request here without a preflight this server never
// answers.
const char* const kControlHeader = "X-Quillon-Control";

// A missing header and an empty one both come back as an empty string, so callers treat them
// alike.
std::string header(MHD_Connection* connection, const char* name) {
  const char* value = MHD_lookup_connection_value(connection, MHD_HEADER_KIND, name);
  return value == nullptr ? std::string() : std::string(value);
}

// Queues a response of bytes the library copies, or of bytes that outlive
// the server (the page's files) when persistent.
int reply(MHD_Connection* connection, unsigned status, const char* data, std::size_t size, const char* mime,
          bool persistent = false) {
  // Bodies made for one request are gone before the library sends them, hence the copy; only data
  // that outlives the daemon may skip it.
  MHD_Response* response = MHD_create_response_from_buffer(
      size, const_cast<char*>(data), persistent ? MHD_RESPMEM_PERSISTENT : MHD_RESPMEM_MUST_COPY);
  if (response == nullptr) return MHD_NO;
  MHD_add_response_header(response, "Content-Type", mime);
  MHD_add_response_header(response, "Cache-Control", "no-cache");
  const int queued = MHD_queue_response(connection, status, response);
  // Drops this function's reference only: a queued response holds its own until it is sent, and
  // one that could not be queued is freed here.
  MHD_destroy_response(response);
  return queued;
}

int reply(MHD_Connection* connection, unsigned status, const std::string& body, const char* mime) {
  return reply(connection, status, body.data(), body.size(), mime);
}

int text(MHD_Connection* connection, unsigned status, const std::string& body) {
  return reply(connection, status, body, "text/plain");
}

}  // namespace

// What the server keeps of one request between the library's calls.
struct ViewServer::Request {
  // Bytes of body received so far, added up over the calls.
  std::size_t body = 0;
  // Set with the first refusal, so that further pieces of the same body do not queue another.
  bool tooLarge = false;
};

// One page's event stream: its queue in the hub, and what of the last take
// the library has not written yet.
struct ViewServer::Stream {
  // Must outlive the daemon, because end() still calls into it.
  EventHub* hub = nullptr;
  std::shared_ptr<EventHub::Client> client;
  std::string text;
  // Where the unwritten rest of text begins; equal to its size when a new take is due.
  std::size_t sent = 0;

  // Hands out text in pieces of at most max bytes. With max 65536, a text of 100000 bytes goes out
  // as 65536 and then 34464, and the call after that takes anew. Waiting in take() holds up this
  // page alone, as each connection has its own thread.
  static ssize_t read(void* self, uint64_t, char* buffer, std::size_t max) {
    Stream& s = *static_cast<Stream*>(self);
    try {
      if (s.sent == s.text.size()) {
        s.sent = 0;
        if (!s.hub->take(*s.client, kKeepAlive, s.text)) return MHD_CONTENT_READER_END_OF_STREAM;
        // A line that starts with a colon is a comment to the browser's event stream parser, so
        // the page sees no event. It also keeps the result above zero bytes.
        if (s.text.empty()) s.text = ": still here\n\n";
      }
      const std::size_t n = std::min(max, s.text.size() - s.sent);
      std::memcpy(buffer, s.text.data() + s.sent, n);
      s.sent += n;
      return static_cast<ssize_t>(n);
    } catch (...) {
      // Out of memory, most likely: this page's stream ends, the viewer goes on.
      return MHD_CONTENT_READER_END_WITH_ERROR;
    }
  }
  // The library runs this when the response's last reference goes, whether the stream ended, broke
  // off or was never queued. It is the one place that frees a Stream the library has taken over.
  static void end(void* self) {
    Stream* s = static_cast<Stream*>(self);
    s->hub->leave(s->client);
    delete s;
  }
};

// The library's callbacks, with its own types.
struct ServerCallbacks {
  // Runs at the end of a request, also of one broken off. The state may still be null, which
  // delete accepts.
  static void completed(void*, MHD_Connection*, void** state, MHD_RequestTerminationCode) {
    delete static_cast<ViewServer::Request*>(*state);
    *state = nullptr;
  }

  // Called several times per request: first with the head alone, then for each piece of body, and
  // last with an upload size of zero, when the request is routed. A null state marks the first
  // call.
  static MHD_Result answer(void* self, MHD_Connection* connection, const char* url, const char* method,
                           const char*, const char*, std::size_t* uploadSize, void** state) {
    ViewServer& server = *static_cast<ViewServer*>(self);
    try {
      ViewServer::Request* request = static_cast<ViewServer::Request*>(*state);
      if (request == nullptr) {
        // The head has come; the body, if any, follows in later calls.
        *state = request = new ViewServer::Request;
        // Checked before anything is routed: a foreign page whose name was pointed at this machine
        // still sends that name as Host.
        if (!allowedHost(header(connection, "Host"), server.port_, server.allowed_))
          return result(text(connection, 403, "this viewer answers to the names of this machine only\n"));
        const std::string length = header(connection, "Content-Length");
        // Eighteen digits fit in 64 bits, so stoull cannot overflow here. With the default limit
        // 1024 passes and 1025 is refused.
        if (!length.empty() && (length.size() > 18 || std::stoull(length) > server.limits_.bodyBytes)) {
          request->tooLarge = true;
          return result(text(connection, MHD_HTTP_CONTENT_TOO_LARGE, "a request here carries no body\n"));
        }
        return MHD_YES;
      }
      if (*uploadSize > 0) {
        // Counted as it arrives, since a chunked body announces no length. Setting the upload size
        // to zero tells the library that the piece was consumed.
        request->body += *uploadSize;
        *uploadSize = 0;
        if (request->body > server.limits_.bodyBytes && !request->tooLarge) {
          request->tooLarge = true;
          return result(text(connection, MHD_HTTP_CONTENT_TOO_LARGE, "a request here carries no body\n"));
        }
        return MHD_YES;
      }
      if (request->tooLarge) return MHD_YES;
      return result(server.route(connection, url, method));
    } catch (...) {
      // An exception must not unwind through the library's C code.
      return result(text(connection, 500, "internal error\n"));
    }
  }

  // The replies are passed on as int, which C++ does not convert to the callback's enum by itself.
  static MHD_Result result(int queued) { return queued == MHD_YES ? MHD_YES : MHD_NO; }
};

// Keeps references to hub and control, so both must outlive the server. status is called on
// connection threads, possibly several at once.
ViewServer::ViewServer(EventHub& hub, SimulatorControl& control, const ServerLimits& limits,
                       std::function<std::string()> status, std::vector<std::string> allowHosts)
    : hub_(hub), control_(control), limits_(limits), status_(std::move(status)), extra_(std::move(allowHosts)) {}

ViewServer::~ViewServer() {
  // Waits for the connection threads, so no callback uses the members once they are destroyed.
  if (daemon_ != nullptr) MHD_stop_daemon(daemon_);
}

// Tries each address the name resolves to and keeps the first that can listen. Port 0 lets the
// system choose, and the return value tells which port it was.
int ViewServer::bind(const std::string& address, int port) {
  addrinfo hints;
  std::memset(&hints, 0, sizeof hints);
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICSERV;
  addrinfo* found = nullptr;
  if (getaddrinfo(address.c_str(), std::to_string(port).c_str(), &hints, &found) != 0) return -1;
  int sock = -1;
  int family = AF_INET;
  for (addrinfo* a = found; a != nullptr && sock < 0; a = a->ai_next) {
    sock = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
    if (sock < 0) continue;
    // No SO_REUSEPORT: a second viewer must not share the port (and its pages) with the first.
    int yes = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    // listen belongs to the test: with SO_REUSEADDR two sockets may both bind a port before either
    // listens, and the second then fails only here.
    if (::bind(sock, a->ai_addr, a->ai_addrlen) != 0 || ::listen(sock, 64) != 0) {
      ::close(sock);
      sock = -1;
      continue;
    }
    family = a->ai_family;
  }
  freeaddrinfo(found);
  if (sock < 0) return -1;
  sockaddr_storage bound;
  socklen_t length = sizeof bound;
  // Asks the socket rather than the arguments: the port may have been 0 and the address a name.
  getsockname(sock, reinterpret_cast<sockaddr*>(&bound), &length);
  loopback_ = loopbackAddress(reinterpret_cast<sockaddr*>(&bound));
  port_ = ntohs(family == AF_INET6 ? reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port
                                   : reinterpret_cast<sockaddr_in*>(&bound)->sin_port);
  allowed_ = allowedHostNames(address, loopback_, extra_);

  // Stream::read blocks, which needs a thread per connection; poll is free of select's limit on
  // descriptor numbers.
  unsigned flags = MHD_USE_THREAD_PER_CONNECTION | MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_POLL;
  if (family == AF_INET6) flags |= MHD_USE_IPv6;
  // Requests may arrive before this call returns, so port_ and allowed_ must be complete by now.
  // The options are variadic, so each value needs the exact type the library reads, hence the cast
  // to unsigned.
  daemon_ = MHD_start_daemon(
      flags, 0, nullptr, nullptr, &ServerCallbacks::answer, this,
      MHD_OPTION_LISTEN_SOCKET, sock, MHD_OPTION_CONNECTION_LIMIT, static_cast<unsigned>(limits_.maxConnections),
      MHD_OPTION_CONNECTION_TIMEOUT, limits_.idleSeconds, MHD_OPTION_CONNECTION_MEMORY_LIMIT, limits_.headBytes,
      MHD_OPTION_THREAD_STACK_SIZE, kThreadStack, MHD_OPTION_NOTIFY_COMPLETED,
      &ServerCallbacks::completed, this, MHD_OPTION_END);
  if (daemon_ == nullptr) {
    ::close(sock);
    port_ = -1;
  }
  return port_;
}

bool ViewServer::serve() {
  if (daemon_ == nullptr) return false;
  std::unique_lock<std::mutex> lock(mutex_);
  // The predicate lets a stop() made before this call count, and ignores spurious wake-ups.
  stopped_.wait(lock, [this] { return stopping_; });
  return true;
}

// Releases serve() only; the daemon goes on answering until the destructor.
void ViewServer::stop() {
  std::lock_guard<std::mutex> lock(mutex_);
  stopping_ = true;
  stopped_.notify_all();
}

int ViewServer::route(MHD_Connection* connection, const std::string& url, const std::string& method) {
  // Takes one lower-case name without further slashes: "/app.js" yields "app.js", while
  // "/index.html" does not match and ends as 404.
  static const std::regex asset("/([a-z]+\\.(js|css))");
  static const std::regex control("/api/(start|pause|stop)");
  std::smatch m;
  if (method == "GET") {
    std::string name;
    if (url == "/") {
      name = "index.html";
    } else if (std::regex_match(url, m, asset)) {
      name = m[1];
    } else if (url == "/api/status") {
      return reply(connection, 200, status_(), "application/json");
    } else if (url == "/events") {
      std::shared_ptr<EventHub::Client> client = hub_.join();
      if (!client) return text(connection, 503, "too many pages are open\n");
      // Owns the stream until the library has accepted its callbacks.
      std::unique_ptr<Stream> stream(new Stream);
      stream->hub = &hub_;
      stream->client = client;
      MHD_Response* response =
          MHD_create_response_from_callback(MHD_SIZE_UNKNOWN, kStreamBlock, &Stream::read, stream.get(), &Stream::end);
      if (response == nullptr) {
        // Without a response end() will not run, so the client leaves the hub here.
        hub_.leave(client);
        return MHD_NO;
      }
      // From here the response owns the stream; if queueing fails, destroying the response runs
      // end().
      stream.release();
      MHD_add_response_header(response, "Content-Type", "text/event-stream");
      MHD_add_response_header(response, "Cache-Control", "no-cache");
      const int queued = MHD_queue_response(connection, 200, response);
      MHD_destroy_response(response);
      return queued;
    }
    const WebAsset* file = name.empty() ? nullptr : findWebAsset(name);
    if (file == nullptr) return text(connection, 404, "not found\n");
    return reply(connection, 200, reinterpret_cast<const char*>(file->data), file->size, file->mime, true);
  }
  if (method == "POST" && std::regex_match(url, m, control)) {
    if (header(connection, kControlHeader) != "1")
      return text(connection, 403, "control requests carry the header " + std::string(kControlHeader) + ": 1\n");
    const CommandOutcome outcome = control_.command(m[1]);
    // A message that is not valid UTF-8 would make dump throw by default; replace keeps the
    // outcome readable for the page.
    const std::string body = nlohmann::json{{"ok", outcome.ok}, {"message", outcome.message}, {"state", outcome.state}}
                                 .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    return reply(connection, outcome.ok ? 200 : 502, body, "application/json");
  }
  if (method == "GET" || method == "POST") return text(connection, 404, "not found\n");
  // OPTIONS ends here too, so a browser's preflight fails, which the check of the control header
  // relies on.
  return text(connection, 405, "this viewer answers GET and POST only\n");
}

}  // namespace quillon
