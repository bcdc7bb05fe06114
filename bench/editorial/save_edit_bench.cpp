// An editor's save of a whole segment: a segment whose stored transcript has LINES lines
// (as recognition leaves them, already in the search index) gets them back edited, as
// after a long session: a line split near the start, two merged near the end and a word
// changed in every fifth line, so nearly every indexed row between moves. Prints the
// save's wall time over loopback, the server's CPU time, its peak memory over idle and its
// resident memory before and after, beside the goal.
//
//   save_edit_bench [LINES...]   (default 20000 100000: the second is over the bound, 413)
//   QUORVEL_SERVER=path/to/quorvel-server save_edit_bench ...   to time another build's server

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

std::string word(std::mt19937& rng) {
  static const char* const syllables[] = {"ba", "co", "de", "fi", "gu", "la", "me", "no", "pi", "ru", "sa", "te", "vo"};
  std::string w;
  for (unsigned n = 2 + rng() % 2; n > 0; --n) w += syllables[rng() % std::size(syllables)];
  return w;
}

// Short lines, as a sitting's quick exchanges give them: about 50 bytes each on the wire.
json recognised(int count, std::mt19937& rng) {
  json lines = json::array();
  for (int i = 0; i < count; ++i) {
    std::string text;
    for (int k = 0; k < 3; ++k) text += (k ? " " : "") + word(rng);
    lines.push_back(
        {{"start", i * 1.0}, {"end", i * 1.0 + 0.9}, {"speaker", "S" + std::to_string(i % 4)}, {"text", text}});
  }
  return lines;
}

json edited(const json& lines, std::mt19937& rng) {
  json out = json::array();
  const std::size_t n = lines.size();
  for (std::size_t i = 0; i < n; ++i) {
    json l = lines[i];
    if (i == n - 3) {  // merged with the next line
      l["end"] = lines[i + 1]["end"];
      l["text"] = l["text"].get<std::string>() + " " + lines[i + 1]["text"].get<std::string>();
      out.push_back(l);
      ++i;
      continue;
    }
    if (i % 5 == 2) l["text"] = word(rng) + l["text"].get<std::string>().substr(l["text"].get<std::string>().find(' '));
    if (i == 2) {  // split in two
      json second = l;
      l["end"] = l["start"].get<double>() + 0.4;
      second["start"] = l["end"];
      second["text"] = "and so";
      out.push_back(l);
      out.push_back(second);
      continue;
    }
    out.push_back(l);
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<int> sizes;
  for (int i = 1; i < argc; ++i) sizes.push_back(std::atoi(argv[i]));
  if (sizes.empty()) sizes = {20000, 100000};
  const fs::path data = fs::temp_directory_path() / ("quorvel-save-bench-" + std::to_string(::getpid()));
  fs::create_directories(data / "server");
  std::mt19937 rng(11);

  // One document with a segment per size, each held in review by the bench's editor.
  std::vector<std::pair<std::string, std::string>> saves;  // segment id, body
  std::string doc_id;
  {
    Database db((data / "server" / "quorvel.db").string());
    EditorialStore store(db);
    doc_id = store.document_for_folder("/bench/Council", "Council").id;
    for (std::size_t k = 0; k < sizes.size(); ++k) {
      const std::string file = "part" + std::to_string(k + 1) + ".mp4";
      const auto part = store.add_segment(doc_id, {"/bench/Council/" + file, file, 1, 1}, "job-" + file);
      const json lines = recognised(sizes[k], rng);
      store.store_transcript(part.id, sizes[k] + 1.0, lines, VideoState::None, std::nullopt);
      editorial::SegmentHold h{editorial::SegmentStatus::Available, {}, {}, false};
      for (auto next : {editorial::SegmentHold{editorial::SegmentStatus::Claimed, "Bench", {}, false},
                        editorial::SegmentHold{editorial::SegmentStatus::InReview, "Bench", {}, false}}) {
        store.apply_hold(part.id, h, next, std::nullopt);
        h = next;
      }
      saves.emplace_back(part.id, json{{"editor_name", "Bench"}, {"segments", edited(lines, rng)}}.dump());
    }
  }

  const char* other = std::getenv("QUORVEL_SERVER");
  const std::string binary = other ? other : QUORVEL_SERVER_BINARY;
  quorvel::testing::ServerProcess server(data / "server", 1, {}, binary);
  quorvel::testing::request(server.port(), "GET", "/api/editorial/documents/" + doc_id);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  std::printf("server %s\n", binary.c_str());
  bool as_expected = true;
  for (std::size_t k = 0; k < saves.size(); ++k) {
    const auto& [segment_id, body] = saves[k];
    const long idle_kb = status_kb(server.pid(), "VmRSS");
    // Reset the peak so that it covers this save alone.
    std::ofstream(("/proc/" + std::to_string(server.pid()) + "/clear_refs")) << "5";
    const double cpu0 = cpu_seconds(server.pid());
    const auto t0 = Clock::now();
    const auto reply =
        quorvel::testing::request(server.port(), "POST", "/api/editorial/segments/" + segment_id + "/save-edit",
                                  {{"content-type", "application/json"}}, body);
    const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    const double cpu = cpu_seconds(server.pid()) - cpu0;
    const long peak_kb = status_kb(server.pid(), "VmHWM");
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const long after_kb = status_kb(server.pid(), "VmRSS");
    std::printf(
        "%d lines (%.1f MB JSON): HTTP %d in %.2f s (server CPU %.2f s); RSS idle %ld MB, peak %ld MB, "
        "0.5 s after %ld MB (%+ld MB)\n",
        sizes[k], static_cast<double>(body.size()) / 1e6, reply.status, seconds, cpu, idle_kb / 1024, peak_kb / 1024,
        after_kb / 1024, (after_kb - idle_kb) / 1024);
    if (reply.status != 200) std::printf("    %s\n", reply.body.substr(0, 200).c_str());
    as_expected = as_expected && reply.status == (sizes[k] <= 20000 ? 200 : 413);
  }
  std::printf(
      "    goal: 20000 lines saved in at most 2 s, resident memory back to idle within 50 MB; more than 20000 "
      "lines refused with 413\n"
      "    before the bound and the one-statement index upkeep (same machine, loaded): 20000 lines in 2.9-3.9 s,\n"
      "    +58 MB resident after; 100000 lines saved in 7.5-8.5 s, +290 MB resident after\n");
  server.stop(SIGTERM);
  std::error_code ec;
  fs::remove_all(data, ec);
  return as_expected ? 0 : 1;
}
