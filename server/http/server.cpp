// Boost.Beast needs <utility> before Asio with some standard libraries.
#include <utility>

#include "http/ascii.h"
#include "http/server.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <deque>
#include <fstream>
#include <iostream>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include <boost/asio.hpp>
#include <boost/asio/as_tuple.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include "http/etag.h"
#include "http/handshake.h"
#include "http/multipart.h"

namespace quorvel::http {
namespace net = boost::asio;
namespace beast = boost::beast;
namespace bhttp = boost::beast::http;
namespace websocket = boost::beast::websocket;
using tcp = net::ip::tcp;

namespace {

constexpr auto use_tuple = net::as_tuple(net::use_awaitable);

void fail(const beast::error_code& ec, const char* what) {
  if (ec == net::error::operation_aborted || ec == websocket::error::closed || ec == bhttp::error::end_of_stream ||
      ec == net::error::eof || ec == net::error::connection_reset || ec == beast::error::timeout ||
      ec == net::error::bad_descriptor)
    return;
  std::cerr << "http: " << what << ": " << ec.message() << '\n';
}

// The reply to a request the parser refused, or nullopt when the client simply left.
// `unread` is what the parser had not consumed; `request_line_read` tells a long request
// line from long header fields (the parser consumes the request line before the fields).
std::optional<Response> unreadable_request_reply(const beast::error_code& ec, std::string_view unread,
                                                 bool request_line_read) {
  if (ec == bhttp::error::header_limit || ec == bhttp::error::buffer_overflow) {
    if (!request_line_read) return Response::error(414, "The request line is too long");
    return Response::error(431, "The request's header fields are too large");
  }
  if (ec == bhttp::error::bad_version) {
    // The parser also stops at the version when the line ends in a bare LF.
    const auto line = unread.substr(0, unread.find('\n'));
    const auto version = line.substr(line.rfind(' ') + 1);
    if (version.rfind("HTTP/1.1", 0) == 0 || version.rfind("HTTP/1.0", 0) == 0)
      return Response::error(400, "Malformed request: lines must end in CRLF");
    return Response::error(505, "Only HTTP/1.0 and HTTP/1.1 are served");
  }
  if (ec == bhttp::error::body_limit) return Response::error(413, "The request body is too large");
  if (ec == bhttp::error::bad_line_ending) return Response::error(400, "Malformed request: lines must end in CRLF");
  if (ec == bhttp::error::bad_method) return Response::error(400, "Malformed request: invalid method");
  if (ec == bhttp::error::bad_target) return Response::error(400, "Malformed request: invalid target");
  if (ec == bhttp::error::bad_field) return Response::error(400, "Malformed request: invalid header name");
  if (ec == bhttp::error::bad_value || ec == bhttp::error::bad_obs_fold)
    return Response::error(400, "Malformed request: invalid header value");
  if (ec == bhttp::error::bad_content_length || ec == bhttp::error::multiple_content_length)
    return Response::error(400, "Malformed request: invalid or conflicting Content-Length");
  if (ec == bhttp::error::bad_transfer_encoding)
    return Response::error(400, "Malformed request: invalid Transfer-Encoding, or one together with Content-Length");
  if (ec == bhttp::error::bad_chunk || ec == bhttp::error::bad_chunk_extension)
    return Response::error(400, "Malformed request: invalid chunked body");
  if (ec.category() == beast::error_code(bhttp::error::bad_method).category() && ec != bhttp::error::partial_message &&
      ec != bhttp::error::end_of_stream && ec != bhttp::error::short_read)
    return Response::error(400, "Malformed request");
  return std::nullopt;
}

std::string_view unread_text(const beast::flat_buffer& buffer) {
  const auto data = buffer.data();
  return {static_cast<const char*>(data.data()), data.size()};
}

bool out_of_descriptors(const beast::error_code& ec) {
  return ec == net::error::no_descriptors || ec == net::error::no_buffer_space || ec == net::error::no_memory ||
         (ec.category() == beast::system_category() && (ec.value() == ENFILE || ec.value() == EMFILE));
}

// What the accept loop may close when the server is full: a connection waiting for
// its next request, or one whose request body comes slowly. Touched only on the
// connection's strand, except `executor` and the body's counters.
struct SessionState {
  explicit SessionState(tcp::socket socket) : executor(socket.get_executor()), stream(std::move(socket)) {}
  net::any_io_executor executor;
  beast::tcp_stream stream;
  bool waiting = false;
  bool reading_body = false;
  std::atomic<std::uint64_t> body_bytes{0};
  std::atomic<std::chrono::steady_clock::rep> body_since{0};
};

// The pace a request body must keep (ServerConfig::body_min_rate). Each byte that comes
// moves the deadline on by its share of a second at that rate, but never past one window
// from now: a burst buys one window, not hours of trickling afterwards. The first deadline
// is grace and window after the headers, and a deadline never moves back.
class BodyPace {
 public:
  explicit BodyPace(const ServerConfig& c)
      : seconds_per_byte_(1.0 / static_cast<double>(std::max<std::size_t>(1, c.body_min_rate))),
        window_(c.body_window),
        deadline_(std::chrono::steady_clock::now() + c.body_grace + c.body_window) {}

