// Search and the public archive against a real server: a recording cut at test time into
// two video parts is ingested from a watch root, a word said in it is found, and its
// published meeting plays both parts with captions in the recording's time.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "client.h"
#include "server_process.h"

namespace quorvel::testing {
namespace {

// soxi -D prints the duration in seconds, and std::stod throws on any other output, which ends the
// test with an error.
double seconds_of(const fs::path& audio) { return std::stod(run("soxi -D " + audio.string())); }

// Serializes the body and marks it as JSON, for the config and meeting writes below.
Reply send_json(unsigned short port, const std::string& method, const std::string& target, const json& body) {
  return request(port, method, target, {{"Content-Type", "application/json"}}, body.dump());
}

TEST(SearchAndArchive, AWordSaidInAnIngestedRecordingIsFoundAndPlaysInItsPart) {
  // The process id keeps concurrent runs apart, and removing the directory first keeps files from
  // an earlier aborted run out of this one.
  const fs::path base = fs::temp_directory_path() / ("quorvel-search-it-" + std::to_string(::getpid()));
  fs::remove_all(base);
  const fs::path media = base / "media";
  fs::create_directories(media);
  // flite speaks the text, and sox resamples it to 16 kHz mono. Every clip then has the same
  // format as the silence, so sox can join them without conversion.
  auto say = [&](const std::string& name, const std::string& text) {
    const fs::path raw = media / (name + "-raw.wav"), out = media / (name + ".wav");
    run("flite -voice slt -t \"" + text + "\" -o " + raw.string());
    run("sox " + raw.string() + " -r 16000 -c 1 " + out.string());
    return out;
  };
  const auto first = say("a", "The meeting of the city council will now come to order.");
  const auto second = say("b", "The first item on the agenda is the budget for the public library.");
  const fs::path gap = media / "gap.wav", whole = media / "whole.wav", video = media / "whole.avi";
  run("sox -n -r 16000 -c 1 " + gap.string() + " trim 0 2");
  // The joined recording is gap, first, gap, second, gap, so the first sentence starts at 2 s and
  // the second at 2 + its length + 2 s.
  run("sox " + gap.string() + " " + first.string() + " " + gap.string() + " " + second.string() + " " + gap.string() +
      " " + whole.string());
  // The cut falls in the middle of the silence between the sentences: if the first sentence lasts
  // 3.4 s, it runs from 2 to 5.4 s, the gap runs to 7.4 s, and cut = 2 + 3.4 + 1 = 6.4, so no word
  // is split between the two parts.
  const double cut = 2 + seconds_of(first) + 1;  // in the silence between the sentences
  // The test pattern gives the recording a video track, and -shortest ends it with the audio. The
  // result is written to the .avi path with .mp4 appended.
  run("ffmpeg -v error -y -f lavfi -i testsrc=size=160x120:rate=10 -i " + whole.string() +
      " -shortest -c:v libx264 -pix_fmt yuv420p -c:a aac " + video.string() + ".mp4");
  std::vector<fs::path> parts = {media / "part1.mp4", media / "part2.mp4"};
  char args[160];
  // %.3f gives the cut to the millisecond. The first part keeps the first cut seconds (-t), and
  // the second part starts there (-ss). Both are re-encoded, so each part is a stand-alone file.
  std::snprintf(args, sizeof args, " -t %.3f ", cut);
  run("ffmpeg -v error -y -i " + video.string() + ".mp4" + args + "-c:v libx264 -pix_fmt yuv420p -c:a aac " +
      parts[0].string());
  std::snprintf(args, sizeof args, " -ss %.3f ", cut);
  run("ffmpeg -v error -y -i " + video.string() + ".mp4" + args + "-c:v libx264 -pix_fmt yuv420p -c:a aac " +
      parts[1].string());
  // A part under 1000 bytes holds no usable media, so the test stops here instead of waiting
  // minutes for an ingest that cannot happen.
  for (const auto& p : parts) ASSERT_GT(fs::file_size(p), 1000u) << p;

  const fs::path root = base / "root", in = root / "in", out = root / "out", videos = root / "videos";
  for (const auto& d : {in, out, videos}) fs::create_directories(d);
  ServerProcess server(base / "data", 2, {"--watch-root", root.string()});
  const auto port = server.port();
  // Only the listed keys are replaced, so any other setting keeps the value the server returned.
  // The settings poll every second, produce editorial documents with no overlap between parts, and
  // keep the video in the videos folder.
  json config = parse(request(port, "GET", "/api/config/watch"));
  config.update({{"enabled", true},
                 {"infolder", in.string()},
                 {"outfolder", out.string()},
                 {"poll_interval", 1},
                 {"default_model", "pocketsphinx-en-us"},
                 {"editorial_mode", true},
                 {"editorial_overlap_seconds", 0},
                 {"preserve_video", true},
                 {"video_dir", videos.string()}});
  ASSERT_EQ(send_json(port, "PUT", "/api/config/watch", config).status, 200);
  // The search hit is expected to name the document "Council", the name of the subfolder the parts
  // are dropped into.
  const fs::path folder = in / "Council";
  fs::create_directories(folder);
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const std::string name = "part" + std::to_string(i + 1) + ".mp4";
    // Each part is copied under a hidden .tmp name and then renamed, so the final name appears
    // only once the whole file is written.
    fs::copy_file(parts[i], folder / ("." + name + ".tmp"));
    fs::rename(folder / ("." + name + ".tmp"), folder / name);
  }

