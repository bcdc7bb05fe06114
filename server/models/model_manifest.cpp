/*
 * Validates a mirror's manifest and the files it lists. parse_model_manifest turns the JSON into a
 * ModelManifest, refusing names outside a fixed set, repeats, bad sizes and malformed sums, and
 * requires the files the engine needs. check_model_file then compares a fetched file's size and
 * streamed SHA-256 with its entry. is_model_folder tells whether a folder already holds a loadable
 * model.
 */
#include "models/model_manifest.h"

#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <fstream>
#include <memory>
#include <set>
#include <stdexcept>
#include <string_view>

#include <nlohmann/json.hpp>

namespace quorvel {
namespace {

namespace fs = std::filesystem;

// What the engine reads from a converted model's folder; nothing else is fetched, so a
// manifest cannot put a file anywhere else or make the server keep something it never uses.
constexpr std::array<std::string_view, 6> kTakenFiles = {"model.bin",      "config.json",     "tokenizer.json",
                                                         "vocabulary.txt", "vocabulary.json", "preprocessor_config.json"};
// A 16 GiB cap on any one listed size. Names are unique among six, so total_size adds at most
// about 96 GiB, far inside uint64.
constexpr std::uint64_t kMaxFileSize = 16ull * 1024 * 1024 * 1024;

bool taken(std::string_view name) { return std::find(kTakenFiles.begin(), kTakenFiles.end(), name) != kTakenFiles.end(); }

// Accepts exactly 64 hex digits and lower-cases them in place, so "AB…" is stored as "ab…" and
// compares equal to the output of sha256_of_file.
bool is_sum(std::string& s) {
  if (s.size() != 64) return false;
  for (auto& c : s) {
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return true;
}

bool is_file(const fs::path& p) {
  std::error_code ec;
  return fs::is_regular_file(p, ec);
}

}  // namespace

std::uint64_t ModelManifest::total_size() const {
  std::uint64_t total = 0;
  for (const auto& f : files) total += f.size;
  return total;
}

Result<ModelManifest> parse_model_manifest(const std::string& text) {
  // The non-throwing parse: malformed JSON yields a discarded value instead of an exception.
  const auto j = nlohmann::json::parse(text, nullptr, false);
  if (j.is_discarded() || !j.is_object() || !j.contains("files") || !j["files"].is_array())
    return bad_request("The mirror's manifest.json is not a list of files ({\"files\": [...]})");
  ModelManifest m;
  std::set<std::string> names;
  for (const auto& f : j["files"]) {
    if (!f.is_object() || !f.contains("name") || !f["name"].is_string())
      return bad_request("The mirror's manifest.json has an entry without a file name");
    ModelFile file;
    file.name = f["name"].get<std::string>();
    if (!taken(file.name))
      return bad_request("The mirror's manifest.json names a file the engine does not take: \"" + file.name + "\"");
    // insert reports false for a name already seen, which catches duplicates.
    if (!names.insert(file.name).second)
      return bad_request("The mirror's manifest.json names " + file.name + " twice");
    // is_number_unsigned rejects negative and fractional sizes before the value is read as uint64.
    if (!f.contains("size") || !f["size"].is_number_unsigned() || f["size"].get<std::uint64_t>() > kMaxFileSize)
      return bad_request("The mirror's manifest.json gives no size in bytes for " + file.name);
    file.size = f["size"].get<std::uint64_t>();
    if (!f.contains("sha256") || !f["sha256"].is_string())
      return bad_request("The mirror's manifest.json gives no sha256 for " + file.name);
    file.sha256 = f["sha256"].get<std::string>();
    if (!is_sum(file.sha256))
      return bad_request("The mirror's manifest.json gives no valid sha256 for " + file.name);
    m.files.push_back(std::move(file));
  }
  // Either vocabulary file satisfies the next check, and preprocessor_config.json stays optional.
  for (const char* needed : {"model.bin", "config.json", "tokenizer.json"})
    if (!names.count(needed)) return bad_request(std::string("The mirror's manifest.json lacks ") + needed);
  if (!names.count("vocabulary.txt") && !names.count("vocabulary.json"))
    return bad_request("The mirror's manifest.json lacks vocabulary.txt (or vocabulary.json)");
  return m;
}

bool is_model_folder(const fs::path& folder) {
  // Only these two files are tested; the other listed files are not needed for a folder to count
  // as a model.
  return is_file(folder / "model.bin") && is_file(folder / "config.json");
}

std::string sha256_of_file(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw std::runtime_error("Cannot read " + file.filename().string());
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1)
    throw std::runtime_error("Cannot compute a SHA-256 sum");
  std::array<char, 1 << 16> buffer{};
  // Reads 64 KiB at a time. The last short read still sets gcount, so its bytes are hashed before
  // eof ends the loop.
  while (in) {
    in.read(buffer.data(), buffer.size());
    if (in.gcount() > 0) EVP_DigestUpdate(ctx.get(), buffer.data(), static_cast<std::size_t>(in.gcount()));
  }
  // bad() tells a read error apart from the normal eof that ends the loop.
  if (in.bad()) throw std::runtime_error("Cannot read " + file.filename().string());
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int length = 0;
  EVP_DigestFinal_ex(ctx.get(), digest.data(), &length);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  for (unsigned int i = 0; i < length; ++i) {
    // Each byte becomes two hex digits, high nibble first, so 0x3a gives "3a" and 32 bytes give 64
    // digits.
    hex.push_back(kHex[digest[i] >> 4]);
    hex.push_back(kHex[digest[i] & 0xf]);
  }
  return hex;
}

Result<void> check_model_file(const fs::path& file, const ModelFile& expected) {
  std::error_code ec;
  // The error_code form turns a missing file into a refusal rather than an exception.
  const auto size = fs::file_size(file, ec);
  if (ec) return bad_request(expected.name + " was not fetched");
  if (size != expected.size)
    return bad_request(expected.name + " has " + std::to_string(size) + " bytes; the manifest says " +
                       std::to_string(expected.size));
  // Sizes are compared first, so a file of the wrong length is refused without being hashed.
  if (sha256_of_file(file) != expected.sha256)
    return bad_request(expected.name + " does not match its sha256 sum in the manifest");
  return {};
}

}  // namespace quorvel
