// A save-edit rewrites only the index rows of the lines it changed, and a remembered
// answer outlives an edit only when that edit cannot change it.
#include <algorithm>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include <SQLiteCpp/Statement.h>

#include "database_access.h"
#include "search_fixture.h"

namespace quorvel::testing {
namespace {

using Row = std::tuple<int, std::string, double, double, std::string>;  // part, speaker, start, end, text

// The index rows of a document by id.
std::map<std::int64_t, Row> rows_of(SearchFixture& f, const std::string& doc) {
  auto lock = DatabaseTestAccess::lock(f.s.db);
  SQLite::Statement q(DatabaseTestAccess::handle(f.s.db),
                      "SELECT id, segment_index, speaker, start_time, end_time, text FROM search_lines "
                      "WHERE document_id = :d");
  q.bind(":d", doc);
  std::map<std::int64_t, Row> out;
  while (q.executeStep())
    out[q.getColumn(0).getInt64()] = {q.getColumn(1).getInt(), q.getColumn(2).getString(), q.getColumn(3).getDouble(),
                                      q.getColumn(4).getDouble(), q.getColumn(5).getString()};
  return out;
}

// Both full-text indexes agree with the rows they index.
void expect_indexes_intact(SearchFixture& f) {
  auto lock = DatabaseTestAccess::lock(f.s.db);
  for (const char* table : {"search_fts", "search_words"})
    EXPECT_NO_THROW(DatabaseTestAccess::handle(f.s.db).exec(std::string("INSERT INTO ") + table + " (" + table +
                                                            ", rank) VALUES ('integrity-check', 1)"))
        << table;
}

http::Response save(SearchFixture& f, const std::string& seg, const json& lines) {
  return f.post("/api/editorial/segments/" + seg + "/save-edit", {{"editor_name", "Anna"}, {"segments", lines}});
}

const json kSix = json::array({line(1, 2, "Chair", "Call to order"), line(3, 4, "Clerk", "Roll call of members"),
                               line(5, 6, "Chair", "The library budget"), line(7, 8, "Member", "A question on roads"),
                               line(9, 10, "Chair", "The harbour plan"), line(11, 12, "Clerk", "Adjourned")});

// The rows of a document part by part, each part's in the order of their ids.
std::vector<Row> ordered_rows(SearchFixture& f, const std::string& doc) {
  std::vector<Row> out;
  for (const auto& [id, row] : rows_of(f, doc)) out.push_back(row);
  std::stable_sort(out.begin(), out.end(), [](const Row& a, const Row& b) { return std::get<0>(a) < std::get<0>(b); });
  return out;
}

// A save of one part places its lines in the index as a rebuild of the whole document does:
// in recording time, in time order, without the ones inside the overlap with the part
// before or without text.
TEST(SaveEditRows, OfALaterPartMatchWhatARebuildWrites) {
  SearchFixture f;
  const auto doc = f.document("Council");
  f.segment(doc, "part1.mp4", 60, json::array({line(1, 3, "Chair", "opening words")}));
  const auto second =
      f.segment(doc, "part2.mp4", 60, json::array({line(10, 12, "Clerk", "second part")}), SegmentStatus::InReview);
  f.segment(doc, "part3.mp4", 60, json::array({line(10, 12, "Clerk", "third part")}));
  const json lines =
      json::array({line(0.5, 1.5, "Chair", "heard in the overlap"), line(30.0004, 31.1236, "Clerk", "late"),
                   line(20, 22, "Member", "early"), line(25, 26, "Member", ""), line(20, 21, "Chair", "early too"),
                   line(1.9, 2.4, "Chair", "past the overlap")});
  ASSERT_EQ(save(f, second, lines).status, 200);
  const auto saved = ordered_rows(f, doc);
  ASSERT_EQ(f.post("/api/search/reindex").status, 200);
  EXPECT_EQ(saved, ordered_rows(f, doc));
  using R = Row;
  EXPECT_EQ(saved,
            (std::vector<Row>{R{0, "Chair", 1, 3, "opening words"}, R{1, "Chair", 59.9, 60.4, "past the overlap"},
                              R{1, "Member", 78, 80, "early"}, R{1, "Chair", 78, 79, "early too"},
                              R{1, "Clerk", 88, 89.124, "late"}, R{2, "Clerk", 126, 128, "third part"}}));
}

struct RowEdit {
  const char* name;
  std::function<void(json&)> edit;
  std::size_t kept;  // rows that must keep their id and content
};

class SaveEditRows : public ::testing::TestWithParam<RowEdit> {};

TEST_P(SaveEditRows, TouchOnlyTheChangedLines) {
  SearchFixture f;
  const auto doc = f.document("Council");
  const auto seg = f.segment(doc, "a.mp4", 60, kSix);
  // Rows after the edited ones, so that a row removed and added again gets a new id.
  f.segment(f.document("Later"), "b.mp4", 60, json::array({line(1, 2, "Chair", "Later words")}));
  const auto before = rows_of(f, doc);
  json edited = kSix;
  GetParam().edit(edited);
  ASSERT_EQ(save(f, seg, edited).status, 200);
  const auto after = rows_of(f, doc);

  // The rows are the edited transcript, whatever was kept.
  std::vector<Row> want, got;
  for (const auto& l : edited) want.emplace_back(0, l["speaker"], l["start"], l["end"], l["text"]);
  for (const auto& [id, row] : after) got.push_back(row);
  std::sort(want.begin(), want.end());
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, want);
  std::size_t kept = 0;
  for (const auto& [id, row] : before)
    if (const auto it = after.find(id); it != after.end() && it->second == row) ++kept;
  EXPECT_EQ(kept, GetParam().kept);
  expect_indexes_intact(f);
  // What the index finds follows the rows.
  for (const auto& l : edited) {
    const std::string word = l["text"].get<std::string>().substr(l["text"].get<std::string>().rfind(' ') + 1);
    const auto texts = texts_of(f.get_json("/api/search?q=" + form(word))["results"]);
    EXPECT_NE(std::find(texts.begin(), texts.end(), l["text"]), texts.end()) << word;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Search, SaveEditRows,
    ::testing::Values(RowEdit{"nothing", [](json&) {}, 6},
                      RowEdit{"one_text", [](json& l) { l[2]["text"] = "The museum budget"; }, 5},
                      RowEdit{"two_texts_apart",
                              [](json& l) {
                                l[1]["text"] = "Roll call of everyone";
                                l[4]["text"] = "The harbour vote";
                              },
                              4},
                      RowEdit{"speaker_only", [](json& l) { l[3]["speaker"] = "Chair"; }, 5},
                      RowEdit{"times_only", [](json& l) { l[5]["start"] = 11.5; }, 5},
                      RowEdit{"line_added_inside", [](json& l) { l.insert(l.begin() + 3, line(6, 7, "Clerk", "Noted")); },
                              6},
                      RowEdit{"line_removed_inside", [](json& l) { l.erase(l.begin() + 2); }, 5},
                      RowEdit{"line_added_at_the_end", [](json& l) { l.push_back(line(13, 14, "Chair", "Recess")); }, 6},
                      RowEdit{"first_line_removed", [](json& l) { l.erase(l.begin()); }, 5},
                      RowEdit{"all_emptied", [](json& l) { l = json::array(); }, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// Two documents: the one edited, and one whose line the remembered answers hold.
struct Remembering : SearchFixture {
  std::string edited_doc, watched_doc, seg;
  Remembering() {
    edited_doc = document("Edited");
    seg = segment(edited_doc, "a.mp4", 60, lines());
    watched_doc = document("Watched");
    segment(watched_doc, "w.mp4", 60, json::array({line(10, 12, "Chair", "The council budget is open")}));
  }
  static json lines() {
    return json::array({line(1, 2, "Chair", "Residents asked about the park"),
                        line(3, 4, "Clerk", "Another budget question"), line(5, 6, "Member", "The council votes now")});
  }
  // Moves the watched line behind the index's back: no generation, no edit. Only an
  // answer read anew shows it.
  void move_watched_line() {
    auto lock = DatabaseTestAccess::lock(s.db);
    SQLite::Statement q(DatabaseTestAccess::handle(s.db),
                        "UPDATE search_lines SET start_time = 99 WHERE document_id = :d");
    q.bind(":d", watched_doc);
    q.exec();
  }
  double watched_start(const json& reply) {
    for (const auto& h : reply["results"])
      if (h["document_id"] == watched_doc) return h["start"];
    return -1;
  }
};

struct Survival {
  const char* name;
  std::string query;
  std::function<void(json&)> edit;
  bool kept;
  std::vector<std::string> texts;  // of the answer after the edit, best first (shorter lines first)
};

class EditsAndRemembered : public ::testing::TestWithParam<Survival> {};

TEST_P(EditsAndRemembered, AnAnswerOutlivesOnlyEditsThatCannotChangeIt) {
  const auto& c = GetParam();
  Remembering f;
  const std::string target = "/api/search?q=" + form(c.query);
  const auto first = f.get_json(target);
  ASSERT_DOUBLE_EQ(f.watched_start(first), 10);
  f.move_watched_line();
  ASSERT_DOUBLE_EQ(f.watched_start(f.get_json(target)), 10) << "the answer is remembered";

  json edited = Remembering::lines();
  c.edit(edited);
  ASSERT_EQ(save(f, f.seg, edited).status, 200);
  const auto after = f.get_json(target);
  EXPECT_DOUBLE_EQ(f.watched_start(after), c.kept ? 10 : 99);
  EXPECT_EQ(texts_of(after["results"]), c.texts);
  EXPECT_EQ(after["total"], c.texts.size());
}

const std::string kBoth = "council budget", kCouncilWord = "council";
const std::vector<std::string> kWatched = {"The council budget is open"};

INSTANTIATE_TEST_SUITE_P(
    Search, EditsAndRemembered,
    ::testing::Values(
        // Neither matched nor matches, and the index's totals are the same.
        Survival{"unrelated_same_length", kBoth, [](json& l) { l[0]["text"] = "Residents asked about the pool"; }, true,
                 kWatched},
        Survival{"unrelated_same_length_single_word", kCouncilWord,
                 [](json& l) { l[0]["text"] = "Residents asked about the pool"; }, true,
                 {"The council votes now", "The council budget is open"}},
        // The average line length moves every score.
        Survival{"unrelated_longer", kBoth, [](json& l) { l[0]["text"] = "Residents asked about the new pool"; }, false,
                 kWatched},
        Survival{"unrelated_line_added", kBoth, [](json& l) { l.push_back(line(7, 8, "Chair", "Recess")); }, false,
                 kWatched},
        Survival{"unrelated_line_removed", kBoth, [](json& l) { l.erase(l.begin()); }, false, kWatched},
        // A line with one of the words moves that word's weight, though it never matched.
        Survival{"one_of_the_words", kBoth, [](json& l) { l[1]["text"] = "Another budget matter"; }, false, kWatched},
        Survival{"newly_matching", kBoth, [](json& l) { l[0]["text"] = "Residents asked council budget now"; }, false,
                 {"Residents asked council budget now", "The council budget is open"}},
        Survival{"no_longer_matching", kCouncilWord, [](json& l) { l[2]["text"] = "The chair votes now"; }, false,
                 kWatched},
        Survival{"speaker_of_a_hit", kCouncilWord, [](json& l) { l[2]["speaker"] = "Chair"; }, false,
                 {"The council votes now", "The council budget is open"}},
        Survival{"time_of_a_hit", kCouncilWord, [](json& l) { l[2]["start"] = 5.5; }, false,
                 {"The council votes now", "The council budget is open"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(EditsAndRemembered, WhatAHitShowsFollowsTheEdit) {
  Remembering f;
  const auto before = f.get_json("/api/search?q=council")["results"];
  ASSERT_EQ(before.size(), 2u);
  json edited = Remembering::lines();
  edited[2]["speaker"] = "Chair";
  edited[2]["start"] = 5.5;
  ASSERT_EQ(save(f, f.seg, edited).status, 200);
  for (const auto& h : f.get_json("/api/search?q=council")["results"]) {
    if (h["document_id"] != f.edited_doc) continue;
    EXPECT_EQ(h["speaker"], "Chair");
    EXPECT_DOUBLE_EQ(h["start"].get<double>(), 5.5);
  }
}

// Scores weigh a line's length against the average, so an edit far from every hit can
// reorder them: a short line with the word once against a long one with it twice.
TEST(EditsAndRemembered, AnUnrelatedEditThatMovesTheAverageLengthReorders) {
  SearchFixture f;
  const auto doc = f.document("Council");
  json lines = json::array({line(1, 2, "Chair", "council one two three four"),
                            line(3, 4, "Chair",
                                 "council council a1 a2 a3 a4 a5 a6 a7 a8 a9 b1 b2 b3 b4 b5 b6 b7 b8 b9")});
  for (int i = 0; i < 8; ++i) lines.push_back(line(10 + i, 11 + i, "Clerk", "alpha beta gamma delta epsilon"));
  const auto seg = f.segment(doc, "a.mp4", 60, lines);
  auto order = [&] { return texts_of(f.get_json("/api/search?q=council")["results"]); };
  const auto short_first = order();
  ASSERT_EQ(short_first.size(), 2u);
  ASSERT_EQ(short_first[0], "council one two three four");

  std::string padding = "alpha";
  for (int i = 0; i < 400; ++i) padding += " filler";
  lines[9]["text"] = padding;
  ASSERT_EQ(save(f, seg, lines).status, 200);
  const auto now = order();
  // The order a fresh reading gives, which the next page must show.
  ASSERT_EQ(f.post("/api/search/reindex").status, 200);
  EXPECT_EQ(now, order());
  EXPECT_EQ(now, (std::vector<std::string>{short_first[1], short_first[0]}));
}

}  // namespace
}  // namespace quorvel::testing