  std::string doc_id;
  // The test waits up to 240 s for exactly one editorial document in review, so the two parts must
  // end up as a single document.
  ASSERT_TRUE(eventually(
      [&] {
        const json docs = parse(request(port, "GET", "/api/editorial/documents"));
        if (!docs.is_array() || docs.size() != 1 || docs[0]["status"] != "review") return false;
        doc_id = docs[0]["id"];
        return true;
      },
      240s))
      << server.logs();

  // The word said in the second part is found there, in the recording's time.
  const json found = parse(request(port, "GET", "/api/search?q=library&limit=50"));
  ASSERT_GE(found["total"].get<int>(), 1) << found.dump() << server.logs();
  const auto& hit = found["results"][0];
  EXPECT_EQ(hit["document_id"], doc_id);
  EXPECT_EQ(hit["document_name"], "Council");
  // Index 1 is the second part, because "library" is spoken only after the cut. Its start is in
  // the whole recording's time, so it cannot come before the cut, with half a second of slack for
  // word timing.
  EXPECT_EQ(hit["segment_index"], 1);
  EXPECT_GE(hit["start"].get<double>(), cut - 0.5);
  // The hit opens its document.
  EXPECT_EQ(request(port, "GET", "/api/editorial/documents/" + doc_id).status, 200);

  // A published meeting linked with the document appears under its month and body.
  const auto made = send_json(port, "POST", "/api/meetings",
                              {{"title", "Council March"}, {"meeting_type", "regular"}, {"body_name", "City Council"}});
  ASSERT_EQ(made.status / 100, 2) << made.body;
  const std::string meeting_id = parse(made)["id"];
  ASSERT_EQ(send_json(port, "PUT", "/api/meetings/" + meeting_id,
                      {{"document_id", doc_id}, {"scheduled_start", "2026-03-05T18:00:00Z"}})
                .status,
            200);
  // An unpublished meeting stays hidden from the archive even though it already has a document.
  EXPECT_EQ(request(port, "GET", "/api/archive/meetings/" + meeting_id).status, 404);
  ASSERT_EQ(request(port, "POST", "/api/meetings/" + meeting_id + "/publish").status / 100, 2);
  const json march = parse(request(port, "GET", "/api/archive/meetings?body_name=City+Council&year=2026&month=3"));
  ASSERT_EQ(march["meetings"].size(), 1u) << march.dump();
  EXPECT_EQ(march["meetings"][0]["id"], meeting_id);
  // Publishing this meeting makes its body the only one listed.
  EXPECT_EQ(parse(request(port, "GET", "/api/archive/bodies"))["bodies"], json({"City Council"}));

  // The archive search's hit opens the meeting by its document's id.
  const json archived = parse(request(port, "GET", "/api/archive/search?q=library"));
  ASSERT_GE(archived["results"].size(), 1u);
  const std::string opened = archived["results"][0]["document_id"];
  EXPECT_EQ(parse(request(port, "GET", "/api/archive/meetings/" + opened))["meeting"]["id"], meeting_id);

  // Both parts play, in order, each from its place in the recording, with ranges.
  json videos_list;
  // The video segments are polled for up to 60 s, because they may appear after publishing.
  ASSERT_TRUE(eventually(
      [&] {
        videos_list =
            parse(request(port, "GET", "/api/archive/meetings/" + meeting_id + "/video/segments"))["segments"];
        return videos_list.size() == 2;
      },
      60s))
      << videos_list.dump() << server.logs();
  EXPECT_EQ(videos_list[0]["offset"], 0);
  // The second part starts where the first ends on one timeline, within 1e-6 s.
  EXPECT_NEAR(videos_list[1]["offset"].get<double>(), videos_list[0]["duration"].get<double>(), 1e-6);
  for (const auto& p : videos_list) {
    // A request for the first 1024 bytes must return a partial reply (206) of exactly that size
    // for each part.
    const auto r = request(port, "GET", p["video_url"], {{"Range", "bytes=0-1023"}});
    EXPECT_EQ(r.status, 206) << p.dump();
    EXPECT_EQ(r.body.size(), 1024u);
  }
  // The transcript line of the word lies in the second part by the parts' offsets.
  const json lines = parse(request(port, "GET", "/api/archive/meetings/" + meeting_id + "/transcript"))["segments"];
  bool placed = false;
  for (const auto& l : lines) {
    if (l["text"].get<std::string>().find("library") == std::string::npos) continue;
    // Only the last line that contains "library" decides the result, because each match overwrites
    // placed.
    placed = l["start"].get<double>() >= videos_list[1]["offset"].get<double>();
  }
  EXPECT_TRUE(placed) << lines.dump();

  // The captions download as a file that a media reader parses, timed like the transcript.
  const auto vtt = request(port, "GET", "/api/archive/meetings/" + meeting_id + "/captions/vtt");
  ASSERT_EQ(vtt.status, 200);
  // rfind with position 0 is a prefix test, so the header must begin with "attachment;".
  EXPECT_EQ(vtt.header("content-disposition").rfind("attachment;", 0), 0u) << vtt.header("content-disposition");
  const fs::path file = base / "captions.vtt";
  std::ofstream(file, std::ios::binary) << vtt.body;
  const json probed =
      json::parse(run("ffprobe -v error -show_entries packet=pts_time -of json " + file.string()), nullptr, false);
  ASSERT_TRUE(probed.is_object());
  // ffprobe reads one packet per caption cue, so the count must equal the number of transcript
  // lines.
  EXPECT_EQ(probed["packets"].size(), lines.size()) << vtt.body;

  // The server is stopped before the directory is removed, so the test deletes the data directory
  // only after the server has shut down.
  server.stop(SIGTERM);
  fs::remove_all(base);
}

}  // namespace
}  // namespace quorvel::testing
