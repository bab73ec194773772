#include "shell/headless/bridge_server.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <future>
#include <mutex>
#include <regex>
#include <set>
#include <vector>

#include "base/bounded_json.hpp"
#include "shell/headless/browser_sessions.hpp"
#include "shell/headless/http_connections.hpp"
#include "shell/headless/sign_in_pages.hpp"
#include "shell/runtime.hpp"
#include "shell/secrets.hpp"

namespace ostrel::shell {
namespace {

using json = nlohmann::json;
using Request = HttpRequest;
using Response = HttpResponse;
enum class Handled { Handled, Unhandled };

constexpr const char* kCookieName = "ostrel_session";
constexpr const char* kTokenHeader = "X-Ostrel-Token";
constexpr auto kKeepAlive = std::chrono::seconds(15);
// How often an idle event stream looks whether its client is still there.
constexpr auto kHangUpCheck = std::chrono::seconds(1);
// Event streams per credential (the browser session, or the program token): a page that reloads
// or a further tab opens another; beyond this, the oldest of that credential's streams ends.
constexpr size_t kStreamsPerClient = 16;

std::string cookie_value(const Request& req, const std::string& name) {
  std::string header = req.header("Cookie");
  size_t pos = 0;
  while (pos < header.size()) {
    size_t end = header.find(';', pos);
    if (end == std::string::npos) end = header.size();
    std::string part = header.substr(pos, end - pos);
    size_t first = part.find_first_not_of(' ');
    if (first != std::string::npos) part.erase(0, first);
    if (part.size() > name.size() && part.compare(0, name.size(), name) == 0 && part[name.size()] == '=') {
      return part.substr(name.size() + 1);
    }
    pos = end + 1;
  }
  return "";
}

void write_token_file(const std::filesystem::path& file, const std::string& token) {
  std::error_code ec;
  std::filesystem::create_directory(file.parent_path(), ec);
  std::string tmp = file.string() + ".tmp";
  ::unlink(tmp.c_str());
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) throw Error("cannot write " + file.string() + ": " + std::strerror(errno));
  bool ok = ::fchmod(fd, 0600) == 0 && ::write(fd, token.data(), token.size()) == static_cast<ssize_t>(token.size());
  ok = ::close(fd) == 0 && ok;
  if (!ok || ::rename(tmp.c_str(), file.c_str()) != 0) {
    ::unlink(tmp.c_str());
    throw Error("cannot write " + file.string() + ": " + std::strerror(errno));
  }
}

void forbid(Response& res) {
  res.status = 403;
  res.set_content("Forbidden", "text/plain");
}

// A refused page, for a person: how to sign in.
void refuse_page(Response& res, SignInRefusal why) {
  res.status = 403;
  res.set_header("Cache-Control", "no-store");
  res.set_content(sign_in_refused_page(why), "text/html");
}

// Whether a browser's request was started by a page of ours. Browsers say where a request comes
// from in Sec-Fetch-Site: "same-site" is any other port of 127.0.0.1, "none" the user (the address
// bar, a bookmark, a link opened from a terminal), who may open pages but starts no calls or
// streams. Requests without it come from browsers that do not send it, or from programs.
bool from_own_page(const Request& req, bool opens_page) {
  size_t count = req.header_count("Sec-Fetch-Site");
  if (count == 0) return true;
  std::string site = req.header("Sec-Fetch-Site");
  return count == 1 && (site == "same-origin" || (opens_page && site == "none"));
}

// The event stream's target, with or without a query.
bool is_events(std::string_view target) { return target == "/events" || target.rfind("/events?", 0) == 0; }

// Pages and files of the interface are opened by the browser itself, which sends no key with
// them; everything else (calls, streams, tray items) needs the key.
bool opens_page(const Request& req) { return (req.method == "GET" || req.method == "HEAD") && req.path != "/events"; }

// One Server-Sent Events stream: the hub's queue fills it, the stream's thread empties it.
struct SseClient {
  std::string owner;  // the credential it was opened with
  uint64_t order = 0;
  std::mutex mutex;
  std::condition_variable cv;
  std::deque<Event> events;
  bool closed = false;
  std::chrono::steady_clock::time_point last_write = std::chrono::steady_clock::now();

