// Clients that hold connections without using them: request bodies sent a byte now and then,
// and progress sockets that stay open. Neither may keep anyone else out.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "http/open_files.h"
#include "http/router.h"
#include "http/server.h"
#include "integration/client.h"
#include "temp_dir.h"

namespace quorvel {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

// A loopback connection that sends what it is given and notices when the server closes it.
class Raw {
 public:
  explicit Raw(unsigned short port) : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd_ >= 0 && ::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
      ::close(fd_);
      fd_ = -1;
    }
  }
  ~Raw() {
    if (fd_ >= 0) ::close(fd_);
  }
  Raw(Raw&& o) noexcept : fd_(std::exchange(o.fd_, -1)), got_(std::move(o.got_)), closed_(o.closed_) {}
  Raw(const Raw&) = delete;
  Raw& operator=(const Raw&) = delete;

  bool connected() const { return fd_ >= 0; }
  void send(const std::string& bytes) {
    if (fd_ >= 0 && !closed_) ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
  }
  // Reads what has arrived, without waiting; true once the server has closed the connection.
  bool closed() {
    char buf[4096];
    while (fd_ >= 0 && !closed_) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 0) <= 0) break;
      const auto n = ::recv(fd_, buf, sizeof buf, MSG_DONTWAIT);
      if (n <= 0) {
        closed_ = true;
        break;
      }
      got_.append(buf, static_cast<std::size_t>(n));
    }
    return closed_;
  }
  const std::string& received() const { return got_; }

 private:
  int fd_;
  std::string got_;
  bool closed_ = false;
};

std::string json_head(std::size_t declared) {
  return "POST /api/json HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\nContent-Length: " +
         std::to_string(declared) + "\r\n\r\n";
}

// The start of an upload's body, up to the file's first bytes.
const std::string kUploadStart = "--B\r\nContent-Disposition: form-data; name=\"file\"; filename=\"a.wav\"\r\n\r\nRIFF";

std::string upload_head(std::size_t declared) {
  return "POST /api/upload HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: multipart/form-data; boundary=B\r\n"
         "Content-Length: " +
         std::to_string(declared) + "\r\n\r\n" + kUploadStart;
}

const std::string kUpgrade =
    "GET /api/progress HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
    "Sec-WebSocket-Version: 13\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n\r\n";

int status_of(const std::string& reply) {
  if (reply.rfind("HTTP/1.1 ", 0) != 0 || reply.size() < 12) return 0;
  return std::stoi(reply.substr(9, 3));
}

// A server with small caps and a brisk body pace, so that a crowd of a few hundred and a few
// seconds show what a thousand would.
class SlowClients : public ::testing::Test {
 protected:
  void SetUp() override {
    http::raise_open_files_limit();
    router_.add("GET", "/api/health", [](http::Request&) { return http::Response::json(200, {{"status", "ok"}}); },
                {.inline_handler = true});
    router_.add("POST", "/api/json", [](http::Request& r) {
      return http::Response::json(200, {{"bytes", r.body.size()}});
    });
    router_.add("POST", "/api/upload", [](http::Request& r) {
      return http::Response::json(200, {{"files", r.files.size()}});
    }, {.body = http::BodyKind::Multipart, .body_limit = 1ull << 30});
    // A finished job's socket: its last message, then the close.
    router_.add_socket("/api/progress", [](const http::Request&) {
      return http::SocketAccept{std::nullopt, [](std::shared_ptr<http::SocketChannel> channel) {
                                  channel->send(R"({"progress":1,"message":"Complete"})");
                                  channel->close();
                                }};
    });
    http::ServerConfig config;
    config.port = 0;
    config.upload_dir = uploads_.path();
    config.max_connections = 64;
    config.max_sockets = 200;
    config.body_min_rate = 1024;
    config.body_window = 1000ms;
    config.body_grace = 1000ms;
    server_ = std::make_unique<http::Server>(config, router_);
    port_ = server_->listen();
    thread_ = std::thread([this] { server_->run(false); });
  }
  void TearDown() override {
    server_->stop();
    thread_.join();
  }

