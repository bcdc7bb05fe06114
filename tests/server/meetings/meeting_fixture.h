/*
 * Test fixture that drives the meeting HTTP routes through `call`, with helpers that create
 * meetings, attendees, agenda items and motions, record roll call and bulk votes, and read
 * attendance back. Transcripts do not come from real media. The constructor hands the services a
 * `meeting_transcripts` callback that looks up a document id in this fixture's `transcripts_` map
 * at the moment minutes are generated, so a test can fill the map after creating the meeting.
 * Documents and their segments are written straight into the database through `EditorialStore`
 * rather than through routes. Creation helpers check their status with EXPECT, so a failed call is
 * reported and the helper returns an empty id.
 */
#pragma once
// The server's routes with minutes that read their transcripts from a source the
// test fills.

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
#include "api_fixture.h"
#include "command_output.h"
#include "database_access.h"
#include "store/editorial_store.h"
#include "temp_dir.h"

namespace quorvel::testing {

using nlohmann::json;

class MeetingServer : public ApiFixture, public ::testing::Test {
 protected:
  // Only the address of `transcripts_` is taken here, before that member is constructed; it is
  // dereferenced only when the callback runs during a request.
  MeetingServer() : ApiFixture(reading(&transcripts_)) {}

  std::string make_meeting(const std::string& title = "Council", json extra = json::object()) {
    // The `title` argument overwrites any "title" already in `extra`.
    extra["title"] = title;
    auto r = call("POST", "/api/meetings", extra);
    EXPECT_EQ(r.status, 201) << r.raw.body;
    // Yields "" when the reply carries no id, so later calls go to a path with an empty segment
    // rather than throwing.
    return r.body.value("id", "");
  }
  std::string add_attendee(const std::string& m, const std::string& name, const std::string& role = "member") {
    auto r = call("POST", "/api/meetings/" + m + "/attendees", {{"name", name}, {"role", role}});
    EXPECT_EQ(r.status, 201) << r.raw.body;
    return r.body.value("id", "");
  }
  std::string add_item(const std::string& m, const std::string& title, json extra = json::object()) {
    extra["title"] = title;
    auto r = call("POST", "/api/meetings/" + m + "/agenda", extra);
    EXPECT_EQ(r.status, 201) << r.raw.body;
    return r.body.value("id", "");
  }
  std::string add_motion(const std::string& m, const std::string& text, json extra = json::object()) {
    extra["motion_text"] = text;
    auto r = call("POST", "/api/meetings/" + m + "/motions", extra);
    EXPECT_EQ(r.status, 201) << r.raw.body;
    return r.body.value("id", "");
  }
  // Each pair is (attendee id, attendance state); the route answers 204 with no body.
  void roll_call(const std::string& m, const std::vector<std::pair<std::string, std::string>>& entries) {
    json list = json::array();
    for (const auto& [id, state] : entries) list.push_back({{"attendee_id", id}, {"attendance", state}});
    auto r = call("POST", "/api/meetings/" + m + "/roll-call", {{"attendees", list}});
    EXPECT_EQ(r.status, 204) << r.raw.body;
  }
  // The reply is returned unchecked so the test can assert its status and body itself.
  Reply vote(const std::string& m, const std::string& motion,
             const std::vector<std::pair<std::string, std::string>>& votes) {
    json list = json::array();
    for (const auto& [id, v] : votes) list.push_back({{"attendee_id", id}, {"vote", v}});
    return call("POST", "/api/meetings/" + m + "/motions/" + motion + "/votes/bulk", list);
  }
  // The attendance of each attendee by name ("" when not taken).
  std::map<std::string, std::string> attendance(const std::string& m) {
    std::map<std::string, std::string> out;
    for (const auto& a : call("GET", "/api/meetings/" + m + "/attendees").body)
      out[a["name"]] = a["attendance"].is_null() ? "" : a["attendance"].get<std::string>();
    return out;
  }
  // An editorial document a meeting can link, with one part per duration (0: a part
  // not transcribed yet).
  std::string make_document(const std::string& name, const std::vector<double>& parts = {}) {
    EditorialStore docs(db_);
    const auto doc = docs.document_for_folder("/watch/" + name, name);
    // Segments are named part1.mp4, part2.mp4 and so on, in the order of `parts`.
    for (std::size_t i = 0; i < parts.size(); ++i) {
      const std::string file = "part" + std::to_string(i + 1) + ".mp4";
      const auto seg = docs.add_segment(doc.id, {"/watch/" + name + "/" + file, file, 100, 1}, "job-" + file);
      // A part whose duration is zero or less gets a segment but no stored transcript.
      if (parts[i] > 0) docs.store_transcript(seg.id, parts[i], json::array(), VideoState::None, std::nullopt);
    }
    return doc.id;
  }
  int count(const std::string& sql) {
    auto lock = DatabaseTestAccess::lock(db_);
    // Returns the first column of the first result row as an int while holding the database lock.
    return DatabaseTestAccess::handle(db_).execAndGet(sql).getInt();
  }

  using Transcripts = std::map<std::string, std::vector<TranscriptLine>>;

  // Minutes that read a linked document's transcript from `source`, filled by the test.
  static ServicesOptions reading(const Transcripts* source) {
    ServicesOptions o;
    o.meeting_transcripts = [source](const std::string& id) -> std::optional<std::vector<TranscriptLine>> {
      // An id absent from `source` yields nullopt, which is how a test makes a linked transcript
      // unavailable.
      auto it = source->find(id);
      if (it == source->end()) return std::nullopt;
      // Returns a copy of the lines, so later edits to the map do not affect minutes already
      // generated.
      return it->second;
    };
    return o;
  }

  Database& db_ = s.db;
  http::Router& router_ = s.router;
  const std::filesystem::path minutes_dir_ = s.blobs.root() / "minutes";
  TempDir dir_{"quorvel-meetings"};  // scratch room for files a test reads back
  // Filled by tests and read through the callback built by `reading`.
  Transcripts transcripts_;
};

}  // namespace quorvel::testing
