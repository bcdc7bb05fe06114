#pragma once
// A document with segments in chosen states, and the server's routes over it.

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "api/routes.h"
#include "api_fixture.h"
#include "store/editorial_store.h"

namespace quorvel::testing {

namespace fs = std::filesystem;
using json = nlohmann::json;
using editorial::SegmentHold;
using editorial::SegmentStatus;

struct EditorialFixture : ApiFixture {
  Database& db = s.db;
  http::Router& router = s.router;
  fs::path data = s.blobs.root();  // the editorial exports live under data/editorial/<document>
  EditorialStore store{db};
  std::string doc_id;

  EditorialFixture() {
    fs::create_directories(data);
    doc_id = store.document_for_folder("/watch/in/Council", "Council").id;
  }

  // A segment brought to `status` the way editors would: claimed, reviewed by `holder`.
  std::string segment(const std::string& file, SegmentStatus status, const std::string& holder = "Anna",
                      double duration = 10, json lines = json::array()) {
    const auto s = store.add_segment(doc_id, {"/watch/in/Council/" + file, file, 100, 1}, "job-" + file);
    if (status == SegmentStatus::Pending) return s.id;
    store.store_transcript(s.id, duration, lines, VideoState::None, std::nullopt);
    SegmentHold h{SegmentStatus::Available, {}, {}, false};
    auto step = [&](SegmentHold next) {
      EXPECT_TRUE(store.apply_hold(s.id, h, next, std::nullopt));
      h = next;
    };
    if (status == SegmentStatus::Available) return s.id;
    step({SegmentStatus::Claimed, holder, {}, false});
    if (status == SegmentStatus::Claimed) return s.id;
    step({SegmentStatus::InReview, holder, {}, false});
    if (status == SegmentStatus::InReview) return s.id;
    step({SegmentStatus::Reviewed, holder, holder, false});
    return s.id;
  }

  http::Response post(const std::string& target, const json& body = nullptr) { return call("POST", target, body).raw; }
  json get(const std::string& target) {
    auto r = call("GET", target);
    EXPECT_EQ(r.status, 200) << r.raw.body;
    return body_json(r.raw);
  }
};

}  // namespace quorvel::testing
