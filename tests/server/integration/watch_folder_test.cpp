// The watch folder against a real server: its configuration over HTTP, the roots
// that bound it, and files dropped into a temporary root becoming jobs.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "client.h"
#include "server_process.h"

namespace quorvel::testing {
namespace {

// Recordings made once per run.
class Recordings {
 public:
  // Function-local static: the recordings are made on the first call only, and the destructor runs
  // at process exit.
  static Recordings& get() {
    static Recordings r;
    return r;
  }
  // Named with the process id, so two test runs at once do not share recordings; each WatchSetup's
  // base folder is made inside it too.
  fs::path dir;
  fs::path hello;   // about 2 s of speech
  fs::path longer;  // about 12 s

  // The error_code overload of remove_all reports failure instead of throwing, so cleanup during
  // static destruction cannot throw.
  ~Recordings() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }

 private:
  Recordings() {
    dir = fs::temp_directory_path() / ("quorvel-watch-it-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    hello = dir / "hello.wav";
    // flite writes the spoken sentence to hello.wav; `run` comes from the included helpers.
    run("flite -voice slt -t \"The clerk will call the roll.\" -o " + hello.string());
    const auto speech = dir / "speech.wav";
    run("flite -voice rms -t \"The motion to approve the budget for the public library passed with five votes.\" -o " +
        speech.string());
    longer = dir / "longer.wav";
    // Given several input files, sox concatenates them, so longer.wav is the speech file three
    // times over.
    run("sox " + speech.string() + " " + speech.string() + " " + speech.string() + " " + longer.string());
  }
};

// A temporary root with an input and an output folder, and a server allowed to use it.
struct WatchSetup {
  // `in` and `out` sit under `root`, so they pass the server's root check, while `base / "data"`
  // stays outside it.
  fs::path base, root, in, out;
  std::unique_ptr<ServerProcess> server;

  // With with_root false, the server starts without --watch-root, and the tests expect every watch
  // folder to be refused.
  explicit WatchSetup(const std::string& name, bool with_root = true) {
    base = Recordings::get().dir / name;
    root = base / "root";
    in = root / "in";
    out = root / "out";
    // The folders exist before the server starts, so a config naming them can be enabled at once.
    fs::create_directories(in);
    fs::create_directories(out);
    std::vector<std::string> extra;
    if (with_root) extra = {"--watch-root", root.string()};
    // Held by pointer so a test can stop and restart the same process through `server->`, keeping
    // its data folder and log numbering.
    server = std::make_unique<ServerProcess>(base / "data", 1, extra);
    // The watch folder's jobs run on the built-in engine: these tests are of the folder's
    // mechanics, and a default model must be installed to be saved.
    const auto r = request(port(), "PUT", "/api/config/watch", {{"Content-Type", "application/json"}},
                           json{{"default_model", "pocketsphinx-en-us"}}.dump());
    // A failure here is recorded, but setup still goes on, so the test still runs and shows what
    // followed.
    EXPECT_EQ(r.status, 200) << r.body;
  }
  unsigned short port() const { return server->port(); }
};

// Sends the body exactly as given, so tests can send non-objects or wrong types and read the 400
// and its detail.
Reply put_config(unsigned short port, const json& body) {
  return request(port, "PUT", "/api/config/watch", {{"Content-Type", "application/json"}}, body.dump());
}

json get_config(unsigned short port) {
  auto r = request(port, "GET", "/api/config/watch");
  EXPECT_EQ(r.status, 200) << r.body;
  return parse(r);
}

// Starts from the server's current config and overlays keys, so keys not named keep their saved
// values.
json enable(const WatchSetup& w, json changes = json::object()) {
  json config = get_config(w.port());
  config.update({{"enabled", true},
                 {"infolder", w.in.string()},
                 {"outfolder", w.out.string()},
                 {"poll_interval", 1},
                 {"default_output_formats", {"txt", "json"}}});
  // `changes` are applied last, so they win: for example {"poll_interval", 2} replaces the 1 set
  // just above.
  config.update(changes);
  auto r = put_config(w.port(), config);
  EXPECT_EQ(r.status, 200) << r.body;
  return parse(r);
}

// Parses the job list, which the tests treat as an array with one entry per job.
json jobs(unsigned short port) { return parse(request(port, "GET", "/api/jobs")); }

std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(folder)) out.push_back(e.path().filename().string());
  // Sorted, so two listings compare equal whatever order the directory gives.
  std::sort(out.begin(), out.end());
  return out;
}

