/*
 * Each helper makes its own io_context and a new loopback connection through connect, so calls
 * share no state and can run at once from separate threads. request builds a Beast request with
 * the Host header and the caller's headers, writes it, and hands the stream to read_reply.
 * post_form and the raw helpers end in that same path. read_reply parses the whole response and
 * stores header names in lower case, which Reply::header lookups depend on. follow_socket upgrades
 * to a WebSocket instead and reads messages until the server closes it or a read fails.
 */
#include <utility>

#include "client.h"

#include <algorithm>
#include <cctype>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

namespace quorvel::testing {
namespace net = boost::asio;
namespace beast = boost::beast;
namespace bhttp = boost::beast::http;
namespace websocket = boost::beast::websocket;
using tcp = net::ip::tcp;

namespace {

// Goes through unsigned char because passing a negative char to std::tolower is undefined.
std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

beast::tcp_stream connect(net::io_context& ioc, unsigned short port) {
  beast::tcp_stream stream(ioc);
  stream.connect(tcp::endpoint(net::ip::make_address("127.0.0.1"), port));
  stream.expires_after(std::chrono::seconds(60));
  return stream;
}

Reply read_reply(beast::tcp_stream& stream) {
  beast::flat_buffer buffer;
  bhttp::response_parser<bhttp::string_body> parser;
  // Sets the parser's body limit to 4 GiB (1 << 32), so large downloads such as exports and video
  // are not cut off by Beast's default limit.
  parser.body_limit(1ull << 32);
  bhttp::read(stream, buffer, parser);
  Reply r;
  r.status = parser.get().result_int();
  // Header names that repeat keep only their last value, because each assignment overwrites the
  // map entry.
  for (const auto& f : parser.get()) r.headers[lower(std::string(f.name_string()))] = std::string(f.value());
  r.body = parser.get().body();
  return r;
}

}  // namespace

// Keeps letters, digits and - _ . ~ and percent-encodes every other byte in upper-case hex, so
// "Council Meeting.srt" becomes "Council%20Meeting.srt" and a multi-byte UTF-8 character becomes
// one %XX per byte.
std::string encode_path_segment(const std::string& s) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : s) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      // High nibble first, then low: byte 0x20 gives '2' and then '0'.
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

Reply request(unsigned short port, const std::string& method, const std::string& target,
              const std::map<std::string, std::string>& headers, const std::string& body) {
  net::io_context ioc;
  auto stream = connect(ioc, port);
  // The 11 selects HTTP/1.1.
  bhttp::request<bhttp::string_body> req{bhttp::string_to_verb(method), target, 11};
  // Set before the caller's headers, so a Host entry in headers replaces it.
  req.set(bhttp::field::host, "127.0.0.1:" + std::to_string(port));
  for (const auto& [k, v] : headers) req.set(k, v);
  req.body() = body;
  // Derives Content-Length from the body after the caller's headers are set, so callers never have
  // to give it themselves.
  req.prepare_payload();
  bhttp::write(stream, req);
  return read_reply(stream);
}

Reply post_form(unsigned short port, const std::string& target, const std::vector<FormPart>& parts,
                const std::map<std::string, std::string>& headers) {
  const std::string boundary = "----QuorvelTestBoundary7MA4YWxkTrZu0gW";
  std::string body;
  for (const auto& p : parts) {
    body += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + p.name + "\"";
    // Only a part with a non-empty filename is sent as a file with an octet-stream type; any other
    // part goes as a plain text field.
    if (!p.filename.empty()) body += "; filename=\"" + p.filename + "\"\r\nContent-Type: application/octet-stream";
    body += "\r\n\r\n" + p.value + "\r\n";
  }
  // The closing delimiter has two trailing dashes; with no parts, the body is this line alone.
  body += "--" + boundary + "--\r\n";
  auto h = headers;
  // Replaces any Content-Type the caller passed, because the boundary must match the one written
  // into the body.
  h["Content-Type"] = "multipart/form-data; boundary=" + boundary;
  return request(port, "POST", target, h, body);
}

void abort_upload(unsigned short port, const std::string& target, std::size_t declared, std::size_t sent) {
  net::io_context ioc;
  auto stream = connect(ioc, port);
  std::string head = "POST " + target +
                     " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: multipart/form-data; boundary=B\r\n"
                     "Content-Length: " +
                     std::to_string(declared) + "\r\n\r\n";
  std::string body = "--B\r\nContent-Disposition: form-data; name=\"file\"; filename=\"big.wav\"\r\n\r\n";
  // Pads the part header with 'x' up to sent bytes. When sent is shorter than the header, the body
  // stays as it is and only its first sent bytes are written, so the body always ends well before
  // declared.
  body.resize(std::max(body.size(), sent), 'x');
  beast::error_code ec;  // the server may give up on the upload first
  // Errors go into ec rather than throwing, so a server that closes first does not fail the
  // caller; no reply is read before the socket is closed.
  net::write(stream.socket(), net::buffer(head), ec);
  net::write(stream.socket(), net::buffer(body.data(), std::min(sent, body.size())), ec);
  stream.socket().close(ec);
}

Reply declare_body(unsigned short port, const std::string& method, const std::string& target, std::uint64_t declared,
                   const std::string& content_type) {
  net::io_context ioc;
  auto stream = connect(ioc, port);
  std::string head = method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: " + content_type +
                     "\r\nContent-Length: " + std::to_string(declared) + "\r\n\r\n";
  // Only the head goes out, with no body bytes, so any reply can only come from the declared
  // length and content type.
  net::write(stream.socket(), net::buffer(head));
  return read_reply(stream);
}

SocketResult follow_socket(unsigned short port, const std::string& target, const std::string& origin,
                           std::chrono::seconds limit) {
  SocketResult result;
  net::io_context ioc;
  websocket::stream<beast::tcp_stream> ws(connect(ioc, port));
  beast::get_lowest_layer(ws).expires_after(limit);
  // Adds an Origin header only when one is given; an empty origin sends the handshake without one.
  ws.set_option(websocket::stream_base::decorator([&](websocket::request_type& req) {
    if (!origin.empty()) req.set(bhttp::field::origin, origin);
  }));
  websocket::response_type res;
  beast::error_code ec;
  ws.handshake(res, "127.0.0.1:" + std::to_string(port), target, ec);
  // On a refused upgrade, res still holds the server's HTTP reply, so its status is kept and no
  // messages are read.
  if (ec) {
    result.refused_status = res.result_int();
    return result;
  }
  for (;;) {
    // A fresh buffer for each read, so each entry in messages holds exactly one message.
    beast::flat_buffer buffer;
    ws.read(buffer, ec);
    // A close from the server ends the loop as a normal close. Any other error, such as a dropped
    // connection, ends it with closed_by_server left false.
    if (ec == websocket::error::closed) {
      result.closed_by_server = true;
      break;
    }
    if (ec) break;
    result.messages.push_back(beast::buffers_to_string(buffer.data()));
  }
  return result;
}

}  // namespace quorvel::testing