  void close() {
    {
      std::lock_guard lock(mutex);
      closed = true;
    }
    cv.notify_all();
  }
};

bool takes_brotli(const std::string& accept_encoding) {
  size_t at = 0;
  while (at < accept_encoding.size()) {
    size_t end = accept_encoding.find(',', at);
    if (end == std::string::npos) end = accept_encoding.size();
    std::string item = accept_encoding.substr(at, end - at);
    item.erase(0, item.find_first_not_of(' '));
    if (item.rfind("br", 0) == 0 && (item.size() == 2 || item[2] == ';' || item[2] == ' ')) {
      // "br;q=0" refuses it.
      auto q = item.find("q=");
      return q == std::string::npos || std::strtod(item.c_str() + q + 2, nullptr) > 0;
    }
    at = end + 1;
  }
  return false;
}

}  // namespace

struct BridgeServer::Impl {
  Runtime& runtime;
  BridgeServerOptions options;
  ConnectionLimits limits;
  std::unique_ptr<HttpConnections> connections;
  std::atomic<int> port{0};
  std::string token = random_secret();
  std::string code = random_secret();  // the one printed at start
  BrowserSessions sessions{code};
  std::atomic<bool> stopping{false};
  bool started = false;  // main thread

  std::mutex mutex;
  std::set<std::shared_ptr<SseClient>> streams;
  uint64_t streams_opened = 0;

  Impl(Runtime& rt, BridgeServerOptions opts) : runtime(rt), options(std::move(opts)) {}

  std::string own_host() const { return "127.0.0.1:" + std::to_string(port); }
  std::string own_origin() const { return "http://" + own_host(); }

  bool from_program(const Request& req) const { return same_secret(token, req.header(kTokenHeader)); }

  // Who an authenticated request speaks for: the program token, or the browser session.
  std::string credential(const Request& req) const {
    return from_program(req) ? "token" : "session:" + cookie_value(req, kCookieName);
  }

  std::string sign_in_address(const std::string& with_code) const { return own_origin() + "/?code=" + with_code; }

  // "/?code=CODE": a good code signs the browser in; a used one gets a page that says how to get
  // a new address, unless the browser is signed in already (it reloads the address it came with).
  void sign_in(const Request& req, Response& res) {
    res.set_header("Cache-Control", "no-store");
    if (!from_own_page(req, true)) return refuse_page(res, SignInRefusal::UsedLink);
    std::string cookie = cookie_value(req, kCookieName);
    auto session = sessions.exchange(req.param("code"), cookie);
    if (!session) {
      if (sessions.knows(cookie)) return res.set_redirect("/", 303);
      return refuse_page(res, SignInRefusal::UsedLink);
    }
    res.set_header("Set-Cookie",
                   std::string(kCookieName) + "=" + session->cookie + "; Path=/; HttpOnly; SameSite=Strict");
    res.status = 200;
    res.set_content(signed_in_page(session->key), "text/html");
  }

  Handled check(const Request& req, Response& res) {
    // A page on another site can make the browser send requests here, and DNS rebinding can
    // give such a page our address under its own name: the Host must be our own address and a
    // browser's Origin our own origin, whatever the credentials. Each comes once: a second one
    // could be what another part of the path reads.
    if (req.header_count("Host") != 1 || req.header("Host") != own_host()) {
      return forbid(res), Handled::Handled;
    }
    if (req.header_count("Origin") > 1 || (req.has_header("Origin") && req.header("Origin") != own_origin())) {
      return forbid(res), Handled::Handled;
    }
    bool page = opens_page(req);
    if (page && req.path == "/" && req.has_param("code")) return sign_in(req, res), Handled::Handled;
    if (from_program(req)) return Handled::Unhandled;
    // The browser's cookie reaches every port of the host: it opens pages only when a page of
    // ours asked (or the user), and calls and streams need the key beside it too.
    std::string cookie = cookie_value(req, kCookieName);
    bool known = sessions.knows(cookie) && from_own_page(req, page);
    if (page && !known) return refuse_page(res, SignInRefusal::NotSignedIn), Handled::Handled;
    if (!known || (!page && !sessions.matches(cookie, req.header(kSessionHeader)))) {
      return forbid(res), Handled::Handled;
    }
    return Handled::Unhandled;
  }