  int health() {
    try {
      return testing::request(port_, "GET", "/api/health").status;
    } catch (const std::exception&) {
      return -1;  // turned away without an answer
    }
  }

  testing::TempDir uploads_{"quorvel-slow-uploads"};
  http::Router router_;
  std::unique_ptr<http::Server> server_;
  std::thread thread_;
  unsigned short port_ = 0;
};

// Bodies that come slowly, nearly five times as many as the cap: half JSON, half uploads,
// each sent `bytes` every half second for five seconds. Health is asked all the while, from the
// moment the crowd is in.
TEST_F(SlowClients, SlowBodiesLockNobodyOut) {
  struct Case {
    const char* name;
    std::size_t bytes;     // every half second
    bool closed_by_pace;   // each is closed after grace and window
  };
  const Case cases[] = {
      {"a byte every half second", 1, true},
      // Above the pace, so the server keeps them, but far too slow to earn a slot when it is full.
      {"two kilobytes a second", 1000, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    constexpr int kCrowd = 300;
    std::vector<Raw> crowd;
    std::vector<Clock::time_point> opened;
    std::vector<Clock::time_point> closed_at(kCrowd);
    for (int i = 0; i < kCrowd; ++i) {
      crowd.emplace_back(port_);
      ASSERT_TRUE(crowd.back().connected());
      crowd.back().send(i % 2 ? json_head(1'000'000) + "{" : upload_head(10'000'000));
      opened.push_back(Clock::now());
    }
    std::atomic<bool> done{false};
    auto answers = std::async(std::launch::async, [&] {
      std::vector<int> statuses;
      while (!done) {
        statuses.push_back(health());
        std::this_thread::sleep_for(100ms);
      }
      return statuses;
    });
    const auto start = Clock::now();
    auto last_send = start;
    while (Clock::now() - start < 5s) {
      const auto now = Clock::now();
      const bool send = now - last_send >= 500ms;
      if (send) last_send = now;
      for (int i = 0; i < kCrowd; ++i) {
        if (closed_at[i] != Clock::time_point{}) continue;
        if (crowd[i].closed())
          closed_at[i] = now;
        else if (send)
          crowd[i].send(std::string(c.bytes, i % 2 ? ' ' : 'x'));
      }
      std::this_thread::sleep_for(20ms);
    }
    done = true;
    const auto statuses = answers.get();
    int open_now = 0;
    for (int i = 0; i < kCrowd; ++i) open_now += closed_at[i] == Clock::time_point{};

    ASSERT_GE(statuses.size(), 10u);
    for (std::size_t i = 0; i < statuses.size(); ++i) EXPECT_EQ(statuses[i], 200) << "health check " << i;
    if (c.closed_by_pace) {
      // Grace and window are a second each: two seconds, and some for a loaded machine.
      for (int i = 0; i < kCrowd; ++i) {
        ASSERT_NE(closed_at[i], Clock::time_point{}) << "connection " << i << " still open after 5 s";
        EXPECT_LT(closed_at[i] - opened[i], 3500ms) << "connection " << i;
      }
    } else {
      // Kept at their pace, they fill the server to the end: each health check took a slot from them.
      EXPECT_GE(open_now, 48) << "the crowd did not hold the server full";
    }
    crowd.clear();
    // Every partial upload goes with its connection.
    auto files = std::distance(fs::directory_iterator(uploads_.path()), fs::directory_iterator{});
    for (int i = 0; i < 100 && files > 0; ++i) {
      std::this_thread::sleep_for(20ms);
      files = std::distance(fs::directory_iterator(uploads_.path()), fs::directory_iterator{});
    }
    EXPECT_EQ(files, 0) << "partial uploads were left behind";
  }
}

// A body that keeps its pace is read to its end, however long it takes: here 64 KB at 16 KB
// a second, past grace and window several times over.
TEST_F(SlowClients, BodiesKeepingThePaceAreReadToTheEnd) {
  struct Case {
    const char* name;
    std::string head;
    std::string tail;
    const char* answer;
  };
  const std::string payload(64 * 1024, 'a');
  const std::string part_end = "\r\n--B--\r\n";
  const Case cases[] = {
      {"json", json_head(payload.size() + 2) + "\"", "\"", R"({"bytes":65538})"},
      {"upload", upload_head(kUploadStart.size() + payload.size() + part_end.size()), part_end, R"({"files":1})"},
  };
  for (const auto& c : cases) {
    Raw client(port_);
    ASSERT_TRUE(client.connected()) << c.name;
    client.send(c.head);
    for (std::size_t at = 0; at < payload.size(); at += 4096) {
      std::this_thread::sleep_for(250ms);
      ASSERT_FALSE(client.closed()) << c.name << ": closed at byte " << at;
      client.send(payload.substr(at, 4096));
    }
    client.send(c.tail);
    const auto until = Clock::now() + 5s;
    while (!client.closed() && client.received().find(c.answer) == std::string::npos && Clock::now() < until)
      std::this_thread::sleep_for(20ms);
    EXPECT_EQ(status_of(client.received()), 200) << c.name << ": " << client.received();
    EXPECT_NE(client.received().find(c.answer), std::string::npos) << c.name << ": " << client.received();
  }
}

// Progress sockets on a finished job that never answer the server's close: they count against
// their own cap, not the connections', and each is gone within the close's time limit.
TEST_F(SlowClients, ProgressSocketsTakeNoRequestSlotAndCloseAfterTheLastMessage) {
  constexpr int kSockets = 200;  // the sockets' cap, three times the connections'
  // One after another, as browsers open them: an upgrade holds a connection slot only until it
  // is read. Each is accepted and given the job's last message.
  std::vector<Raw> sockets;
  const auto opened = Clock::now();
  for (int i = 0; i < kSockets; ++i) {
    sockets.emplace_back(port_);
    auto& s = sockets.back();
    ASSERT_TRUE(s.connected());
    s.send(kUpgrade);
    const auto until = Clock::now() + 5s;
    while (s.received().find("Complete") == std::string::npos && !s.closed() && Clock::now() < until)
      std::this_thread::sleep_for(1ms);
    ASSERT_EQ(status_of(s.received()), 101) << "socket " << i << ": " << s.received().substr(0, 200);
    ASSERT_NE(s.received().find("Complete"), std::string::npos) << "socket " << i;
  }
  ASSERT_LT(Clock::now() - opened, 4s) << "too slow to open them all before the first closes";
  // While all of them are open, requests are answered and the next socket is refused.
  EXPECT_EQ(health(), 200);
  std::vector<std::future<int>> crowd;
  for (int i = 0; i < 64; ++i) crowd.push_back(std::async(std::launch::async, [this] { return health(); }));
  for (auto& f : crowd) EXPECT_EQ(f.get(), 200);
  Raw extra(port_);
  extra.send(kUpgrade);
  const auto until = Clock::now() + 5s;
  while (!extra.closed() && Clock::now() < until) std::this_thread::sleep_for(10ms);
  EXPECT_EQ(status_of(extra.received()), 503) << extra.received();
  EXPECT_NE(extra.received().find("\"detail\""), std::string::npos) << extra.received();

  // The close waits five seconds for an answer that never comes, then the connection goes.
  for (auto& s : sockets) {
    while (!s.closed() && Clock::now() - opened < 10s) std::this_thread::sleep_for(20ms);
    ASSERT_TRUE(s.closed()) << "a finished job's socket is still open after 10 s";
  }
  EXPECT_LT(Clock::now() - opened, 8s);
  // Their slots are back: a new socket is accepted.
  Raw again(port_);
  again.send(kUpgrade);
  const auto by = Clock::now() + 5s;
  while (again.received().find("Complete") == std::string::npos && Clock::now() < by)
    std::this_thread::sleep_for(10ms), again.closed();
  EXPECT_EQ(status_of(again.received()), 101) << again.received();
}

}  // namespace
}  // namespace quorvel
