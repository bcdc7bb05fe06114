#include "http/fetch.h"

#include <chrono>
#include <stdexcept>
#include <utility>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/url/parse.hpp>

namespace quorvel::http {
namespace net = boost::asio;
namespace beast = boost::beast;
namespace bhttp = boost::beast::http;

namespace {

// How often finish wakes to ask the cancel callback while an operation is pending.
constexpr auto kTick = std::chrono::milliseconds(100);

// Runs the one operation under way to its end. The wait is cut into ticks so that a
// cancel (a server stopping) closes the socket at once, even under a mirror that
// trickles a byte at a time and so never lets a read time out.
beast::error_code finish(net::io_context& ioc, beast::tcp_stream& stream, const bool& done,
                         const beast::error_code& ec, const FetchLimits& limits) {
  bool closed = false;
  while (!done) {
    ioc.run_one_for(kTick);
    // After the socket is closed, the loop keeps running until the aborted operation's handler
    // sets `done`. `closed` makes the close happen only once.
    if (!done && !closed && limits.cancelled && limits.cancelled()) {
      stream.cancel();
      beast::error_code ignored;
      stream.socket().close(ignored);
      closed = true;
    }
  }
  // run_one_for leaves the io_context stopped once it runs out of work, and later run calls would
  // return at once without this restart.
  ioc.restart();
  // A cancel noticed after the operation finished also throws, even when the operation itself
  // succeeded.
  if (closed || (limits.cancelled && limits.cancelled())) throw std::runtime_error("The download was cancelled");
  return ec;
}

}  // namespace

void fetch_to_file(const std::string& url, const std::filesystem::path& destination, const FetchLimits& limits) {
  auto parsed = boost::urls::parse_uri(url);
  if (!parsed || parsed->scheme() != "http") throw std::runtime_error("The model mirror must be an http:// URL");
  const std::string host = parsed->host();
  const std::string port = parsed->has_port() ? std::string(parsed->port()) : "80";
  // Only the encoded path becomes the request target; an empty path becomes "/".
  std::string target(parsed->encoded_path());
  if (target.empty()) target = "/";

  net::io_context ioc;
  beast::tcp_stream stream(ioc);
  beast::error_code ec;
  bool done = false;
  // One handler serves connect, write and the reads, and the variadic parameters absorb their
  // differing second arguments.
  const auto on_done = [&](const beast::error_code& e, auto&&...) {
    ec = e;
    done = true;
  };
  // Without this reset, finish would see `done` still true from the previous operation and return
  // before the new one ran.
  const auto step = [&] {
    done = false;
    ec = {};
  };

  // The lookup is synchronous, so the cancel callback is not consulted while it runs.
  auto endpoints = net::ip::tcp::resolver(ioc).resolve(host, port, ec);
  if (ec) throw std::runtime_error("Cannot resolve the model mirror " + host + ": " + ec.message());
  step();
  // No new deadline is set before the write or the header read, so they run under what remains of
  // these 30 seconds.
  stream.expires_after(std::chrono::seconds(30));
  stream.async_connect(endpoints, on_done);
  if (finish(ioc, stream, done, ec, limits))
    throw std::runtime_error("Cannot reach the model mirror " + host + ":" + port + ": " + ec.message());

  bhttp::request<bhttp::empty_body> req{bhttp::verb::get, target, 11};
  req.set(bhttp::field::host, host);
  step();
  bhttp::async_write(stream, req, on_done);
  if (finish(ioc, stream, done, ec, limits))
    throw std::runtime_error("The model mirror closed the connection: " + ec.message());

  beast::flat_buffer buffer;
  bhttp::response_parser<bhttp::file_body> parser;
  // When max_bytes is 0 the limit is 8 × 1024³ = 8,589,934,592 bytes.
  parser.body_limit(limits.max_bytes > 0 ? limits.max_bytes : 8ull * 1024 * 1024 * 1024);
  parser.get().body().open(destination.c_str(), beast::file_mode::write, ec);
  if (ec) throw std::runtime_error("Cannot write the model file: " + ec.message());
  step();
  const auto too_long = [&] {
    return std::runtime_error("The model mirror sent more than the " + std::to_string(limits.max_bytes) +
                              " bytes expected");
  };
  bhttp::async_read_header(stream, buffer, parser, on_done);
  if (finish(ioc, stream, done, ec, limits)) {
    // The parser can already report body_limit while reading the header, when the declared
    // Content-Length exceeds the limit.
    if (ec == bhttp::error::body_limit) throw too_long();
    throw std::runtime_error("The model mirror sent no valid reply: " + ec.message());
  }
  // Any other status throws, redirects included, so no Location is followed.
  if (parser.get().result_int() != 200)
    throw std::runtime_error("The model mirror answered HTTP " + std::to_string(parser.get().result_int()));
  while (!parser.is_done()) {
    step();
    // Every chunk gets a fresh 60-second deadline, so a reply that keeps trickling in never times
    // out; only a cancel ends it.
    stream.expires_after(std::chrono::seconds(60));
    bhttp::async_read_some(stream, buffer, parser, on_done);
    if (finish(ioc, stream, done, ec, limits)) {
      if (ec == bhttp::error::body_limit) throw too_long();
      throw std::runtime_error("The model download broke off: " + ec.message());
    }
  }
  parser.get().body().close();
}

}  // namespace quorvel::http