  void got(std::size_t bytes) {
    const auto earned = deadline_ + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                        std::chrono::duration<double>(static_cast<double>(bytes) * seconds_per_byte_));
    deadline_ = std::max(deadline_, std::min(earned, std::chrono::steady_clock::now() + window_));
  }
  std::chrono::steady_clock::time_point deadline() const { return deadline_; }

 private:
  double seconds_per_byte_;
  std::chrono::milliseconds window_;
  std::chrono::steady_clock::time_point deadline_;
};

// The connections reading a request body. When the server is full and none is idle, the
// slowest of them goes, if it is slow enough to be holding its slot rather than using it.
class BodyReaders {
 public:
  std::uint64_t enter(const std::shared_ptr<SessionState>& s) {
    s->body_bytes = 0;
    s->body_since = std::chrono::steady_clock::now().time_since_epoch().count();
    std::lock_guard lock(mutex_);
    readers_.emplace(++next_, s);
    return next_;
  }
  void leave(std::uint64_t ticket) {
    std::lock_guard lock(mutex_);
    readers_.erase(ticket);
  }
  // Closes the body reader with the lowest rate below `below` (bytes a second), the rate of
  // one that began less than a second ago taken over a whole second; of equal rates the one
  // that began first. False when there is none.
  bool close_slowest(std::uint64_t below) {
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    std::shared_ptr<SessionState> slowest;
    double lowest = static_cast<double>(below);
    {
      std::lock_guard lock(mutex_);
      auto pick = readers_.end();
      for (auto it = readers_.begin(); it != readers_.end(); ++it) {
        const auto s = it->second.lock();
        if (!s) continue;
        const double seconds =
            std::chrono::duration<double>(now - std::chrono::steady_clock::duration(s->body_since.load())).count();
        const double rate = static_cast<double>(s->body_bytes.load()) / std::max(seconds, 1.0);
        if (rate < lowest) {
          lowest = rate;
          slowest = s;
          pick = it;
        }
      }
      if (!slowest) return false;
      readers_.erase(pick);
    }
    net::post(slowest->executor, [s = slowest] {
      if (!s->reading_body) return;  // its body has come meanwhile
      // Closed, not cancelled: a read that has just completed but not yet been taken up would
      // outlive a cancel, and its connection would go on reading.
      beast::error_code ignored;
      s->stream.socket().close(ignored);
    });
    return true;
  }

 private:
  std::mutex mutex_;
  std::map<std::uint64_t, std::weak_ptr<SessionState>> readers_;
  std::uint64_t next_ = 0;
};

// Enrols a connection among the body readers while it reads its body, and keeps its pace.
class ReadingBody {
 public:
  ReadingBody(BodyReaders& readers, const std::shared_ptr<SessionState>& state, const ServerConfig& config)
      : readers_(readers), state_(*state), ticket_(readers.enter(state)), pace_(config) {
    state_.reading_body = true;
  }
  ~ReadingBody() {
    state_.reading_body = false;
    readers_.leave(ticket_);
  }
  ReadingBody(const ReadingBody&) = delete;
  ReadingBody& operator=(const ReadingBody&) = delete;
  void got(std::size_t bytes) {
    state_.body_bytes += bytes;
    pace_.got(bytes);
  }
  // When the next piece must have come.
  std::chrono::steady_clock::time_point deadline() const { return pace_.deadline(); }

