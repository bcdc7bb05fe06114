/*
 * Keeps per-segment waveform peaks and per-editor hotkey maps in two tables. Each method is one
 * statement on the shared connection under its lock. A waveform is written by upsert only while
 * its segment exists, and it goes with the segment by cascade. A hotkey read falls back to the
 * built-in map when nothing is stored.
 */
#include "store/editor_store.h"

#include <SQLiteCpp/Statement.h>

#include "core/clock.h"

namespace quorvel {

std::optional<std::string> EditorStore::waveform(const std::string& segment_id) {
  auto guard = db_.lock();
  SQLite::Statement q(db_.handle(), "SELECT peaks_json FROM segment_waveforms WHERE segment_id = :s");
  q.bind(":s", segment_id);
  if (!q.executeStep()) return std::nullopt;
  // Returned as the stored text, unparsed, so it can be sent on as it is.
  return q.getColumn("peaks_json").getString();
}

bool EditorStore::put_waveform(const std::string& segment_id, const std::string& peaks_json, std::size_t pairs) {
  auto guard = db_.lock();
  // Inserted only while the segment exists, so a segment removed during the decode
  // leaves nothing behind.
  SQLite::Statement q(db_.handle(),
                      "INSERT INTO segment_waveforms (segment_id, peaks_json, pairs, created_at) "
                      "SELECT id, :p, :n, :at FROM editorial_segments WHERE id = :s "
                      "ON CONFLICT (segment_id) DO UPDATE SET peaks_json = excluded.peaks_json, "
                      "pairs = excluded.pairs, created_at = excluded.created_at");
  q.bind(":s", segment_id);
  q.bind(":p", peaks_json);
  // Bound as a 64-bit integer, since the binding takes no size_t.
  q.bind(":n", static_cast<std::int64_t>(pairs));
  q.bind(":at", now_iso());
  // An insert or a conflict update both count one change. Zero means the SELECT found no segment,
  // so nothing was written.
  return q.exec() == 1;
}

editorial::HotkeyMap EditorStore::hotkeys(const std::string& editor_name) {
  auto guard = db_.lock();
  SQLite::Statement q(db_.handle(), "SELECT config_json FROM editor_hotkeys WHERE editor_name = :e");
  q.bind(":e", editor_name);
  if (!q.executeStep()) return editorial::default_hotkeys();
  // Parsed without exceptions; the parsed value is handed to hotkey_map_from_json as it is.
  return editorial::hotkey_map_from_json(nlohmann::json::parse(q.getColumn("config_json").getString(), nullptr, false));
}

void EditorStore::put_hotkeys(const std::string& editor_name, const editorial::HotkeyMap& map) {
  auto guard = db_.lock();
  SQLite::Statement q(db_.handle(),
                      "INSERT INTO editor_hotkeys (editor_name, config_json, updated_at) VALUES (:e, :c, :at) "
                      "ON CONFLICT (editor_name) DO UPDATE SET config_json = excluded.config_json, "
                      "updated_at = excluded.updated_at");
  q.bind(":e", editor_name);
  q.bind(":c", editorial::to_json(map).dump());
  q.bind(":at", now_iso());
  // The last write for a name wins and sets updated_at.
  q.exec();
}

}  // namespace quorvel