  void serve_asset(const Request& req, Response& res) {
    if (req.has_param("code")) {
      res.set_redirect("/", 303);
      return;
    }
    // Built files under _app/immutable/ carry their content's hash in their names.
    auto cache = [&res](const std::string& key) {
      if (key.rfind("/_app/immutable/", 0) == 0) res.set_header("Cache-Control", "public, max-age=31536000, immutable");
    };
    res.set_header("Vary", "Accept-Encoding");
    if (takes_brotli(req.header("Accept-Encoding"))) {
      if (auto stored = runtime.assets().serve_stored(req.path)) {
        cache(stored->key);
        res.status = 200;
        res.set_header("Content-Encoding", "br");
        res.set_content(std::string(stored->bytes), stored->content_type);
        return;
      }
    }
    auto served = runtime.assets().serve(req.path);
    if (!served) {
      res.status = 404;
      res.set_content("Not Found", "text/plain");
      return;
    }
    cache(served->key);
    res.status = 200;
    res.set_content(std::move(served->bytes), served->content_type);
  }

  void call(const Request& req, Response& res, const std::string& name) {
    json args = json::object();
    // Results keep their records' field order.
    auto answer = [&](int status, const nlohmann::ordered_json& body) {
      res.status = status;
      res.set_header("Cache-Control", "no-store");
      // Text from the caller (a command name, a value echoed in an error) may not be UTF-8.
      res.set_content(body.dump(-1, ' ', false, json::error_handler_t::replace), "application/json");
    };
    if (!req.body.empty()) {
      try {
        args = parse_bounded_json(req.body);
      } catch (const JsonInputError& e) {
        return answer(400, json(std::string("invalid JSON body: ") + e.what()));
      }
      if (!args.is_object()) return answer(400, json("the body must be a JSON object"));
    }
    auto promise = std::make_shared<std::promise<Reply>>();
    auto future = promise->get_future();
    // Requests that passed the checks come from our own pages (or a program holding the
    // token), in the place of window "main".
    runtime.invoke(Caller{"main", true}, name, std::move(args),
                   [promise](Reply reply) { promise->set_value(std::move(reply)); });
    while (future.wait_for(std::chrono::milliseconds(200)) != std::future_status::ready) {
      if (stopping) return answer(503, json("the application is stopping"));
    }
    Reply reply = future.get();
    answer(reply.ok ? 200 : 400, reply.value);
  }

  void tray_item(Response& res, const std::string& tray_id, const std::string& item) {
    auto tray = runtime.tray(tray_id);
    bool known = false;
    if (tray) {
      for (const auto& m : tray->menu()) known = known || (!m.separator && m.id == item);
    }
    if (!known) {
      res.status = 404;
      res.set_content(json("no such tray item").dump(), "application/json");
      return;
    }
    Runtime* rt = &runtime;
    runtime.frontend().post([rt, tray, item] { tray->activate(rt->handle(), item); });
    res.status = 200;
    res.set_content("null", "application/json");
  }

  void events(const Request& req, Response& res) {
    auto client = std::make_shared<SseClient>();
    client->owner = credential(req);
    int64_t queue_id = runtime.events().add_queue([weak = std::weak_ptr<SseClient>(client)](const Event& e) {
      if (auto c = weak.lock()) {
        {
          std::lock_guard lock(c->mutex);
          c->events.push_back(e);
        }
        c->cv.notify_one();
      }
    });
    {
      std::lock_guard lock(mutex);
      client->order = ++streams_opened;
      std::vector<std::shared_ptr<SseClient>> own;
      for (const auto& c : streams) {
        if (c->owner == client->owner) own.push_back(c);
      }
      std::sort(own.begin(), own.end(), [](const auto& a, const auto& b) { return a->order < b->order; });
      for (size_t k = 0; k + kStreamsPerClient <= own.size(); ++k) own[k]->close();
      streams.insert(client);
    }
    res.set_header("Cache-Control", "no-store");
    res.set_stream(
        "text/event-stream",
        [this, client](std::string& out) {
          std::deque<Event> batch;
          {
            std::unique_lock lock(client->mutex);
            // Wakes now and then: the connection layer looks whether the client hung up.
            client->cv.wait_for(lock, kHangUpCheck, [&] { return client->closed || !client->events.empty(); });
            if (client->closed || stopping) return false;
            batch.swap(client->events);
          }
          auto now = std::chrono::steady_clock::now();
          if (batch.empty()) {
            if (now - client->last_write < kKeepAlive) return true;
            client->last_write = now;
            out += ": keep-alive\n\n";
            return true;
          }
          client->last_write = now;
          for (const auto& e : batch) out += "event: " + e.name + "\ndata: " + e.payload.dump() + "\n\n";
          return !stopping.load();
        },
        [this, client, queue_id] {
          runtime.events().remove_queue(queue_id);
          std::lock_guard lock(mutex);
          streams.erase(client);
        });
  }