 private:
  BodyReaders& readers_;
  SessionState& state_;
  std::uint64_t ticket_;
  BodyPace pace_;
};

// The connections waiting for a request, oldest wait first.
class WaitingSessions {
 public:
  std::uint64_t enter(const std::shared_ptr<SessionState>& s) {
    std::lock_guard lock(mutex_);
    waiting_.emplace(++next_, s);
    return next_;
  }
  void leave(std::uint64_t ticket) {
    std::lock_guard lock(mutex_);
    waiting_.erase(ticket);
  }
  // Closes the connection that has waited longest; false when none waits.
  bool close_oldest() {
    std::shared_ptr<SessionState> s;
    {
      std::lock_guard lock(mutex_);
      while (!s && !waiting_.empty()) {
        s = waiting_.begin()->second.lock();
        waiting_.erase(waiting_.begin());
      }
    }
    if (!s) return false;
    net::post(s->executor, [s] {
      // It may have received a request meanwhile; then it is no longer idle and stays.
      if (!s->waiting) return;
      beast::error_code ignored;
      s->stream.socket().cancel(ignored);
    });
    return true;
  }

 private:
  std::mutex mutex_;
  std::map<std::uint64_t, std::weak_ptr<SessionState>> waiting_;
  std::uint64_t next_ = 0;
};

template <class Fields>
void fill_request(Request& req, const bhttp::request_header<Fields>& h) {
  req.method = std::string(h.method_string());
  req.target = std::string(h.target());
  for (const auto& f : h) {
    auto name = lower_ascii(f.name_string());
    auto it = req.headers.find(name);
    if (it == req.headers.end())
      req.headers.emplace(name, std::string(f.value()));
    else
      it->second += ", " + std::string(f.value());
  }
  auto q = req.target.find('?');
  req.path = req.target.substr(0, q);
}

// A progress socket: one write in flight, the rest queued, all on the connection's strand.
class WsChannel : public SocketChannel, public std::enable_shared_from_this<WsChannel> {
 public:
  explicit WsChannel(websocket::stream<beast::tcp_stream> ws) : ws_(std::move(ws)) {}

  void send(std::string text) override {
    net::post(ws_.get_executor(), [self = shared_from_this(), text = std::move(text)]() mutable {
      if (self->closing_ || self->dead_) return;
      self->queue_.push_back(std::move(text));
      if (!self->writing_) self->write_next();
    });
  }

  void close() override {
    net::post(ws_.get_executor(), [self = shared_from_this()] {
      if (self->closing_ || self->dead_) return;
      self->closing_ = true;
      if (!self->writing_) self->close_now();
    });
  }

  websocket::stream<beast::tcp_stream>& stream() { return ws_; }

  // Reads (and drops) whatever the client sends until the socket closes.
  net::awaitable<void> read_until_closed() {
    beast::flat_buffer buffer;
    for (;;) {
      auto [ec, n] = co_await ws_.async_read(buffer, use_tuple);
      if (ec) {
        dead_ = true;
        fail(ec, "websocket read");
        co_return;
      }
      buffer.consume(n);
    }
  }

 private:
  void write_next() {
    writing_ = true;
    ws_.text(true);
    ws_.async_write(net::buffer(queue_.front()), [self = shared_from_this()](beast::error_code ec, std::size_t) {
      self->writing_ = false;
      if (ec) {
        self->dead_ = true;
        self->queue_.clear();
        return fail(ec, "websocket write");
      }
      self->queue_.pop_front();
      if (!self->queue_.empty())
        self->write_next();
      else if (self->closing_)
        self->close_now();
    });
  }

  void close_now() {
    ws_.async_close(websocket::close_code::normal, [self = shared_from_this()](beast::error_code ec) {
      if (ec) fail(ec, "websocket close");
    });
  }

  websocket::stream<beast::tcp_stream> ws_;
  std::deque<std::string> queue_;
  bool writing_ = false;
  bool closing_ = false;
  bool dead_ = false;
};

}  // namespace

