#include <utility>

#include "http/fetch.h"

#include <stdexcept>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/url/parse.hpp>

namespace quorvel::http {
namespace net = boost::asio;
namespace beast = boost::beast;
namespace bhttp = boost::beast::http;

void fetch_to_file(const std::string& url, const std::filesystem::path& destination) {
  auto parsed = boost::urls::parse_uri(url);
  if (!parsed || parsed->scheme() != "http") throw std::runtime_error("The model mirror must be an http:// URL");
  const std::string host = parsed->host();
  const std::string port = parsed->has_port() ? std::string(parsed->port()) : "80";
  std::string target(parsed->encoded_path());
  if (target.empty()) target = "/";

  net::io_context ioc;
  beast::tcp_stream stream(ioc);
  beast::error_code ec;
  auto endpoints = net::ip::tcp::resolver(ioc).resolve(host, port, ec);
  if (ec) throw std::runtime_error("Cannot resolve the model mirror " + host + ": " + ec.message());
  stream.expires_after(std::chrono::seconds(30));
  stream.connect(endpoints, ec);
  if (ec) throw std::runtime_error("Cannot reach the model mirror " + host + ":" + port + ": " + ec.message());

  bhttp::request<bhttp::empty_body> req{bhttp::verb::get, target, 11};
  req.set(bhttp::field::host, host);
  bhttp::write(stream, req, ec);
  if (ec) throw std::runtime_error("The model mirror closed the connection: " + ec.message());

  beast::flat_buffer buffer;
  bhttp::response_parser<bhttp::file_body> parser;
  parser.body_limit(8ull * 1024 * 1024 * 1024);
  parser.get().body().open(destination.c_str(), beast::file_mode::write, ec);
  if (ec) throw std::runtime_error("Cannot write the model file: " + ec.message());
  bhttp::read_header(stream, buffer, parser, ec);
  if (ec) throw std::runtime_error("The model mirror sent no valid reply: " + ec.message());
  if (parser.get().result_int() != 200)
    throw std::runtime_error("The model mirror answered HTTP " + std::to_string(parser.get().result_int()));
  while (!parser.is_done()) {
    stream.expires_after(std::chrono::seconds(60));
    bhttp::read_some(stream, buffer, parser, ec);
    if (ec) throw std::runtime_error("The model download broke off: " + ec.message());
  }
  parser.get().body().close();
}

}  // namespace quorvel::http
