// Editorial review against a real server and a real watch root: one recording cut at
// test time into three overlapping video parts, dropped into a subfolder, claimed and
// reviewed by two editors, merged, downloaded and re-imported from its DOCX.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "client.h"
#include "server_process.h"

namespace quorvel::testing {
namespace {

// Parses the duration in seconds that soxi prints; std::stod stops at the trailing newline and
// throws if the output does not start with a number.
double seconds_of(const fs::path& audio) { return std::stod(run("soxi -D " + audio.string())); }

// The whole recording and its three overlapping cuts. Each joint's overlap holds the
// same short phrase with silence around it, so both neighbours hear it in full.
struct Recording {
  fs::path dir, whole_audio, whole_video;
  std::vector<fs::path> parts;
  double overlap = 0;

  explicit Recording(const fs::path& where) : dir(where) {
    fs::create_directories(dir);
    auto say = [&](const std::string& name, const std::string& voice, const std::string& text) {
      // Each clip is synthesized and then resampled to 16 kHz mono, to match the silence made
      // below, so sox can join the pieces.
      const fs::path raw = dir / (name + "-raw.wav"), out = dir / (name + ".wav");
      run("flite -voice " + voice + " -t \"" + text + "\" -o " + raw.string());
      run("sox " + raw.string() + " -r 16000 -c 1 " + out.string());
      return out;
    };
    const auto s1 = say("s1", "slt", "The meeting of the city council will now come to order.");
    const auto phrase = say("p", "rms", "Roll call please.");
    const auto s2 = say("s2", "slt", "The first item on the agenda is the budget for the public library.");
    const auto s3 = say("s3", "rms", "The motion to approve the budget passed with five votes in favour.");
    const auto gap = dir / "gap.wav";
    // 2.5 s of silence; the same length is used as g in the position sums.
    run("sox -n -r 16000 -c 1 " + gap.string() + " trim 0 2.5");
    const double g = 2.5, p = seconds_of(phrase), a = seconds_of(s1), b = seconds_of(s2);
    whole_audio = dir / "whole.wav";
    // The layout is gap, s1, gap, phrase, gap, s2, gap, phrase, gap, s3, gap, so the phrase sits
    // once at each of the two joints between the cuts.
    run("sox " + gap.string() + " " + s1.string() + " " + gap.string() + " " + phrase.string() + " " + gap.string() +
        " " + s2.string() + " " + gap.string() + " " + phrase.string() + " " + gap.string() + " " + s3.string() + " " +
        gap.string() + " " + whole_audio.string());
    const double total = seconds_of(whole_audio);
    // Example: with s1 3.0 s long, p1 = 2.5 + 3.0 + 2.5 = 8.0. With a 1.2 s phrase and s2 4.0 s
    // long, p2 = 8.0 + 1.2 + 2.5 + 4.0 + 2.5 = 18.2.
    const double p1 = g + a + g, p2 = p1 + p + g + b + g;  // where the two phrases start
    overlap = p + 3.0;                                     // the phrase and 1.5 s either side
    whole_video = dir / "whole.avi";
    run("ffmpeg -v error -y -f lavfi -i testsrc=size=320x240:rate=10 -i " + whole_audio.string() +
        " -shortest -c:v mpeg4 -c:a pcm_s16le " + whole_video.string());
    // With those numbers, the cuts run 0 to 10.7, 6.5 to 20.9 and 16.7 to the end. Each
    // neighbouring pair shares 4.2 s, exactly the overlap, and the shared stretch holds the whole
    // phrase.
    const std::vector<std::pair<double, double>> cuts = {
        {0, p1 + p + 1.5}, {p1 - 1.5, p2 + p + 1.5}, {p2 - 1.5, total}};
    for (std::size_t i = 0; i < cuts.size(); ++i) {
      const fs::path part = dir / ("part" + std::to_string(i + 1) + ".avi");
      char args[128];
      // The second value is a length, end minus start, printed to the millisecond. Because -ss
      // follows -i, ffmpeg decodes up to the start point rather than jumping to a keyframe.
      std::snprintf(args, sizeof args, " -ss %.3f -t %.3f ", cuts[i].first, cuts[i].second - cuts[i].first);
      run("ffmpeg -v error -y -i " + whole_video.string() + args + "-c:v mpeg4 -c:a pcm_s16le " + part.string());
      parts.push_back(part);
    }
  }
};

// Copies through a hidden name and renames, as a careful clerk's tool would.
void drop(const fs::path& file, const fs::path& folder, const std::string& name) {
  // The temporary dot name keeps the folder showing only the finished file under its real name.
  // copy_file throws if that temporary name already exists.
  fs::copy_file(file, folder / ("." + name + ".tmp"));
  fs::rename(folder / ("." + name + ".tmp"), folder / name);
}

Reply post_json(unsigned short port, const std::string& target, const json& body) {
  return request(port, "POST", target, {{"Content-Type", "application/json"}}, body.dump());
}

TEST(EditorialLifecycle, ThreeOverlappingPartsFromDropToReimportedDocx) {
  // The process id keeps concurrent runs apart, and remove_all clears anything left by an earlier
  // run with the same id.
  const fs::path base = fs::temp_directory_path() / ("quorvel-editorial-it-" + std::to_string(::getpid()));
  fs::remove_all(base);
  Recording rec(base / "media");
  ASSERT_EQ(rec.parts.size(), 3u);
  for (const auto& p : rec.parts) ASSERT_GT(fs::file_size(p), 1000u) << p;

  const fs::path root = base / "root", in = root / "in", out = root / "out", videos = root / "videos";
  fs::create_directories(in);
  fs::create_directories(out);
  fs::create_directories(videos);
  ServerProcess server(base / "data", 3, {"--watch-root", root.string()});
  const auto port = server.port();

  // The whole recording as one job: what the merged parts must add up to.
  const auto whole = post_form(port, "/api/jobs",
                               {{"file", read_file(rec.whole_audio), "whole.wav"}, {"model", "pocketsphinx-en-us", ""}});
  ASSERT_EQ(whole.status, 200) << whole.body;
  const std::string whole_id = parse(whole)["id"];

  // Reads the current watch settings and changes only the listed keys, so every other setting the
  // server returned is sent back as it was.
  json config = parse(request(port, "GET", "/api/config/watch"));
  config.update({{"enabled", true},
                 {"infolder", in.string()},
                 {"outfolder", out.string()},
                 {"poll_interval", 1},
                 {"default_model", "pocketsphinx-en-us"},
                 {"editorial_mode", true},
                 {"editorial_overlap_seconds", rec.overlap},
                 {"preserve_video", true},
                 {"video_dir", videos.string()}});
  auto saved = request(port, "PUT", "/api/config/watch", {{"Content-Type", "application/json"}}, config.dump());
  ASSERT_EQ(saved.status, 200) << saved.body;

  const fs::path folder = in / "Council Meeting";
  fs::create_directories(folder);
  // Dropped out of order, with a broken file among them.
  for (int i : {2, 0, 1}) drop(rec.parts[i], folder, "part" + std::to_string(i + 1) + ".avi");
  { std::ofstream(folder / "part4.mp4") << "this is not a video at all"; }
  { std::ofstream(folder / "part5.mp4") << "nor is this one"; }

  json doc;
  auto documents = [&] { return parse(request(port, "GET", "/api/editorial/documents")); };
  // Polls until exactly one editorial document appears; the server's logs are printed if it never
  // does.
  ASSERT_TRUE(eventually([&] { return documents().size() == 1; }, 30s)) << server.logs();
  doc = documents()[0];
  EXPECT_EQ(doc["name"], "Council Meeting");
  const std::string doc_id = doc["id"];
  const std::string segs_path = "/api/editorial/documents/" + doc_id + "/segments";
  auto segments = [&] { return parse(request(port, "GET", segs_path)); };

  // The broken parts fail with their reasons and hold the document in "ingesting".
  ASSERT_TRUE(eventually(
      [&] {
        // Waits until all five files are segments, with the three good parts available and both
        // broken ones carrying an error string.
        const json s = segments();
        if (s.size() != 5) return false;
        for (int i = 0; i < 3; ++i)
          if (s[i]["status"] != "available") return false;
        return s[3]["error"].is_string() && s[4]["error"].is_string();
      },
      240s))
      << segments().dump(1) << server.logs();
  json segs = segments();
  // Segments are listed by original file name, part1 through part5, whatever order they were
  // dropped in.
  for (int i = 0; i < 5; ++i)
    EXPECT_EQ(segs[i]["original_filename"], "part" + std::to_string(i + 1) + (i < 3 ? ".avi" : ".mp4"));
  // The failed part stays pending, and the document stays in ingesting with it.
  EXPECT_EQ(segs[3]["status"], "pending");
  EXPECT_EQ(parse(request(port, "GET", "/api/editorial/documents/" + doc_id))["status"], "ingesting");
  EXPECT_NE(server.logs().find("part4.mp4: transcription failed"), std::string::npos);

  // One is replaced by a good (silent) clip, the other taken away: then it is ready for review.
  const fs::path quiet = base / "media" / "quiet.mp4";
  // A silent three-second H.264 and AAC clip: a valid video with no speech in it.
  run("ffmpeg -v error -y -f lavfi -i testsrc=size=160x120:rate=10:duration=3 -f lavfi -i anullsrc=r=16000:cl=mono "
      "-t 3 -c:v libx264 -pix_fmt yuv420p -c:a aac " +
      quiet.string());
  fs::remove(folder / "part4.mp4");
  drop(quiet, folder, "part4.mp4");
  // Taking part5.mp4 away removes its segment, leaving four, none of them failed.
  fs::remove(folder / "part5.mp4");
  ASSERT_TRUE(eventually(
      [&] { return parse(request(port, "GET", "/api/editorial/documents/" + doc_id))["status"] == "review"; }, 120s))
      << segments().dump(1) << server.logs();
  segs = segments();
  ASSERT_EQ(segs.size(), 4u);
  EXPECT_EQ(segs[3]["status"], "available");
  EXPECT_TRUE(segs[3]["error"].is_null());
  std::vector<std::string> ids;
  for (const auto& s : segs) ids.push_back(s["id"]);

  // Each transcribed part got its waveform at ingest, served from then on.
  for (const char* part : {"part1.avi", "part2.avi", "part3.avi", "part4.mp4"})
    EXPECT_NE(server.logs().find(std::string(part) + ": waveform kept ("), std::string::npos) << part;
  const json peaks = parse(request(port, "GET", "/api/editor/waveform/" + ids[0]))["peaks"];
  EXPECT_GE(peaks.size(), 100u);

  // Two editors share the work without stepping on each other's claims.
  auto act = [&](const std::string& id, const std::string& action, const std::string& who) {
    // The editor's name goes in the query string, percent-encoded with encode_path_segment.
    return request(port, "POST",
                   "/api/editorial/segments/" + id + "/" + action + "?editor_name=" + encode_path_segment(who));
  };
  EXPECT_EQ(act(ids[0], "claim", "Anna").status, 200);
  // A second claim on a held segment gets 409, and the body names the editor who holds it.
  const auto stolen = act(ids[0], "claim", "Bob");
  EXPECT_EQ(stolen.status, 409);
  EXPECT_NE(stolen.body.find("Anna"), std::string::npos) << stolen.body;
  EXPECT_EQ(act(ids[1], "claim", "Bob").status, 200);
  // Bob cannot release a segment that Anna holds.
  EXPECT_EQ(act(ids[0], "release", "Bob").status, 409);
  EXPECT_EQ(act(ids[0], "start-review", "Anna").status, 200);
  EXPECT_EQ(act(ids[1], "start-review", "Bob").status, 200);
  segs = segments();
  EXPECT_EQ(segs[0]["status"], "in_review");
  EXPECT_EQ(segs[1]["claimed_by"], "Bob");

  auto submit = [&](int i, const std::string& who) {
    // Submits the segment's transcript unchanged as the reviewed result, read fresh from the
    // listing on each call.
    return post_json(port, "/api/editorial/segments/" + ids[i] + "/submit-review",
                     {{"editor_name", who}, {"segments", segments()[i]["transcript_segments"]}});
  };
  EXPECT_EQ(submit(0, "Anna").status, 200);
  EXPECT_EQ(submit(1, "Bob").status, 200);
  // A merge with only two of the four segments reviewed is refused with 409.
  const auto early = request(port, "POST", "/api/editorial/documents/" + doc_id + "/merge");
  EXPECT_EQ(early.status, 409) << early.body;
  // Segments 3 and 4 are claimed and submitted with no start-review step, and the reviewed count
  // still reaches four.
  for (int i : {2, 3}) {
    EXPECT_EQ(act(ids[i], "claim", "Anna").status, 200);
    EXPECT_EQ(submit(i, "Anna").status, 200);
  }
  EXPECT_EQ(parse(request(port, "GET", "/api/editorial/documents/" + doc_id))["reviewed_segments"], 4);

  const auto merged = request(port, "POST", "/api/editorial/documents/" + doc_id + "/merge");
  ASSERT_EQ(merged.status, 200) << merged.body;
  const json files = parse(merged)["export_files"];
  for (const char* format : {"docx", "srt", "vtt", "txt"}) ASSERT_TRUE(files.contains(format)) << format;
  doc = parse(request(port, "GET", "/api/editorial/documents/" + doc_id));
  EXPECT_EQ(doc["status"], "complete");
  EXPECT_TRUE(doc["completed_at"].is_string());

  std::vector<std::string> names;
  // The merge's own file names, plus two names built from the folder name; these may repeat names
  // already in the list.
  for (const auto& [format, name] : files.items()) names.push_back(name);
  names.push_back("Council Meeting.vtt");
  names.push_back("Council Meeting.srt");
  for (const auto& name : names) {
    const auto r =
        request(port, "GET", "/api/editorial/documents/" + doc_id + "/download/" + encode_path_segment(name));
    EXPECT_EQ(r.status, 200) << name;
    // Each download must be an attachment: its Content-Disposition value has to start with that
    // word.
    EXPECT_EQ(r.header("content-disposition").rfind("attachment", 0), 0u) << name;
    EXPECT_FALSE(r.body.empty()) << name;
  }

  // Nothing said twice, nothing lost: the merged parts read like the whole recording.
  const json job = wait_for(port, whole_id, {"complete", "failed"}, 180s);
  ASSERT_EQ(job["status"], "complete") << job.dump();
  const json whole_lines = parse(request(port, "GET", "/api/jobs/" + whole_id + "/result"))["segments"];
  const auto txt =
      request(port, "GET", "/api/editorial/documents/" + doc_id + "/download/" + files["txt"].get<std::string>());
  // One line per segment: the text export's line count must equal the whole recording's segment
  // count, so the overlaps were neither repeated nor dropped.
  const auto line_count = std::count(txt.body.begin(), txt.body.end(), '\n');
  ASSERT_EQ(static_cast<std::size_t>(line_count), whole_lines.size()) << txt.body << "\n---\n" << whole_lines.dump(1);
  {
    std::istringstream lines(txt.body);
    std::string l;
    for (std::size_t i = 0; std::getline(lines, l); ++i) {
      // "[HH:MM:SS] SPEAKER: text": the same words, placed where the whole recording has them.
      const int at = std::stoi(l.substr(1, 2)) * 3600 + std::stoi(l.substr(4, 2)) * 60 + std::stoi(l.substr(7, 2));
      EXPECT_NEAR(at, whole_lines[i]["start"].get<double>(), 1.0) << l;
      // The text is everything after the first ": " and must match the whole recording's text
      // exactly.
      EXPECT_EQ(l.substr(l.find(": ") + 2), whole_lines[i]["text"].get<std::string>()) << l;
    }
  }

  // The DOCX goes back in as it came out; a file that is not one is refused.
  const auto docx =
      request(port, "GET", "/api/editorial/documents/" + doc_id + "/download/" + files["docx"].get<std::string>());
  ASSERT_EQ(docx.status, 200);
  // The downloaded DOCX goes back unchanged and must give as many segments as the text export has
  // lines.
  const auto upload = post_form(port, "/api/editorial/documents/" + doc_id + "/upload-docx?editor_name=Anna",
                                {{"file", docx.body, "edited.docx"}});
  ASSERT_EQ(upload.status, 200) << upload.body;
  EXPECT_EQ(parse(upload)["total_segments"].get<std::size_t>(), static_cast<std::size_t>(line_count));
  // A file named .docx that holds plain text is refused with 400.
  const auto refused =
      post_form(port, "/api/editorial/documents/" + doc_id + "/upload-docx", {{"file", "plain words", "notes.docx"}});
  EXPECT_EQ(refused.status, 400);
  EXPECT_NE(parse(refused)["detail"].get<std::string>().find("not a Word document"), std::string::npos);

  // The parts' videos were converted for the web views and play in ranges.
  ASSERT_TRUE(eventually(
      [&] {
        for (const auto& s : segments())
          if (!s["has_video"].get<bool>()) return false;
        return true;
      },
      120s))
      << segments().dump(1) << server.logs();
  // A request for bytes 0 to 99 gets 206 and exactly 100 bytes of the WebM.
  const auto head = request(port, "GET", "/api/editorial/segments/" + ids[1] + "/video", {{"Range", "bytes=0-99"}});
  EXPECT_EQ(head.status, 206);
  EXPECT_EQ(head.header("content-type"), "video/webm");
  EXPECT_EQ(head.body.size(), 100u);
  // The cut parts were converted; the H.264 clip plays as it is.
  std::size_t webm = 0, mp4 = 0;
  for (const auto& e : fs::directory_iterator(videos)) {
    webm += e.path().extension() == ".webm";
    mp4 += e.path().extension() == ".mp4";
  }
  EXPECT_EQ(webm, 3u);
  EXPECT_EQ(mp4, 1u);
  EXPECT_EQ(request(port, "GET", "/api/editorial/segments/" + ids[3] + "/video").header("content-type"), "video/mp4");

  // A folder that vanishes keeps its document and transcripts.
  fs::remove_all(folder);
  // Two and a half times the one-second poll interval, so the watcher has polled after the folder
  // was removed before the checks run.
  std::this_thread::sleep_for(2500ms);
  EXPECT_EQ(segments().size(), 4u);
  EXPECT_EQ(parse(request(port, "GET", "/api/editorial/documents/" + doc_id))["status"], "complete");

  // Everything outlives a restart.
  server.stop(SIGTERM);
  server.start();
  // The port is read again after the restart rather than reused.
  const auto port2 = server.port();
  EXPECT_EQ(parse(request(port2, "GET", "/api/editorial/documents/" + doc_id))["status"], "complete");
  EXPECT_EQ(parse(request(port2, "GET", segs_path)).size(), 4u);
  // The space is percent-encoded by hand, the same way encode_path_segment would encode it.
  EXPECT_EQ(request(port2, "GET", "/api/editorial/documents/" + doc_id + "/download/Council%20Meeting.srt").status,
            200);
  // Reached only on success: a failed ASSERT returns earlier and leaves the files under base in
  // place.
  fs::remove_all(base);
}

}  // namespace
}  // namespace quorvel::testing
