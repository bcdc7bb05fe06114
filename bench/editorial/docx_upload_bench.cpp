// The re-import of an edited DOCX into a completed document: PARAGRAPHS edited paragraphs
// (the transcript's lines split into pieces, with words changed, added and dropped here
// and there, as an editor does) onto a merged transcript of LINES lines. Fewer paragraphs
// than lines keep that many lines, spread over the transcript (the rest deleted); more
// than the lines' words can be cut into get new paragraphs of twelve words each after the
// pieces (text pasted in). Prints the upload's wall time, the server's CPU time, its peak
// memory over its idle size and its memory once the upload has been answered, beside the
// goal and the figures of earlier builds.
//
//   docx_upload_bench [PARAGRAPHS [LINES]]   (default 20000 5000)
//   docx_upload_bench 20000 2                a pasted-in document onto two lines
//   docx_upload_bench 2 20000                two lines kept of twenty thousand
//   QUORVEL_SERVER=path/to/quorvel-server docx_upload_bench ...   to time another build's server

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/clock.h"
#include "documents/writers.h"
#include "integration/server_process.h"
#include "process_figures.h"
#include "store/editorial_store.h"

using namespace quorvel;
using bench::cpu_seconds;
using bench::status_kb;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;
using json = nlohmann::json;

namespace {

// Speech as a transcript holds it: mostly a few hundred common words, now and then one of
// many rarer ones.
struct Speech {
  std::mt19937 rng{7};
  std::vector<std::string> common, rare;
  Speech() {
    const char* start[] = {"b", "c", "d", "f", "g", "l", "m", "n", "p", "r", "s", "t", "v", "w"};
    const char* middle[] = {"a", "e", "i", "o", "u", "ou", "ea"};
    const char* end[] = {"n", "t", "rd", "ll", "ck", "ss", "mp", "st"};
    std::vector<std::string> all;
    for (const char* a : start)
      for (const char* b : middle)
        for (const char* c : end)
          for (const char* d : middle) all.push_back(std::string(a) + b + c + d);
    common.assign(all.begin(), all.begin() + 300);
    for (std::size_t i = 300; i < all.size(); ++i)
      for (const char* suffix : {"", "s", "ing", "ed", "er", "ly", "ment", "ness"}) rare.push_back(all[i] + suffix);
  }
  std::string word() {
    const bool is_rare = rng() % 10 < 3;
    const auto& from = is_rare ? rare : common;
    return from[rng() % from.size()];
  }
};

}  // namespace