struct Server::Impl {
  ServerConfig config;
  const Router& router;
  net::io_context ioc;
  tcp::acceptor acceptor{ioc};
  net::signal_set signals{ioc};
  // Handlers run here, so that a slow one (a database wait, a file scan) never holds
  // a network thread and the other connections keep being read and written.
  net::thread_pool handlers{static_cast<std::size_t>(std::max(1, config.handler_threads))};
  std::mutex replies_mutex;
  struct Reusable {
    std::uint64_t version;  // what the route's version said before this reply was built
    Response response;
    bool building;
  };
  std::map<std::string, Reusable> replies;  // by target
  std::atomic<int> connections{0};
  std::atomic<int> sockets{0};
  std::atomic<int> turning_away{0};
  WaitingSessions waiting;
  BodyReaders body_readers;

  // Gives back the connection (or socket) slot a session took.
  struct Slot {
    explicit Slot(std::atomic<int>& c) : count(c) {}
    ~Slot() { --count; }
    Slot(const Slot&) = delete;
    Slot& operator=(const Slot&) = delete;
    std::atomic<int>& count;
  };

  // Makes room for a newcomer: the connection idle the longest, else the slowest body.
  bool make_room() { return waiting.close_oldest() || body_readers.close_slowest(kSlowBodyRate); }

  Impl(ServerConfig c, const Router& r) : config(std::move(c)), router(r) {}
  ~Impl();

  void finish(const Request& req, Response& res) const { config.cors.apply(req, res); }

  net::awaitable<Response> handle(const Route& route, Request& req) {
    const bool reusable = route.options.version && req.method == "GET";
    std::uint64_t version = 0;
    if (reusable) {
      // Read before building: a change made while it builds makes the next request rebuild.
      version = route.options.version();
      std::lock_guard lock(replies_mutex);
      if (auto it = replies.find(req.target); it != replies.end()) {
        // While one request rebuilds it, the others get the version of a moment ago
        // rather than all building the same reply at once.
        if (it->second.version == version || it->second.building) {
          Response res = it->second.response;
          answer_not_modified(req, res);
          co_return res;
        }
        it->second.building = true;
      }
    }
    Response res;
    if (route.options.inline_handler) {
      res = Router::invoke(route, req);
    } else {
      res = co_await net::co_spawn(
          handlers.get_executor(),
          [&route, &req]() -> net::awaitable<Response> { co_return Router::invoke(route, req); }, net::use_awaitable);
    }
    tag_response(req, res);
    if (reusable) {
      std::lock_guard lock(replies_mutex);
      if (res.status == 200 && !res.file) {
        if (replies.size() >= 64) replies.clear();  // targets differ only by their query
        replies[req.target] = {version, res, false};
      } else {
        replies.erase(req.target);
      }
    }
    answer_not_modified(req, res);
    co_return res;
  }

  net::awaitable<bool> write(beast::tcp_stream& stream, Response res, bool keep_alive, unsigned version) {
    // Responses with a file body stream it in pieces; a download may take any time.
    if (res.file) {
      bhttp::response<bhttp::empty_body> head{static_cast<bhttp::status>(res.status), version};
      for (const auto& [k, v] : res.headers)
        if (k != "content-length") head.set(k, v);
      head.content_length(res.file->length);
      head.keep_alive(keep_alive);
      std::ifstream in(res.file->path, std::ios::binary);
      if (!in) {
        res = Response::error(404, "File not found");
      } else {
        in.seekg(static_cast<std::streamoff>(res.file->offset));
        bhttp::response_serializer<bhttp::empty_body> sr{head};
        stream.expires_after(config.idle_timeout);
        auto [ec, n] = co_await bhttp::async_write_header(stream, sr, use_tuple);
        if (ec) {
          fail(ec, "write");
          co_return false;
        }
        std::vector<char> buf(256 * 1024);
        std::uint64_t left = res.file->length;
        while (left > 0) {
          const auto want = static_cast<std::streamsize>(std::min<std::uint64_t>(left, buf.size()));
          in.read(buf.data(), want);
          const auto got = in.gcount();
          if (got <= 0) co_return false;  // the file shrank under us; the length is now wrong
          stream.expires_after(config.idle_timeout);
          auto [wec, wn] =
              co_await net::async_write(stream, net::buffer(buf.data(), static_cast<std::size_t>(got)), use_tuple);
          if (wec) {
            fail(wec, "write");
            co_return false;
          }
          left -= static_cast<std::uint64_t>(got);
        }
        co_return keep_alive;
      }
    }
    bhttp::response<bhttp::string_body> out{static_cast<bhttp::status>(res.status), version};
    for (const auto& [k, v] : res.headers)
      if (k != "content-length") out.set(k, v);
    out.body() = std::move(res.body);
    out.keep_alive(keep_alive);
    out.prepare_payload();
    stream.expires_after(config.idle_timeout);
    auto [ec, n] = co_await bhttp::async_write(stream, out, use_tuple);
    if (ec) {
      fail(ec, "write");
      co_return false;
    }
    co_return keep_alive;
  }

