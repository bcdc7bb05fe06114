#pragma once
// The embedded asset table: the web UI's build output, Brotli-compressed, keyed by absolute path.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::config {

enum class HashKind { script, style };

struct CspHash {
  HashKind kind;
  std::string_view text;  // "'sha256-…'", 53 characters
};

struct AssetEntry {
  std::string_view key;                // "/assets/index-….js"
  std::span<const std::uint8_t> data;  // one Brotli stream
};

struct PageHashes {
  std::string_view page_key;
  std::span<const CspHash> hashes;
};

struct ServeResponse {
  int status = 200;
  std::string content_type;
  std::optional<std::string> csp;  // the Content-Security-Policy header, HTML pages only
  std::vector<std::uint8_t> body;
};

class AssetTable {
 public:
  // Entries must be sorted by key; the generator writes them that way.
  AssetTable(std::span<const AssetEntry> entries, std::span<const CspHash> global_hashes,
             std::span<const PageHashes> page_hashes);

  std::span<const AssetEntry> entries() const { return entries_; }
  const std::uint8_t* find_stored(std::string_view key, std::size_t* size) const;

  // The decompressed bytes, or nothing when the key is absent or its stream is corrupt.
  std::optional<std::vector<std::uint8_t>> lookup(std::string_view key) const;

  // The global list followed by the page's own list.
  std::vector<CspHash> page_hashes(std::string_view key) const;

  // Serves one request of the page to its own origin. Pure: never touches the disk.
  ServeResponse serve(std::string_view url, std::string_view policy) const;

 private:
  std::span<const AssetEntry> entries_;
  std::span<const CspHash> global_hashes_;
  std::span<const PageHashes> page_hashes_;
};

// The policy header of an HTML page: the configured policy with the page's hashes added.
std::string policy_header(std::string_view policy, std::span<const CspHash> hashes);

// Percent-decoding to raw bytes; an escape that is not two hex digits stays as written.
std::string percent_decode(std::string_view text);

// The path of a request URL as a table key (cut at "?"/"#", decoded, normalised).
std::string request_key(std::string_view url);

// Brotli decoding with a growing output buffer; nothing on any decoder failure or leftover input.
std::optional<std::vector<std::uint8_t>> brotli_decompress(std::span<const std::uint8_t> stored);

// The table generated from dist/ at build time.
const AssetTable& embedded_assets();

}  // namespace velmora::config
