#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "core/result.h"

namespace quorvel {

// The files of one converted model as the mirror lists them in `manifest.json` beside
// them: {"files": [{"name": "model.bin", "size": 75538270, "sha256": "…"}, …]}.
struct ModelFile {
  std::string name;
  std::uint64_t size = 0;
  std::string sha256;  // 64 lower-case hex digits
};

struct ModelManifest {
  std::vector<ModelFile> files;
  std::uint64_t total_size() const;
};

inline constexpr const char* kManifestName = "manifest.json";

// Reads a manifest; one that names a file the engine does not take (or a path), lacks
// one it needs, or gives a size or sum that is not one, is a 400 saying which.
Result<ModelManifest> parse_model_manifest(const std::string& text);

// True when the folder holds what the engine loads.
bool is_model_folder(const std::filesystem::path& folder);

// The lower-case hex SHA-256 of a file's bytes; throws std::runtime_error when unreadable.
std::string sha256_of_file(const std::filesystem::path& file);

// Checks a fetched file against its entry; the reason when it does not match.
Result<void> check_model_file(const std::filesystem::path& file, const ModelFile& expected);

}  // namespace quorvel