  // Ends a connection after a final reply. Unread input at close makes the kernel send a
  // reset, which can destroy the reply before the client reads it; so the rest of what
  // the client sends is read and dropped for a short while first.
  static net::awaitable<void> close_gently(beast::tcp_stream& stream) {
    beast::error_code ignored;
    stream.socket().shutdown(tcp::socket::shutdown_send, ignored);
    std::array<char, 16 * 1024> sink;
    std::size_t drained = 0;
    stream.expires_after(std::chrono::seconds(2));
    while (drained < (1u << 20)) {
      auto [ec, n] = co_await stream.async_read_some(net::buffer(sink), use_tuple);
      if (ec) break;
      drained += n;
    }
    stream.socket().close(ignored);
  }

  // Answers `res` and closes: for requests whose connection cannot go on.
  net::awaitable<void> refuse(beast::tcp_stream& stream, Response res, unsigned version = 11) {
    co_await write(stream, std::move(res), false, version);
    co_await close_gently(stream);
  }

  net::awaitable<void> turn_away(tcp::socket socket) {
    beast::tcp_stream stream(std::move(socket));
    Response busy = Response::error(503, "The server has too many connections open; try again shortly");
    busy.headers["retry-after"] = "1";
    co_await refuse(stream, std::move(busy));
    --turning_away;
  }

  net::awaitable<void> serve_socket(beast::tcp_stream stream, bhttp::request<bhttp::empty_body> upgrade,
                                    const Route& route, Request req) {
    if (auto refusal = websocket_handshake_refusal(req)) {
      finish(req, *refusal);
      co_await write(stream, std::move(*refusal), false, upgrade.version());
      co_return;
    }
    const std::string origin = req.header("origin");
    if (!origin.empty() && !config.cors.allows(origin)) {
      Response r = Response::error(403, "Origin not allowed");
      finish(req, r);
      co_await write(stream, std::move(r), false, upgrade.version());
      co_return;
    }
    SocketAccept accept = route.socket(req);
    if (accept.refusal) {
      finish(req, *accept.refusal);
      co_await write(stream, std::move(*accept.refusal), false, upgrade.version());
      co_return;
    }
    stream.expires_never();
    auto channel = std::make_shared<WsChannel>(websocket::stream<beast::tcp_stream>(std::move(stream)));
    auto& ws = channel->stream();
    auto timeouts = websocket::stream_base::timeout::suggested(beast::role_type::server);
    // Also bounds how long a client that never answers the close of a finished job's socket holds it.
    timeouts.handshake_timeout = std::chrono::seconds(5);
    ws.set_option(timeouts);
    auto [ec] = co_await ws.async_accept(upgrade, use_tuple);
    if (ec) {
      fail(ec, "websocket accept");
      co_return;
    }
    accept.on_open(channel);
    co_await channel->read_until_closed();
  }

