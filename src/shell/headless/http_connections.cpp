// The connection layer proper: the library's daemon and its callbacks, each request's head and its
// checks, and where its answer is made (here, or on a worker while the connection is suspended).
// The deadline watch, the event stream's answer and the refused request's drain are beside it.
#include "shell/headless/http_connections.hpp"

#include <arpa/inet.h>
#include <microhttpd.h>
#include <netinet/in.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <optional>

#include "shell/headless/connection_watch.hpp"
#include "shell/headless/refusal_drain.hpp"
#include "shell/headless/stream_answer.hpp"
#include "shell/headless/suspensions.hpp"
#include "shell/headless/workers.hpp"
#include "shell/services.hpp"

namespace ostrel::shell {
namespace {

// What the library may hold for one connection: its head, the head's index and the answer's head.
// A head past it gets the library's own refusal; one past `max_head_bytes` but within it, ours.
// At 32 KiB or less the library takes this memory from the heap; above, it maps fresh pages for
// every connection and unmaps them at its close, and those changes of the address space wait for
// and hold up every other thread's (a burst of new connections then queued behind one another).
constexpr size_t kConnectionMemory = 32 * 1024;
constexpr unsigned kLibraryThreads = 4;

struct Refusal {
  int status;
  std::string text;
};

// A request answered off the library's threads: the worker that runs the handler and the
// library's thread that sends the answer share it, and either may be the last to let it go.
struct Job {
  MHD_Connection* connection;
  HttpRequest request;
  HttpResponse response = {};
  bool answered = false;  // the handler is done: the library's thread sends `response`
  bool gone = false;      // the library is done with the request: nobody resumes it
};

// One request on its way in, from its request line until it is done.
struct Pending {
  Tracked* connection = nullptr;
  HttpRequest request;
  bool head_read = false;
  bool refused = false;        // its refusal went out before its body: the connection drains, then closes
  bool stream = false;         // counted among the open streams
  bool client_closes = false;  // HTTP/1.0 without keep-alive, or "Connection: close"
  size_t held = 0;             // its declared body, counted against `max_buffered_bytes`
  std::shared_ptr<Job> job;    // its handler runs on a worker
};

MHD_Response* buffer_response(std::string body) {
  auto* owned = new std::string(std::move(body));
  return MHD_create_response_from_buffer_with_free_callback_cls(
      owned->size(), owned->data(), [](void* cls) { delete static_cast<std::string*>(cls); }, owned);
}

// The headers that the library writes itself.
bool library_header(const std::string& name) {
  return strcasecmp(name.c_str(), "Content-Length") == 0 || strcasecmp(name.c_str(), "Transfer-Encoding") == 0;
}

}  // namespace

struct HttpConnections::Impl {
  ConnectionLimits limits;
  Handler handler;
  LongLived long_lived;
  Quick quick;
  int listen_fd = -1;
  MHD_Daemon* daemon = nullptr;

  std::mutex mutex;  // guards `streams`
  size_t streams = 0;
  std::atomic<size_t> buffered{0};
  Suspensions suspensions;
  Workers workers;
  ConnectionWatch watch;

  Impl(ConnectionLimits l, Handler h, LongLived ll, Quick q)
      : limits(l), handler(std::move(h)), long_lived(std::move(ll)), quick(std::move(q)), watch(l) {}

  long idle_seconds() const {
    return static_cast<long>(std::chrono::duration_cast<std::chrono::seconds>(limits.idle_timeout).count());
  }

  // The request line is here: the rest of the request has `request_timeout`.
  void* request_started(const char* uri, MHD_Connection* connection) {
    auto* p = new Pending;
    p->request.target = uri ? uri : "";
    p->connection = ConnectionWatch::tracked(connection);
    if (p->connection) watch.request_started(*p->connection);
    return p;
  }

  void answering(Pending& p) {
    if (p.connection) watch.answering(*p.connection);
  }

