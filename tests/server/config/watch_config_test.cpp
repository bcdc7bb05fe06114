/*
 * Checks how a WatchConfig is built from a stored JSON record and from a client's update.
 * watch_config_from_stored never fails: a value of the wrong type falls back to its default, the
 * poll interval is clamped, unknown output formats are dropped, and unknown keys are kept in
 * extra. watch_config_to_json then writes every known key whatever was read.
 * watch_config_from_update is checked only for refusing output or video folders inside the input
 * folder, judged from the path text alone.
 */
#include <gtest/gtest.h>

#include "config/watch_config.h"

namespace quorvel {
namespace {

using json = nlohmann::json;

// The watcher reads whatever is stored, including records older servers saved.
TEST(WatchConfigFromStored, TakesEveryValueOfItsKindAndDefaultsTheRest) {
  // Each case carries its own check, since each looks at different fields.
  struct Case {
    const char* name;
    json stored;
    std::function<void(const WatchConfig&)> check;
  };
  // The poll interval is kept between 1 and 300: 0.2 becomes 1 and 86400 becomes 300. A value of
  // the wrong kind is not converted; even the numeric string "9" falls back to 5.
  const Case cases[] = {
      {"nothing stored", json(),
       [](const WatchConfig& c) {
         // json() is null rather than an empty object, and still gives all the defaults.
         EXPECT_FALSE(c.enabled);
         EXPECT_EQ(c.poll_interval, 5);
         EXPECT_EQ(c.default_output_formats, (std::vector<std::string>{"json", "txt", "srt"}));
         EXPECT_EQ(c.editorial_overlap_seconds, 2);
       }},
      {"a sub-second poll from an older server",
       {{"poll_interval", 0.2}},
       [](const WatchConfig& c) { EXPECT_EQ(c.poll_interval, 1); }},
      {"a poll of a day", {{"poll_interval", 86400}}, [](const WatchConfig& c) { EXPECT_EQ(c.poll_interval, 300); }},
      {"values of the wrong kind",
       {{"enabled", "yes"}, {"infolder", 3}, {"poll_interval", "9"}},
       [](const WatchConfig& c) {
         EXPECT_FALSE(c.enabled);
         EXPECT_EQ(c.infolder, "");
         EXPECT_EQ(c.poll_interval, 5);
       }},
      {"formats of which some are unknown",
       {{"default_output_formats", {"pdf", "srt"}}},
       [](const WatchConfig& c) { EXPECT_EQ(c.default_output_formats, std::vector<std::string>{"srt"}); }},
      {"only unknown formats",
       {{"default_output_formats", {"pdf"}}},
       [](const WatchConfig& c) {
         // When no listed format is known, the default three come back instead of an empty list.
         EXPECT_EQ(c.default_output_formats, (std::vector<std::string>{"json", "txt", "srt"}));
       }},
      {"the editorial keys",
       {{"editorial_mode", true}, {"editorial_overlap_seconds", 2.5}, {"video_dir", "/v"}, {"preserve_video", true}},
       [](const WatchConfig& c) {
         EXPECT_TRUE(c.editorial_mode);
         // The overlap keeps its fraction, unlike the poll interval.
         EXPECT_EQ(c.editorial_overlap_seconds, 2.5);
         EXPECT_EQ(c.video_dir, "/v");
         EXPECT_TRUE(c.preserve_video);
       }},
      {"a key this server does not know",
       {{"columns", {1, "two"}}, {"enabled", true}},
       [](const WatchConfig& c) {
         EXPECT_TRUE(c.enabled);
         // An unknown key keeps its value in extra, while known keys such as enabled do not appear
         // there too.
         EXPECT_EQ(c.extra, json({{"columns", {1, "two"}}}));
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const WatchConfig config = watch_config_from_stored(c.stored);
    c.check(config);
    // What the client reads back always has every key, whatever was stored.
    const json out = watch_config_to_json(config);
    for (const char* key : {"enabled", "infolder", "outfolder", "poll_interval", "default_model", "default_diarize",
                            "auto_delete_source", "output_name_template", "default_output_formats", "editorial_mode",
                            "editorial_overlap_seconds", "video_dir", "preserve_video"})
      EXPECT_TRUE(out.contains(key)) << key;
  }
}

// By the names alone: the disk is not looked at here.
TEST(WatchConfigFromUpdate, RefusesWrittenFoldersInsideTheInputFolder) {
  struct Case {
    json update;
    const char* refused_key;  // nullptr: accepted
  };
  // "." and ".." segments and trailing slashes are resolved before comparing, and a folder equal
  // to the input counts as inside. "/w/in-out" shares a text prefix with "/w/in" but passes, so
  // the comparison is by path parts. An output folder that holds the input is allowed, and an
  // empty input folder refuses nothing.
  const Case cases[] = {
      {{{"infolder", "/w/in"}, {"outfolder", "/w/in"}}, "outfolder"},
      {{{"infolder", "/w/in/"}, {"outfolder", "/w/in/./out"}}, "outfolder"},
      {{{"infolder", "/w/in"}, {"outfolder", "/w/x/../in/out/"}}, "outfolder"},
      {{{"infolder", "/w/in"}, {"video_dir", "/w/in/videos"}}, "video_dir"},
      {{{"infolder", "/w/in"}, {"outfolder", "/w/in-out"}, {"video_dir", "/w/videos"}}, nullptr},
      {{{"infolder", "/w/in/sub"}, {"outfolder", "/w/in"}}, nullptr},
      {{{"infolder", ""}, {"outfolder", "/w/in"}}, nullptr},
  };
  for (const auto& c : cases) {
    const auto r = watch_config_from_update(WatchConfig{}, c.update, {});
    ASSERT_EQ(r.ok(), c.refused_key == nullptr) << c.update.dump();
    if (!r.ok()) {
      EXPECT_EQ(r.error().status, 400);
      // rfind at 0 checks that the detail starts with the refused key, a space and a quote.
      EXPECT_EQ(r.error().detail.rfind(std::string(c.refused_key) + " \"", 0), 0u) << r.error().detail;
    }
  }
}

}  // namespace
}  // namespace quorvel
