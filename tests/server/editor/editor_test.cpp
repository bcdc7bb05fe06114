/*
 * Route tests for the segment editor's per-editor hotkey maps and per-segment waveform peaks. Each
 * fixture builds on EditorServices, which provides a temporary data folder with one editorial
 * document and a call helper for the routes; segments are added with a source file path. The
 * hotkey tests PUT and GET maps keyed by editor_name and check defaults, normalisation and
 * refusals. The waveform tests make real audio with sox and check peak values, storage,
 * regeneration, failures and removal together with segments and documents. A last test calls
 * waveform_peaks directly to check how many pairs each length yields.
 */
#include <SQLiteCpp/Statement.h>

#include <cmath>
#include <filesystem>

#include "database_access.h"
#include "editor_services.h"
#include "media/waveform.h"
#include "media_fixtures.h"
#include "store/editor_store.h"

namespace quorvel::testing {
namespace {

namespace fs = std::filesystem;

class HotkeyRoutes : public EditorServices {};

// The defaults route and an editor with no saved map must return the same four bindings in the
// same order. ordered_json keeps the key order the server sent, which plain json would sort.
TEST_F(HotkeyRoutes, DefaultsAreTheEditorsBuiltInBindingsInTheirOrder) {
  const std::vector<std::pair<std::string, std::string>> built_in = {
      {"play_pause", "space"}, {"rewind", "f3"}, {"forward", "f4"}, {"save", "ctrl+s"}};
  for (const char* target : {"/api/editor/hotkeys/defaults", "/api/editor/hotkeys?editor_name=Nobody%20Yet"}) {
    auto r = call("GET", target);
    ASSERT_EQ(r.status, 200) << r.raw.body;
    // Key order matters: the bindings are tried in it.
    const auto config = nlohmann::ordered_json::parse(r.raw.body)["config"];
    std::vector<std::pair<std::string, std::string>> got;
    for (const auto& [action, combination] : config.items()) got.emplace_back(action, combination.get<std::string>());
    EXPECT_EQ(got, built_in) << target;
  }
}

// Names are matched exactly, so "anna b" does not see Anna B's map. Combinations are stored
// lower-case with modifiers in a fixed order, ctrl before shift, and actions missing from the
// saved map get their built-in bindings.
TEST_F(HotkeyRoutes, MapsAreKeptPerEditorInOneSpelling) {
  auto r =
      call("PUT", "/api/editor/hotkeys?editor_name=Anna%20B", {{"config", {{"save", "Shift+Ctrl+S"}, {"rewind", "J"}}}});
  ASSERT_EQ(r.status, 200) << r.raw.body;
  const struct {
    std::string editor;
    json config;
  } cases[] = {{"Anna%20B", {{"play_pause", "space"}, {"rewind", "j"}, {"forward", "f4"}, {"save", "ctrl+shift+s"}}},
               {"anna%20b", {{"play_pause", "space"}, {"rewind", "f3"}, {"forward", "f4"}, {"save", "ctrl+s"}}},
               {"Bo", {{"play_pause", "space"}, {"rewind", "f3"}, {"forward", "f4"}, {"save", "ctrl+s"}}}};
  for (const auto& c : cases) {
    auto got = call("GET", "/api/editor/hotkeys?editor_name=" + c.editor);
    ASSERT_EQ(got.status, 200);
    EXPECT_EQ(got.body["config"], c.config) << c.editor;
  }
  // A later map replaces the whole earlier one; what it leaves out is built in again.
  ASSERT_EQ(call("PUT", "/api/editor/hotkeys?editor_name=Anna%20B", {{"config", {{"forward", "f6"}}}}).status, 200);
  auto got = call("GET", "/api/editor/hotkeys?editor_name=Anna%20B").body["config"];
  EXPECT_EQ(got["rewind"], "f3");
  EXPECT_EQ(got["forward"], "f6");
}

// Before each case Cy's map is reset to save=ctrl+s, so a refused PUT can be shown to have changed
// nothing. Accepted cases show normalisation: ctrl+alt+shift+k is stored as ctrl+shift+alt+k, F12
// as f12, and a non-ASCII key is kept. Refused are unknown or wrongly cased actions, empty or
// dangling parts, a doubled plus or modifier, meta, f99, multi-letter keys and non-strings. A
// combination already held by another action is refused too, unless that action moves in the same
// map.
TEST_F(HotkeyRoutes, UnknownActionsAndMalformedCombinationsAre400) {
  const struct {
    json config;
    int status;
    const char* saved;  // the save binding afterwards
  } cases[] = {
      {{{"save", "ctrl+alt+shift+k"}}, 200, "ctrl+shift+alt+k"},
      {{{"save", "F12"}}, 200, "f12"},
      {{{"save", "ctrl+arrowLeft"}}, 200, "ctrl+arrowleft"},
      {{{"save", "alt+\xc3\xa4"}}, 200, "alt+\xc3\xa4"},
      {{{"jump", "f5"}}, 400, nullptr},
      {{{"Save", "f5"}}, 400, nullptr},
      {{{"save", ""}}, 400, nullptr},
      {{{"save", "ctrl+"}}, 400, nullptr},
      {{{"save", "+s"}}, 400, nullptr},
      {{{"save", "ctrl++s"}}, 400, nullptr},
      {{{"save", "ctrl"}}, 400, nullptr},
      {{{"save", "meta+s"}}, 400, nullptr},
      {{{"save", "ctrl+ctrl+s"}}, 400, nullptr},
      {{{"save", "ctrl + s"}}, 400, nullptr},
      {{{"save", "f99"}}, 400, nullptr},
      {{{"save", "ctrl+sx"}}, 400, nullptr},
      {{{"save", 5}}, 400, nullptr},
      {{{"rewind", "space"}}, 400, nullptr},                        // play_pause keeps space
      {{{"rewind", "space"}, {"play_pause", "k"}}, 200, "ctrl+s"},  // a swap is fine
      {json::array({"save"}), 400, nullptr},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(call("PUT", "/api/editor/hotkeys?editor_name=Cy", {{"config", {{"save", "ctrl+s"}}}}).status, 200);
    auto r = call("PUT", "/api/editor/hotkeys?editor_name=Cy", {{"config", c.config}});
    EXPECT_EQ(r.status, c.status) << c.config.dump() << ": " << r.raw.body;
    auto kept = call("GET", "/api/editor/hotkeys?editor_name=Cy").body["config"];
    if (c.status == 400) {
      EXPECT_FALSE(r.body.value("detail", "").empty()) << c.config.dump();
      EXPECT_EQ(kept["save"], "ctrl+s") << "a refused map changed the stored one: " << c.config.dump();
      EXPECT_EQ(kept["rewind"], "f3");
    } else {
      EXPECT_EQ(kept["save"], c.saved) << c.config.dump();
    }
  }
  // Requests refused whatever map they carry: a missing or empty editor_name, a body without
  // config or not an object, and names containing NUL, escape or newline characters.
  const struct {
    std::string target;
    json body;
  } refusals[] = {{"/api/editor/hotkeys", {{"config", json::object()}}},
                  {"/api/editor/hotkeys?editor_name=", {{"config", json::object()}}},
                  {"/api/editor/hotkeys?editor_name=Cy", json::object()},
                  {"/api/editor/hotkeys?editor_name=Cy", json::array()},
                  // A name with control characters never keys a map.
                  {"/api/editor/hotkeys?editor_name=Cy%00", {{"config", {{"save", "f2"}}}}},
                  {"/api/editor/hotkeys?editor_name=%1B%5B2JCy", {{"config", {{"save", "f2"}}}}},
                  {"/api/editor/hotkeys?editor_name=Cy%0A", {{"config", {{"save", "f2"}}}}}};
  for (const auto& c : refusals) {
    auto r = call("PUT", c.target, c.body);
    EXPECT_EQ(r.status, 400) << c.target << " " << c.body.dump();
    EXPECT_FALSE(r.body.value("detail", "").empty());
  }
  // A name with a control character is refused on GET as well, and Cy's map still holds the save
  // binding it had before the refused PUTs.
  EXPECT_EQ(call("GET", "/api/editor/hotkeys?editor_name=Cy%00").status, 400);
  EXPECT_EQ(call("GET", "/api/editor/hotkeys?editor_name=Cy").body["config"]["save"], "ctrl+s");
}

// Audio made at test time: silence, then a tone at half of full scale.
class WaveformRoutes : public EditorServices {
 protected:
  // Writes a 16 kHz, 16-bit mono WAV of silence followed by a 440 Hz sine at the given volume,
  // using sox for each piece and again to join them. It returns false as soon as one step fails,
  // skipping the rest. The intermediate quiet.wav and tone.wav are left next to out.
  static bool make_audio(const fs::path& out, double silence_s, double tone_s, double volume = 0.5) {
    const auto dir = out.parent_path();
    const auto quiet = dir / "quiet.wav", tone = dir / "tone.wav";
    return run_quietly("sox -n -r 16000 -b 16 -c 1 " + quoted(quiet) + " trim 0 " + std::to_string(silence_s)) &&
           run_quietly("sox -n -r 16000 -b 16 -c 1 " + quoted(tone) + " synth " + std::to_string(tone_s) +
                       " sine 440 vol " + std::to_string(volume)) &&
           run_quietly("sox " + quoted(quiet) + " " + quoted(tone) + " " + quoted(out));
  }