TEST(WatchConfigApi, DefaultsAndARoundTripThatKeepsUnknownKeysAcrossARestart) {
  WatchSetup w("config-roundtrip");
  const json initial = get_config(w.port());
  // Every key the settings form binds, with its kind and a sensible default.
  const std::vector<std::pair<const char*, std::function<bool(const json&)>>> keys = {
      {"enabled", &json::is_boolean},
      {"infolder", &json::is_string},
      {"outfolder", &json::is_string},
      {"poll_interval", &json::is_number},
      {"default_model", &json::is_string},
      {"default_diarize", &json::is_boolean},
      {"auto_delete_source", &json::is_boolean},
      {"output_name_template", &json::is_string},
      {"default_output_formats", &json::is_array},
      {"editorial_mode", &json::is_boolean},
      {"editorial_overlap_seconds", &json::is_number},
      {"video_dir", &json::is_string},
      {"preserve_video", &json::is_boolean},
  };
  // An equal size, together with the contains checks below, means the reply has exactly these
  // thirteen keys and no others.
  EXPECT_EQ(initial.size(), keys.size()) << initial.dump();
  for (const auto& [key, kind] : keys) {
    ASSERT_TRUE(initial.contains(key)) << key;
    EXPECT_TRUE(kind(initial[key])) << key << ": " << initial[key].dump();
  }
  EXPECT_EQ(initial["enabled"], false);
  EXPECT_GT(initial["poll_interval"].get<double>(), 0);
  EXPECT_FALSE(initial["default_output_formats"].empty());

  // Built from `initial`, so every key is sent, plus one key the server does not know, with a
  // nested value, to check that arbitrary JSON is kept.
  json sent = initial;
  sent.update({{"enabled", true},
               {"infolder", w.in.string()},
               {"outfolder", (w.root / "results" / "new").string()},  // made when the first job finishes
               {"poll_interval", 12},
               {"default_model", "pocketsphinx-en-us"},
               {"default_diarize", true},
               {"auto_delete_source", true},
               {"output_name_template", "{date}_{original}"},
               {"default_output_formats", {"srt", "docx"}},
               {"editorial_mode", true},
               {"editorial_overlap_seconds", 2.5},
               {"video_dir", (w.root / "videos").string()},
               {"preserve_video", true},
               {"shown_by_a_newer_client", {{"columns", {1, "two"}}}}});
  auto saved = put_config(w.port(), sent);
  ASSERT_EQ(saved.status, 200) << saved.body;
  // The reply must equal what was sent, value for value, so the server neither drops nor reshapes
  // anything.
  EXPECT_EQ(parse(saved), sent);
  EXPECT_EQ(get_config(w.port()), sent);

  // A later save without the unknown key (an older client) does not lose it.
  json older = sent;
  older.erase("shown_by_a_newer_client");
  // Only poll_interval changes; the unknown key is missing from this body but is expected to
  // survive, so saves merge rather than replace.
  older["poll_interval"] = 3;
  auto again = parse(put_config(w.port(), older));
  EXPECT_EQ(again["poll_interval"], 3);
  EXPECT_EQ(again["shown_by_a_newer_client"], sent["shown_by_a_newer_client"]);

  // The restart gets a new log file and port; the config read afterwards must come from what the
  // server stored on disk.
  w.server->stop(SIGTERM);
  w.server->start();
  EXPECT_EQ(get_config(w.port()), again);
}