  // Reads a multipart body piece by piece into the parser; file parts go to disk.
  net::awaitable<Response> read_multipart(const std::shared_ptr<SessionState>& state, beast::flat_buffer& buffer,
                                          bhttp::request_parser<bhttp::empty_body>& head, const Route& route,
                                          Request& req, std::unique_ptr<MultipartParser>& parser, bool& broken) {
    auto& stream = state->stream;
    auto boundary = multipart_boundary(req.header("content-type"));
    if (!boundary) {
      broken = true;
      co_return Response::error(400, "Expected a multipart/form-data body");
    }
    // The header was read without a limit, so a declared length is checked here.
    if (head.content_length() && *head.content_length() > route.options.body_limit) {
      broken = true;
      co_return Response::error(413, "The upload is too large");
    }
    if (lower_ascii(req.header("expect")) == "100-continue") {
      // Command-line clients wait for this before they send a large body.
      bhttp::response<bhttp::empty_body> go_on{bhttp::status::continue_, head.get().version()};
      auto [ec, n] = co_await bhttp::async_write(stream, go_on, use_tuple);
      if (ec) {
        broken = true;
        co_return Response::error(400, "The upload did not arrive completely");
      }
    }
    parser = std::make_unique<MultipartParser>(*boundary, config.upload_dir);
    bhttp::request_parser<bhttp::buffer_body> body{std::move(head)};
    body.body_limit(route.options.body_limit);
    // Socket reads are sized by the free room of `buffer`; a small one means tiny reads.
    buffer.reserve(256 * 1024);
    std::vector<char> chunk(256 * 1024);
    // An upload may take hours, as long as it keeps its pace; one read at a time, so that each
    // piece that arrives counts.
    {
      // Among the body readers only while the body comes, never while the handler runs.
      ReadingBody reading(body_readers, state, config);
      while (!body.is_done()) {
        body.get().body().data = chunk.data();
        body.get().body().size = chunk.size();
        stream.expires_at(reading.deadline());
        auto [ec, n] = co_await bhttp::async_read_some(stream, buffer, body, use_tuple);
        if (ec == bhttp::error::need_buffer) ec = {};
        if (ec) {
          broken = true;
          if (ec == bhttp::error::body_limit) co_return Response::error(413, "The upload is too large");
          fail(ec, "upload read");
          co_return Response::error(400, "The upload did not arrive completely");
        }
        const std::size_t got = chunk.size() - body.get().body().size;
        reading.got(got);
        if (!parser->feed(std::string_view(chunk.data(), got))) {
          broken = true;
          co_return Response::error(parser->status(), parser->error());
        }
      }
    }
    if (!parser->finish()) co_return Response::error(parser->status(), parser->error());
    req.form = std::move(parser->fields());
    req.files = parser->files();  // the parser keeps ownership and removes what nobody took
    co_return co_await handle(route, req);
  }

  // A reply for a request the server will not answer for its Host, or nullopt.
  std::optional<Response> host_refusal(const bhttp::request_header<>& h) const {
    const auto count = h.count(bhttp::field::host);
    if (count > 1) return Response::error(400, "The request has more than one Host header");
    if (count == 0) {
      if (h.version() >= 11) return Response::error(400, "The request has no Host header");
      return std::nullopt;  // HTTP/1.0 has none to give
    }
    const auto host = host_of(h[bhttp::field::host]);
    if (!host) return Response::error(400, "The request's Host header is malformed");
    if (!config.hosts.allows(*host))
      return Response::error(421, "This server does not answer requests for the host \"" + *host + "\"");
    return std::nullopt;
  }

  // A reply given before any route runs, or nullopt when the request goes to its route.
  std::optional<Response> refusal_before_route(const Request& req, const RouteMatch& match) const {
    if (req.method == "OPTIONS") return config.cors.preflight(req);
    if (req.method != "GET" && req.method != "HEAD" && !req.header("origin").empty() &&
        !config.cors.allows(req.header("origin"))) {
      // A form post from a foreign page needs no preflight; refuse it before it changes anything.
      return Response::error(403, "Origin not allowed");
    }
    if (match.kind == RouteMatch::NotFound) return Response::error(404, "Not found");
    if (match.kind == RouteMatch::MethodNotAllowed) return Response::error(405, "Method not allowed");
    if (match.kind == RouteMatch::BadParameter) return Response::error(400, match.detail);
    return std::nullopt;
  }

