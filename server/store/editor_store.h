#pragma once

#include <optional>
#include <string>

#include "editorial/hotkeys.h"
#include "store/database.h"

namespace quorvel {

// A segment's waveform is kept as the JSON text of its peaks and leaves with the
// segment; hotkey maps are kept per editor name.
inline constexpr const char* kEditorToolsMigrationSql = R"sql(
CREATE TABLE segment_waveforms (
  segment_id TEXT PRIMARY KEY REFERENCES editorial_segments (id) ON DELETE CASCADE,
  peaks_json TEXT NOT NULL,
  pairs INTEGER NOT NULL,
  created_at TEXT NOT NULL
);
CREATE TABLE editor_hotkeys (
  editor_name TEXT PRIMARY KEY,
  config_json TEXT NOT NULL,
  updated_at TEXT NOT NULL
);
)sql";

class EditorStore {
 public:
  explicit EditorStore(Database& db) : db_(db) {}

  // The JSON text of the peaks list, as stored.
  std::optional<std::string> waveform(const std::string& segment_id);
  // False when the segment is gone.
  bool put_waveform(const std::string& segment_id, const std::string& peaks_json, std::size_t pairs);

  // The editor's map, or the built-in one when none is stored.
  editorial::HotkeyMap hotkeys(const std::string& editor_name);
  void put_hotkeys(const std::string& editor_name, const editorial::HotkeyMap& map);

 private:
  Database& db_;
};

}  // namespace quorvel
