#pragma once
// The server's routes over a temporary data folder, with editorial documents and
// meetings made the way ingest, editors and clerks would make them.

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "api_fixture.h"
#include "store/editorial_store.h"
#include "store/meeting_store.h"

namespace quorvel::testing {

using json = nlohmann::json;
using editorial::SegmentHold;
using editorial::SegmentStatus;

inline json line(double start, double end, const std::string& speaker, const std::string& text) {
  return {{"start", start}, {"end", end}, {"speaker", speaker}, {"text", text}};
}

struct SearchFixture : ApiFixture {
  EditorialStore store{s.db};
  MeetingStore meetings{s.db};

  std::string document(const std::string& name) { return store.document_for_folder("/watch/in/" + name, name).id; }

  // A segment transcribed with `lines` and brought to `status` by `editor`.
  std::string segment(const std::string& doc, const std::string& file, double duration, const json& lines,
                      SegmentStatus status = SegmentStatus::Reviewed, const std::string& editor = "Anna") {
    const auto seg = store.add_segment(doc, {"/watch/in/" + file, file, 100, 1}, "job-" + doc + file);
    EXPECT_TRUE(store.store_transcript(seg.id, duration, lines, VideoState::None, std::nullopt));
    SegmentHold h{SegmentStatus::Available, {}, {}, false};
    auto step = [&](SegmentHold next) {
      EXPECT_TRUE(store.apply_hold(seg.id, h, next, std::nullopt));
      h = next;
    };
    if (status == SegmentStatus::Available) return seg.id;
    step({SegmentStatus::Claimed, editor, {}, false});
    if (status == SegmentStatus::Claimed) return seg.id;
    step({SegmentStatus::InReview, editor, {}, false});
    if (status == SegmentStatus::InReview) return seg.id;
    step({SegmentStatus::Reviewed, editor, editor, false});
    return seg.id;
  }

  // A meeting linked to `doc` (none: not linked), published or not.
  meetings::Meeting meeting(const std::string& title, const std::optional<std::string>& doc,
                            const std::optional<std::string>& body, const std::string& start, bool publish) {
    NewMeeting m;
    m.title = title;
    m.body_name = body;
    m.scheduled_start = start;
    m.document_id = doc;
    auto made = meetings.create_meeting(m);
    if (publish) made = *meetings.publish(made.id, "2026-01-01T00:00:00.000Z");
    return made;
  }

  http::Response get(const std::string& target, http::HeaderMap headers = {}) {
    return call("GET", target, nullptr, std::move(headers)).raw;
  }
  json get_json(const std::string& target) {
    auto r = get(target);
    EXPECT_EQ(r.status, 200) << target << ": " << r.body;
    return r.status == 200 ? body_json(r) : json();
  }
  http::Response post(const std::string& target, const json& body = nullptr) { return call("POST", target, body).raw; }
};

// The texts of a reply's hits, in its order.
inline std::vector<std::string> texts_of(const json& hits) {
  std::vector<std::string> out;
  for (const auto& h : hits) out.push_back(h["text"]);
  return out;
}

// A query value as a form encodes it.
inline std::string form(const std::string& v) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : v) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~')
      out += static_cast<char>(c);
    else if (c == ' ')
      out += '+';
    else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

}  // namespace quorvel::testing
