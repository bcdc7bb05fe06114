/*
 * Tests of the watch-folder config route, using a TestServices rooted at one temporary folder that
 * holds an in subfolder, with a second folder outside that root. Each save sends a whole or
 * partial JSON object over PUT and is compared with a fresh GET. Accepted saves must answer the
 * full stored record. Refused ones must give a detail naming the field and leave the stored record
 * as it was. Folder cases check that written folders stay out of the input folder however the path
 * is spelled, that concurrent saves each keep their key, and that a server with no roots refuses
 * every folder.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "api_harness.h"
#include "services_fixture.h"

namespace quorvel {
namespace {

using json = nlohmann::json;
using testing::body_json;
using testing::call;
namespace fs = std::filesystem;

// Every key the stored record is expected to hold after any accepted save.
const char* const kKeys[] = {"enabled",
                             "infolder",
                             "outfolder",
                             "poll_interval",
                             "default_model",
                             "default_diarize",
                             "auto_delete_source",
                             "output_name_template",
                             "default_output_formats",
                             "editorial_mode",
                             "editorial_overlap_seconds",
                             "video_dir",
                             "preserve_video"};

class WatchRoutes : public ::testing::Test {
 protected:
  // root is declared before s, and members initialise in declaration order, so root's path is
  // already valid when s is built from it here.
  WatchRoutes() : s({{root.path()}, "", {}, {"base"}}) { fs::create_directories(root.path() / "in"); }

  json stored() { return body_json(call(s.router, "GET", "/api/config/watch")); }
  http::Response put(const json& body) { return call(s.router, "PUT", "/api/config/watch", body.dump()); }

  testing::TempDir root{"quorvel-watch-root"};
  testing::TempDir outside{"quorvel-watch-outside"};
  testing::TestServices s;
};

TEST_F(WatchRoutes, ValuesAtAndPastTheirLimits) {
  struct Case {
    const char* name;
    json change;
    int status;
    const char* detail_has;
  };
  const std::string in = (root.path() / "in").string();
  // Each case changes the current record by its listed keys only. poll_interval must be a whole
  // number from 1 to 300. editorial_overlap_seconds must be from 0 to 30 and may have fractions.
  // The tiny case checks the full detail, which lists the installed models.
  const Case cases[] = {
      {"poll at its least", {{"poll_interval", 1}}, 200, ""},
      {"poll at its most", {{"poll_interval", 300}}, 200, ""},
      {"poll zero", {{"poll_interval", 0}}, 400, "poll_interval"},
      {"poll past its most", {{"poll_interval", 301}}, 400, "poll_interval"},
      {"poll not whole", {{"poll_interval", 2.5}}, 400, "poll_interval"},
      {"poll as text", {{"poll_interval", "5"}}, 400, "poll_interval"},
      {"overlap none", {{"editorial_overlap_seconds", 0}}, 200, ""},
      {"overlap at its most", {{"editorial_overlap_seconds", 30}}, 200, ""},
      {"overlap in half seconds", {{"editorial_overlap_seconds", 2.5}}, 200, ""},
      {"overlap past its most", {{"editorial_overlap_seconds", 30.5}}, 400, "editorial_overlap_seconds"},
      {"overlap negative", {{"editorial_overlap_seconds", -0.5}}, 400, "editorial_overlap_seconds"},
      {"overlap as text", {{"editorial_overlap_seconds", "2"}}, 400, "editorial_overlap_seconds"},
      {"no formats", {{"default_output_formats", json::array()}}, 400, "default_output_formats"},
      {"unknown format", {{"default_output_formats", {"txt", "pdf"}}}, 400, "pdf"},
      {"an installed model", {{"default_model", "base"}}, 200, ""},
      {"the built-in model", {{"default_model", "builtin-engine"}}, 200, ""},
      {"a model not installed", {{"default_model", "tiny"}}, 400,
       "default_model: Model \"tiny\" is not installed. Installed models: builtin-engine, base."},
      {"unknown model", {{"default_model", "enormous"}}, 400, "default_model"},
      {"empty model", {{"default_model", ""}}, 400, "default_model"},
      {"video folder inside", {{"video_dir", (root.path() / "videos").string()}}, 200, ""},
      {"video folder outside", {{"video_dir", outside.path().string()}}, 400, "video_dir"},
      {"video folder relative", {{"video_dir", "./data/videos"}}, 400, "absolute"},
      {"video folder climbing out", {{"video_dir", root.path().string() + "/../x"}}, 400, "outside"},
      {"editorial mode as text", {{"editorial_mode", "on"}}, 400, "editorial_mode"},
      {"preserve video as number", {{"preserve_video", 1}}, 400, "preserve_video"},
      {"enabled with folders", {{"enabled", true}, {"infolder", in}, {"outfolder", in + "/../out"}}, 200, ""},
  };
  for (const auto& c : cases) {
    // before is re-read each round because an accepted case changes the stored record for the next
    // one.
    const json before = stored();
    json body = before;
    // update() overwrites only the keys in the change, so every other stored value is resent as it
    // was.
    body.update(c.change);
    const auto r = put(body);
    EXPECT_EQ(r.status, c.status) << c.name << ": " << r.body;
    const json answer = body_json(r);
    if (c.status == 200) {
      // The answer is the stored record: every key, the change applied.
      EXPECT_EQ(answer, stored()) << c.name;
      for (const char* key : kKeys) EXPECT_TRUE(answer.contains(key)) << c.name << " lacks " << key;
      for (const auto& [key, value] : c.change.items()) EXPECT_EQ(answer[key], value) << c.name << ": " << key;
    } else {
      EXPECT_NE(answer.value("detail", "").find(c.detail_has), std::string::npos) << c.name << ": " << r.body;
      EXPECT_EQ(stored(), before) << c.name << ": a refused save changes nothing";
    }
  }
}

// What the watcher writes must not land in the folder it watches, whatever the path's spelling.
TEST_F(WatchRoutes, WrittenFoldersStayOutOfTheInputFolder) {
  const std::string in = (root.path() / "in").string();
  // A symlink to in, so a path through it is caught only if folders are compared after links are
  // resolved.
  fs::create_directory_symlink(root.path() / "in", root.path() / "link-to-in");
  struct Case {
    const char* name;
    const char* key;
    std::string folder;
    bool refused;
  };
  // Refused: the input itself, with a trailing slash, reached through dot segments or a link, and
  // anything beneath it. Accepted: siblings, a name sharing the input's prefix such as in-out, and
  // the parent that holds in.
  const Case cases[] = {
      {"output is the input", "outfolder", in, true},
      {"output with a trailing separator", "outfolder", in + "/", true},
      {"output inside the input", "outfolder", in + "/done", true},
      {"output inside after dots", "outfolder", root.path().string() + "/x/../in/./done", true},
      {"output through a link into the input", "outfolder", (root.path() / "link-to-in" / "done").string(), true},
      {"videos inside the input", "video_dir", in + "/videos", true},
      {"output beside the input", "outfolder", (root.path() / "out").string(), false},
      {"output whose name starts like the input's", "outfolder", in + "-out", false},
      {"output holding the input", "outfolder", root.path().string(), false},
      {"videos beside the input", "video_dir", (root.path() / "videos").string(), false},
  };
  for (const auto& c : cases) {
    const json before = stored();
    // Only infolder and the tested key are sent; the other stored values stay as they were.
    const auto r = put({{"infolder", in}, {c.key, c.folder}});
    EXPECT_EQ(r.status, c.refused ? 400 : 200) << c.name << ": " << r.body;
    if (c.refused) {
      // The detail must quote the offending key followed by a space and a quote mark, e.g.
      // outfolder followed by space and ".
      EXPECT_NE(body_json(r).value("detail", "").find(std::string(c.key) + " \""), std::string::npos)
          << c.name << ": " << r.body;
      EXPECT_EQ(stored(), before) << c.name;
    }
    // Clears both written folders so the next case starts with a blank outfolder and video_dir.
    ASSERT_EQ(put({{"outfolder", ""}, {"video_dir", ""}}).status, 200);
  }
  // The input folder moved onto the output is the same fault.
  ASSERT_EQ(put({{"infolder", ""}, {"outfolder", in + "/done"}}).status, 200);
  // With outfolder already inside in's path, setting infolder afterwards is refused from the other
  // direction.
  EXPECT_EQ(put({{"infolder", in}}).status, 400);
}

TEST_F(WatchRoutes, AnswersTheWholeStoredRecordForAPartialOrUnknownBody) {
  // An unknown key is kept and echoed, so a newer client's fields survive a save.
  const auto partial = put({{"preserve_video", true}, {"from_a_newer_client", {1, 2}}});
  ASSERT_EQ(partial.status, 200) << partial.body;
  const json answer = body_json(partial);
  for (const char* key : kKeys) EXPECT_TRUE(answer.contains(key)) << key;
  EXPECT_EQ(answer["preserve_video"], true);
  EXPECT_EQ(answer["from_a_newer_client"], json({1, 2}));
  EXPECT_EQ(stored(), answer);

  // An empty body, an array, broken JSON and a string are all refused and leave the record as
  // saved.
  for (const char* body : {"", "[]", "{", "\"text\""}) {
    const auto r = call(s.router, "PUT", "/api/config/watch", body);
    EXPECT_EQ(r.status, 400) << body;
    EXPECT_FALSE(body_json(r).value("detail", "").empty()) << body;
  }
  EXPECT_EQ(stored(), answer);
}

// Each save reads, changes and writes as one step: saves at once lose nothing.
TEST_F(WatchRoutes, SavesAtOnceEachKeepTheirChange) {
  // Sixteen threads each add a distinct key; if two saves read the same old record, one of the
  // keys would be lost.
  constexpr int kSavers = 16;
  std::vector<std::thread> savers;
  for (int i = 0; i < kSavers; ++i)
    savers.emplace_back([this, i] {
      const auto r = put({{"client_key_" + std::to_string(i), i}});
      EXPECT_EQ(r.status, 200) << r.body;
    });
  for (auto& t : savers) t.join();
  const json after = stored();
  // A missing key reads as -1, which no saver writes.
  for (int i = 0; i < kSavers; ++i) EXPECT_EQ(after.value("client_key_" + std::to_string(i), -1), i) << i;
}

TEST(WatchRoutesWithoutRoots, RefuseEveryFolder) {
  // No roots are configured, so no folder can be allowed, and the detail is expected to mention
  // --watch-root.
  testing::TestServices s({{}, "", {}, {"base"}});
  for (const char* key : {"infolder", "outfolder", "video_dir"}) {
    const auto r = call(s.router, "PUT", "/api/config/watch", json{{key, "/tmp"}}.dump());
    EXPECT_EQ(r.status, 400) << key;
    EXPECT_NE(body_json(r).value("detail", "").find("--watch-root"), std::string::npos) << key << ": " << r.body;
  }
}

}  // namespace
}  // namespace quorvel