TEST(WatchConfigApi, RefusesBadValuesAndFoldersOutsideTheRoots) {
  WatchSetup w("config-refusals");
  const fs::path elsewhere = w.base / "elsewhere";
  fs::create_directories(elsewhere);
  fs::create_directory_symlink(elsewhere, w.root / "link-out");
  fs::create_directory_symlink(w.in, w.root / "link-in");
  fs::create_directory_symlink(w.base / "not-yet", w.root / "dangling");
  const json initial = get_config(w.port());

  struct Case {
    const char* name;
    json change;
    // Checked with find, so the word can appear anywhere in the reason.
    const char* detail_has;  // a word the reason must contain
  };
  const std::string root = w.root.string();
  // Each change is laid over `initial` alone; the cases never build on one another.
  const Case refused[] = {
      {"enabled as text", {{"enabled", "yes"}}, "enabled"},
      {"poll interval zero", {{"poll_interval", 0}}, "poll_interval"},
      {"poll interval negative", {{"poll_interval", -2.5}}, "poll_interval"},
      {"poll interval as text", {{"poll_interval", "5"}}, "poll_interval"},
      {"poll interval null", {{"poll_interval", nullptr}}, "poll_interval"},
      {"unknown format", {{"default_output_formats", {"txt", "pdf"}}}, "pdf"},
      {"no format", {{"default_output_formats", json::array()}}, "default_output_formats"},
      {"formats as text", {{"default_output_formats", "txt"}}, "default_output_formats"},
      {"folder as number", {{"infolder", 7}}, "infolder"},
      {"diarize as number", {{"default_diarize", 1}}, "default_diarize"},
      {"negative overlap", {{"editorial_overlap_seconds", -1}}, "editorial_overlap_seconds"},
      {"folder outside", {{"infolder", elsewhere.string()}}, "outside"},
      {"dot-dot out of the root", {{"outfolder", root + "/../elsewhere"}}, "outside"},
      {"dot-dot through a missing folder", {{"outfolder", root + "/missing/../../elsewhere"}}, "outside"},
      {"link pointing out", {{"infolder", root + "/link-out"}}, "outside"},
      {"below a link pointing out", {{"outfolder", root + "/link-out/results"}}, "outside"},
      {"dangling link", {{"outfolder", root + "/dangling"}}, "outside"},
      {"video folder outside", {{"video_dir", elsewhere.string()}}, "outside"},
      {"relative folder", {{"infolder", "root/in"}}, "absolute"},
      {"enabled without input folder", {{"enabled", true}, {"outfolder", w.out.string()}}, "infolder"},
      {"enabled with a missing input folder",
       {{"enabled", true}, {"infolder", root + "/absent"}, {"outfolder", w.out.string()}},
       "infolder"},
  };
  for (const auto& c : refused) {
    json body = initial;
    body.update(c.change);
    auto r = put_config(w.port(), body);
    EXPECT_EQ(r.status, 400) << c.name << ": " << r.body;
    const auto detail = parse(r).value("detail", "");
    // The fallback "" keeps this from throwing when the reply has no detail; the find then fails
    // and the case is reported.
    EXPECT_NE(detail.find(c.detail_has), std::string::npos) << c.name << ": " << detail;
  }
  // After twenty-one refusals, the config must still equal `initial`.
  EXPECT_EQ(get_config(w.port()), initial) << "a refused save changes nothing";
  // A JSON array instead of an object is refused as a whole.
  EXPECT_EQ(put_config(w.port(), json::array({1})).status, 400);

  // detail_has is empty and unused here; these only need a 200.
  const Case accepted[] = {
      {"the root itself", {{"infolder", root}}, ""},
      {"a link that stays inside", {{"infolder", root + "/link-in"}}, ""},
      {"a folder not made yet", {{"outfolder", root + "/later/results"}}, ""},
      {"dot-dot that stays inside", {{"outfolder", root + "/in/../out"}}, ""},
      {"enabled", {{"enabled", true}, {"infolder", w.in.string()}, {"outfolder", w.out.string()}}, ""},
  };
  // Each accepted case also starts from `initial`, so a later case does not depend on an earlier
  // one being saved.
  for (const auto& c : accepted) {
    json body = initial;
    body.update(c.change);
    auto r = put_config(w.port(), body);
    EXPECT_EQ(r.status, 200) << c.name << ": " << r.body;
  }
}

TEST(WatchConfigApi, WithoutAWatchRootNoFolderIsAccepted) {
  WatchSetup w("config-no-root", false);
  const json initial = get_config(w.port());
  json body = initial;
  body.update({{"enabled", true}, {"infolder", w.in.string()}, {"outfolder", w.out.string()}});
  auto on = put_config(w.port(), body);
  // Without a root, enabling is refused, and the reason names the missing flag.
  EXPECT_EQ(on.status, 400);
  EXPECT_NE(parse(on).value("detail", "").find("--watch-root"), std::string::npos) << on.body;

  body = initial;
  body["infolder"] = w.in.string();
  auto folder = put_config(w.port(), body);
  EXPECT_EQ(folder.status, 400);
  EXPECT_NE(parse(folder).value("detail", "").find("--watch-root"), std::string::npos) << folder.body;

  body = initial;
  // Disabled with an empty infolder names no folder, so the save goes through and the poll
  // interval change is kept.
  body.update({{"enabled", false}, {"infolder", ""}, {"poll_interval", 30}});
  auto off = put_config(w.port(), body);
  EXPECT_EQ(off.status, 200) << off.body;
  EXPECT_EQ(get_config(w.port())["poll_interval"], 30);
}

