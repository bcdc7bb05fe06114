// 500,000 generated transcript lines (100 documents of 10 parts of 500 lines, about 200
// hours of meetings). Prints:
//  - the whole reindex;
//  - search p50/p99 over loopback with 16 concurrent clients for a common, a rare and a
//    multi-word query, beside the same query run bare in the sqlite3 shell on the same
//    table (our overhead as a ratio);
//  - the index upkeep of a save-edit of a 500-line part (one line changed, every line);
//  - the first page after a save-edit of an unrelated line, beside the bare query.
// Usage: search_bench [lines]   (a multiple of 5,000; default 500000)
//        QUORVEL_SERVER=path/to/quorvel-server search_bench ...   to time another build's server

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <regex>
#include <sstream>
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
#include "store/editorial_store.h"
#include "store/search_store.h"

using namespace quorvel;
using json = nlohmann::json;
using bench::Clock;
using bench::ms_since;
using bench::percentile;
namespace fs = std::filesystem;

namespace {

using quorvel::testing::run;

// Words drawn with a long tail, as speech has: a few very common, most rare.
struct Vocabulary {
  std::vector<std::string> words;
  std::mt19937 rng{11};
  Vocabulary() {
    for (const char* w : {"the", "council", "motion", "budget", "we", "should", "consider", "proposal", "residents",
                          "park", "funding", "and", "schedule", "vote", "amendment", "road", "library", "chair"})
      words.push_back(w);
    const char* syllables[] = {"ka", "lo", "mi", "ter", "van", "dro", "sel", "pur", "ne", "gost", "ril", "bam"};
    for (int i = 0; i < 20000; ++i) {
      std::string w;
      for (int k = 0, n = 2 + i % 3; k < n; ++k) w += syllables[(i * 7 + k * 5 + i / 12) % 12];
      words.push_back(w + std::to_string(i % 97));
    }
  }
  std::string sentence() {
    std::string s;
    const int n = 8 + static_cast<int>(rng() % 10);
    for (int i = 0; i < n; ++i) {
      // Zipf-like: the index is the square of a uniform draw over the list.
      const double u = std::uniform_real_distribution<double>(0, 1)(rng);
      const auto at = static_cast<std::size_t>(u * u * u * static_cast<double>(words.size() - 1));
      s += (i ? " " : "") + words[at];
    }
    return s;
  }
};

std::string form(const std::string& v) {
  std::string out;
  for (char c : v) out += c == ' ' ? '+' : c;
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  const long lines_wanted = argc > 1 ? std::stol(argv[1]) : 500000;
  const int parts_per_doc = 10, lines_per_part = 500;
  const long docs = std::max(1L, lines_wanted / (parts_per_doc * lines_per_part));
  const fs::path data = fs::temp_directory_path() / ("quorvel-search-bench-" + std::to_string(::getpid()));
  fs::create_directories(data);
  const fs::path db_path = data / "quorvel.db";
  Vocabulary vocab;
  std::string rare_word, some_segment;
  json part_lines;  // the transcript of `some_segment`, held by the editor "Bench"
  {
    Database db(db_path.string());
    auto t = Clock::now();
    {
      // The stored transcripts, written straight to the tables (the index comes after).
      auto tx = DatabaseTestAccess::transaction(db);
      SQLite::Statement doc(tx.db(),
                            "INSERT INTO editorial_documents (id, name, folder, status, created_at, "
                            "updated_at) VALUES (:id, :name, :folder, 'review', :now, :now)");
      SQLite::Statement seg(tx.db(),
                            "INSERT INTO editorial_segments (id, document_id, segment_index, "
                            "original_filename, source_path, source_size, source_mtime, status, claimed_by, duration, "
                            "transcript_json, created_at, updated_at) VALUES (:id, :doc, :i, :name, :path, "
                            "1, 1, 'in_review', 'Bench', 720, :lines, :now, :now)");
      const std::string now = now_iso();
      long said = 0;
      for (long d = 0; d < docs; ++d) {
        const std::string id = new_id(IdKind::Document);
        doc.bind(":id", id);
        doc.bind(":name", "Meeting " + std::to_string(d));
        doc.bind(":folder", "/bench/" + std::to_string(d));
        doc.bind(":now", now);
        doc.exec();
        doc.reset();
        for (int p = 0; p < parts_per_doc; ++p) {
          json lines = json::array();
          for (int l = 0; l < lines_per_part; ++l)
            lines.push_back({{"start", 3 + l * 1.4},
                             {"end", 4 + l * 1.4},
                             {"speaker", "SPEAKER_0" + std::to_string(l % 6)},
                             {"text", vocab.sentence() + (++said % 40000 == 0 ? " zephyrine" : "")}});
          const std::string sid = new_id();
          if (some_segment.empty()) some_segment = sid;
          seg.bind(":id", sid);
          seg.bind(":doc", id);
          seg.bind(":i", p);
          seg.bind(":name", "part" + std::to_string(p) + ".mp4");
          seg.bind(":path", "/bench/part" + std::to_string(p) + ".mp4");
          seg.bind(":lines", lines.dump());
          seg.bind(":now", now);
          seg.exec();
          seg.reset();
        }
      }
      tx.commit();
    }
    std::printf("generated %ld documents, %ld lines in %.1f s\n", docs, docs * parts_per_doc * lines_per_part,
                ms_since(t) / 1000);
    SearchStore search(db);
    t = Clock::now();
    const auto indexed = search.reindex();
    std::printf("reindex: %lld lines in %.2f s\n", static_cast<long long>(indexed), ms_since(t) / 1000);

    // A word said once in every 40,000 lines.
    rare_word = "zephyrine";

    // Save-edits of a 500-line part: the store's write with its index upkeep, and the
    // upkeep alone, when one line changes and when every line does (each time another
    // text, so that every save is a change).
    EditorialStore store(db);
    const auto s = *store.segment(some_segment);
    auto edit_of = [&](int i, bool every) {
      json edited = s.transcript;
      for (std::size_t k = 0; k < (every ? edited.size() : 1); ++k)
        edited[k]["text"] = "an edited line " + std::to_string(i) + " " + std::to_string(k);
      return edited;
    };
    for (const bool every : {false, true}) {
      std::vector<double> with_index, upkeep;
      for (int i = 0; i < 10; ++i) {
        t = Clock::now();
        store.apply_hold(s.id, s.hold, s.hold, edit_of(2 * i, every));
        with_index.push_back(ms_since(t));
        const json stored = edit_of(2 * i + 1, every);
        {
          auto tx = DatabaseTestAccess::transaction(db);
          SQLite::Statement q(tx.db(), "UPDATE editorial_segments SET transcript_json = :t WHERE id = :id");
          q.bind(":t", stored.dump());
          q.bind(":id", s.id);
          q.exec();
          tx.commit();
        }
        t = Clock::now();
        {
          auto tx = DatabaseTestAccess::transaction(db);
          index_segment_lines(tx.db(), s.id, stored);
          tx.commit();
        }
        upkeep.push_back(ms_since(t));
      }
      std::printf("save-edit of a 500-line part, %s changed: %.1f ms median; its index upkeep alone %.1f ms median "
                  "(goal for one line: <= 30 ms)\n",
                  every ? "every line" : "one line", percentile(with_index, 0.5), percentile(upkeep, 0.5));
    }
    store.apply_hold(s.id, s.hold, s.hold, s.transcript);
    part_lines = s.transcript;
  }

  // QUORVEL_SERVER names another build's server to compare against.
  bench::Server server(data, std::getenv("QUORVEL_SERVER") ? std::getenv("QUORVEL_SERVER") : QUORVEL_SERVER_BINARY);
  const std::vector<std::pair<std::string, std::string>> queries = {
      {"common", "council"}, {"rare", rare_word}, {"multi-word", "budget amendment proposal"}};
  for (const auto& [kind, q] : queries) {
    const int clients = 16, per_client = 40;
    long long total = -1;
    {
      auto r = testing::request(server.port, "GET", "/api/search?q=" + form(q) + "&limit=50");
      total = json::parse(r.body)["total"].get<long long>();
    }
    // Repeated: every client asks the same page (answers are remembered per index state).
    // Distinct: every request asks a page of its own; the query is ranked once per index
    // state and its pages read from that ranking.
    auto load = [&](bool distinct, int& failures) {
      std::vector<std::vector<double>> times(clients);
      std::atomic<int> failed{0};
      std::vector<std::thread> threads;
      for (int c = 0; c < clients; ++c)
        threads.emplace_back([&, c] {
          for (int i = 0; i < per_client; ++i) {
            const int n = c * per_client + i;
            const std::string page =
                distinct ? "&limit=" + std::to_string(1 + n % 500) + "&offset=" + std::to_string(n / 500) : "&limit=50";
            const auto t = Clock::now();
            auto r = testing::request(server.port, "GET", "/api/search?q=" + form(q) + page);
            times[c].push_back(ms_since(t));
            if (r.status != 200) ++failed;
          }
        });
      for (auto& th : threads) th.join();
      failures = failed.load();
      std::vector<double> all;
      for (const auto& v : times) all.insert(all.end(), v.begin(), v.end());
      return all;
    };
    int failures = 0, distinct_failures = 0;
    const auto all = load(false, failures);
    const auto fresh = load(true, distinct_failures);
    // One client alone, a page of its own each time: what one search costs us, beside the bare query.
    std::vector<double> alone;
    for (int i = 0; i < 20; ++i) {
      const auto t = Clock::now();
      testing::request(server.port, "GET", "/api/search?q=" + form(q) + "&limit=50&offset=" + std::to_string(1 + i));
      alone.push_back(ms_since(t));
    }

    // The first page after each change of the index, which ranks every match anew: one
    // client, then 16 at once (who share one ranking).
    const std::string bump = "sqlite3 '" + db_path.string() + "' 'UPDATE search_state SET generation = generation + 1'";
    std::vector<double> first, first_together;
    for (int i = 0; i < 10; ++i) {
      run(bump);
      const auto t = Clock::now();
      testing::request(server.port, "GET", "/api/search?q=" + form(q) + "&limit=50");
      first.push_back(ms_since(t));
    }
    for (int i = 0; i < 5; ++i) {
      run(bump);
      std::vector<std::thread> threads;
      std::vector<double> times(clients);
      for (int c = 0; c < clients; ++c)
        threads.emplace_back([&, c] {
          const auto t = Clock::now();
          testing::request(server.port, "GET", "/api/search?q=" + form(q) + "&limit=50&offset=" + std::to_string(c));
          times[c] = ms_since(t);
        });
      for (auto& th : threads) th.join();
      first_together.insert(first_together.end(), times.begin(), times.end());
    }

    // The first page after a save-edit of a line that holds none of the searched words,
    // through the server: once with as many words as before, once with one more (which
    // moves the index's average line length, and so every score).
    std::size_t unrelated = 0;
    while (unrelated + 1 < part_lines.size()) {
      const std::string text = " " + part_lines[unrelated]["text"].get<std::string>() + " ";
      bool holds = false;
      for (const char* w : {"council", "budget", "amendment", "proposal", "zephyrine"})
        holds = holds || text.find(std::string(" ") + w + " ") != std::string::npos;
      if (!holds) break;
      ++unrelated;
    }
    auto after_edits = [&](bool longer) {
      std::vector<double> times;
      const std::string original = part_lines[unrelated]["text"];
      const auto words = std::count(original.begin(), original.end(), ' ') + 1;
      for (int i = 0; i < 10; ++i) {
        json edited = part_lines;
        std::string text;
        for (long w = 0; w < words; ++w) text += (w ? " edited" : "edited") + std::string(1, char('a' + (i + w) % 26));
        edited[unrelated]["text"] = longer ? text + (i % 2 ? " once" : " more") + (i % 2 ? "" : " words") : text;
        const auto saved = testing::request(server.port, "POST", "/api/editorial/segments/" + some_segment + "/save-edit",
                                            {{"content-type", "application/json"}},
                                            json({{"editor_name", "Bench"}, {"segments", edited}}).dump());
        if (saved.status != 200) std::printf("    save-edit failed: %d %s\n", saved.status, saved.body.c_str());
        const auto t = Clock::now();
        testing::request(server.port, "GET", "/api/search?q=" + form(q) + "&limit=50");
        times.push_back(ms_since(t));
      }
      return times;
    };
    const auto after_same_length = after_edits(false), after_longer = after_edits(true);

    // The same query bare in the shell: the hits page and the count, as the server runs both.
    std::string quoted;
    {
      std::istringstream words(q);
      std::string w;
      while (words >> w) quoted += (quoted.empty() ? "" : " AND ") + ("\"" + w + "\"");
    }
    const std::string sql_file = (data / "bare.sql").string();
    {
      std::ofstream sql(sql_file);
      sql << ".timer on\n";
      for (int i = 0; i < 20; ++i)
        sql << "SELECT COUNT(*) FROM (SELECT l.id FROM search_fts JOIN search_lines l ON l.id = search_fts.rowid "
               "WHERE search_fts MATCH '"
            << quoted << "' ORDER BY search_fts.rank LIMIT 50);\n"
            << "SELECT COUNT(*) FROM search_fts WHERE search_fts MATCH '" << quoted << "';\n";
    }
    const std::string out = run("sqlite3 '" + db_path.string() + "' < '" + sql_file + "' 2>&1");
    std::vector<double> bare;
    const std::regex timer(R"(Run Time: real ([0-9.]+))");
    double pair = 0;
    int k = 0;
    for (auto it = std::sregex_iterator(out.begin(), out.end(), timer); it != std::sregex_iterator(); ++it) {
      pair += std::stod((*it)[1]) * 1000;
      if (++k % 2 == 0) {
        bare.push_back(pair);
        pair = 0;
      }
    }
    const double bare_p50 = bare.empty() ? 0 : percentile(bare, 0.5);
    std::printf(
        "%-10s q=\"%s\" (%lld hits), 16 clients x %d, goal p99 < 50 ms:\n"
        "    repeated page: p50 %.2f ms, p99 %.2f ms; distinct pages: p50 %.2f ms, p99 %.2f ms; failures %d\n"
        "    one client, distinct pages: p50 %.2f ms; bare sqlite3 shell, one at a time: p50 %.2f ms; "
        "ratio %.2f\n"
        "    first page after a change of the index: one client p50 %.2f ms; 16 clients at once p50 %.2f ms, "
        "max %.2f ms\n"
        "    first page after an unrelated save-edit (goal <= 1.2 x bare): same word count p50 %.2f ms (%.2f x bare); "
        "one word more or less p50 %.2f ms (%.2f x bare)\n",
        kind.c_str(), q.c_str(), total, per_client, percentile(all, 0.5), percentile(all, 0.99), percentile(fresh, 0.5),
        percentile(fresh, 0.99), failures + distinct_failures, percentile(alone, 0.5), bare_p50,
        bare_p50 > 0 ? percentile(alone, 0.5) / bare_p50 : 0.0, percentile(first, 0.5), percentile(first_together, 0.5),
        percentile(first_together, 1.0), percentile(after_same_length, 0.5),
        bare_p50 > 0 ? percentile(after_same_length, 0.5) / bare_p50 : 0.0, percentile(after_longer, 0.5),
        bare_p50 > 0 ? percentile(after_longer, 0.5) / bare_p50 : 0.0);
  }
  if (argc > 2 && std::string(argv[2]) == "keep") {
    std::printf("kept %s\n", data.c_str());
    return 0;
  }
  std::error_code ec;
  fs::remove_all(data, ec);
}
