#pragma once
// A scripted web service on 127.0.0.1 for tests: answers per path (status, raw body, headers,
// delay, or a dropped connection), a log of every request, stopped by the test (or its destructor).
#include <httplib.h>

#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace ostrel::testing {

class FakeWebService {
 public:
  struct Answer {
    int status = 200;
    std::string body;
    std::string content_type = "application/json";
    std::chrono::milliseconds delay{0};
    bool drop = false;                             // close the connection without an answer
    std::map<std::string, std::string> headers{};  // e.g. a redirect's Location
  };
  struct Request {
    std::string method, path, body;
    std::multimap<std::string, std::string> headers;
  };

  FakeWebService() {
    auto handler = [this](const httplib::Request& req, httplib::Response& res) {
      Answer a;
      {
        std::lock_guard lock(mutex_);
        log_.push_back(Request{req.method, req.path, req.body, {req.headers.begin(), req.headers.end()}});
        auto it = answers_.find(req.method + " " + req.path);
        if (it == answers_.end()) {
          res.status = 404;
          return;
        }
        a = it->second;
      }
      if (a.delay.count() > 0) std::this_thread::sleep_for(a.delay);
      if (a.drop) {
        // An abrupt close: the client sees a transport failure, not an HTTP answer.
        res.status = -1;
        throw std::runtime_error("dropped");
      }
      res.status = a.status;
      for (const auto& [name, value] : a.headers) res.set_header(name, value);
      res.set_content(a.body, a.content_type);
    };
    server_.Get(".*", handler);
    server_.Post(".*", handler);
    server_.set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
      res.status = 500;
      res.set_header("Connection", "close");
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~FakeWebService() { stop(); }

  void stop() {
    server_.stop();
    if (thread_.joinable()) thread_.join();
  }
  // `route` is "METHOD /path".
  void answer(const std::string& route, Answer a) {
    std::lock_guard lock(mutex_);
    answers_[route] = std::move(a);
  }
  std::vector<Request> requests() const {
    std::lock_guard lock(mutex_);
    return log_;
  }
  std::vector<Request> requests_to(const std::string& path) const {
    std::vector<Request> r;
    for (auto& q : requests())
      if (q.path == path) r.push_back(q);
    return r;
  }
  std::string base_url() const { return "http://127.0.0.1:" + std::to_string(port_); }
  int port() const { return port_; }

 private:
  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
  mutable std::mutex mutex_;
  std::map<std::string, Answer> answers_;
  std::vector<Request> log_;
};

}  // namespace ostrel::testing