  void close_streams() {
    std::lock_guard lock(mutex);
    for (const auto& c : streams) c->close();
  }

  // The routes, after the checks.
  void route(const Request& req, Response& res) {
    static const std::regex ipc(R"(/ipc/(.+))"), tray(R"(/tray/([^/]+)/([^/]+))"), any(R"(/.*)");
    bool get = req.method == "GET" || req.method == "HEAD";
    std::smatch m;
    if (get && req.path == "/events") return events(req, res);
    if (req.method == "POST" && std::regex_match(req.path, m, ipc)) return call(req, res, m[1]);
    if (req.method == "POST" && std::regex_match(req.path, m, tray)) return tray_item(res, m[1], m[2]);
    if (get && std::regex_match(req.path, m, any)) return serve_asset(req, res);
    res.status = 404;
  }

  // One request that the connection layer read whole.
  void answer(const Request& req, Response& res) {
    static const std::set<std::string> methods = {"GET",     "HEAD",    "POST",  "PUT",   "DELETE",
                                                  "CONNECT", "OPTIONS", "TRACE", "PATCH", "PRI"};
    try {
      if (!methods.count(req.method)) {
        res.status = 400;
      } else if (check(req, res) == Handled::Unhandled) {
        route(req, res);
      }
    } catch (const std::exception& e) {
      res = Response();
      res.status = 500;
      res.set_content(json(std::string(e.what())).dump(-1, ' ', false, json::error_handler_t::replace),
                      "application/json");
    }
    // No page of ours may be shown in a frame: a page elsewhere could lay it under its own and
    // have the user click it.
    res.set_header("X-Frame-Options", "DENY");
    res.set_header("Content-Security-Policy", "frame-ancestors 'none'");
    if (req.method == "HEAD") res.set_header("Accept-Ranges", "bytes");
  }
};

BridgeServer::BridgeServer(Runtime& runtime, BridgeServerOptions options)
    : impl_(std::make_unique<Impl>(runtime, std::move(options))) {}

BridgeServer::~BridgeServer() { stop(); }

void BridgeServer::bind() {
  Impl& i = *impl_;
  if (i.port > 0) return;
  std::signal(SIGPIPE, SIG_IGN);
  i.connections = std::make_unique<HttpConnections>(
      i.limits, [&i](const Request& req, Response& res) { i.answer(req, res); },
      [](std::string_view method, std::string_view target) { return method == "GET" && is_events(target); },
      // Pages and files come from memory; calls and tray items may wait on the application.
      [](std::string_view method, std::string_view target) {
        return (method == "GET" || method == "HEAD") && !is_events(target);
      });
  try {
    i.port = i.connections->bind(i.options.port);
  } catch (const Error&) {
    if (i.options.port > 0) {
      throw Error("cannot listen on 127.0.0.1:" + std::to_string(i.options.port) +
                  ": the port is in use or not allowed");
    }
    throw Error("cannot listen on 127.0.0.1");
  }
}

void BridgeServer::start() {
  Impl& i = *impl_;
  if (i.started) return;
  bind();
  if (!i.options.token_file.empty()) write_token_file(i.options.token_file, i.token);
  i.connections->start();
  i.started = true;
}

void BridgeServer::stop() {
  if (!impl_) return;
  Impl& i = *impl_;
  i.stopping = true;
  i.close_streams();
  if (i.connections) i.connections->stop();
}

int BridgeServer::port() const { return impl_->port; }

std::string BridgeServer::address() const { return impl_->sign_in_address(impl_->code); }

std::string BridgeServer::fresh_sign_in_address() {
  if (impl_->port == 0) throw Error("the loopback bridge is not listening yet");
  return impl_->sign_in_address(impl_->sessions.mint_code());
}

const std::string& BridgeServer::token() const { return impl_->token; }
const std::string& BridgeServer::one_time_code() const { return impl_->code; }

}  // namespace ostrel::shell
