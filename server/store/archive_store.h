#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "store/database.h"

namespace quorvel {

// Which published meetings the archive lists. Years and months are of the meeting's
// start in UTC.
struct ArchiveFilter {
  std::optional<int> year, month;
  std::optional<std::string> body_name, meeting_type;
};

// Reads of the public archive. Only meetings that are published and public are ever
// found; any other meeting reads as absent.
class ArchiveStore {
 public:
  explicit ArchiveStore(Database& db) : db_(db) {}

  // The published meeting named by its own id or by the id of its linked document.
  std::optional<std::string> published_meeting_id(const std::string& meeting_or_document_id);
  // Published meetings of the period, by start.
  std::vector<std::string> published_meeting_ids(const ArchiveFilter& filter);
  // Distinct non-empty governing body names of published meetings, by name.
  std::vector<std::string> bodies();
  // (day of the month, meetings) with `month`; (month, meetings) without. Days and
  // months without meetings are left out.
  std::vector<std::pair<int, int>> calendar(int year, std::optional<int> month);

 private:
  Database& db_;
};

}  // namespace quorvel
