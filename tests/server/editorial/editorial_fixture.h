#pragma once
// A document with segments in chosen states on an in-memory database, and the
// editorial routes over it.

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "api/editorial.h"
#include "api_harness.h"
#include "store/database.h"
#include "store/editorial_store.h"

namespace quorvel::testing {

namespace fs = std::filesystem;
using json = nlohmann::json;
using editorial::SegmentHold;
using editorial::SegmentStatus;

struct EditorialFixture {
  fs::path data = fs::temp_directory_path() / ("quorvel-editorial-" + std::to_string(::getpid()) + "-" +
                                               std::to_string(reinterpret_cast<std::uintptr_t>(this)));
  Database db{":memory:"};
  EditorialStore store{db};
  http::Router router;
  std::string doc_id;

  EditorialFixture() {
    fs::create_directories(data);
    add_editorial_routes(router, db, data);
    doc_id = store.document_for_folder("/watch/in/Council", "Council").id;
  }
  ~EditorialFixture() {
    std::error_code ec;
    fs::remove_all(data, ec);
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

  http::Response post(const std::string& target, const json& body = nullptr) {
    return call(router, "POST", target, body.is_null() ? std::string() : body.dump());
  }
  json get(const std::string& target) {
    auto r = call(router, "GET", target);
    EXPECT_EQ(r.status, 200) << r.body;
    return body_json(r);
  }
};

}  // namespace quorvel::testing