int main(int argc, char** argv) {
  const int paragraphs = argc > 1 ? std::atoi(argv[1]) : 20000;
  const int line_count = argc > 2 ? std::atoi(argv[2]) : 5000;
  const int pieces = std::max(1, paragraphs / std::max(1, line_count));
  const fs::path data = fs::temp_directory_path() / ("quorvel-docx-bench-" + std::to_string(::getpid()));
  fs::create_directories(data / "server");
  Speech speech;

  // A completed document whose merged transcript has timed words, as a merge leaves it.
  std::string doc_id;
  std::vector<TranscriptLine> edited;
  {
    Database db((data / "server" / "quorvel.db").string());
    EditorialStore store(db);
    doc_id = store.document_for_folder("/bench/Council", "Council").id;
    json lines = json::array();
    double t = 0;
    for (int l = 0; l < line_count; ++l) {
      const std::string speaker = "SPEAKER_0" + std::to_string(l % 5);
      std::vector<std::string> words(12);
      json timed = json::array();
      std::string text;
      const double line_start = t;
      for (auto& w : words) {
        w = speech.word();
        timed.push_back({{"word", w}, {"start", t}, {"end", t + 0.3}});
        text += (text.empty() ? "" : " ") + w;
        t += 0.35;
      }
      lines.push_back({{"start", line_start}, {"end", t - 0.05}, {"speaker", speaker}, {"text", text}, {"words", timed}});
      t += 0.6;
      // The editor's copy: the line cut into pieces, a word changed, added or dropped now and then.
      const std::size_t per = (words.size() + pieces - 1) / pieces;
      for (std::size_t from = 0; from < words.size(); from += per) {
        std::string piece;
        const std::size_t n = edited.size();
        for (std::size_t k = from; k < std::min(words.size(), from + per); ++k) {
          if (n % 17 == 3 && k == from) continue;
          piece += (piece.empty() ? "" : " ") + (n % 5 == 1 && k == from ? speech.word() : words[k]);
          if (n % 11 == 7 && k == from) piece += " " + speech.word();
        }
        if (!piece.empty()) edited.push_back({0, 0, speaker, piece});
      }
    }
    if (edited.size() > static_cast<std::size_t>(paragraphs)) {
      std::vector<TranscriptLine> kept;
      for (int k = 0; k < paragraphs; ++k) kept.push_back(edited[edited.size() * (2 * k + 1) / (2 * paragraphs)]);
      edited = std::move(kept);
    }
    while (edited.size() < static_cast<std::size_t>(paragraphs)) {
      std::string pasted;
      for (int k = 0; k < 12; ++k) pasted += (k ? " " : "") + speech.word();
      edited.push_back({0, 0, "SPEAKER_09", pasted});
    }
    const auto part = store.add_segment(doc_id, {"/bench/Council/part1.mp4", "part1.mp4", 1, 1}, "job-bench");
    store.store_transcript(part.id, t, lines, VideoState::None, std::nullopt);
    editorial::SegmentHold h{editorial::SegmentStatus::Available, {}, {}, false};
    for (auto next : {editorial::SegmentHold{editorial::SegmentStatus::Claimed, "Bench", {}, false},
                      editorial::SegmentHold{editorial::SegmentStatus::InReview, "Bench", {}, false},
                      editorial::SegmentHold{editorial::SegmentStatus::Reviewed, "Bench", "Bench", false}}) {
      store.apply_hold(part.id, h, next, std::nullopt);
      h = next;
    }
    if (store.begin_merge(doc_id) != EditorialStore::MergeStart::Started) {
      std::fprintf(stderr, "the document did not start merging\n");
      return 1;
    }
    store.finish_merge(doc_id, lines, json::object(), json::object());
  }
  const fs::path docx = data / "edited.docx";
  DocxContent content;
  content.lines = edited;
  content.speaker_tags = true;
  if (const auto why = write_docx(docx, content); !why.empty()) {
    std::fprintf(stderr, "cannot write the edited document: %s\n", why.c_str());
    return 1;
  }
  const std::string bytes = quorvel::testing::read_file(docx);

  const char* other = std::getenv("QUORVEL_SERVER");
  quorvel::testing::ServerProcess server(data / "server", 1, {}, other ? other : QUORVEL_SERVER_BINARY);
  quorvel::testing::request(server.port(), "GET", "/api/editorial/documents/" + doc_id);
  const long idle_kb = status_kb(server.pid(), "VmRSS");
  // Reset the peak so that it covers the upload alone.
  std::ofstream(("/proc/" + std::to_string(server.pid()) + "/clear_refs")) << "5";

  const double cpu0 = cpu_seconds(server.pid());
  const auto t0 = Clock::now();
  const auto reply = quorvel::testing::post_form(server.port(), "/api/editorial/documents/" + doc_id + "/upload-docx",
                                        {{"file", bytes, "edited.docx"}});
  const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
  const double cpu = cpu_seconds(server.pid()) - cpu0;
  const long peak_kb = status_kb(server.pid(), "VmHWM");
  const long over_mb = peak_kb < 0 || idle_kb < 0 ? -1 : (peak_kb - idle_kb) / 1024;
  // What the server keeps once the upload is answered and its threads are idle again.
  std::this_thread::sleep_for(std::chrono::seconds(1));
  const long after_kb = status_kb(server.pid(), "VmRSS");
  const long after_mb = after_kb < 0 || idle_kb < 0 ? -1 : (after_kb - idle_kb) / 1024;

  std::printf("%zu paragraphs (%.0f KB .docx) onto %d lines: HTTP %d in %.2f s (server CPU %.2f s), peak %ld MB "
              "over the idle server (idle %ld MB), %ld MB over idle afterwards\n",
              edited.size(), static_cast<double>(bytes.size()) / 1024, line_count, reply.status, seconds, cpu, over_mb,
              idle_kb / 1024, after_mb);
  if (reply.status != 200) std::printf("    %s\n", reply.body.substr(0, 300).c_str());
  std::printf(
      "    goal for any upload within the bounds: at most 150 MB over idle at its peak and 50 MB once answered\n"
      "    (for 20000 onto 5000 at most 5 s as well); before the import read the transcript a line at a time and\n"
      "    kept what it puts back as text, peak / once answered over idle: 20000 onto 5000 162 / 128 MB (1.75 s),\n"
      "    20000 onto 2 383 / 383 MB, 2 onto 20000 261 / 150 MB, 20000 onto 20000 496 / 385 MB (5.1 s); before the\n"
      "    alignment was cut at shared words: 20000 onto 5000 in 10.5 s (server CPU 10.4 s), 760 MB over idle\n");
  server.stop(SIGTERM);
  std::error_code ec;
  fs::remove_all(data, ec);
  return reply.status == 200 ? 0 : 1;
}