  TempDir media{"quorvel-waveform"};
};

// Two seconds of silence are followed by two seconds of tone. Each pair must be a minimum then a
// maximum, both within [-1, 1]. Only the first and last two fifths are checked, which skips the
// change-over near the middle. There the maximum must stay below 0.02 in the silence, and both
// extremes must lie within 0.06 of ±0.5 in the tone.
TEST_F(WaveformRoutes, PeaksArePairsInTimeOrderFromTheDecodedAudio) {
  const auto file = media / "part1.wav";
  ASSERT_TRUE(make_audio(file, 2, 2));
  const auto id = add_segment("part1.wav", file);
  auto r = call("GET", "/api/editor/waveform/" + id);
  ASSERT_EQ(r.status, 200) << r.raw.body;
  const auto& peaks = r.body["peaks"];
  ASSERT_TRUE(peaks.is_array());
  ASSERT_GE(peaks.size(), 100u);  // several pairs per second of a four-second segment
  for (const auto& p : peaks) {
    ASSERT_EQ(p.size(), 2u);
    EXPECT_LE(-1.0, p[0].get<double>());
    EXPECT_LE(p[0].get<double>(), p[1].get<double>());
    EXPECT_LE(p[1].get<double>(), 1.0);
  }
  // The first half is the silence, the second the tone at half scale.
  const auto n = peaks.size();
  for (std::size_t i = 0; i < n * 2 / 5; ++i) EXPECT_LT(peaks[i][1].get<double>(), 0.02) << i;
  for (std::size_t i = n * 3 / 5; i < n; ++i) {
    EXPECT_NEAR(peaks[i][1].get<double>(), 0.5, 0.06) << i;
    EXPECT_NEAR(peaks[i][0].get<double>(), -0.5, 0.06) << i;
  }
}

// GET computes the peaks and stores them, then keeps serving them after the audio is remade at a
// lower volume. POST recomputes from the current file and replaces what GET returns. With the file
// gone, POST answers 404 with a detail, and the last stored peaks remain.
TEST_F(WaveformRoutes, ComputedOnceKeptAndMadeAgainOnlyOnPost) {
  const auto file = media / "part1.wav";
  ASSERT_TRUE(make_audio(file, 1, 1, 0.8));
  const auto id = add_segment("part1.wav", file);
  const auto first = call("GET", "/api/editor/waveform/" + id);
  ASSERT_EQ(first.status, 200) << first.raw.body;

  // The audio changes under it: GET still serves what was kept.
  ASSERT_TRUE(make_audio(file, 1, 1, 0.2));
  EXPECT_EQ(call("GET", "/api/editor/waveform/" + id).body["peaks"], first.body["peaks"]);

  auto again = call("POST", "/api/editor/waveform/" + id);
  ASSERT_EQ(again.status, 200) << again.raw.body;
  EXPECT_NE(again.body["peaks"], first.body["peaks"]);
  EXPECT_EQ(call("GET", "/api/editor/waveform/" + id).body["peaks"], again.body["peaks"]);

  // With the audio gone a regeneration fails and the kept waveform stays.
  fs::remove(file);
  auto failed = call("POST", "/api/editor/waveform/" + id);
  EXPECT_EQ(failed.status, 404);
  EXPECT_FALSE(failed.body.value("detail", "").empty());
  EXPECT_EQ(call("GET", "/api/editor/waveform/" + id).body["peaks"], again.body["peaks"]);
}

// An unknown id, a segment whose file never existed, one whose file is not audio, and an encoded
// traversal id must each get 404 or 400 with a detail, on GET and on POST.
TEST_F(WaveformRoutes, UnknownSegmentsAndMissingAudioAre404WithDetail) {
  const auto never = add_segment("never.wav", media / "never.wav");
  std::ofstream(media / "noise.wav") << "not audio at all";
  const auto broken = add_segment("noise.wav", media / "noise.wav");
  for (const std::string& target :
       {std::string("/api/editor/waveform/no-such-segment"), "/api/editor/waveform/" + never,
        "/api/editor/waveform/" + broken, std::string("/api/editor/waveform/..%2Fquorvel.db")}) {
    for (const char* method : {"GET", "POST"}) {
      auto r = call(method, target);
      EXPECT_TRUE(r.status == 404 || r.status == 400) << method << " " << target << " -> " << r.status;
      EXPECT_FALSE(r.body.value("detail", "").empty()) << method << " " << target;
    }
  }
}

// Removing a failed segment deletes its stored waveform but not another segment's. Deleting the
// document row through the raw database handle, under its lock, must remove the remaining waveform
// too, after which the route answers 404.
TEST_F(WaveformRoutes, RemovedSegmentsAndDocumentsTakeTheirWaveformAlong) {
  const auto file = media / "a.wav";
  ASSERT_TRUE(make_audio(file, 0.5, 0.5));
  const auto failed = add_segment("a.wav", file);
  const auto kept = add_segment("b.wav", file);
  for (const auto& id : {failed, kept}) ASSERT_EQ(call("POST", "/api/editor/waveform/" + id).status, 200);
  editorial.fail_transcription(failed, "Transcription failed");
  ASSERT_TRUE(editorial.remove_failed_segment(failed));
  EditorStore store(s.db);
  EXPECT_FALSE(store.waveform(failed));
  EXPECT_TRUE(store.waveform(kept));
  {
    auto guard = DatabaseTestAccess::lock(s.db);
    SQLite::Statement q(DatabaseTestAccess::handle(s.db), "DELETE FROM editorial_documents WHERE id = :id");
    q.bind(":id", doc_id);
    ASSERT_EQ(q.exec(), 1);
  }
  EXPECT_FALSE(store.waveform(kept));
  EXPECT_EQ(call("GET", "/api/editor/waveform/" + kept).status, 404);
}

// Pairs per segment length: a 1,000-pixel canvas of an hour gets at least one pair
// per pixel, and no segment gets more than the cap.
TEST(WaveformResolution, EnoughPairsForAThousandPixelsOfAnHour) {
  // Constant samples of 1000 at 1000 per second. A 4-second clip must give 150 to 250 pairs, while
  // 10 minutes, an hour and two hours all stay between 1000 and 4000, so long segments are capped
  // rather than growing with length.
  constexpr int rate = 1000;  // the pair count depends on the length, not the rate
  const struct {
    double seconds;
    std::size_t at_least, at_most;
  } cases[] = {{4, 150, 250}, {600, 1000, 4000}, {3600, 1000, 4000}, {7200, 1000, 4000}};
  for (const auto& c : cases) {
    std::vector<std::int16_t> pcm(static_cast<std::size_t>(c.seconds * rate), 1000);
    const auto peaks = waveform_peaks(pcm, rate);
    EXPECT_GE(peaks.size(), c.at_least) << c.seconds;
    EXPECT_LE(peaks.size(), c.at_most) << c.seconds;
  }
}

}  // namespace
}  // namespace quorvel::testing
