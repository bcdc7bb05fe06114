// The server as an attacker and a crowd meet it: raw bytes on loopback sockets.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "client.h"
#include "server_process.h"

namespace quorvel::testing {
namespace {

// A plain socket to the server, closed on scope exit.
class Raw {
 public:
  // Connects at once to loopback; `connected_` is true only if both the socket and the connect
  // succeeded, and there is no retry. A failed socket leaves `fd_` at -1, which the destructor
  // skips.
  explicit Raw(unsigned short port) : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = fd_ >= 0 && ::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  }
  ~Raw() {
    if (fd_ >= 0) ::close(fd_);
  }
  Raw(const Raw&) = delete;
  Raw& operator=(const Raw&) = delete;
  // The source is left at -1 so only one destructor closes the descriptor; `std::vector<Raw>`
  // moves its elements when it grows in the crowd tests.
  Raw(Raw&& o) noexcept : fd_(std::exchange(o.fd_, -1)), connected_(o.connected_) {}

  bool connected() const { return connected_; }

  // Loops because one `::send` may write only part of the buffer. MSG_NOSIGNAL turns a write to a
  // socket the server already closed into an error return, not a SIGPIPE that would kill the test
  // process.
  void send(const std::string& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
      const auto n = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) return;  // the server may close before it has read everything
      sent += static_cast<std::size_t>(n);
    }
  }

  // Reads until the server closes or `limit` passes; `closed` tells which.
  std::string read_all(std::chrono::milliseconds limit, bool& closed) {
    std::string out;
    closed = false;
    // The deadline is fixed once. Each poll waits only for the time left, and at least 1 ms, so a
    // remainder under a millisecond does not become a zero timeout that spins.
    const auto end = std::chrono::steady_clock::now() + limit;
    char buf[65536];
    while (std::chrono::steady_clock::now() < end) {
      pollfd p{fd_, POLLIN, 0};
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
      // A timeout or an interrupted poll just goes back to the deadline check.
      if (::poll(&p, 1, static_cast<int>(std::max<long>(1, left.count()))) <= 0) continue;
      const auto n = ::recv(fd_, buf, sizeof buf, 0);
      // 0 is an orderly close, and an error such as a reset also counts as closed. On an idle open
      // socket with a 20 ms limit, the result is an empty string with `closed` false.
      if (n <= 0) {
        closed = true;
        break;
      }
      out.append(buf, static_cast<std::size_t>(n));
    }
    return out;
  }

 private:
  int fd_;
  bool connected_ = false;
};

// `status` comes from the first status line only. `replies` counts every status line, so a second
// answer to bytes that should have been discarded shows up as 2.
struct RawReply {
  int status = 0;  // 0: no reply
  bool detail = false;
  bool closed = false;
  int replies = 0;
};

// One fresh connection per call. If the connect fails, every field stays zero, so the callers'
// status checks fail instead of passing.
RawReply exchange(unsigned short port, const std::string& bytes, std::chrono::milliseconds limit = 4000ms) {
  Raw raw(port);
  RawReply r;
  if (!raw.connected()) return r;
  raw.send(bytes);
  const std::string got = raw.read_all(limit, r.closed);
  // Matches "HTTP/1.0 " or "HTTP/1.1 " plus three digits at the start of the reply or after a
  // newline. For "HTTP/1.1 400 …" followed later by "HTTP/1.1 200 OK", status is 400 and replies
  // is 2.
  static const std::regex status_line(R"((?:^|\n)HTTP/1\.[01] (\d{3}) )");
  for (auto it = std::sregex_iterator(got.begin(), got.end(), status_line); it != std::sregex_iterator(); ++it) {
    if (r.replies++ == 0) r.status = std::stoi((*it)[1]);
  }
  // The body is everything after the first blank line. With two replies concatenated, the parse
  // fails. Because exceptions are disabled, json returns a discarded value instead of throwing,
  // and `detail` stays false.
  const auto body_at = got.find("\r\n\r\n");
  if (body_at != std::string::npos) {
    const auto body = json::parse(got.substr(body_at + 4), nullptr, false);
    r.detail = body.is_object() && body.contains("detail") && body["detail"].is_string();
  }
  return r;
}

