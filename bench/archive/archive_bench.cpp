// A year of the public archive: 225 published meetings, each linked to an editorial
// document of two transcribed parts. Prints requests/s, p50 and p99 over loopback of
//  - GET /api/archive/meetings (all 225 in one reply),
//  - GET /api/archive/meetings?year=..&month=.. (one month, as the archive page asks),
//  - GET /api/archive/calendar?year=..,
// to one client and to 16 at once, each client one request at a time, while 4 jobs
// transcribe on 4 workers (when flite and sox can make the speech; else without, and it
// says so).
// Usage: archive_bench [seconds per figure, default 4]
//        QUORVEL_SERVER=path/to/quorvel-server           to time another build's server
//        QUORVEL_SERVER_BEFORE=path/to/quorvel-server    to time that build too, beside this one

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <SQLiteCpp/Statement.h>
#include <nlohmann/json.hpp>

#include "bench_server.h"
#include "client.h"
#include "command_output.h"
#include "core/clock.h"
#include "database_access.h"
#include "store/database.h"

using namespace quorvel;
using json = nlohmann::json;
using bench::Clock;
using bench::ms_since;
using bench::percentile;
namespace fs = std::filesystem;

namespace {

constexpr int kMeetings = 225;
constexpr int kJobs = 4;
const char* kBodies[] = {"City Council", "Planning Commission", "Parks Board", "Finance Committee", "School Board"};

// Writes the rows straight into the database through one transaction, so the server later starts
// on a full archive. Each of the three statements is prepared once, then bound, executed and reset
// for every row. Each meeting gets its own editorial document with two segments.
void seed(const fs::path& db_path) {
  Database db(db_path.string());
  auto tx = DatabaseTestAccess::transaction(db);
  SQLite::Statement doc(tx.db(),
                        "INSERT INTO editorial_documents (id, name, folder, status, created_at, updated_at) "
                        "VALUES (:id, :name, :folder, 'complete', :now, :now)");
  SQLite::Statement seg(tx.db(),
                        "INSERT INTO editorial_segments (id, document_id, segment_index, original_filename, "
                        "source_path, source_size, source_mtime, status, duration, transcript_json, created_at, "
                        "updated_at) VALUES (:id, :doc, :i, :name, :path, 1, 1, 'reviewed', 1800, :lines, :now, "
                        ":now)");
  SQLite::Statement meeting(tx.db(),
                            "INSERT INTO meetings (id, title, meeting_type, body_name, status, is_public, location, "
                            "scheduled_start, document_id, created_at) VALUES (:id, :title, :type, :body, "
                            "'published', 1, 'Council Chambers', :start, :doc, :now)");
  // One timestamp is shared by every row, so created and updated times are equal throughout.
  const std::string now = now_iso();
  for (int i = 0; i < kMeetings; ++i) {
    // The document's id is bound into its two segments and its meeting through `:doc`, which links
    // all three.
    const std::string id = new_id(IdKind::Document);
    // For example, i = 0 gives "City Council meeting 1" and i = 6 gives "Planning Commission
    // meeting 7", because the body cycles every five meetings.
    const std::string name = std::string(kBodies[i % 5]) + " meeting " + std::to_string(i + 1);
    doc.bind(":id", id);
    doc.bind(":name", name);
    doc.bind(":folder", "/archive/" + std::to_string(i));
    doc.bind(":now", now);
    doc.exec();
    // The reset is needed before the statement can run again. The next loop pass overwrites each
    // binding.
    doc.reset();
    for (int p = 0; p < 2; ++p) {
      json lines = json::array();
      // Each segment gets 50 lines, 30 s apart and 25 s long, so the last line runs from 1470 to
      // 1495 s, inside the 1800 s duration. Speakers cycle through four labels.
      for (int l = 0; l < 50; ++l)
        lines.push_back({{"start", l * 30.0},
                         {"end", l * 30.0 + 25},
                         {"speaker", "SPEAKER_0" + std::to_string(l % 4)},
                         {"text", "Item " + std::to_string(l) + " of the agenda was heard by the members"}});
      seg.bind(":id", new_id());
      seg.bind(":doc", id);
      seg.bind(":i", p);
      seg.bind(":name", "part" + std::to_string(p) + ".mp4");
      seg.bind(":path", "/archive/" + std::to_string(i) + "/part" + std::to_string(p) + ".mp4");
      seg.bind(":lines", lines.dump());
      seg.bind(":now", now);
      seg.exec();
      seg.reset();
    }
    // Spread over the twelve months of 2025, a few a week.
    char start[32];
    // Month is 1 + i % 12 and day is 1 + (i / 12) % 28. For i = 224 that gives 2025-09-19. Since i
    // / 12 never exceeds 18, the day tops out at 19, and months 1 to 9 get 19 meetings while
    // months 10 to 12 get 18.
    std::snprintf(start, sizeof start, "2025-%02d-%02dT18:30:00Z", 1 + i % 12, 1 + (i / 12) % 28);
    meeting.bind(":id", new_id(IdKind::Meeting));
    meeting.bind(":title", name);
    // Every seventh meeting (i = 0, 7, 14, …) is special.
    meeting.bind(":type", i % 7 == 0 ? "special" : "regular");
    meeting.bind(":body", kBodies[i % 5]);
    meeting.bind(":start", start);
    meeting.bind(":doc", id);
    meeting.bind(":now", now);
    meeting.exec();
    meeting.reset();
  }
  // No row is visible to the server until this commit.
  tx.commit();
}

// About 86 s of synthetic council speech, or nothing when the tools are missing.
std::optional<std::string> speech(const fs::path& dir) {
  // The sentence goes into the shell inside single quotes, so it must contain no apostrophe.
  const std::string said =
      "The council will now come to order. The clerk will call the roll of the members present tonight. The motion "
      "to approve the budget for the public library passed with five votes.";
  std::string parts;
  for (int i = 0; i < 4; ++i) {
    const fs::path t = dir / ("t" + std::to_string(i) + ".wav");
    // The exit status is ignored. A missing flite shows up only as a small or missing output,
    // which the size check below catches.
    testing::run("flite -voice rms -t '" + said + "' -o '" + t.string() + "' 2>/dev/null");
    parts += " '" + t.string() + "'";
  }
  const fs::path out = dir / "speech.wav";
  // The list is passed twice, so eight copies of the sentence are joined and resampled to 16 kHz
  // mono.
  testing::run("sox" + parts + parts + " -r 16000 -c 1 '" + out.string() + "' 2>/dev/null");
  auto bytes = testing::read_file(out);
  // Anything under 100000 bytes counts as no speech, and the bench then runs without jobs.
  if (bytes.size() < 100000) return std::nullopt;
  return bytes;
}

// Counts the jobs the server reports as processing. Entries that are not objects are not counted.
int processing(unsigned short port) {
  const auto r = testing::request(port, "GET", "/api/jobs");
  int n = 0;
  for (const auto& j : json::parse(r.body, nullptr, false))
    if (j.is_object() && j.value("status", "") == "processing") ++n;
  return n;
}

// A rate in requests per second over wall time, latencies in milliseconds, and the number of
// replies other than 200.
struct Figure {
  double per_second = 0, p50 = 0, p99 = 0;
  int failures = 0;
};

// `clients` clients each asking, one request at a time, for `seconds`.
Figure load(unsigned short port, const std::string& target, int clients, double seconds) {
  // Each client has its own vector, so the threads push without locking. The vectors are merged
  // after the join.
  std::vector<std::vector<double>> times(clients);
  std::atomic<int> failed{0};
  std::vector<std::thread> threads;
  const auto started = Clock::now();
  for (int c = 0; c < clients; ++c)
    threads.emplace_back([&, c] {
      // A request may start just before the deadline and end after it, which is why the wall time
      // is taken after the join.
      while (ms_since(started) < seconds * 1000) {
        const auto t = Clock::now();
        const auto r = testing::request(port, "GET", target);
        // Failed requests are timed and counted in the rate too.
        times[c].push_back(ms_since(t));
        if (r.status != 200) ++failed;
      }
    });
  for (auto& t : threads) t.join();
  // Example: 16 clients making 8000 requests in all, with the last ending at 4.01 s, give about
  // 1995 requests/s.
  const double wall = ms_since(started) / 1000;
  std::vector<double> all;
  for (const auto& v : times) all.insert(all.end(), v.begin(), v.end());
  return {static_cast<double>(all.size()) / wall, percentile(all, 0.5), percentile(all, 0.99), failed.load()};
}

struct Target {
  std::string label, path;
};
// The one-month target asks for March, which holds 19 of the seeded meetings.
const std::vector<Target> kTargets = {{"list, all 225", "/api/archive/meetings"},
                                      {"list, one month", "/api/archive/meetings?year=2025&month=3"},
                                      {"calendar, a year", "/api/archive/calendar?year=2025"}};

// Every figure of one build: [target][clients 1, 16].
std::vector<std::vector<Figure>> measure(const std::string& binary, const fs::path& seeded, const fs::path& data,
                                         const std::optional<std::string>& audio, double seconds) {
  // Each build gets a fresh folder with a copy of the seeded database, so both builds start from
  // the same rows and neither sees the other's jobs.
  fs::remove_all(data);
  fs::create_directories(data);
  fs::copy_file(seeded / "quorvel.db", data / "quorvel.db");
  bench::Server server(data, binary, kJobs);
  {
    const auto r = testing::request(server.port, "GET", "/api/archive/meetings");
    // The reply is parsed in throwing mode, so a reply that is not JSON ends the run.
    const auto n = json::parse(r.body)["meetings"].size();
    if (n != kMeetings) std::printf("  (the list holds %zu meetings)\n", n);
  }
  if (audio) {
    // Twice as many jobs as workers, so that all four stay busy while the figures run.
    for (int i = 0; i < 2 * kJobs; ++i)
      testing::post_form(server.port, "/api/jobs",
                         {{"file", *audio, "speech.wav"}, {"model", "pocketsphinx-en-us", ""}, {"output_formats", R"(["txt"])", ""}});
    // Polls every 100 ms, giving up silently after 600 tries (60 s) if fewer than kJobs are
    // processing.
    for (int i = 0; i < 600 && processing(server.port) < kJobs; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  std::printf("  %s: %d job(s) transcribing at the start\n", binary.c_str(), processing(server.port));
  std::vector<std::vector<Figure>> out;
  for (const auto& t : kTargets) {
    // Index 0 holds the one-client figure and index 1 the 16-client one; the print loop in main
    // relies on this order.
    out.push_back({load(server.port, t.path, 1, seconds), load(server.port, t.path, 16, seconds)});
  }
  // With only eight jobs, some may finish before the figures do, and this count shows whether they
  // did.
  std::printf("  %d job(s) transcribing at the end\n", processing(server.port));
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  // A non-numeric argument makes std::stod throw.
  const double seconds = argc > 1 ? std::stod(argv[1]) : 4;
  // The process id keeps concurrent runs in separate folders.
  const fs::path work = fs::temp_directory_path() / ("quorvel-archive-bench-" + std::to_string(::getpid()));
  const fs::path seeded = work / "seeded";
  fs::create_directories(seeded);
  seed(seeded / "quorvel.db");
  const auto audio = speech(work);
  std::printf("%d published meetings with linked documents; %s\n", kMeetings,
              audio ? "4 jobs transcribe on 4 workers meanwhile"
                    : "no speech could be made (flite, sox), so no jobs run meanwhile");

  const std::string now = std::getenv("QUORVEL_SERVER") ? std::getenv("QUORVEL_SERVER") : QUORVEL_SERVER_BINARY;
  std::optional<std::vector<std::vector<Figure>>> before;
  // The earlier build is measured first, on its own copy of the same seeded database.
  if (const char* b = std::getenv("QUORVEL_SERVER_BEFORE")) before = measure(b, seeded, work / "before", audio, seconds);
  const auto after = measure(now, seeded, work / "after", audio, seconds);

  std::printf("goal: 16 clients >= 10x the earlier build's rate, p99 < 50 ms\n");
  for (std::size_t t = 0; t < kTargets.size(); ++t) {
    // c = 0 is one client and c = 1 is sixteen.
    for (int c = 0; c < 2; ++c) {
      const auto& a = after[t][c];
      std::printf("%-17s %2d client(s): %7.1f requests/s, p50 %6.2f ms, p99 %6.2f ms, failures %d", kTargets[t].label.c_str(),
                  c ? 16 : 1, a.per_second, a.p50, a.p99, a.failures);
      if (before) {
        const auto& b = (*before)[t][c];
        std::printf("  | before: %7.1f requests/s, p50 %6.2f ms, p99 %6.2f ms, failures %d; rate x%.1f", b.per_second,
                    b.p50, b.p99, b.failures, b.per_second > 0 ? a.per_second / b.per_second : 0.0);
      }
      std::printf("\n");
    }
  }
  std::error_code ec;
  // The error_code overload keeps a failed cleanup from throwing at exit.
  fs::remove_all(work, ec);
}