  // Reads the body a route takes and runs the route. Nullopt when the connection is already
  // over; `keep_alive` turns false when what is left of the body cannot be skipped.
  net::awaitable<std::optional<Response>> answer_route(const std::shared_ptr<SessionState>& state,
                                                       beast::flat_buffer& buffer,
                                                       bhttp::request_parser<bhttp::empty_body>& head,
                                                       const Route& route, Request& req,
                                                       std::unique_ptr<MultipartParser>& multipart, bool& keep_alive,
                                                       unsigned version) {
    auto& stream = state->stream;
    if (route.options.body == BodyKind::Multipart) {
      bool broken = false;
      Response res = co_await read_multipart(state, buffer, head, route, req, multipart, broken);
      if (broken) keep_alive = false;
      co_return res;
    }
    if (head.get().has_content_length() && *head.content_length() > route.options.body_limit) {
      keep_alive = false;
      co_return Response::error(413, "The request body is too large");
    }
    bhttp::request_parser<bhttp::string_body> body{std::move(head)};
    body.body_limit(route.options.body_limit);
    beast::error_code ec;
    {
      ReadingBody reading(body_readers, state, config);
      while (!body.is_done()) {
        stream.expires_at(reading.deadline());
        auto [read_ec, n] = co_await bhttp::async_read_some(stream, buffer, body, use_tuple);
        if (read_ec) {
          ec = read_ec;
          break;
        }
        reading.got(n);
      }
    }
    if (ec == bhttp::error::body_limit) {
      keep_alive = false;
      co_return Response::error(413, "The request body is too large");
    }
    if (ec) {
      if (auto reply = unreadable_request_reply(ec, unread_text(buffer), true)) {
        finish(req, *reply);
        co_await refuse(stream, std::move(*reply), version);
      } else {
        fail(ec, "read body");
      }
      co_return std::nullopt;
    }
    req.body = std::move(body.get().body());
    co_return co_await handle(route, req);
  }

  net::awaitable<void> session(std::shared_ptr<SessionState> state) {
    auto slot = std::make_unique<Slot>(connections);
    auto& stream = state->stream;
    beast::flat_buffer buffer;
    for (;;) {
      bhttp::request_parser<bhttp::empty_body> head;
      head.header_limit(32 * 1024);
      head.body_limit(boost::none);  // each route sets its own limit once it is known
      stream.expires_after(config.idle_timeout);
      state->waiting = true;
      const auto ticket = waiting.enter(state);
      auto [ec, n] = co_await bhttp::async_read_header(stream, buffer, head, use_tuple);
      waiting.leave(ticket);
      state->waiting = false;
      if (ec) {
        // The parser keeps the request line's target once it has read that line.
        const bool request_line_read = !head.get().target().empty();
        if (auto reply = unreadable_request_reply(ec, unread_text(buffer), request_line_read)) {
          co_await refuse(stream, std::move(*reply));
        } else {
          fail(ec, "read");
        }
        co_return;
      }
      const auto& h = head.get();
      const unsigned version = h.version();
      if (version != 10 && version != 11) {
        co_await refuse(stream, Response::error(505, "Only HTTP/1.0 and HTTP/1.1 are served"));
        co_return;
      }
      // Before any handler: a page on a rebound DNS name must not read or change anything.
      if (auto refusal = host_refusal(h)) {
        co_await refuse(stream, std::move(*refusal), version);
        co_return;
      }
      bool keep_alive = h.keep_alive();
      Request req;
      fill_request(req, h);
      const bool has_body = h.has_content_length() ? head.content_length().value_or(0) > 0 : h.chunked();

      Response res;
      std::unique_ptr<MultipartParser> multipart;  // owns uploaded temp files until the reply is out
      auto query_start = req.target.find('?');
      auto query = parse_query(query_start == std::string::npos ? std::string_view{}
                                                                : std::string_view(req.target).substr(query_start + 1));
      RouteMatch match;
      if (query) {
        req.query = std::move(*query);
        match = router.match(req.method, req.path, websocket::is_upgrade(h));
      }
      if (!query) {
        res = Response::error(query.error().status, query.error().detail);
      } else if (websocket::is_upgrade(h) && match.kind == RouteMatch::Found) {
        // A socket counts against the sockets' cap, and gives its connection slot back.
        if (sockets.fetch_add(1) >= std::max(1, config.max_sockets)) {
          --sockets;
          Response busy = Response::error(503, "Too many progress sockets are open; try again shortly");
          busy.headers["retry-after"] = "1";
          finish(req, busy);
          co_await refuse(stream, std::move(busy), version);
          co_return;
        }
        Slot socket_slot(sockets);
        slot.reset();
        req.params = std::move(match.params);
        co_await serve_socket(std::move(stream), head.release(), *match.route, std::move(req));
        co_return;
      } else if (auto refusal = refusal_before_route(req, match)) {
        res = std::move(*refusal);
      } else {
        req.params = std::move(match.params);
        auto answer = co_await answer_route(state, buffer, head, *match.route, req, multipart, keep_alive, version);
        if (!answer) co_return;
        finish(req, *answer);
        if (!co_await write(stream, std::move(*answer), keep_alive, version)) break;
        continue;
      }
      // Replies given without reading the body: the connection cannot be reused.
      if (has_body) keep_alive = false;
      finish(req, res);
      if (!co_await write(stream, std::move(res), keep_alive, version)) break;
    }
    co_await close_gently(stream);
  }

