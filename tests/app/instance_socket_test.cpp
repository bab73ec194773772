// The running instance's socket: answers its own user's requests, refuses any other user's peer
// before reading a byte, bounds what a request may be and how long it may take, and is gone once
// stopped.
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

#include <atomic>
#include <thread>

#include "app_fixture.hpp"
#include "main/instance_socket.hpp"

using namespace std::chrono_literals;
using ostrel::app::ask_instance;
using ostrel::app::InstanceAnswer;
using ostrel::app::InstanceSocket;
using ostrel::app::InstanceUnreachable;
namespace fs = std::filesystem;

namespace {

// A client that sends raw bytes, for requests the real client never makes.
class RawClient {
 public:
  explicit RawClient(const fs::path& socket) : fd_(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::snprintf(a.sun_path, sizeof a.sun_path, "%s", socket.c_str());
    connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  }
  ~RawClient() { ::close(fd_); }
  bool connected() const { return connected_; }
  void send(const std::string& bytes) { ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL); }
  // Everything until the other side closes.
  std::string read_all() {
    std::string got;
    char buf[512];
    for (ssize_t n; (n = ::recv(fd_, buf, sizeof buf, 0)) > 0;) got.append(buf, static_cast<size_t>(n));
    return got;
  }

 private:
  int fd_;
  bool connected_ = false;
};

}  // namespace

TEST(InstanceSocket, AnswersItsOwnUsersRequestsLineByLine) {
  ostrel::apptest::TempDir dir;
  auto socket = InstanceSocket::listen(dir.path());
  struct stat st {};
  ASSERT_EQ(::stat((dir.path() / "instance.sock").c_str(), &st), 0);
  EXPECT_TRUE(S_ISSOCK(st.st_mode));
  EXPECT_EQ(st.st_mode & 077, 0u) << "the socket itself is private too";

  socket->serve([](std::string_view request) -> InstanceAnswer {
    if (request == "open") return {true, "shown"};
    if (request == "fail") return {false, "refused:\nbecause"};
    throw std::runtime_error("unknown request \"" + std::string(request) + "\"");
  });
  struct Case {
    const char* request;
    bool ok;
    const char* text;
  } cases[] = {
      {"open", true, "shown"},
      {"fail", false, "refused: because"},  // one line on the wire
      {"other", false, "unknown request \"other\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.request);
    InstanceAnswer a = ask_instance(dir.path(), c.request, 1s, 5s);
    EXPECT_EQ(a.ok, c.ok);
    EXPECT_EQ(a.text, c.text);
  }
}

TEST(InstanceSocket, RefusesAPeerOfAnotherUserWithoutReadingItsRequest) {
  ostrel::apptest::TempDir dir;
  // The instance runs as another user than this test's process, as the peer would be.
  auto socket = InstanceSocket::listen(dir.path(), ::geteuid() + 1);
  std::atomic<int> handled{0};
  socket->serve([&](std::string_view) -> InstanceAnswer {
    ++handled;
    return {true, "http://127.0.0.1:1/?code=secret"};
  });
  InstanceAnswer a = ask_instance(dir.path(), "sign-in-link", 1s, 5s);
  EXPECT_FALSE(a.ok);
  EXPECT_EQ(a.text, "this instance of Ostrel answers only the user it runs as");
  EXPECT_EQ(handled, 0);
}

TEST(InstanceSocket, BoundsTheRequestsSizeAndTime) {
  ostrel::apptest::TempDir dir;
  auto socket = InstanceSocket::listen(dir.path());
  std::atomic<int> handled{0};
  socket->serve([&](std::string_view) -> InstanceAnswer {
    ++handled;
    return {true, "answered"};
  });
  auto path = dir.path() / "instance.sock";
  {
    // More than 64 bytes without a line end: refused on the 65th.
    RawClient big(path);
    ASSERT_TRUE(big.connected());
    big.send(std::string(65, 'x'));
    EXPECT_EQ(big.read_all(), "error the request is longer than 64 bytes\n");
  }
  {
    // One that says nothing holds the socket for 2 s, then is dropped, and the next is answered.
    RawClient silent(path);
    ASSERT_TRUE(silent.connected());
    auto start = std::chrono::steady_clock::now();
    InstanceAnswer a = ask_instance(dir.path(), "open", 1s, 10s);
    auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_TRUE(a.ok);
    EXPECT_LT(waited, 6s);
    EXPECT_EQ(silent.read_all(), "") << "dropped without an answer";
  }
  EXPECT_EQ(handled, 1);
}

TEST(InstanceSocket, ReplacesAFileLeftBehindAndIsGoneOnceStopped) {
  ostrel::apptest::TempDir dir;
  {
    // An instance that ended without removing its socket file.
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::snprintf(a.sun_path, sizeof a.sun_path, "%s", (dir.path() / "instance.sock").c_str());
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ::close(fd);
  }
  // And a data directory whose path is longer than a socket address holds.
  fs::path deep = dir.path() / std::string(60, 'd') / std::string(60, 'e');
  fs::create_directories(deep);
  ASSERT_GE((deep / "instance.sock").string().size(), sizeof(sockaddr_un::sun_path));
  for (const auto& where : {dir.path(), deep}) {
    SCOPED_TRACE(where);
    auto socket = InstanceSocket::listen(where);
    socket->serve([](std::string_view) -> InstanceAnswer { return {true, "here"}; });
    EXPECT_EQ(ask_instance(where, "open", 1s, 5s).text, "here");

    socket->stop();
    EXPECT_FALSE(fs::exists(where / "instance.sock"));
    auto start = std::chrono::steady_clock::now();
    EXPECT_THROW(ask_instance(where, "open", 300ms, 5s), InstanceUnreachable);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 3s) << "a missing socket is tried only as long as asked";
  }
}
