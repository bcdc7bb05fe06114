// A three-hour council meeting: 40 attendees, 30 agenda items, 50 motions each voted
// on by everyone, and a linked 4,000-line transcript. Prints the preview time, the
// generation time per format, and the PDF's pages per second against pdftotext
// reading the same file back.

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <random>
#include <string>

#include <nlohmann/json.hpp>

#include "api_harness.h"
#include "command_output.h"
#include "services_fixture.h"
#include "store/editorial_store.h"

using namespace quorvel;
using nlohmann::json;
using Clock = std::chrono::steady_clock;

namespace {

double ms_since(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

// Sends a JSON body through the router without a socket. Any status outside 2xx throws with the
// path and the reply body, and an empty 2xx body returns a null json.
json post(const http::Router& r, const std::string& path, const json& body) {
  auto reply = testing::call(r, "POST", path, body.dump());
  if (reply.status / 100 != 2) throw std::runtime_error(path + ": " + reply.body);
  return reply.body.empty() ? json() : json::parse(reply.body);
}

using quorvel::testing::run;

}  // namespace

int main() {
  std::vector<TranscriptLine> transcript;
  const char* words[] = {"budget",  "council",  "motion",   "road",     "library",   "we",
                         "should",  "consider", "the",      "proposal", "residents", "park",
                         "funding", "and",      "schedule", "vote",     "amendment"};
  std::mt19937 rng(7);
  // Builds 4000 lines of between 8 and 37 words, with the bound drawn anew at each step. Each line
  // lasts 2.5 s and a new one starts every 2.7 s, so the last starts at 3999 × 2.7 ≈ 10800 s,
  // about three hours. The fixed seed makes every run the same.
  for (int i = 0; i < 4000; ++i) {
    std::string text;
    for (int w = 0; w < 8 + static_cast<int>(rng() % 30); ++w) text += std::string(w ? " " : "") + words[rng() % 17];
    transcript.push_back({i * 2.7, i * 2.7 + 2.5, "Speaker " + std::to_string(rng() % 40), text + "."});
  }
  {
    testing::ServicesOptions options;
    // The hook ignores the document id it is given and returns the same lines for any document.
    options.meeting_transcripts = [&](const std::string&) { return std::optional(transcript); };
    testing::TestServices services(std::move(options));
    const http::Router& router = services.router;
    // The transcript comes from `transcript`; the meeting only has to link a document.
    const std::string doc = EditorialStore(services.db).document_for_folder("/watch/council", "council").id;

    const std::string m = post(router, "/api/meetings",
                               {{"title", "City Council Regular Meeting"},
                                {"body_name", "City Council"},
                                {"document_id", doc},
                                {"scheduled_start", "2024-03-05T19:00:00"}})["id"];
    const std::string base = "/api/meetings/" + m;
    std::vector<std::string> people;
    json roll = json::array();
    for (int i = 0; i < 40; ++i) {
      // Attendee names include non-ASCII Greek letters, which every generated format then has to
      // carry.
      people.push_back(post(router, base + "/attendees", {{"name", "Member Ζωή " + std::to_string(i)}})["id"]);
      // Every ninth attendee (i = 0, 9, 18, 27, 36) is absent, which makes five of the 40.
      roll.push_back({{"attendee_id", people.back()}, {"attendance", i % 9 ? "present" : "absent"}});
    }
    post(router, base + "/roll-call", {{"attendees", roll}});
    std::vector<std::string> items;
    // Every third item, starting with the first, is an action item, which makes 10 of 30; items
    // start 360 s apart in the video.
    for (int i = 0; i < 30; ++i)
      items.push_back(post(router, base + "/agenda",
                           {{"title", "Item " + std::to_string(i + 1)},
                            {"item_type", i % 3 ? "discussion" : "action"},
                            {"sort_order", i},
                            {"video_timestamp", i * 360.0}})["id"]);
    // Motion i goes to item i mod 30, so items 0 to 19 get two motions each and items 20 to 29 get
    // one.
    for (int i = 0; i < 50; ++i) {
      const std::string motion =
          post(router, base + "/motions",
               {{"motion_text", "Motion " + std::to_string(i) + " to approve the proposal as amended"},
                {"agenda_item_id", items[i % 30]},
                {"moved_by", "Member 1"},
                {"seconded_by", "Member 2"}})["id"];
      json votes = json::array();
      for (std::size_t p = 0; p < people.size(); ++p)
        votes.push_back({{"attendee_id", people[p]}, {"vote", (p + i) % 3 ? "yea" : "nay"}});
      post(router, base + "/motions/" + motion + "/votes/bulk", votes);
    }

    std::cout << "meeting: 40 attendees, 30 agenda items, 50 motions x 40 votes, 4000 transcript lines\n";
    // Each template's preview is timed five times and only the fastest is kept.
    for (const char* type : {"summary", "verbatim", "action_item"}) {
      double best = 1e9;
      for (int rep = 0; rep < 5; ++rep) {
        const auto t = Clock::now();
        auto r = testing::call(router, "GET", base + "/minutes/preview?template_type=" + std::string(type));
        if (r.status != 200) return 1;
        best = std::min(best, ms_since(t));
      }
      std::cout << "preview " << type << ": " << best << " ms (best of 5)\n";
    }
    for (const char* type : {"summary", "verbatim"}) {
      for (const char* format : {"txt", "docx", "pdf"}) {
        const auto t = Clock::now();
        // Only the generate call is timed. The download afterwards just finds the file, to report
        // its size and, for PDF, its page count.
        auto gen = post(router, base + "/minutes/generate", {{"template_type", type}, {"format", format}});
        const double took = ms_since(t);
        auto file = testing::call(router, "GET", base + "/minutes/download/" + gen["filename"].get<std::string>());
        const auto path = file.file->path;
        std::cout << "generate " << type << " " << format << ": " << took << " ms, "
                  << std::filesystem::file_size(path) / 1024 << " KiB";
        if (std::string(format) == "pdf") {
          const std::string info = run("pdfinfo '" + path.string() + "'");
          // Takes the number after "Pages:" in pdfinfo's output; stoi skips the spaces in front of
          // it.
          const int pages = std::stoi(info.substr(info.find("Pages:") + 6));
          const auto r = Clock::now();
          run("pdftotext '" + path.string() + "' /dev/null");
          const double read = ms_since(r);
          // Both rates convert milliseconds to seconds, so 12 pages written in 300 ms give 12 /
          // 0.3 = 40 pages/s.
          std::cout << ", " << pages << " pages: written at " << pages / (took / 1000) << " pages/s, pdftotext reads "
                    << pages / (read / 1000) << " pages/s";
        }
        std::cout << '\n';
      }
    }
  }
  return 0;
}