  net::awaitable<void> accept_loop() {
    // Out of descriptors, the pending connection stays queued and accept fails again at
    // once: wait before the next try, and say so once per interval rather than each time.
    constexpr auto kFirstPause = std::chrono::milliseconds(20), kLongestPause = std::chrono::milliseconds(1000);
    constexpr auto kReportEvery = std::chrono::seconds(10);
    auto pause = kFirstPause;
    auto last_report = std::chrono::steady_clock::time_point{};
    long unreported = 0;
    net::steady_timer timer(acceptor.get_executor());
    const int cap = std::max(1, config.max_connections);
    for (;;) {
      auto [ec, socket] = co_await acceptor.async_accept(net::make_strand(ioc), use_tuple);
      if (ec) {
        if (ec == net::error::operation_aborted) co_return;
        if (!out_of_descriptors(ec)) {
          fail(ec, "accept");
          continue;
        }
        ++unreported;
        const auto now = std::chrono::steady_clock::now();
        if (now - last_report >= kReportEvery) {
          std::cerr << "http: accept: " << ec.message() << " (" << unreported
                    << " time(s)); closing idle connections and pausing new ones\n";
          last_report = now;
          unreported = 0;
        }
        make_room();  // frees a descriptor for the connection in the queue
        timer.expires_after(pause);
        co_await timer.async_wait(use_tuple);
        pause = std::min(pause * 2, kLongestPause);
        continue;
      }
      pause = kFirstPause;
      if (connections.load() >= cap) {
        // Full: make room by closing a connection that is only waiting or barely sending, if one is.
        const bool made_room = connections.load() < cap + 64 && make_room();
        if (!made_room) {
          if (turning_away.load() >= 64) continue;  // the socket closes here
          ++turning_away;
          auto executor = socket.get_executor();  // taken before the socket moves into turn_away
          net::co_spawn(executor, turn_away(std::move(socket)), net::detached);
          continue;
        }
      }
      ++connections;  // given back when the session ends
      auto state = std::make_shared<SessionState>(std::move(socket));
      auto executor = state->executor;
      net::co_spawn(executor, session(std::move(state)), net::detached);
    }
  }
};

Server::Server(ServerConfig config, const Router& router) : impl_(std::make_unique<Impl>(std::move(config), router)) {}

Server::~Server() = default;

unsigned short Server::listen() {
  auto& a = impl_->acceptor;
  tcp::endpoint ep{net::ip::make_address(impl_->config.host), impl_->config.port};
  a.open(ep.protocol());
  a.set_option(net::socket_base::reuse_address(true));
  a.bind(ep);
  a.listen(net::socket_base::max_listen_connections);
  return a.local_endpoint().port();
}

void Server::run(bool stop_on_signals) {
  auto& impl = *impl_;
  net::co_spawn(impl.ioc, impl.accept_loop(), net::detached);
  if (stop_on_signals) {
    impl.signals.add(SIGINT);
    impl.signals.add(SIGTERM);
    impl.signals.async_wait([this](const beast::error_code& ec, int sig) {
      if (ec) return;
      std::cerr << "stopping on signal " << sig << '\n';
      stop();
    });
  }
  std::vector<std::thread> threads;
  for (int i = 1; i < std::max(1, impl.config.io_threads); ++i) threads.emplace_back([&impl] { impl.ioc.run(); });
  impl.ioc.run();
  for (auto& t : threads) t.join();
}

void Server::stop() {
  net::post(impl_->ioc, [this] {
    beast::error_code ignored;
    impl_->acceptor.close(ignored);
    impl_->signals.cancel(ignored);
    impl_->ioc.stop();
  });
}

Server::Impl::~Impl() {
  handlers.stop();
  handlers.join();
}

}  // namespace quorvel::http