  void request_done(MHD_Connection* connection, Pending* p) {
    if (!p) return;
    buffered -= p->held;
    if (p->stream) {
      std::lock_guard lock(mutex);
      --streams;
    }
    if (p->job) {
      std::lock_guard lock(suspensions.mutex);
      p->job->gone = true;
    }
    if (p->refused) drain_later(connection, workers);
    if (p->connection) watch.request_done(*p->connection);
    delete p;
  }

  // The head as it came: its headers in order, and the checks that refuse it before its body.
  std::optional<Refusal> read_head(MHD_Connection* connection, const char* method, const char* version, Pending& p) {
    p.request.method = method;
    decode_target(p.request);
    MHD_get_connection_values_n(
        connection, MHD_HEADER_KIND,
        [](void* cls, MHD_ValueKind, const char* key, size_t key_size, const char* value, size_t value_size) {
          static_cast<HttpRequest*>(cls)->headers.emplace_back(std::string(key, key_size),
                                                               std::string(value ? value : "", value_size));
          return MHD_YES;
        },
        &p.request);
    std::string connection_header = p.request.header("Connection");
    std::transform(connection_header.begin(), connection_header.end(), connection_header.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    p.client_closes = connection_header.find("close") != std::string::npos ||
                      (std::strcmp(version, MHD_HTTP_VERSION_1_1) != 0 &&
                       connection_header.find("keep-alive") == std::string::npos);
    const MHD_ConnectionInfo* size = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_REQUEST_HEADER_SIZE);
    if (size && size->header_size > limits.max_head_bytes) return Refusal{431, "the request head is too large"};
    std::optional<std::string> length;
    for (const auto& [name, value] : p.request.headers) {
      if (strcasecmp(name.c_str(), "Transfer-Encoding") == 0) {
        return Refusal{411, "a request body needs a Content-Length"};
      }
      if (strcasecmp(name.c_str(), "Content-Length") != 0) continue;
      if (length && *length != value) return Refusal{400, "conflicting Content-Length headers"};
      length = value;
    }
    // The library has read the length (a malformed one it refuses itself).
    size_t body = length ? std::strtoull(length->c_str(), nullptr, 10) : 0;
    if (body > limits.max_body_bytes) {
      return Refusal{413, "the request body is larger than " + std::to_string(limits.max_body_bytes) + " bytes"};
    }
    // The body's bytes are counted from its head on, so that the refusal goes out before them.
    if (buffered.fetch_add(body) + body > limits.max_buffered_bytes) {
      buffered -= body;
      return Refusal{503, "too many requests are being received"};
    }
    p.held = body;
    p.request.body.reserve(body);
    return std::nullopt;
  }

  MHD_Result queue(MHD_Connection* connection, Pending& p, HttpResponse& res, bool close, bool sorted) {
    MHD_Response* r;
    if (res.stream) {
      const MHD_ConnectionInfo* fd = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
      auto s = std::make_shared<Streaming>();
      s->source = std::move(res.stream);
      s->ended = std::move(res.stream_ended);
      s->connection = connection;
      s->write_seconds = static_cast<unsigned>(std::max(1L, idle_seconds()));
      s->fd = fd ? fd->connect_fd : -1;
      s->suspensions = &suspensions;
      r = stream_response(s);
      if (!r) return MHD_NO;
      workers.submit([s] { produce(*s); });
      close = true;
    } else {
      r = buffer_response(std::move(res.body));
    }
    if (!r) return MHD_NO;
    size_t served = 0;
    if (p.connection) served = watch.served(*p.connection);
    close = close || p.client_closes || served + 1 >= limits.keep_alive_requests;
    auto headers = std::move(res.headers);
    if (close) {
      headers.emplace_back("Connection", "close");
    } else {
      headers.emplace_back("Keep-Alive", "timeout=" + std::to_string(idle_seconds()) +
                                             ", max=" + std::to_string(limits.keep_alive_requests));
    }
    // By name, as the bridge has always sent them.
    if (sorted) {
      std::stable_sort(headers.begin(), headers.end(),
                       [](const auto& a, const auto& b) { return strcasecmp(a.first.c_str(), b.first.c_str()) < 0; });
    }
    for (const auto& [name, value] : headers) {
      if (!library_header(name)) MHD_add_response_header(r, name.c_str(), value.c_str());
    }
    MHD_Result ok = MHD_queue_response(connection, static_cast<unsigned>(res.status), r);
    MHD_destroy_response(r);
    return ok;
  }

