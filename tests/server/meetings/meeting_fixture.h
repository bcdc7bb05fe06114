#pragma once
// A meeting server in memory: the routes over a ":memory:" database, a temporary
// minutes folder and a transcript source the test fills.

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "api/meeting_api.h"
#include "api_harness.h"
#include "command_output.h"
#include "database_access.h"
#include "store/editorial_store.h"
#include "temp_dir.h"

namespace quorvel::testing {

using nlohmann::json;

struct Reply {
  int status = 0;
  json body;
  http::Response raw;
};

class MeetingServer : public ::testing::Test {
 protected:
  MeetingServer() : db_(":memory:") {
    MeetingContext ctx{db_, dir_.path() / "minutes",
                       [this](const std::string& id) -> std::optional<std::vector<TranscriptLine>> {
                         auto it = transcripts_.find(id);
                         if (it == transcripts_.end()) return std::nullopt;
                         return it->second;
                       }};
    add_meeting_routes(router_, ctx);
    add_minutes_routes(router_, ctx);
  }

  Reply req(const std::string& method, const std::string& path, const json& body = nullptr) {
    auto r = testing::call(router_, method, path, body.is_null() ? std::string() : body.dump());
    Reply out{r.status, {}, r};
    if (!r.body.empty() && !r.file) out.body = json::parse(r.body, nullptr, false);
    return out;
  }

  std::string make_meeting(const std::string& title = "Council", json extra = json::object()) {
    extra["title"] = title;
    auto r = req("POST", "/api/meetings", extra);
    EXPECT_EQ(r.status, 201) << r.raw.body;
    return r.body.value("id", "");
  }
  std::string add_attendee(const std::string& m, const std::string& name, const std::string& role = "member") {
    auto r = req("POST", "/api/meetings/" + m + "/attendees", {{"name", name}, {"role", role}});
    EXPECT_EQ(r.status, 201) << r.raw.body;
    return r.body.value("id", "");
  }
  std::string add_item(const std::string& m, const std::string& title, json extra = json::object()) {
    extra["title"] = title;
    auto r = req("POST", "/api/meetings/" + m + "/agenda", extra);
    EXPECT_EQ(r.status, 201) << r.raw.body;
    return r.body.value("id", "");
  }
  std::string add_motion(const std::string& m, const std::string& text, json extra = json::object()) {
    extra["motion_text"] = text;
    auto r = req("POST", "/api/meetings/" + m + "/motions", extra);
    EXPECT_EQ(r.status, 201) << r.raw.body;
    return r.body.value("id", "");
  }
  void roll_call(const std::string& m, const std::vector<std::pair<std::string, std::string>>& entries) {
    json list = json::array();
    for (const auto& [id, state] : entries) list.push_back({{"attendee_id", id}, {"attendance", state}});
    auto r = req("POST", "/api/meetings/" + m + "/roll-call", {{"attendees", list}});
    EXPECT_EQ(r.status, 204) << r.raw.body;
  }
  Reply vote(const std::string& m, const std::string& motion,
             const std::vector<std::pair<std::string, std::string>>& votes) {
    json list = json::array();
    for (const auto& [id, v] : votes) list.push_back({{"attendee_id", id}, {"vote", v}});
    return req("POST", "/api/meetings/" + m + "/motions/" + motion + "/votes/bulk", list);
  }
  // The attendance of each attendee by name ("" when not taken).
  std::map<std::string, std::string> attendance(const std::string& m) {
    std::map<std::string, std::string> out;
    for (const auto& a : req("GET", "/api/meetings/" + m + "/attendees").body)
      out[a["name"]] = a["attendance"].is_null() ? "" : a["attendance"].get<std::string>();
    return out;
  }
  // An editorial document a meeting can link, with one part per duration (0: a part
  // not transcribed yet).
  std::string make_document(const std::string& name, const std::vector<double>& parts = {}) {
    EditorialStore docs(db_);
    const auto doc = docs.document_for_folder("/watch/" + name, name);
    for (std::size_t i = 0; i < parts.size(); ++i) {
      const std::string file = "part" + std::to_string(i + 1) + ".mp4";
      const auto seg = docs.add_segment(doc.id, {"/watch/" + name + "/" + file, file, 100, 1}, "job-" + file);
      if (parts[i] > 0) docs.store_transcript(seg.id, parts[i], json::array(), VideoState::None, std::nullopt);
    }
    return doc.id;
  }
  int count(const std::string& sql) {
    auto lock = DatabaseTestAccess::lock(db_);
    return DatabaseTestAccess::handle(db_).execAndGet(sql).getInt();
  }

  TempDir dir_{"quorvel-meetings"};
  Database db_;
  http::Router router_;
  std::map<std::string, std::vector<TranscriptLine>> transcripts_;
};

}  // namespace quorvel::testing