// Host always comes first and nothing is computed: callers write any Content-Length themselves,
// even wrong or duplicated ones.
std::string raw_request(const std::string& method, const std::string& target, const std::vector<std::string>& headers,
                        const std::string& body = {}, const std::string& host = "127.0.0.1") {
  std::string out = method + " " + target + " HTTP/1.1\r\nHost: " + host + "\r\n";
  for (const auto& h : headers) out += h + "\r\n";
  return out + "\r\n" + body;
}

// Each line has its own name. For n = 10000 the lines add up to about 119 KB (90 + 900 + 9,900 +
// 108,000 bytes).
std::string many_headers(int n) {
  std::vector<std::string> h;
  for (int i = 0; i < n; ++i) h.push_back("X-H" + std::to_string(i) + ": v");
  return raw_request("GET", "/api/health", h);
}

// nested(3) is "[[[]]]": arrays inside arrays, with no values.
std::string nested(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

// One server serves the whole suite. The --allowed-host argument is what lets "office.lan" pass
// the host check further down.
class HostileInput : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The process id in the directory name keeps concurrent runs apart; any leftover directory
    // from an earlier run with the same id is wiped first.
    dir_ = new fs::path(fs::temp_directory_path() / ("quorvel-hostile-" + std::to_string(::getpid())));
    fs::remove_all(*dir_);
    server_ = new ServerProcess(*dir_, 1, {"--allowed-host", "office.lan"});
  }
  static void TearDownTestSuite() {
    // The server is deleted before its directory is removed.
    delete server_;
    fs::remove_all(*dir_);
    delete dir_;
  }
  static unsigned short port() { return server_->port(); }
  static ServerProcess* server_;
  static fs::path* dir_;
};
ServerProcess* HostileInput::server_ = nullptr;
fs::path* HostileInput::dir_ = nullptr;

