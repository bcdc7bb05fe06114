#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

// A small loopback client for the integration tests: plain HTTP/1.1 requests and
// a WebSocket reader, so the tests talk to the server exactly as a browser would.
namespace quorvel::testing {

struct Reply {
  int status = 0;
  std::map<std::string, std::string> headers;  // lower-case names
  std::string body;
  std::string header(const std::string& name) const {
    auto it = headers.find(name);
    return it == headers.end() ? std::string{} : it->second;
  }
};

struct FormPart {
  std::string name;
  std::string value;     // text value, or the file's bytes
  std::string filename;  // non-empty: a file part
};

// What a browser's URL parser does to a name placed into a path.
std::string encode_path_segment(const std::string& s);

Reply request(unsigned short port, const std::string& method, const std::string& target,
              const std::map<std::string, std::string>& headers = {}, const std::string& body = {});
Reply post_form(unsigned short port, const std::string& target, const std::vector<FormPart>& parts,
                const std::map<std::string, std::string>& headers = {});

// Sends the header of a multipart upload and `sent` bytes of its body, then drops the connection.
void abort_upload(unsigned short port, const std::string& target, std::size_t declared, std::size_t sent);
// Sends only a header that declares a body of `declared` bytes and returns the reply.
Reply declare_body(unsigned short port, const std::string& method, const std::string& target, std::uint64_t declared,
                   const std::string& content_type);

struct SocketResult {
  int refused_status = 0;  // non-zero: the upgrade was answered with this HTTP status
  std::vector<std::string> messages;
  bool closed_by_server = false;
};
// Opens a WebSocket and collects messages until the server closes it or `limit` passes.
SocketResult follow_socket(unsigned short port, const std::string& target, const std::string& origin,
                           std::chrono::seconds limit);

}  // namespace quorvel::testing