  MHD_Result refuse(MHD_Connection* connection, Pending& p, const Refusal& why) {
    p.refused = true;
    answering(p);
    HttpResponse res;
    res.status = why.status;
    res.set_header("Content-Type", "application/json");
    res.body = nlohmann::json(why.text).dump();
    res.set_header("X-Frame-Options", "DENY");
    res.set_header("Content-Security-Policy", "frame-ancestors 'none'");
    return queue(connection, p, res, true, false);
  }

  MHD_Result access(MHD_Connection* connection, const char* method, const char* version, const char* upload,
                    size_t* upload_size, void** request_context) {
    auto* p = static_cast<Pending*>(*request_context);
    if (!p) return MHD_NO;  // no request line was seen: cannot happen
    if (!p->head_read) {
      p->head_read = true;
      if (auto why = read_head(connection, method, version, *p)) return refuse(connection, *p, *why);
      return MHD_YES;  // the library asks a client that expects it to go on ("100 Continue")
    }
    if (*upload_size > 0) {
      p->request.body.append(upload, *upload_size);
      *upload_size = 0;
      return MHD_YES;
    }
    if (p->job) {
      // Resumed: the worker has the answer, or the bridge is stopping and there is none.
      if (!p->job->answered) return MHD_NO;
      return queue(connection, *p, p->job->response, false, true);
    }
    answering(*p);
    bool lives = long_lived(p->request.method, p->request.target);
    if (lives) {
      bool room;
      {
        std::lock_guard lock(mutex);
        room = streams < limits.max_streams;
        if (room) ++streams;
      }
      if (!room) return refuse(connection, *p, {503, "too many event streams are open"});
      p->stream = true;
    }
    if (lives || (quick && quick(p->request.method, p->request.target))) {
      HttpResponse res;
      handler(p->request, res);
      return queue(connection, *p, res, lives, true);
    }
    // Anything else may wait (a command): a worker answers it while the connection is suspended.
    auto job = std::make_shared<Job>(Job{connection, std::move(p->request)});
    {
      std::lock_guard lock(suspensions.mutex);
      if (!suspensions.suspend(connection)) return MHD_NO;
    }
    p->job = job;
    workers.submit([this, job] {
      HttpResponse res;
      try {
        handler(job->request, res);
      } catch (...) {
        res = HttpResponse();
        res.status = 500;
      }
      std::lock_guard lock(suspensions.mutex);
      job->response = std::move(res);
      job->answered = true;
      if (!job->gone) suspensions.resume(job->connection);
    });
    return MHD_YES;
  }
};

HttpConnections::HttpConnections(ConnectionLimits limits, Handler handler, LongLived long_lived, Quick quick)
    : impl_(std::make_unique<Impl>(limits, std::move(handler), std::move(long_lived), std::move(quick))) {}

HttpConnections::~HttpConnections() {
  stop();
  if (impl_->listen_fd >= 0) ::close(impl_->listen_fd);
}

int HttpConnections::bind(int port) {
  Impl& i = *impl_;
  i.listen_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (i.listen_fd < 0) throw Error(std::string("cannot open a socket: ") + std::strerror(errno));
  // Quick rebinding after a restart only: SO_REUSEPORT would let another process bind beside us.
  int yes = 1;
  ::setsockopt(i.listen_fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(i.listen_fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(i.listen_fd, 128) != 0) {
    std::string why = std::strerror(errno);
    ::close(i.listen_fd);
    i.listen_fd = -1;
    throw Error("cannot listen on 127.0.0.1:" + std::to_string(port) + ": " + why);
  }
  socklen_t len = sizeof a;
  ::getsockname(i.listen_fd, reinterpret_cast<sockaddr*>(&a), &len);
  return ntohs(a.sin_port);
}

void HttpConnections::start() {
  Impl& i = *impl_;
  if (i.daemon) return;
  auto access = [](void* cls, MHD_Connection* connection, const char*, const char* method, const char* version,
                   const char* upload, size_t* upload_size, void** request_context) {
    return static_cast<Impl*>(cls)->access(connection, method, version, upload, upload_size, request_context);
  };
  auto uri_log = [](void* cls, const char* uri, MHD_Connection* connection) -> void* {
    return static_cast<Impl*>(cls)->request_started(uri, connection);
  };
  auto completed = [](void* cls, MHD_Connection* connection, void** request_context, MHD_RequestTerminationCode) {
    static_cast<Impl*>(cls)->request_done(connection, static_cast<Pending*>(*request_context));
    *request_context = nullptr;
  };
  auto notify = [](void* cls, MHD_Connection* connection, void** socket_context, MHD_ConnectionNotificationCode code) {
    auto* impl = static_cast<Impl*>(cls);
    if (code == MHD_CONNECTION_NOTIFY_STARTED) {
      impl->watch.connection_started(connection, socket_context);
    } else {
      impl->watch.connection_closed(socket_context);
    }
  };
  i.watch.start();
  {
    std::lock_guard lock(i.suspensions.mutex);
    i.suspensions.stopping = false;
  }
  // Each of the library's threads takes a share of the cap; the whole cap is held in
  // `ConnectionWatch::connection_started`.
  auto hard_limit = static_cast<unsigned>(i.watch.hard_limit() * kLibraryThreads);
  // A few threads of the library's own serve every connection from epoll, so a new connection
  // costs no thread; what may wait goes to the workers. Idle, they wait without a timeout.
  i.daemon = MHD_start_daemon(
      MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_EPOLL | MHD_ALLOW_SUSPEND_RESUME | MHD_USE_SUPPRESS_DATE_NO_CLOCK, 0,
      nullptr, nullptr, access, &i, MHD_OPTION_THREAD_POOL_SIZE, kLibraryThreads, MHD_OPTION_LISTEN_SOCKET, i.listen_fd,
      MHD_OPTION_CONNECTION_LIMIT, hard_limit,
      // Also bounds how long an answer may wait for a client that does not read it.
      MHD_OPTION_CONNECTION_TIMEOUT, static_cast<unsigned>(std::max(1L, i.idle_seconds())),
      MHD_OPTION_CONNECTION_MEMORY_LIMIT, kConnectionMemory, MHD_OPTION_URI_LOG_CALLBACK,
      static_cast<void* (*)(void*, const char*, MHD_Connection*)>(uri_log), &i, MHD_OPTION_NOTIFY_COMPLETED,
      static_cast<MHD_RequestCompletedCallback>(completed), &i, MHD_OPTION_NOTIFY_CONNECTION,
      static_cast<MHD_NotifyConnectionCallback>(notify), &i, MHD_OPTION_END);
  if (!i.daemon) {
    stop();
    throw Error("cannot serve on 127.0.0.1");
  }
  i.listen_fd = -1;  // the library's now: it closes it when it stops
}

void HttpConnections::stop() {
  Impl& i = *impl_;
  if (i.daemon) {
    i.suspensions.resume_all();
    MHD_stop_daemon(i.daemon);
    i.daemon = nullptr;
  }
  // Handlers and drains end by themselves, streams once their source ends.
  i.workers.stop();
  i.watch.stop();
}

}  // namespace ostrel::shell