TEST(WatchFolder, ACopiedRecordingBecomesOneJobWhoseOutputsArriveAndARestartDoesNotRepeatIt) {
  WatchSetup w("end-to-end");
  // hello.txt already exists, so the job's text output must land as "hello (2).txt", while
  // hello.json has no clash.
  std::ofstream(w.out / "hello.txt") << "an older result that must stay\n";
  // Names the watcher must leave alone, and a folder (editorial mode is off).
  for (const char* name :
       {".hidden.wav", "~lock.wav", "take.wav~", "take.wav.part", "take.wav.tmp", "take.wav.crdownload", "notes.txt"})
    fs::copy_file(Recordings::get().hello, w.in / name);
  fs::create_directories(w.in / "meeting");
  fs::copy_file(Recordings::get().hello, w.in / "meeting" / "inner.wav");
  // Enabled after the names to skip and the subfolder are in place, so they are present at the
  // watcher's first look.
  enable(w);
  fs::copy_file(Recordings::get().hello, w.in / "hello.wav");

  ASSERT_TRUE(
      eventually([&] { return fs::exists(w.out / "hello (2).txt") && fs::exists(w.out / "hello.json"); }, 60s, 100ms))
      << w.server->logs();
  const auto list = jobs(w.port());
  // Exactly one job: none of the skipped names, the notes file or the subfolder's file became a
  // job.
  ASSERT_EQ(list.size(), 1u) << list.dump();
  const auto& job = list[0];
  EXPECT_EQ(job["status"], "complete");
  EXPECT_EQ(job["original_filename"], "hello.wav");
  // The job's size equals the source's, so the whole file was taken.
  EXPECT_EQ(job["file_size"], static_cast<std::int64_t>(fs::file_size(Recordings::get().hello)));

  // The copies are the job's own outputs; the older file is untouched.
  const auto result = parse(request(w.port(), "GET", "/api/jobs/" + job["id"].get<std::string>() + "/result"));
  ASSERT_FALSE(result["segments"].empty()) << result.dump();
  EXPECT_EQ(json::parse(read_file(w.out / "hello.json"))["segments"], result["segments"]);
  const std::string txt = read_file(w.out / "hello (2).txt");
  // Every segment's text appears in the delivered text file.
  for (const auto& s : result["segments"]) EXPECT_NE(txt.find(s["text"].get<std::string>()), std::string::npos) << txt;
  EXPECT_EQ(read_file(w.out / "hello.txt"), "an older result that must stay\n");
  EXPECT_TRUE(fs::exists(w.in / "hello.wav")) << "auto_delete_source is off";
  // A snapshot taken before the restart, compared with the listing after it.
  const auto delivered = names_in(w.out);

  w.server->stop(SIGTERM);
  w.server->start();
  // With poll_interval 1 from enable, 3.5 s allows about three looks; hello.wav is still in the
  // folder, yet no second job may appear.
  std::this_thread::sleep_for(3500ms);  // three looks at the folder
  EXPECT_EQ(jobs(w.port()).size(), 1u) << w.server->logs();
  EXPECT_EQ(names_in(w.out), delivered);

  // The restarted server still watches: a new file is taken.
  fs::copy_file(Recordings::get().hello, w.in / "second.wav");
  // second.txt has no clash, so it gets its plain name.
  EXPECT_TRUE(eventually([&] { return fs::exists(w.out / "second.txt"); }, 60s, 100ms)) << w.server->logs();
  EXPECT_EQ(jobs(w.port()).size(), 2u);
}

TEST(WatchFolder, AFileStillBeingWrittenIsTakenOnlyOnceComplete) {
  WatchSetup w("half-written");
  // A 2 s interval against the 400 ms writes below gives several looks while the file is still
  // growing.
  enable(w, {{"poll_interval", 2}});
  const std::string bytes = read_file(Recordings::get().hello);
  const std::size_t pieces = 12;
  // The +1 keeps the writes at 12 at most: for 100000 bytes, piece is 8334, giving eleven full
  // writes and a last one of 8326.
  const std::size_t piece = bytes.size() / pieces + 1;
  // Writes arrive faster than the folder is looked at, for several looks.
  {
    std::ofstream f(w.in / "slow.wav", std::ios::binary);
    for (std::size_t at = 0; at < bytes.size(); at += piece) {
      // The min clamps the last write to the bytes that are left.
      f.write(bytes.data() + at, static_cast<std::streamsize>(std::min(piece, bytes.size() - at)));
      f.flush();
      // Checked after every flush: no job may exist while the file is still growing.
      EXPECT_TRUE(jobs(w.port()).empty()) << "taken after " << at << " bytes";
      std::this_thread::sleep_for(400ms);
    }
  }
  EXPECT_TRUE(jobs(w.port()).empty());
  json list;
  // `list` is captured by reference, so the listing that ended the wait is used below.
  ASSERT_TRUE(eventually(
      [&] {
        list = jobs(w.port());
        return !list.empty();
      },
      20s, 100ms))
      << w.server->logs();
  ASSERT_EQ(list.size(), 1u);
  // The job saw the finished size, not a partial one.
  EXPECT_EQ(list[0]["file_size"], static_cast<std::int64_t>(bytes.size()));
  EXPECT_EQ(wait_for(w.port(), list[0]["id"], {"complete", "failed"}, 60s)["status"], "complete");
  // Longer than one poll interval: a further look at the same file must not make a second job.
  std::this_thread::sleep_for(2500ms);
  EXPECT_EQ(jobs(w.port()).size(), 1u);
}

