#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace quorvel::http {

// Header names are compared case-insensitively; they are stored lower-cased.
using HeaderMap = std::map<std::string, std::string>;

// A file part of a multipart body, already on disk. The session removes `path`
// after the handler returns unless the handler moved the file away.
struct UploadedFile {
  std::string field;
  std::string filename;  // as the client sent it; data, never a path
  std::string content_type;
  std::filesystem::path path;
  std::uint64_t size = 0;
};

struct Request {
  std::string method;                         // "GET", "POST", ...
  std::string target;                         // as received, query included
  std::string path;                           // still percent-encoded
  std::map<std::string, std::string> params;  // decoded path parameters
  std::map<std::string, std::string> query;   // decoded query values
  HeaderMap headers;
  std::string body;                         // JSON and other small bodies
  std::map<std::string, std::string> form;  // multipart text fields
  std::vector<UploadedFile> files;          // multipart file parts

  std::string header(const std::string& lower_name) const;
  const std::string* param(const std::string& name) const;
  const UploadedFile* file(const std::string& field) const;
};

// A part of a file sent as the body.
struct FileBody {
  std::filesystem::path path;
  std::uint64_t offset = 0;
  std::uint64_t length = 0;
};

struct Response {
  int status = 200;
  HeaderMap headers;
  std::string body;
  std::optional<FileBody> file;

  static Response json(int status, const nlohmann::json& value);
  static Response error(int status, const std::string& detail);
  static Response no_content();
};

}  // namespace quorvel::http
