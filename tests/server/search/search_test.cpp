// The transcript search over the routes: odd input, filters, paging, and an index that
// follows every change to a transcript.
#include <algorithm>
#include <cctype>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include <zip.h>

#include "database_access.h"
#include "search/query.h"
#include "services/start_up.h"
#include "search_fixture.h"
#include "temp_dir.h"

namespace quorvel::testing {
namespace {

// Lower-cases byte by byte so that hit texts can be compared with the lower-case fragments of
// OddQuery; the cast to unsigned char keeps bytes above 127, such as those of a UTF-8 accented
// letter, valid input to std::tolower.
std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

// Six lines over 0 to 29 seconds, stored in a 30-second segment; "budget" appears on the second
// line and "Budgets" on the last, so stemmed budget queries count 2 hits, while "library",
// "parking", "NEAR", "Don't" and the accented word each sit on exactly one line.
const json kCouncil = json::array({
    line(0, 4, "Chair", "Call the meeting to order please"),
    line(5, 9, "Clerk", "The first item is the library budget"),
    line(10, 14, "Owner", "Caf\xC3\xA9 owners asked about parking downtown"),
    line(15, 19, "Member", "The boats moored NEAR the river bank"),
    line(20, 24, "Member", "Don't close the pool this summer"),
    line(25, 29, "Chair", "Budgets for parks are next"),
});

// One search case: `hits` is checked against both the size of "results" and "total"; cases with
// zero hits pass an empty fragment, and the loop over hits never runs for them.
struct OddQuery {
  const char* name;
  std::string q;
  std::size_t hits;
  const char* every_hit_contains;  // lower-cased text every hit holds; empty: none
};

// Holds no state of its own: each test body builds a fresh SearchFixture, so no index is shared
// between cases.
class OddQueries : public ::testing::TestWithParam<OddQuery> {};

// Indexes kCouncil as one reviewed segment of a document with no linked meeting, then sends the
// case's query form-encoded and checks the count, the fragment in each hit, the document fields
// and the keys every hit carries.
TEST_P(OddQueries, AnswerWithHitsThatHoldTheWords) {
  SearchFixture f;
  const auto doc = f.document("Council");
  f.segment(doc, "part1.mp4", 30, kCouncil);
  const auto& c = GetParam();
  // form() turns a NUL byte into %00 and other non-word bytes into %XX, so the control-character
  // cases reach the server whole; those cases build their query with an explicit length because a
  // plain literal would end at the first NUL.
  const auto r = f.get("/api/search?q=" + form(c.q));
  ASSERT_EQ(r.status, 200) << r.body;
  const auto j = body_json(r);
  ASSERT_TRUE(j["results"].is_array());
  EXPECT_EQ(j["results"].size(), c.hits) << j.dump();
  EXPECT_EQ(j["total"], c.hits);
  for (const auto& h : j["results"]) {
    // For example "NEAR" hits "The boats moored NEAR the river bank", which lower() turns into
    // text holding "near".
    EXPECT_NE(lower(h["text"].get<std::string>()).find(c.every_hit_contains), std::string::npos) << h.dump();
    EXPECT_EQ(h["document_id"], doc);
    EXPECT_EQ(h["document_name"], "Council");
    EXPECT_FALSE(h.contains("document_category"));  // no meeting is linked
    for (const char* key : {"segment_index", "speaker", "start", "end"}) EXPECT_TRUE(h.contains(key)) << key;
  }
}

// Operators are read as plain words: "budget OR parks" needs a line with "or" as well, so it finds
// nothing; "text:library" needs "text"; "bank NEAR(the river)" needs bank, the and river on one
// line and finds the boats line. Stemming lets "budgets" find both budget lines and "asking" find
// "asked"; "library parking" finds 0 because matching is per line. Adjacent string literals in the
// control cases keep a \x escape from swallowing the hex letters b and d of "budget".
INSTANTIATE_TEST_SUITE_P(
    Search, OddQueries,
    ::testing::Values(
        OddQuery{"plain", "library", 1, "library"}, OddQuery{"upper_case", "LIBRARY", 1, "library"},
        OddQuery{"stemmed_plural", "budgets", 2, "budget"}, OddQuery{"stemmed_verb", "asking", 1, "asked"},
        OddQuery{"diacritics_dropped", "cafe", 1, "owners"}, OddQuery{"diacritics_typed", "caf\xC3\xA9", 1, "owners"},
        OddQuery{"every_word_must_match", "library budget", 1, "library"},
        OddQuery{"words_on_different_lines", "library parking", 0, ""},
        OddQuery{"unbalanced_quote", "\"budget", 2, "budget"}, OddQuery{"quotes_inside", "bu\"dget", 0, ""},
        OddQuery{"star_is_no_prefix", "bud*", 0, ""}, OddQuery{"star_after_word", "budget*", 2, "budget"},
        OddQuery{"near_is_a_word", "NEAR", 1, "near"}, OddQuery{"near_call", "bank NEAR(the river)", 1, "boats"},
        OddQuery{"minus_is_no_negation", "-budget", 2, "budget"}, OddQuery{"or_is_a_word", "budget OR parks", 0, ""},
        OddQuery{"and_not_words", "library NOT budget", 0, ""}, OddQuery{"column_filter", "text:library", 0, ""},
        OddQuery{"trailing_colon", "library:", 1, "library"}, OddQuery{"caret", "^library", 1, "library"},
        OddQuery{"brackets_only", "( ) [ ] { }", 0, ""}, OddQuery{"unbalanced_bracket", "(library", 1, "library"},
        OddQuery{"apostrophe", "don't", 1, "pool"},
        OddQuery{"emoji_beside_word", "\xF0\x9F\x98\x80 library", 1, "library"},
        OddQuery{"emoji_only", "\xF0\x9F\x98\x80\xF0\x9F\x91\x8D", 0, ""}, OddQuery{"empty", "", 0, ""},
        OddQuery{"blanks", "   \t ", 0, ""},
        // Control characters separate words, as the index's tokenizer reads them.
        OddQuery{"nul_between_words", std::string("library\0budget", 14), 1, "library"},
        OddQuery{"nul_after_word", std::string("library\0", 8), 1, "library"},
        OddQuery{"nul_alone", std::string("\0", 1), 0, ""},
        OddQuery{"controls_between_words",
                 "library\x01\x1b\x1f\x7f"
                 "budget",
                 1, "library"},
        OddQuery{"line_breaks_between_words", "library\r\nbudget", 1, "library"},
        OddQuery{"c1_control_between_words",
                 "library\xC2\x85"
                 "budget",
                 1, "library"},
        OddQuery{"ten_thousand_characters", std::string(10000, 'x'), 0, ""},
        OddQuery{"repeated_word_ten_thousand_characters",
                 [] {
                   // Eight characters per "library ", so 1250 repeats give exactly 10000; the
                   // repeated word counts once and still finds its single line.
                   std::string q;
                   while (q.size() < 10000) q += "library ";
                   return q;
                 }(),
                 1, "library"},
        OddQuery{"punctuation_storm",
                 [] {
                   // Fifteen punctuation characters per round, so 667 rounds give 10005 characters
                   // with no letter or digit in them, and the reply has no hits.
                   std::string q;
                   while (q.size() < 10000) q += "\"*-:^()[]{}+~&|";
                   return q;
                 }(),
                 0, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// query_terms splits on blanks and wraps each word in double quotes, doubling any quote inside it,
// so `"x` becomes `"""x"`; the second "budget", the emoji word and the lone minus give no term,
// which leaves 3. match_expression joins the terms with AND.
TEST(SearchQuery, WordsAreQuotedPhrasesAndRepeatsGoOnce) {
  const auto terms = search::query_terms("budget \"x NEAR(a) budget \xF0\x9F\x98\x80 -");
  ASSERT_EQ(terms.size(), 3u);
  EXPECT_EQ(terms[0], "\"budget\"");
  EXPECT_EQ(terms[1], "\"\"\"x\"");
  EXPECT_EQ(terms[2], "\"NEAR(a)\"");
  EXPECT_EQ(search::match_expression(terms), "\"budget\" AND \"\"\"x\" AND \"NEAR(a)\"");
  // The same phrases, any one of them: a typed AND stays a phrase of its own.
  EXPECT_EQ(search::any_term_expression(search::match_expression(terms)),
            "\"budget\" OR \"\"\"x\" OR \"NEAR(a)\"");
  // any_term_expression swaps the joining ANDs for OR, but a typed word AND is already the quoted
  // phrase "AND" and stays a term; a single phrase comes back unchanged.
  EXPECT_EQ(search::any_term_expression(search::match_expression(search::query_terms("AND budget"))),
            "\"AND\" OR \"budget\"");
  EXPECT_EQ(search::any_term_expression("\"budget\""), "\"budget\"");
}

// The explicit length 12 stops just before the final \r; the NUL, ESC and DEL bytes split the text
// into bud, get and bud, and the repeated bud gives no second term.
TEST(SearchQuery, ControlCharactersPartWords) {
  EXPECT_EQ(search::query_terms(std::string("bud\0get\x1b\x7f"
                                            "bud\r",
                                            12)),
            (std::vector<std::string>{"\"bud\"", "\"get\""}));
  // Control bytes alone leave no word, so there are no terms at all.
  EXPECT_EQ(search::query_terms(std::string("\0\x01\x1f", 3)), std::vector<std::string>{});
  // The word after the NUL is the last word, so it is the one to complete.
  const auto c = search::completion_of(std::string("library\0bud", 11));
  ASSERT_TRUE(c);
  EXPECT_EQ(c->prefix, "bud");
}

// Two documents: one linked with a council meeting in March, one linked with nothing.
struct Corpus : SearchFixture {
  // Document ids, filled in by the constructor.
  std::string council, other;
  // Counted while the lines are built, so the expected totals follow the loops: 18 council lines,
  // 6 of them by the clerk (i = 0, 3, ..., 15), and 7 workshop lines.
  int council_motions = 0, other_motions = 0, clerk_motions = 0;
  Corpus() {
    council = document("Council March");
    other = document("Workshop");
    json a = json::array(), b = json::array();
    // Every council line holds "motion"; times step by 10 seconds and fit the 200-second segment.
    for (int i = 0; i < 18; ++i) {
      const std::string speaker = i % 3 == 0 ? "Clerk" : "Chair";
      a.push_back(line(i * 10, i * 10 + 5, speaker, "The motion number " + std::to_string(i) + " is read"));
      ++council_motions;
      if (speaker == "Clerk") ++clerk_motions;
    }
    for (int i = 0; i < 7; ++i) {
      b.push_back(line(i * 10, i * 10 + 5, "Guest", "A motion from the floor " + std::to_string(i)));
      ++other_motions;
    }
    // A workshop line without "motion", so a "motion" query must not count it.
    b.push_back(line(100, 104, "Guest", "Nothing to see here"));
    segment(council, "a.mp4", 200, a);
    segment(other, "b.mp4", 200, b);
    // Only the council document gets a meeting: its body name is what hits report as
    // document_category and what the category filter matches, and its start day is its date for
    // the date filters, even though the meeting is not published.
    meeting("Council meeting", council, "City Council", "2026-03-05T18:00:00Z", false);
  }
};

// One filter case, added to the base query q=motion.
struct FilterCase {
  const char* name;
  std::string query;
  // A pointer to a Corpus counter, read from the Corpus each test builds.
  int Corpus::*expected;      // null: none
  const char* only_document;  // "council", "other" or ""
};

class Filters : public ::testing::TestWithParam<FilterCase> {};

// Checks that "total" counts every match of the filter, not just one page, and that hits carry a
// category only when they come from the council document.
TEST_P(Filters, TotalCountsEveryMatchOfTheFilter) {
  Corpus c;
  const auto& p = GetParam();
  const auto j = c.get_json("/api/search?q=motion" + p.query);
  // A null counter means the filter must match nothing.
  const int expected = p.expected ? c.*(p.expected) : 0;
  EXPECT_EQ(j["total"], expected) << j.dump();
  // With no limit given, the page must hold min(expected, 50) hits.
  EXPECT_EQ(j["results"].size(), static_cast<std::size_t>(std::min(expected, 50)));
  // An empty id means hits may come from either document.
  const std::string only = std::string(p.only_document) == "council" ? c.council
                           : std::string(p.only_document) == "other" ? c.other
                                                                     : "";
  for (const auto& h : j["results"]) {
    if (!only.empty()) {
      EXPECT_EQ(h["document_id"], only);
    }
    // The category comes from the linked meeting's body name; the workshop has no meeting, so its
    // hits have no such key.
    if (h["document_id"] == c.council)
      EXPECT_EQ(h["document_category"], "City Council");
    else
      EXPECT_FALSE(h.contains("document_category"));
  }
}

// The speaker filter is exact, so "Cler" finds nothing; "+" in the category decodes to a space; a
// date range counts the council document only when it holds 2026-03-05, its meeting's start day.
INSTANTIATE_TEST_SUITE_P(
    Search, Filters,
    ::testing::Values(FilterCase{"speaker", "&speaker=Clerk", &Corpus::clerk_motions, "council"},
                      FilterCase{"speaker_exact_not_partial", "&speaker=Cler", nullptr, ""},
                      FilterCase{"category", "&category=City+Council", &Corpus::council_motions, "council"},
                      FilterCase{"meeting_date_inside", "&date_from=2026-03-05&date_to=2026-03-05",
                                 &Corpus::council_motions, "council"},
                      FilterCase{"meeting_date_before", "&date_to=2026-03-04", nullptr, ""},
                      FilterCase{"meeting_date_after_start", "&date_from=2026-03-06&date_to=2026-03-31", nullptr, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// The document_id filter alone yields each document's own count, and with no filter the total is
// 18 + 7 = 25.
TEST(SearchFilters, DocumentAndCreationDate) {
  Corpus c;
  EXPECT_EQ(c.get_json("/api/search?q=motion&document_id=" + c.other)["total"], c.other_motions);
  EXPECT_EQ(c.get_json("/api/search?q=motion&document_id=" + c.council)["total"], c.council_motions);
  // The workshop has no meeting: its date is the day it was made.
  const std::string today = c.store.document(c.other)->created_at.substr(0, 10);
  // The first ten characters of created_at are the YYYY-MM-DD day, used as both ends of the range.
  const auto j = c.get_json("/api/search?q=motion&date_from=" + today + "&date_to=" + today);
  EXPECT_EQ(j["total"], c.other_motions);
  for (const auto& h : j["results"]) EXPECT_EQ(h["document_id"], c.other);
  EXPECT_EQ(c.get_json("/api/search?q=motion")["total"], c.council_motions + c.other_motions);
}

// Each value is refused with 400 and a "detail" field: a word in place of a date, month 13,
// February 30, April 31 with a time, a zero or non-numeric limit, and a negative offset.
TEST(SearchFilters, BadValuesAreRefusedWithDetail) {
  Corpus c;
  for (const char* q : {"&date_from=yesterday", "&date_to=2026-13-01", "&date_to=2026-02-30",
                        "&date_from=2026-04-31T10:00", "&limit=0", "&limit=many", "&offset=-1"}) {
    const auto r = c.get(std::string("/api/search?q=motion") + q);
    EXPECT_EQ(r.status, 400) << q;
    EXPECT_TRUE(body_json(r).contains("detail")) << q;
  }
}

// All 25 hits come in one request with a large limit, then in pages of 7 at offsets 0, 7, 14, 21
// and 28; the last page is past the end and empty, and the pages joined in order must equal the
// whole list.
TEST(SearchPaging, PagesTileTheWholeOrderedList) {
  Corpus c;
  const int all = c.council_motions + c.other_motions;
  const auto whole = c.get_json("/api/search?q=motion&limit=500")["results"];
  ASSERT_EQ(static_cast<int>(whole.size()), all);
  json paged = json::array();
  for (int offset = 0; offset < all + 7; offset += 7) {
    const auto j = c.get_json("/api/search?q=motion&limit=7&offset=" + std::to_string(offset));
    EXPECT_EQ(j["total"], all);
    EXPECT_LE(j["results"].size(), 7u);
    for (const auto& h : j["results"]) paged.push_back(h);
  }
  EXPECT_EQ(paged, whole);
}

// The first pages of a query are read from the head of its ranking; lines of equal
// score go by time there too, and a page past the head reads the whole.
TEST(SearchPaging, FirstPagesOfManyEqualScoresAreTheStartOfTheWholeRanking) {
  // Six scores of 100 lines each, over two documents: the one indexed first holds the
  // later times, so that the order of lines in the index is not their order in time.
  auto lines_from = [](double start) {
    // 300 lines per document: line i reads "council" plus i % 6 " filler" words, so each of the
    // six lengths occurs 50 times, and a shorter line is a better match.
    json lines = json::array();
    for (int i = 0; i < 300; ++i) {
      std::string text = "council";
      // Each " filler" adds 7 characters, so lengths run 7, 14, ..., 42, which is the 7 + 7k that
      // the expected order below tests.
      for (int k = 0; k < i % 6; ++k) text += " filler";
      lines.push_back(line(start + i, start + i + 0.5, "Chair", text));
    }
    return lines;
  };
  // Best first: the shortest lines, each score in time order.
  std::vector<std::pair<std::string, double>> order;
  // Expected ranking: length k first, then the document starting at 0 before the one at 1000, then
  // line order, which is time order; 6 × 2 × 50 = 600 lines.
  for (int k = 0; k < 6; ++k)
    for (const double start : {0.0, 1000.0})
      for (const auto& l : lines_from(start))
        if (l["text"].get<std::string>().size() == 7 + 7 * static_cast<std::size_t>(k))
          order.emplace_back(l["text"], l["start"]);
  ASSERT_EQ(order.size(), 600u);
  // Reduces a reply to (text, start) pairs, so ties are told apart by their time.
  auto shown = [](const json& reply) {
    std::vector<std::pair<std::string, double>> out;
    for (const auto& h : reply["results"]) out.emplace_back(h["text"], h["start"]);
    return out;
  };
  // Expected page: the end is clamped to 600, so a slice reaching past the end is shortened.
  auto slice = [&](int from, int n) {
    return std::vector<std::pair<std::string, double>>(order.begin() + from, order.begin() + std::min(600, from + n));
  };
  // Pages inside the first 50 hits and pages reaching beyond them, such as 300..400, each asked as
  // the first request of a new index.
  const std::pair<int, int> pages[] = {{0, 50}, {40, 30}, {90, 20}, {0, 200}, {150, 50}, {190, 10}, {300, 100}};
  // A fresh fixture per case, so the page under test is the first reading of its index state.
  for (const auto& [offset, limit] : pages) {
    SearchFixture f;
    // "Later" is indexed first but holds the later times, so index order and time order disagree.
    f.segment(f.document("Later"), "a.mp4", 2000, lines_from(1000));
    f.segment(f.document("Earlier"), "b.mp4", 2000, lines_from(0));
    const std::string q = "/api/search?q=council&limit=" + std::to_string(limit) + "&offset=" + std::to_string(offset);
    const auto page = f.get_json(q);  // the first reading of this index state
    EXPECT_EQ(page["total"], 600) << q;
    EXPECT_EQ(shown(page), slice(offset, limit)) << q;
    // Follow-up reads on the same index: the next page, the whole list, and the last 100 lines.
    for (const auto& [from, n] : {std::pair{offset + limit, 50}, std::pair{0, 500}, std::pair{500, 100}}) {
      const auto then = f.get_json("/api/search?q=council&limit=" + std::to_string(n) + "&offset=" + std::to_string(from));
      EXPECT_EQ(then["total"], 600) << q;
      EXPECT_EQ(shown(then), slice(from, n)) << q << " then " << from;
    }
  }
}

// Pages asked at once share one ranking; after a change the next pages follow it.
TEST(SearchPaging, PagesAskedAtOnceAndAfterAChange) {
  // 25 single-hit pages are requested by concurrent threads, and each must equal the hit at the
  // same position of the whole ranking.
  Corpus c;
  const int all = c.council_motions + c.other_motions;
  c.post("/api/search/reindex");  // a new index state: nothing remembered
  // Sized before the threads start, so each thread writes only its own slot and the vector never
  // reallocates under them.
  std::vector<json> pages(static_cast<std::size_t>(all));
  std::vector<std::thread> threads;
  for (int i = 0; i < all; ++i)
    threads.emplace_back([&, i] {
      pages[static_cast<std::size_t>(i)] =
          c.get_json("/api/search?q=motion&limit=1&offset=" + std::to_string(i))["results"];
    });
  // Every thread is joined before the pages are read.
  for (auto& t : threads) t.join();
  const auto whole = c.get_json("/api/search?q=motion&limit=500")["results"];
  ASSERT_EQ(static_cast<int>(whole.size()), all);
  for (int i = 0; i < all; ++i) {
    ASSERT_EQ(pages[static_cast<std::size_t>(i)].size(), 1u) << i;
    EXPECT_EQ(pages[static_cast<std::size_t>(i)][0], whole[static_cast<std::size_t>(i)]) << i;
  }

  // A new line with "motion" three times is added after the pages were read; it must lead the very
  // next reply, so a ranking kept from before the change is not reused.
  const auto doc = c.document("Late");
  c.segment(doc, "late.mp4", 10, json::array({line(0, 1, "X", "motion motion motion")}));
  const auto after = c.get_json("/api/search?q=motion&limit=1&offset=0");
  EXPECT_EQ(after["total"], all + 1);
  EXPECT_EQ(after["results"][0]["text"], "motion motion motion") << "the new best match leads";
}

// The three one-word "budget" lines outrank the long line and come in time order, 20, 30, 40,
// although 40 was stored first; the long line comes last even though it starts at 0.
TEST(SearchOrder, BestMatchFirstThenTime) {
  SearchFixture f;
  const auto doc = f.document("Order");
  f.segment(doc, "a.mp4", 100,
            json::array({line(40, 41, "A", "budget"),
                         line(0, 9, "A",
                              "a long line that mentions the budget once among "
                              "many other words about roads and parks"),
                         line(20, 21, "A", "budget"), line(30, 31, "A", "budget")}));
  const auto hits = f.get_json("/api/search?q=budget")["results"];
  ASSERT_EQ(hits.size(), 4u);
  EXPECT_EQ(hits[0]["start"], 20);
  EXPECT_EQ(hits[1]["start"], 30);
  EXPECT_EQ(hits[2]["start"], 40);
  EXPECT_EQ(hits[3]["start"], 0);
}

// The key is present even with an empty index; speakers come sorted and once each across
// documents, and an unknown document_id gives an empty list.
TEST(SearchSpeakers, AlwaysAnswersTheKey) {
  SearchFixture f;
  EXPECT_EQ(f.get_json("/api/search/speakers"), json({{"speakers", json::array()}}));
  const auto doc = f.document("Council");
  f.segment(doc, "a.mp4", 30, kCouncil);
  const auto other = f.document("Other");
  f.segment(other, "b.mp4", 10, json::array({line(0, 1, "Visitor", "hello")}));
  EXPECT_EQ(f.get_json("/api/search/speakers")["speakers"], json({"Chair", "Clerk", "Member", "Owner", "Visitor"}));
  EXPECT_EQ(f.get_json("/api/search/speakers?document_id=" + other)["speakers"], json({"Visitor"}));
  EXPECT_EQ(f.get_json("/api/search/speakers?document_id=nothing")["speakers"], json::array());
}

// The last word "Bud" is completed from index words, giving "budget" and "budgets" with the
// earlier words kept; "%22%2A" decodes to a quote and a star, which hold no word, so there is
// nothing to complete, and with no q the list is empty.
TEST(SearchSuggest, CompletesTheLastWordFromTheIndex) {
  SearchFixture f;
  const auto doc = f.document("Council");
  f.segment(doc, "a.mp4", 30, kCouncil);
  const auto s = f.get_json("/api/search/suggest?q=library%20Bud")["suggestions"];
  EXPECT_EQ(s, json({"library budget", "library budgets"}));
  EXPECT_EQ(f.get_json("/api/search/suggest?q=zzz")["suggestions"], json::array());
  EXPECT_EQ(f.get_json("/api/search/suggest?q=%22%2A")["suggestions"], json::array());
  EXPECT_EQ(f.get_json("/api/search/suggest")["suggestions"], json::array());
}

// A segment still in review is already indexed; each save-edit and submit-review replaces its
// lines in the index, so the old word disappears and the new one is found.
TEST(SearchIndex, FollowsIngestAndSaveEditAndSubmit) {
  SearchFixture f;
  const auto doc = f.document("Council");
  EXPECT_EQ(f.get_json("/api/search?q=library")["total"], 0);
  const auto seg = f.segment(doc, "a.mp4", 30, kCouncil, SegmentStatus::InReview);
  EXPECT_EQ(f.get_json("/api/search?q=library")["total"], 1);

  json edited = kCouncil;
  edited[1]["text"] = "The first item is the museum budget";
  const auto saved =
      f.post("/api/editorial/segments/" + seg + "/save-edit", {{"editor_name", "Anna"}, {"segments", edited}});
  ASSERT_EQ(saved.status, 200) << saved.body;
  EXPECT_EQ(f.get_json("/api/search?q=library")["total"], 0);
  EXPECT_EQ(texts_of(f.get_json("/api/search?q=museum")["results"]),
            std::vector<std::string>{"The first item is the museum budget"});

  edited[1]["text"] = "The first item is the harbour budget";
  const auto submitted =
      f.post("/api/editorial/segments/" + seg + "/submit-review", {{"editor_name", "Anna"}, {"segments", edited}});
  ASSERT_EQ(submitted.status, 200) << submitted.body;
  EXPECT_EQ(f.get_json("/api/search?q=museum")["total"], 0);
  EXPECT_EQ(f.get_json("/api/search?q=harbour")["total"], 1);
}

// Part 2's times are shifted by part 1's 60 seconds minus the 2-second overlap: 60 − 2 + 10 = 68.
// The same index and time must hold after merging.
TEST(SearchIndex, LinesOfLaterPartsCarryTheirPartAndRecordingTime) {
  SearchFixture f;
  const auto doc = f.document("Council");
  f.segment(doc, "part1.mp4", 60, json::array({line(1, 3, "Chair", "opening words")}));
  f.segment(doc, "part2.mp4", 60, json::array({line(10, 12, "Clerk", "second part budget")}));
  // The watch folder's default overlap between parts is 2 seconds.
  auto check = [&] {
    const auto hits = f.get_json("/api/search?q=budget")["results"];
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0]["segment_index"], 1);
    EXPECT_DOUBLE_EQ(hits[0]["start"].get<double>(), 60 - 2 + 10);
  };
  check();
  const auto merged = f.post("/api/editorial/documents/" + doc + "/merge");
  ASSERT_EQ(merged.status, 200) << merged.body;
  check();
}

// Part 2 is added first and takes index 0; adding part 1, without a transcript, puts it ahead, and
// the indexed line must move to index 1.
TEST(SearchIndex, APartArrivingEarlierInOrderMovesTheLaterPartsLines) {
  SearchFixture f;
  const auto doc = f.document("Council");
  f.segment(doc, "part2.mp4", 60, json::array({line(10, 12, "Clerk", "second part budget")}), SegmentStatus::Available);
  EXPECT_EQ(f.get_json("/api/search?q=budget")["results"][0]["segment_index"], 0);
  f.store.add_segment(doc, {"/watch/in/part1.mp4", "part1.mp4", 100, 1}, "job-part1");
  EXPECT_EQ(f.get_json("/api/search?q=budget")["results"][0]["segment_index"], 1);
}

// Three 60-second parts, each shifted by 58 seconds more than the one before; saving part 2
// replaces only its own line, giving 58 + 20 = 78, while part 3 keeps 116 + 10 = 126 and part 1 is
// still found.
TEST(SearchIndex, SaveInOnePartKeepsTheOtherPartsLines) {
  SearchFixture f;
  const auto doc = f.document("Council");
  f.segment(doc, "part1.mp4", 60, json::array({line(1, 3, "Chair", "opening words")}));
  const auto second = f.segment(doc, "part2.mp4", 60, json::array({line(10, 12, "Clerk", "second part budget")}),
                                SegmentStatus::InReview);
  f.segment(doc, "part3.mp4", 60, json::array({line(10, 12, "Clerk", "third part budget")}));
  const auto saved =
      f.post("/api/editorial/segments/" + second + "/save-edit",
             {{"editor_name", "Anna"}, {"segments", json::array({line(20, 22, "Clerk", "second part harbour")})}});
  ASSERT_EQ(saved.status, 200) << saved.body;
  const auto words = f.get_json("/api/search?q=part&limit=500")["results"];
  std::map<std::string, std::pair<int, double>> by_text;
  for (const auto& h : words) by_text[h["text"]] = {h["segment_index"], h["start"]};
  using P = std::pair<int, double>;
  EXPECT_EQ(by_text,
            (std::map<std::string, P>{{"second part harbour", P{1, 58 + 20}}, {"third part budget", P{2, 116 + 10}}}));
  EXPECT_EQ(f.get_json("/api/search?q=opening")["total"], 1);
}

// Rewrites one entry of a docx archive in place: reads it whole, replaces the first occurrence of
// `from`, and writes it back over the old entry. The buffer source is given 0 for freeing, so
// `data` must live until zip_close writes the archive. Any failed ASSERT returns from this
// function early.
void replace_in_entry(const std::filesystem::path& docx, const char* name, const std::string& from,
                      const std::string& to) {
  int err = 0;
  zip_t* z = zip_open(docx.c_str(), 0, &err);
  ASSERT_NE(z, nullptr);
  zip_stat_t st;
  ASSERT_EQ(zip_stat(z, name, 0, &st), 0);
  // Sized from zip_stat so that zip_fread fills the string exactly.
  std::string data(st.size, '\0');
  zip_file_t* file = zip_fopen(z, name, 0);
  zip_fread(file, data.data(), st.size);
  zip_fclose(file);
  const auto at = data.find(from);
  ASSERT_NE(at, std::string::npos);
  data.replace(at, from.size(), to);
  zip_source_t* src = zip_source_buffer(z, data.data(), data.size(), 0);
  ASSERT_GE(zip_file_add(z, name, src, ZIP_FL_OVERWRITE), 0);
  ASSERT_EQ(zip_close(z), 0);
}

// Merging exports a docx; a copy is edited and uploaded, so the stored export stays as it was. The
// upload is built by hand with a file part, matched against the router and invoked directly.
TEST(SearchIndex, FollowsMergeAndDocxUploadAndDeletion) {
  SearchFixture f;
  const auto doc = f.document("Council");
  f.segment(doc, "a.mp4", 30, kCouncil);
  const auto merged = f.post("/api/editorial/documents/" + doc + "/merge");
  ASSERT_EQ(merged.status, 200) << merged.body;
  EXPECT_EQ(f.get_json("/api/search?q=library")["total"], 1);

  const auto docx = f.s.blobs.root() / "editorial" / doc / body_json(merged)["export_files"]["docx"].get<std::string>();
  const auto copy = f.s.data.path() / "edited.docx";
  std::filesystem::copy_file(docx, copy);
  replace_in_entry(copy, "word/document.xml", "library budget", "library endowment");
  http::Request req;
  req.method = "POST";
  req.path = "/api/editorial/documents/" + doc + "/upload-docx";
  req.target = req.path;
  req.files.push_back({"file", "edited.docx", "application/octet-stream", copy, std::filesystem::file_size(copy)});
  auto m = f.s.router.match("POST", req.path);
  ASSERT_EQ(m.kind, http::RouteMatch::Found);
  req.params = m.params;
  const auto up = http::Router::invoke(*m.route, req);
  ASSERT_EQ(up.status, 200) << up.body;
  EXPECT_EQ(texts_of(f.get_json("/api/search?q=endowment")["results"]),
            std::vector<std::string>{"The first item is the library endowment"});
  EXPECT_EQ(f.get_json("/api/search?q=budget")["total"], 1);  // only "Budgets for parks" is left

  // A document that goes takes its lines with it.
  {
    // Deleting the document row directly must also take its index lines and speakers with it; the
    // database lock is held for the statement and released when the block ends, before the next
    // request.
    auto lock = DatabaseTestAccess::lock(f.s.db);
    SQLite::Statement del(DatabaseTestAccess::handle(f.s.db), "DELETE FROM editorial_documents WHERE id = :id");
    del.bind(":id", doc);
    del.exec();
  }
  EXPECT_EQ(f.get_json("/api/search?q=endowment")["total"], 0);
  EXPECT_EQ(f.get_json("/api/search/speakers")["speakers"], json::array());
}

TEST(SearchIndex, ReindexRebuildsFromTheStoredTranscripts) {
  SearchFixture f;
  const auto a = f.document("A");
  f.segment(a, "a.mp4", 30, kCouncil);
  const auto b = f.document("B");
  f.segment(b, "b.mp4", 10, json::array({line(0, 1, "X", "library hours")}));
  const auto before = f.get_json("/api/search?q=library&limit=500");
  {
    // An index that lost its rows, as a damaged or older database might have it when the
    // server opens it (with nothing remembered of it).
    auto lock = DatabaseTestAccess::lock(f.s.db);
    // Empties the index and bumps the generation, so no ranking remembered from before can be
    // used.
    DatabaseTestAccess::handle(f.s.db).exec(
        "DELETE FROM search_lines; UPDATE search_state SET generation = generation + 1");
  }
  EXPECT_EQ(f.get_json("/api/search?q=library")["total"], 0);
  const auto r = f.post("/api/search/reindex");
  ASSERT_EQ(r.status, 200) << r.body;
  // Six kCouncil lines and the one line of B are indexed.
  EXPECT_EQ(body_json(r)["indexed_lines"], kCouncil.size() + 1);
  // The rebuilt index must give the very same reply as before the loss.
  EXPECT_EQ(f.get_json("/api/search?q=library&limit=500"), before);
  // The index keeps following changes after a rebuild.
  f.segment(b, "c.mp4", 10, json::array({line(5, 6, "X", "library closing")}));
  // The kCouncil library line, "library hours" and the new "library closing".
  EXPECT_EQ(f.get_json("/api/search?q=library")["total"], 3);
}

}  // namespace
}  // namespace quorvel::testing

namespace quorvel::testing {
namespace {

// Builds a database with the migrations below version 9 only, writes a document and its transcript
// as raw rows, then reopens it with every migration and expects the search routes to find the
// line.
TEST(SearchIndex, ADatabaseFromBeforeTheIndexIsIndexedAtStart) {
  TempDir dir{"quorvel-search-upgrade"};
  const std::string path = (dir.path() / "quorvel.db").string();
  std::vector<Migration> older;
  for (const auto& m : server_migrations())
    if (m.version < 9) older.push_back(m);
  {
    // What the older server wrote: a document and its transcript, with no index to keep.
    Database db(path, older);
    DatabaseTestAccess::handle(db).exec(
        "INSERT INTO editorial_documents (id, name, folder, status, created_at, updated_at) VALUES "
        "('old-doc', 'Old', '/watch/in/Old', 'review', '2025-01-01T00:00:00.000Z', "
        "'2025-01-01T00:00:00.000Z')");
    SQLite::Statement q(DatabaseTestAccess::handle(db),
                        "INSERT INTO editorial_segments (id, document_id, segment_index, "
                        "original_filename, source_path, source_size, source_mtime, status, duration, "
                        "transcript_json, created_at, updated_at) VALUES ('old-seg', 'old-doc', 0, "
                        "'a.mp4', '/watch/in/Old/a.mp4', 1, 1, 'available', 30, :t, '', '')");
    // The transcript is stored as JSON text in transcript_json.
    q.bind(":t", json::array({line(1, 2, "Chair", "an older library line")}).dump());
    q.exec();
  }
  Database db(path);
  EXPECT_EQ(db.schema_version(), server_migrations().back().version);
  SearchFixture f;  // for the other services; the search routes run over the upgraded database
  // The search routes get services over the upgraded database, while the other services come from
  // the fixture.
  Services services{db, f.s.jobs, f.s.blobs, f.s.hub, f.s.workers, f.s.models, {}, f.s.speakers, {}};
  finish_interrupted_work(db);  // what the server runs before it registers its routes
  http::Router router;
  register_search_routes(router, services);
  const auto r = call(router, "GET", "/api/search?q=library");
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(body_json(r)["total"], 1);
}

}  // namespace
}  // namespace quorvel::testing