TEST(WatchFolder, AutoDeleteRemovesTheSourceOnlyAfterCompletionAndKeepsItOnFailure) {
  WatchSetup w("auto-delete");
  enable(w, {{"auto_delete_source", true}});
  const auto source = w.in / "longer.wav";
  const auto broken = w.in / "broken.wav";
  // Text in a .wav file: its job is expected to fail.
  std::ofstream(broken) << "minutes of the last meeting, typed, not recorded\n";
  fs::copy_file(Recordings::get().longer, source);

  // Gone only once the job is complete: look at the file first, then at the job.
  bool deleted = false;
  const auto end = std::chrono::steady_clock::now() + 90s;
  while (!deleted && std::chrono::steady_clock::now() < end) {
    // The file is checked before the job list, so if the file is already gone, the status read
    // afterwards must already be complete.
    const bool present = fs::exists(source);
    std::string status = "none";
    for (const auto& j : jobs(w.port()))
      if (j["original_filename"] == "longer.wav") status = j["status"];
    if (!present) {
      EXPECT_EQ(status, "complete") << "deleted before its job completed";
      deleted = true;
    }
    // A short pause so a deletion is seen soon after it happens; the loop stops at the first
    // absence or after 90 s.
    std::this_thread::sleep_for(50ms);
  }
  ASSERT_TRUE(deleted) << w.server->logs();
  EXPECT_TRUE(fs::exists(w.out / "longer.txt"));
  EXPECT_TRUE(fs::exists(w.out / "longer.json"));

  // The log says why.
  const std::regex failure(R"(broken\.wav: job [0-9a-f]+ failed: \S)");
  ASSERT_TRUE(eventually([&] { return std::regex_search(w.server->logs(), failure); }, 30s, 100ms)) << w.server->logs();
  EXPECT_TRUE(fs::exists(broken)) << "a failed job keeps its source";
  // rfind at position 0 is a prefix test: no output may start with "broken".
  for (const auto& name : names_in(w.out)) EXPECT_EQ(name.rfind("broken", 0), std::string::npos) << name;
}

TEST(WatchFolder, NamesFromTheFolderCannotForgeLogLines) {
  WatchSetup w("log-names");
  // Editorial mode makes the subfolder's file a segment, logged with the "editorial:" prefix.
  enable(w, {{"editorial_mode", true}});
  // The newline in the file name is a real newline byte; the folder name and inner file below also
  // contain newline, carriage return and escape bytes.
  fs::copy_file(Recordings::get().hello, w.in / "take\nwatch: forged file.wav");
  const auto folder = w.in / "Council\nwatch: forged folder";
  fs::create_directories(folder);
  fs::copy_file(Recordings::get().hello, folder / "part\r1\x1b[2K.wav");

  // The expected log text holds the control characters escaped as literal backslash sequences.
  const std::string file_line = "watch: take\\nwatch: forged file.wav: submitted as job ";
  const std::string segment_line = "editorial: Council\\nwatch: forged folder/part\\r1\\x1b[2K.wav: segment 1, job ";
  ASSERT_TRUE(eventually(
      [&] {
        const auto logs = w.server->logs();
        return logs.find(file_line) != std::string::npos && logs.find(segment_line) != std::string::npos;
      },
      30s, 100ms))
      << w.server->logs();
  // Every line the server wrote is one of its own.
  std::istringstream lines(w.server->logs());
  for (std::string line; std::getline(lines, line);) {
    // No line may begin with the forged prefix, and none may carry a raw carriage return or escape
    // byte.
    EXPECT_EQ(line.rfind("watch: forged", 0), std::string::npos) << line;
    EXPECT_EQ(line.find_first_of("\r\x1b"), std::string::npos) << line;
  }
}

}  // namespace
}  // namespace quorvel::testing