// Each is answered with a status and a JSON detail, then the connection closes; what
// follows a refused request on the same connection is never read as a request.
TEST_F(HostileInput, MalformedRequestsAreAnsweredThenClosed) {
  const std::string key = "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==";
  struct Case {
    const char* name;
    std::string bytes;
    int status;
  };
  // The first case follows a zero-length chunk with a complete second request. If that request
  // were read and answered, replies would be 2. The expected codes are 414 for long request lines,
  // 431 for header size or count, 505 for versions, 426 for a WebSocket version, and 400 for the
  // rest.
  const Case cases[] = {
      {"content-length and chunked",
       "POST /api/speakers/config HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 4\r\nTransfer-Encoding: "
       "chunked\r\n\r\n"
       "0\r\n\r\nGET /api/jobs HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n",
       400},
      {"two content-lengths",
       raw_request("PUT", "/api/speakers/config", {"Content-Length: 2", "Content-Length: 3"}, "{}x"), 400},
      {"negative content-length", raw_request("PUT", "/api/speakers/config", {"Content-Length: -1"}), 400},
      {"text content-length", raw_request("PUT", "/api/speakers/config", {"Content-Length: abc"}), 400},
      {"chunk size past 64 bits",
       raw_request("PUT", "/api/speakers/config", {"Transfer-Encoding: chunked"},
                   "100000000000000000000\r\n{}\r\n0\r\n\r\n"),
       400},
      {"100 KB request line", "GET /" + std::string(100000, 'a') + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", 414},
      {"10,000 header lines", many_headers(10000), 431},
      {"40 KB header", raw_request("GET", "/api/health", {"X-Big: " + std::string(40000, 'v')}), 431},
      // Past the first read of 64 KB, the parser has consumed the request line already.
      {"70 KB header line", raw_request("GET", "/api/health", {"X-Big: " + std::string(70000, 'v')}), 431},
      {"70 KB header line after others", raw_request("GET", "/api/health", {"X-A: 1", "X-Big: " + std::string(70000, 'v')}),
       431},
      {"40 KB request line", "GET /" + std::string(40000, 'a') + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", 414},
      {"NUL in a header", raw_request("GET", "/api/health", {std::string("X-Nul: a\0b", 10)}), 400},
      {"bare LF", "GET /api/health HTTP/1.1\nHost: 127.0.0.1\n\n", 400},
      {"HTTP/2 preface", "PRI * HTTP/2.0\r\n\r\nSM\r\n\r\n", 505},
      {"HTTP/1.2", "GET /api/health HTTP/1.2\r\nHost: 127.0.0.1\r\n\r\n", 505},
      {"method G@T", "G@T /api/health HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", 400},
      {"no Host", "GET /api/health HTTP/1.1\r\n\r\n", 400},
      {"two Hosts", "GET /api/health HTTP/1.1\r\nHost: 127.0.0.1\r\nHost: attacker.example\r\n\r\n", 400},
      {"websocket version 12",
       raw_request("GET", "/api/jobs/x/progress",
                   {"Upgrade: websocket", "Connection: Upgrade", "Sec-WebSocket-Version: 12", key}),
       426},
      {"websocket without key",
       raw_request("GET", "/api/jobs/x/progress",
                   {"Upgrade: websocket", "Connection: Upgrade", "Sec-WebSocket-Version: 13"}),
       400},
  };
  // Each case gets its own connection and must see exactly one reply with a JSON detail and a
  // close within the 4 s default limit.
  for (const auto& c : cases) {
    const auto r = exchange(port(), c.bytes);
    EXPECT_EQ(r.status, c.status) << c.name;
    EXPECT_TRUE(r.detail) << c.name;
    EXPECT_TRUE(r.closed) << c.name;
    EXPECT_EQ(r.replies, 1) << c.name;
  }
  // A normal request at the end shows the server still answers after the whole set.
  EXPECT_EQ(request(port(), "GET", "/api/health").status, 200);
}

// Bytes that are not UTF-8 are refused where they enter, naming the field, before a handler
// stores them or the JSON writer meets them; the same texts in UTF-8 go through.
TEST_F(HostileInput, TextThatIsNotUtf8IsRefusedWhereItEnters) {
  const std::string wav = "RIFF\x24\0\0\0WAVEfmt ";
  struct Case {
    const char* name;
    // A std::function lets each case use a different client helper, a multipart form or a plain
    // request.
    std::function<Reply()> send;
    const char* detail;
  };
  // The cases reach the server through a form field, a multipart file name, percent-encoded query
  // and path parameters, and a JSON body. Each expected detail names the kind of place and the
  // field.
  const Case cases[] = {
      {"upload's model", [&] { return post_form(port(), "/api/jobs", {{"file", wav, "a.wav"}, {"model", "b\xc3" "ase"}}); },
       "The field \"model\" is not valid UTF-8"},
      {"upload's file name",
       [&] { return post_form(port(), "/api/jobs", {{"file", wav, "Sitzung M\xe4rz.wav"}}); },
       "The file name in the field \"file\" is not valid UTF-8"},
      {"hotkeys' editor", [&] { return request(port(), "GET", "/api/editor/hotkeys?editor_name=%ff"); },
       "The query parameter \"editor_name\" is not valid UTF-8"},
      {"search text", [&] { return request(port(), "GET", "/api/search?q=b%C3ase"); },
       "The query parameter \"q\" is not valid UTF-8"},
      {"meetings' body filter", [&] { return request(port(), "GET", "/api/meetings?body_name=%C0%AF"); },
       "The query parameter \"body_name\" is not valid UTF-8"},
      {"a job id", [&] { return request(port(), "GET", "/api/jobs/%ED%A0%80"); },
       "The path parameter \"job_id\" is not valid UTF-8"},
      {"a JSON body", [&] {
         // This case has an empty detail, so only the 400 status and the presence of a detail key
         // are checked, not the wording.
         return request(port(), "POST", "/api/meetings", {{"Content-Type", "application/json"}},
                        "{\"title\":\"b\xc3" "ase\"}");
       }, ""},
  };
  for (const auto& c : cases) {
    const Reply r = c.send();
    EXPECT_EQ(r.status, 400) << c.name << ": " << r.body;
    const auto body = json::parse(r.body, nullptr, false);
    ASSERT_TRUE(body.is_object() && body.contains("detail")) << c.name << ": " << r.body;
    // An empty C string skips the wording check.
    if (*c.detail) {
      EXPECT_EQ(body["detail"], c.detail) << c.name;
    }
  }
  // Valid UTF-8 in the same parameter must still get 200.
  EXPECT_EQ(request(port(), "GET", "/api/editor/hotkeys?editor_name=J%C3%B6rg").status, 200);
  EXPECT_EQ(request(port(), "GET", "/api/health").status, 200);
}

// Sizes: nested(100000) is 200,000 bytes, deep_objects is 600,001 bytes (5 bytes a level), and
// deep_labels is 660,001 bytes (10 bytes a level).
TEST_F(HostileInput, DeepJsonIsRefusedAndTheServerLives) {
  struct Case {
    const char* target;
    std::string body;
  };
  std::string deep_labels;
  for (int i = 0; i < 60000; ++i) deep_labels += "{\"labels\":";
  deep_labels += "1" + std::string(60000, '}');
  std::string deep_objects;
  for (int i = 0; i < 100000; ++i) deep_objects += "{\"a\":";
  deep_objects += "1" + std::string(100000, '}');
  const Case cases[] = {{"/api/config/watch", nested(100000)},
                        {"/api/config/watch", deep_objects},
                        {"/api/speakers/config", deep_labels}};
  for (const auto& c : cases) {
    const auto r = request(port(), "PUT", c.target, {{"content-type", "application/json"}}, c.body);
    EXPECT_EQ(r.status, 400) << c.target;
    EXPECT_TRUE(parse(r).contains("detail")) << c.target;
    // The health check runs inside the loop, so a crash is charged to the case that caused it.
    EXPECT_EQ(request(port(), "GET", "/api/health").status, 200) << c.target;
  }
}

// A page on a name that resolves to loopback reaches the port, but not the data.
TEST_F(HostileInput, ForeignHostsAreRefusedBeforeAnyHandler) {
  const std::string key = "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==";
  // The list has trusted names used as prefixes of a foreign domain, a foreign name with a port,
  // an address in the IPv4 documentation range, and an IPv6 literal that is not loopback.
  const std::vector<std::string> foreign = {"attacker.example",
                                            "attacker.example:8765",
                                            "127.0.0.1.attacker.example",
                                            "localhost.attacker.example",
                                            "office.lan.attacker.example",
                                            "192.0.2.1",
                                            "[::2]"};
  const std::vector<std::pair<std::string, std::string>> own = {
      {"127.0.0.1", "plain"}, {"localhost", "plain"}, {"[::1]", "plain"}, {"office.lan", "allowed"}};
  for (const auto& host : foreign) {
    // The five shapes are a known route, an unknown one, a CORS preflight, a PUT with a body and a
    // WebSocket upgrade. With 421 expected even for the unknown route, the host check has to come
    // before routing. That makes 35 exchanges.
    const std::vector<std::string> requests = {
        raw_request("GET", "/api/jobs", {}, {}, host),
        raw_request("GET", "/api/nothing-here", {}, {}, host),
        raw_request("OPTIONS", "/api/jobs", {"Origin: http://attacker.example", "Access-Control-Request-Method: GET"},
                    {}, host),
        raw_request("PUT", "/api/config/watch", {"Content-Length: 2"}, "{}", host),
        raw_request("GET", "/api/jobs/x/progress",
                    {"Upgrade: websocket", "Connection: Upgrade", "Sec-WebSocket-Version: 13", key}, {}, host),
    };
    for (const auto& bytes : requests) {
      const auto r = exchange(port(), bytes);
      // The failure message shows only the request line, cut at the first '\r'.
      EXPECT_EQ(r.status, 421) << host << ": " << bytes.substr(0, bytes.find('\r'));
      EXPECT_TRUE(r.detail) << host;
    }
  }
  // The real port is appended to each host. Connection: close asks the server to end the
  // connection after the reply, so exchange can return on the close instead of at its 4 s limit.
  for (const auto& [host, why] : own) {
    const auto r = exchange(
        port(), raw_request("GET", "/api/jobs", {"Connection: close"}, {}, host + ":" + std::to_string(port())));
    EXPECT_EQ(r.status, 200) << host << " (" << why << ")";
  }
}

// A poller that sends back the list's tag gets 304 until the list changes.
TEST_F(HostileInput, UnchangedJobListIsNotSentAgain) {
  const auto first = request(port(), "GET", "/api/jobs");
  ASSERT_EQ(first.status, 200);
  const std::string tag = first.header("etag");
  // An empty tag would make the conditional requests below meaningless.
  ASSERT_FALSE(tag.empty());
  EXPECT_EQ(first.header("cache-control"), "no-cache");
  // A match must give 304 with no body and the same tag.
  const auto again = request(port(), "GET", "/api/jobs", {{"if-none-match", tag}});
  EXPECT_EQ(again.status, 304);
  EXPECT_TRUE(again.body.empty());
  EXPECT_EQ(again.header("etag"), tag);

  // 2000 NUL bytes as the file are enough to create a job. The third element of each field is the
  // file name, empty for a plain field.
  const auto created = post_form(port(), "/api/jobs",
                                 {{"file", std::string(2000, '\0'), "short.wav"}, {"model", "pocketsphinx-en-us", ""}});
  ASSERT_EQ(created.status, 200) << created.body;
  const auto id = parse(created)["id"].get<std::string>();
  // The old tag must now get the full list with a new tag.
  const auto changed = request(port(), "GET", "/api/jobs", {{"if-none-match", tag}});
  EXPECT_EQ(changed.status, 200);
  EXPECT_NE(changed.header("etag"), tag);
  EXPECT_NE(changed.body.find(id), std::string::npos);
  EXPECT_EQ(request(port(), "DELETE", "/api/jobs/" + id).status, 204);
  // The tag from after the creation no longer matches once the job is gone.
  const auto removed = request(port(), "GET", "/api/jobs", {{"if-none-match", changed.header("etag")}});
  EXPECT_EQ(removed.status, 200);
  EXPECT_EQ(removed.body.find(id), std::string::npos);
}

int count_of(const std::string& text, const std::string& word) {
  int n = 0;
  // The search restarts one byte after each hit, so overlapping hits count: count_of("aaa", "aa")
  // is 2.
  for (auto at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) ++n;
  return n;
}

// Idle connections past the cap make room for new ones instead of locking them out.
TEST(ConnectionCap, IdleCrowdDoesNotLockOutNewClients) {
  const auto dir = fs::temp_directory_path() / ("quorvel-cap-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  {
    // The cap of 16 is far below the 60 connections opened next.
    ServerProcess server(dir, 1, {"--max-connections", "16"});
    std::vector<Raw> crowd;
    // A loopback connect can finish in the kernel's listen backlog before the server accepts, so
    // `connected()` proves only that the port took the connection.
    for (int i = 0; i < 60; ++i) {
      crowd.emplace_back(server.port());
      ASSERT_TRUE(crowd.back().connected());
    }
    // Gives the server time to accept the crowd before the timed request.
    std::this_thread::sleep_for(300ms);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(request(server.port(), "GET", "/api/health").status, 200);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
    // The oldest idle connections were closed to make room.
    int closed = 0;
    // A closed connection reports at once, and one still open costs 20 ms, so this loop takes at
    // most about 1.2 s.
    for (auto& c : crowd) {
      bool was_closed = false;
      c.read_all(20ms, was_closed);
      closed += was_closed;
    }
    // At least 44 of the 60 must have been closed.
    EXPECT_GE(closed, 60 - 16);
  }
  fs::remove_all(dir);
}

// Out of descriptors: no spinning, one line per interval, and answers again at once.
TEST(ConnectionCap, DescriptorExhaustionBacksOffQuietly) {
  const auto dir = fs::temp_directory_path() / ("quorvel-emfile-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  const auto log = dir / "server.log";
  // The child lowers its descriptor limit to 96 (soft and hard) and sends stderr to the log. It
  // then runs the server with port 0, so the port has to be read from the log. `_exit` is reached
  // only if execv fails and skips the test process's exit handlers.
  const pid_t pid = ::fork();
  if (pid == 0) {
    rlimit lim{96, 96};
    ::setrlimit(RLIMIT_NOFILE, &lim);
    std::freopen(log.c_str(), "w", stderr);
    // A cap far above what the limit holds, so that accept runs out of descriptors.
    const char* argv[] = {
        QUORVEL_SERVER_BINARY, "--host", "127.0.0.1",         "--port", "0",    "--data-dir", dir.c_str(),
        "--workers",           "1",      "--max-connections", "1000",   nullptr};
    ::execv(QUORVEL_SERVER_BINARY, const_cast<char* const*>(argv));
    ::_exit(127);
  }
  // Up to 300 tries, 50 ms apart: about 15 s for the listening line to appear.
  unsigned short port = 0;
  const std::regex listening(R"(listening on http://127\.0\.0\.1:(\d+))");
  for (int i = 0; i < 300 && port == 0; ++i) {
    std::smatch m;
    const std::string text = read_file(log);
    if (std::regex_search(text, m, listening))
      port = static_cast<unsigned short>(std::stoi(m[1]));
    else
      std::this_thread::sleep_for(50ms);
  }
  ASSERT_NE(port, 0) << read_file(log);

  // The command name in /proc/<pid>/stat may hold spaces or ')', so parsing starts after the last
  // ')'. Skipping 11 fields from the state field lands on utime and stime, which are in clock
  // ticks and divided by ticks per second.
  const auto cpu_seconds = [pid] {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), {});
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string skip;
    for (int i = 0; i < 11; ++i) fields >> skip;
    double user = 0, sys = 0;
    fields >> user >> sys;
    return (user + sys) / static_cast<double>(::sysconf(_SC_CLK_TCK));
  };
  {
    std::vector<Raw> crowd;
    // 200 connections exceed what 96 descriptors can hold.
    for (int i = 0; i < 200; ++i) crowd.emplace_back(port);
    const double cpu_before = cpu_seconds();
    std::this_thread::sleep_for(3s);
    const double cpu_used = cpu_seconds() - cpu_before;
    // Less than 1 s of CPU over 3 s of wall time.
    EXPECT_LT(cpu_used, 1.0) << "the accept loop spins";
    // Answers while the crowd is still there: idle connections give way.
    EXPECT_EQ(request(port, "GET", "/api/health").status, 200);
  }
  // Closing all 200 sockets at scope exit must leave the server answering.
  EXPECT_EQ(request(port, "GET", "/api/health").status, 200);
  ::kill(pid, SIGTERM);
  // waitpid reaps the child. The exit status is not checked.
  int status = 0;
  ::waitpid(pid, &status, 0);
  const std::string text = read_file(log);
  // Between 1 and 3 "accept:" lines, and a log under 8 KB, over the whole run. On failure only the
  // first 2000 characters of the log are shown.
  EXPECT_GE(count_of(text, "accept:"), 1) << "the limit was never reached";
  EXPECT_LE(count_of(text, "accept:"), 3) << text.substr(0, 2000);
  EXPECT_LT(text.size(), 8192u);
  fs::remove_all(dir);
}

}  // namespace
}  // namespace quorvel::testing
