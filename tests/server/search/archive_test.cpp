// The public archive: only published meetings, reachable by their own id or their
// document's, with times that land in the right part of the recording.
#include <cstdio>
#include <fstream>
#include <functional>
#include <tuple>

#include "api/archive_json.h"
#include "command_output.h"
#include "database_access.h"
#include "search_fixture.h"
#include "store/marks_store.h"
#include "temp_dir.h"

namespace quorvel::testing {
namespace {

// Part 1's lines start 1 s and 30 s into that part. Its second line is the only published line
// holding "library".
const json kPart1 = json::array({line(1, 4, "Chair", "Welcome to the council meeting"),
                                 line(30, 34, "Clerk", "The library budget is the first item")});
// These lines start 5 s and 20 s into the second part, which places them at 63 s and 78 s in the
// recording.
const json kPart2 = json::array(
    {line(5, 9, "Member", "I move to approve the harbour plan"), line(20, 24, "Chair", "The motion carries")});

// Holds one published meeting on a two-part document, a draft with its own document, a meeting
// published and then withdrawn, one in April, and one on 1 March. The last argument of meeting()
// marks whether it is published.
struct Archive : SearchFixture {
  std::string doc, hidden_doc, part1, part2;
  meetings::Meeting shown, draft, withdrawn, other_month;
  std::filesystem::path video;

  Archive() {
    doc = document("Council March");
    part1 = segment(doc, "part1.mp4", 60, kPart1);
    part2 = segment(doc, "part2.mp4", 60, kPart2);
    // A single 1000-byte file serves as the video of both parts, one in the Original state and one
    // Ready. Both must still answer ranged requests.
    video = s.data.path() / "part.webm";
    std::ofstream(video, std::ios::binary) << std::string(1000, 'v');
    store.set_video(part1, VideoState::Original, video.string());
    store.set_video(part2, VideoState::Ready, video.string());
    shown = meeting("Council March", doc, "City Council", "2026-03-05T18:00:00Z", true);
    hidden_doc = document("Closed session");
    segment(hidden_doc, "secret.mp4", 60, json::array({line(0, 3, "Chair", "The secret library lease")}));
    draft = meeting("Closed session", hidden_doc, "Finance Committee", "2026-03-06T10:00:00Z", false);
    withdrawn = meeting("Withdrawn", std::nullopt, "Parks Board", "2026-03-07T10:00:00Z", true);
    // The withdrawn meeting was public once, and must be hidden like a draft.
    withdrawn = *meetings.unpublish(withdrawn.id);
    // The +02:00 offset puts this start at 07:00 UTC on 2 April, so the month filter must use UTC.
    other_month = meeting("April council", std::nullopt, "City Council", "2026-04-02T09:00:00+02:00", true);
    meeting("Late March", std::nullopt, "Planning", "2026-03-01T08:00:00Z", true);
  }
};

// These are the suffixes tried after a meeting id. The empty one is the detail page.
const std::vector<std::string> kMeetingPaths = {"", "/transcript", "/video/segments", "/captions/vtt", "/captions/srt"};

TEST(ArchiveReach, UnpublishedAndUnknownMeetingsAreNotFoundOnEveryPath) {
  Archive a;
  // Hidden ids: the draft meeting, the draft's document, the withdrawn meeting, unknown text, and
  // a document-style id that nothing was created with. A video path of the shown meeting's part is
  // tried under each of them too.
  const std::vector<std::string> hidden = {a.draft.id, a.hidden_doc, a.withdrawn.id, "no-such-meeting",
                                           "doc-" + std::string(32, '0')};
  std::vector<std::string> paths = kMeetingPaths;
  paths.push_back("/video/" + a.part1);
  for (const auto& id : hidden) {
    for (const auto& p : paths) {
      const auto r = a.get("/api/archive/meetings/" + id + p);
      EXPECT_EQ(r.status, 404) << id << p;
      // The same answer for a meeting that exists and one that does not.
      EXPECT_EQ(body_json(r), json({{"detail", "Meeting not found"}})) << id << p;
    }
  }
  // The published meeting answers on every path, whether reached by its own id or by its
  // document's.
  for (const auto& id : {a.shown.id, a.doc}) {
    for (const auto& p : paths) EXPECT_EQ(a.get("/api/archive/meetings/" + id + p).status, 200) << id << p;
  }
}

TEST(ArchiveReach, ListsBodiesCalendarAndSearchShowOnlyPublished) {
  Archive a;
  const auto all = a.get_json("/api/archive/meetings");
  std::vector<std::string> titles;
  for (const auto& m : all["meetings"]) titles.push_back(m["title"]);
  // Only published meetings are listed, ordered by start: 1 March, 5 March, then April.
  EXPECT_EQ(titles, (std::vector<std::string>{"Late March", "Council March", "April council"}));
  EXPECT_EQ(all["total"], 3);
  // The draft's body and the withdrawn meeting's body are left out.
  EXPECT_EQ(a.get_json("/api/archive/bodies")["bodies"], json({"City Council", "Planning"}));
  // The draft's document also holds "library", in "The secret library lease", yet only the
  // published line is found.
  const auto hits = a.get_json("/api/archive/search?q=library")["results"];
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(hits[0]["document_id"], a.doc);
  EXPECT_EQ(hits[0]["document_name"], "Council March");
  EXPECT_EQ(hits[0]["text"], "The library budget is the first item");
  EXPECT_EQ(a.get_json("/api/archive/search?q=secret")["results"], json::array());
  // The transcript search of editors still sees every document.
  EXPECT_EQ(a.get_json("/api/search?q=secret")["total"], 1);
}

// A document is named after its watch subfolder; the public knows it by its meeting.
TEST(ArchiveSearch, AHitNamesTheMeetingsTitleNotTheFolder) {
  SearchFixture f;
  const auto doc = f.document("relink-doc");
  f.segment(doc, "part1.mp4", 30, json::array({line(1, 4, "Chair", "The harbour plan is before us")}));
  // The meeting's title differs from the document's name, so the two searches must name the hit
  // differently.
  f.meeting("Harbour hearing, 5 March", doc, "City Council", "2026-03-05T18:00:00Z", true);
  const auto hits = f.get_json("/api/archive/search?q=harbour")["results"];
  ASSERT_EQ(hits.size(), 1u) << hits.dump();
  EXPECT_EQ(hits[0]["document_id"], doc);
  EXPECT_EQ(hits[0]["document_name"], "Harbour hearing, 5 March");
  // The editors' search goes on naming the document.
  const auto editors = f.get_json("/api/search?q=harbour")["results"];
  ASSERT_EQ(editors.size(), 1u);
  EXPECT_EQ(editors[0]["document_name"], "relink-doc");
}

// Without a meeting's title (no meeting linked) a hit keeps the document's name.
TEST(ArchiveSearch, AHitWithoutAMeetingKeepsTheDocumentsName) {
  // A meeting title, when one is set, replaces the document's name in the archive hit.
  SearchHitRecord h;
  h.document_id = "doc-1";
  h.document_name = "relink-doc";
  EXPECT_EQ(archive_hit_json(h)["document_name"], "relink-doc");
  h.meeting_title = "Harbour hearing";
  EXPECT_EQ(archive_hit_json(h)["document_name"], "Harbour hearing");
}

TEST(ArchiveReach, ControlCharactersInTheQueryPartWords) {
  Archive a;
  // Percent-encoded NUL, other control characters, DEL, CR LF and the two-byte UTF-8 next-line
  // character each separate words, and none of them makes the request fail. "library%00budget"
  // still finds the line holding both words. A query made only of control characters finds nothing
  // and still answers 200.
  const std::pair<const char*, std::size_t> cases[] = {
      {"library%00budget", 1},
      {"library%00", 1},
      {"%00", 0},
      {"%00%00library", 1},
      {"library%01%1B%1F%7Fbudget", 1},
      {"library%0D%0Abudget", 1},
      {"library%C2%85budget", 1},
  };
  for (const auto& [q, hits] : cases) {
    const auto r = a.get(std::string("/api/archive/search?q=") + q);
    ASSERT_EQ(r.status, 200) << q << ": " << r.body;
    EXPECT_EQ(body_json(r)["results"].size(), hits) << q;
  }
}

TEST(ArchiveReach, BodiesAlwaysAnswerTheKey) {
  SearchFixture f;
  // The "bodies" key is present even when empty.
  EXPECT_EQ(f.get_json("/api/archive/bodies"), json({{"bodies", json::array()}}));
  f.meeting("No body", std::nullopt, std::nullopt, "2026-03-01T08:00:00Z", true);
  // A meeting with no body, or with a body of spaces only, adds nothing to the list.
  f.meeting("Blank body", std::nullopt, std::string("  "), "2026-03-01T08:00:00Z", true);
  EXPECT_EQ(f.get_json("/api/archive/bodies"), json({{"bodies", json::array()}}));
}

struct ListCase {
  const char* name;
  std::string query;
  std::vector<std::string> titles;
};

class ArchiveList : public ::testing::TestWithParam<ListCase> {};

TEST_P(ArchiveList, FiltersByMonthOfTheStartInUtcAndBody) {
  Archive a;
  const auto j = a.get_json("/api/archive/meetings" + GetParam().query);
  std::vector<std::string> titles;
  for (const auto& m : j["meetings"]) titles.push_back(m["title"]);
  EXPECT_EQ(titles, GetParam().titles);
  // total must equal the number of listed titles for every filter.
  EXPECT_EQ(j["total"], titles.size());
}

// A body name is matched with "+" read as a space. Naming the draft's body still lists nothing.
// The table expects only the April meeting to match meeting_type=regular in April.
INSTANTIATE_TEST_SUITE_P(
    Archive, ArchiveList,
    ::testing::Values(ListCase{"march", "?year=2026&month=3", {"Late March", "Council March"}},
                      // 09:00 at +02:00 is 07:00 UTC, still 2 April.
                      ListCase{"april", "?year=2026&month=4", {"April council"}},
                      ListCase{"year", "?year=2026", {"Late March", "Council March", "April council"}},
                      ListCase{"other_year", "?year=2025", {}},
                      ListCase{"body", "?body_name=City+Council", {"Council March", "April council"}},
                      ListCase{"body_and_month", "?body_name=City+Council&year=2026&month=3", {"Council March"}},
                      ListCase{"unpublished_body", "?body_name=Finance+Committee", {}},
                      ListCase{"type", "?meeting_type=regular&year=2026&month=4", {"April council"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ArchiveList, BadFiltersAreRefused) {
  Archive a;
  // A month outside 1 to 12, a year that is not a number and an unknown meeting type each get a
  // 400 with a detail.
  for (const char* q : {"?month=13", "?year=twenty", "?meeting_type=party"}) {
    const auto r = a.get(std::string("/api/archive/meetings") + q);
    EXPECT_EQ(r.status, 400) << q;
    EXPECT_TRUE(body_json(r).contains("detail"));
  }
  // The calendar needs a year at least.
  EXPECT_EQ(a.get("/api/archive/calendar").status, 400);
}

TEST(ArchiveCalendar, CountsMeetingsPerDayOrPerMonth) {
  Archive a;
  // This adds a second meeting on 5 March, so that day's count rises to 2.
  a.meeting("Second on the fifth", std::nullopt, "City Council", "2026-03-05T20:00:00Z", true);
  // With a month, the calendar counts per day and leaves out days without meetings: 1 meeting on
  // day 1 and 2 on day 5, 3 in all.
  EXPECT_EQ(a.get_json("/api/archive/calendar?year=2026&month=3"),
            json({{"year", 2026},
                  {"month", 3},
                  {"total", 3},
                  {"days", json::array({{{"day", 1}, {"count", 1}}, {{"day", 5}, {"count", 2}}})}}));
  // With only a year, it counts per month: 3 in March and 1 in April, 4 in all.
  EXPECT_EQ(a.get_json("/api/archive/calendar?year=2026"),
            json({{"year", 2026},
                  {"total", 4},
                  {"months", json::array({{{"month", 3}, {"count", 3}}, {{"month", 4}, {"count", 1}}})}}));
}

// The lists are answered from replies rendered once per state of the meetings: each
// change of a meeting shows in the next list and calendar, whatever was asked before.
struct ListChange {
  const char* name;
  std::function<void(Archive&)> change;
  std::vector<std::string> march;  // titles of /api/archive/meetings?year=2026&month=3
  json march_days;                  // the days of the calendar of March 2026
};

class ArchiveListChanges : public ::testing::TestWithParam<ListChange> {};

// Collects the titles of a list reply in order.
std::vector<std::string> titles_of(const json& list) {
  std::vector<std::string> out;
  for (const auto& m : list["meetings"]) out.push_back(m["title"]);
  return out;
}

TEST_P(ArchiveListChanges, ShowInTheNextReply) {
  Archive a;
  const std::string list = "/api/archive/meetings?year=2026&month=3", days = "/api/archive/calendar?year=2026&month=3";
  // Asked twice before the change, so a remembered reply is what the change must replace.
  for (int i = 0; i < 2; ++i) {
    ASSERT_EQ(titles_of(a.get_json(list)), (std::vector<std::string>{"Late March", "Council March"}));
    ASSERT_EQ(a.get_json(days)["days"], json::parse(R"([{"day":1,"count":1},{"day":5,"count":1}])"));
  }
  GetParam().change(a);
  EXPECT_EQ(titles_of(a.get_json(list)), GetParam().march);
  EXPECT_EQ(a.get_json(days)["days"], GetParam().march_days);
  // The whole list too: it is read in the same way.
  const auto all = a.get_json("/api/archive/meetings");
  // A stale total would no longer match the length of the freshly read list.
  EXPECT_EQ(all["total"], all["meetings"].size());
}

// A change that sets only the title.
MeetingChanges retitled(const std::string& title) {
  MeetingChanges c;
  c.title = title;
  return c;
}

// Retitling keeps the days. Publishing the draft adds 6 March. Unpublishing or removing the shown
// meeting leaves only day 1. Moving it to 28 March replaces day 5 with day 28. Adding a meeting on
// 20 March adds that day.
INSTANTIATE_TEST_SUITE_P(
    Archive, ArchiveListChanges,
    ::testing::Values(
        ListChange{"retitled",
                   [](Archive& a) { ASSERT_TRUE(a.meetings.update_meeting(a.shown.id, retitled("Budget hearing"))); },
                   {"Late March", "Budget hearing"},
                   json::parse(R"([{"day":1,"count":1},{"day":5,"count":1}])")},
        ListChange{"published",
                   [](Archive& a) { ASSERT_TRUE(a.meetings.publish(a.draft.id, "2026-03-07T00:00:00.000Z")); },
                   {"Late March", "Council March", "Closed session"},
                   json::parse(R"([{"day":1,"count":1},{"day":5,"count":1},{"day":6,"count":1}])")},
        ListChange{"unpublished",
                   [](Archive& a) { ASSERT_TRUE(a.meetings.unpublish(a.shown.id)); },
                   {"Late March"},
                   json::parse(R"([{"day":1,"count":1}])")},
        ListChange{"added",
                   [](Archive& a) { a.meeting("Extra session", std::nullopt, "Planning", "2026-03-20T08:00:00Z", true); },
                   {"Late March", "Council March", "Extra session"},
                   json::parse(R"([{"day":1,"count":1},{"day":5,"count":1},{"day":20,"count":1}])")},
        ListChange{"removed",
                   [](Archive& a) { ASSERT_TRUE(a.meetings.remove_meeting(a.shown.id)); },
                   {"Late March"},
                   json::parse(R"([{"day":1,"count":1}])")},
        ListChange{"moved",
                   [](Archive& a) {
                     MeetingChanges c;
                     c.scheduled_start = std::optional<std::string>("2026-03-28T18:00:00Z");
                     ASSERT_TRUE(a.meetings.update_meeting(a.shown.id, c));
                   },
                   {"Late March", "Council March"},
                   json::parse(R"([{"day":1,"count":1},{"day":28,"count":1}])")},
        // A change made outside the stores is a change all the same.
        ListChange{"written_directly",
                   [](Archive& a) {
                     // The SQL runs straight on the handle under the database lock, with no store
                     // method involved. The next list is still expected to show the new title.
                     auto lock = DatabaseTestAccess::lock(a.s.db);
                     DatabaseTestAccess::handle(a.s.db).exec(
                         "UPDATE meetings SET location = 'Hall B', title = 'Late March, moved' "
                         "WHERE title = 'Late March'");
                   },
                   {"Late March, moved", "Council March"},
                   json::parse(R"([{"day":1,"count":1},{"day":5,"count":1}])")}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ArchiveDetail, MeetingAttendeesAgendaAndIndexPoints) {
  Archive a;
  // Attendees and agenda items belong to the meeting, while the index point belongs to its
  // document.
  a.meetings.add_attendee(a.shown.id, "Dana Reyes", std::string("Mayor"), meetings::AttendeeRole::Chair);
  NewAgendaItem item;
  item.title = "Harbour plan";
  item.video_timestamp = 63;
  a.meetings.create_agenda_item(a.shown.id, item);
  IndexPoint point;
  point.document_id = a.doc;
  point.label = "Vote on the harbour plan";
  point.video_timestamp = 412.5;
  MarksStore(a.s.db).add_index_point(point);
  // The detail must be the same whether it is reached by meeting id or by document id.
  for (const auto& id : {a.shown.id, a.doc}) {
    const auto j = a.get_json("/api/archive/meetings/" + id);
    EXPECT_EQ(j["meeting"]["id"], a.shown.id);
    EXPECT_EQ(j["meeting"]["document_id"], a.doc);
    ASSERT_EQ(j["attendees"].size(), 1u);
    EXPECT_EQ(j["attendees"][0]["name"], "Dana Reyes");
    ASSERT_EQ(j["agenda"].size(), 1u);
    // The agenda's whole-second timestamp and the index point's fractional one are each kept as
    // given.
    EXPECT_EQ(j["agenda"][0]["video_timestamp"], 63);
    ASSERT_EQ(j["index_points"].size(), 1u);
    EXPECT_EQ(j["index_points"][0]["label"], "Vote on the harbour plan");
    EXPECT_EQ(j["index_points"][0]["video_timestamp"], 412.5);
  }
}

TEST(ArchiveIds, MeetingsAndDocumentsHaveDisjointIds) {
  Archive a;
  // rfind with position 0 only matches at the start, so comparing with 0 checks the prefix.
  EXPECT_EQ(a.shown.id.rfind("mtg-", 0), 0u) << a.shown.id;
  EXPECT_EQ(a.doc.rfind("doc-", 0), 0u) << a.doc;
  // A meeting made before the prefixes, whose bare id is still found.
  {
    // The lock is held only inside this block, so it is released before the requests below.
    auto lock = DatabaseTestAccess::lock(a.s.db);
    DatabaseTestAccess::handle(a.s.db).exec("UPDATE meetings SET id = '0123456789abcdef0123456789abcdef' WHERE id = '" +
                                            a.shown.id + "'");
  }
  // A bare id, without the mtg- prefix, must still find the meeting, and the document id must lead
  // back to that bare id.
  EXPECT_EQ(a.get_json("/api/archive/meetings/0123456789abcdef0123456789abcdef")["meeting"]["document_id"], a.doc);
  EXPECT_EQ(a.get_json("/api/archive/meetings/" + a.doc)["meeting"]["id"], "0123456789abcdef0123456789abcdef");
}

TEST(ArchiveTimes, TranscriptAndPartsShareTheRecordingsTime) {
  Archive a;
  const auto lines = a.get_json("/api/archive/meetings/" + a.shown.id + "/transcript")["segments"];
  ASSERT_EQ(lines.size(), 4u);
  std::vector<double> starts;
  for (const auto& l : lines) starts.push_back(l["start"]);
  // The second part starts 60 s in, less the 2 s the parts overlap.
  EXPECT_EQ(starts, (std::vector<double>{1, 30, 58 + 5, 58 + 20}));
  const auto parts = a.get_json("/api/archive/meetings/" + a.shown.id + "/video/segments")["segments"];
  ASSERT_EQ(parts.size(), 2u);
  EXPECT_EQ(parts[0]["id"], a.part1);
  EXPECT_EQ(parts[1]["id"], a.part2);
  EXPECT_EQ(parts[0]["offset"], 0);
  EXPECT_EQ(parts[1]["offset"], 58);
  EXPECT_EQ(parts[1]["duration"], 60);
  // Each line's time falls inside the part that the viewer picks for it.
  for (const auto& l : lines) {
    const double t = l["start"];
    // A viewer takes the second part once the time reaches its 58 s offset. So 63 becomes 5 s and
    // 78 becomes 20 s into that part, both under its 60 s duration, while 1 and 30 stay in part 1.
    const auto& p = t >= parts[1]["offset"].get<double>() ? parts[1] : parts[0];
    EXPECT_GE(t - p["offset"].get<double>(), 0);
    EXPECT_LT(t - p["offset"].get<double>(), p["duration"].get<double>());
  }
  for (const auto& p : parts) {
    const std::string url = p["video_url"];
    // Each video URL must be a path on the same server, starting with "/".
    ASSERT_EQ(url.rfind("/", 0), 0u);
    // Asking for bytes 0-99 of the 1000-byte file must give a 206 that reports the full length.
    const auto r = a.get(url, {{"range", "bytes=0-99"}});
    EXPECT_EQ(r.status, 206) << url;
    EXPECT_EQ(r.headers.at("content-range"), "bytes 0-99/1000");
  }
}

// One document about the harbour and one meeting, linked or not, published or not; the
// searches are asked before a change and again after it, so that anything remembered of
// the first answer would show in the second.
struct Remembered : SearchFixture {
  std::string doc;
  meetings::Meeting m;
  // linked decides whether the meeting is tied to the harbour document.
  Remembered(bool linked, bool published) {
    doc = document("Harbour hearing");
    segment(doc, "part1.mp4", 30, json::array({line(1, 4, "Chair", "The harbour plan is before us")}));
    m = meeting("Harbour hearing", linked ? std::optional(doc) : std::nullopt, "City Council", "2026-03-05T18:00:00Z",
                published);
  }
  // Returns the raw response, so a change can check its status code.
  http::Response send(const std::string& method, const std::string& path, const json& body = nullptr) {
    return call(method, path, body).raw;
  }
  // Each hit as "name / category", the category "-" where none is shown.
  std::vector<std::string> hits(const std::string& target) {
    std::vector<std::string> out;
    const auto reply = get_json(target);
    for (const auto& h : reply["results"])
      out.push_back(h["document_name"].get<std::string>() + " / " + h.value("document_category", std::string("-")));
    return out;
  }
};

// The archive search, filtered by body and by March dates, beside the editors' search filtered by
// category and by the same dates.
const std::string kArchiveHarbour = "/api/archive/search?q=harbour";
const std::string kArchiveCouncil = "/api/archive/search?q=harbour&body_name=City+Council";
const std::string kArchiveMarch = "/api/archive/search?q=harbour&date_from=2026-03-01&date_to=2026-03-31";
const std::string kSearchHarbour = "/api/search?q=harbour";
const std::string kSearchCouncil = "/api/search?q=harbour&category=City+Council";
const std::string kSearchMarch = "/api/search?q=harbour&date_from=2026-03-01&date_to=2026-03-31";
// An archive hit names the meeting and shows no category. An editors' hit names the document and
// shows its linked meeting's body as category. Both names here are "Harbour hearing".
const std::vector<std::string> kSeen = {"Harbour hearing / -"};
const std::vector<std::string> kCouncil = {"Harbour hearing / City Council"};
const std::vector<std::string> kNone = {};

struct Staleness {
  const char* name;
  bool linked, published;
  std::function<void(Remembered&)> change;
  // Per search: the hits before the change and after it.
  std::vector<std::tuple<std::string, std::vector<std::string>, std::vector<std::string>>> searches;
};

// gtest prints a parameter through a PrintTo found next to its type. Without this one, a
// Staleness, which holds a std::function, would print as raw bytes in failure messages.
void PrintTo(const Staleness& c, std::ostream* os) { *os << c.name; }

class ArchiveStaleness : public ::testing::TestWithParam<Staleness> {};

TEST_P(ArchiveStaleness, EveryChangeOfWhatASearchSeesIsSeenAtOnce) {
  const auto& c = GetParam();
  Remembered f(c.linked, c.published);
  // The same searches run before and after the change, so a reply kept from the first run would
  // show up in the second.
  for (const auto& [target, before, after] : c.searches) EXPECT_EQ(f.hits(target), before) << "before: " << target;
  c.change(f);
  for (const auto& [target, before, after] : c.searches) EXPECT_EQ(f.hits(target), after) << "after: " << target;
}

// Builds a change that sends body as a PUT to the meeting and asserts a 200. body is captured by
// value, so the change can run after put returns.
auto put(json body) {
  return [body](Remembered& f) { ASSERT_EQ(f.send("PUT", "/api/meetings/" + f.m.id, body).status, 200); };
}

// Deleting or unlinking the meeting leaves the editors' hit but drops its category. Linking adds
// one. Renaming the body moves the hit between body and category filters. Moving the start to May
// takes it out of the March filters. Renaming the document changes only the editors' hit, and
// retitling the meeting only the archive hit.
INSTANTIATE_TEST_SUITE_P(
    Archive, ArchiveStaleness,
    ::testing::Values(
        Staleness{
            "unpublished",
            true,
            true,
            [](Remembered& f) { ASSERT_EQ(f.send("POST", "/api/meetings/" + f.m.id + "/unpublish").status, 200); },
            {{kArchiveHarbour, kSeen, kNone}, {kArchiveMarch, kSeen, kNone}}},
        Staleness{"published",
                  true,
                  false,
                  [](Remembered& f) { ASSERT_EQ(f.send("POST", "/api/meetings/" + f.m.id + "/publish").status, 200); },
                  {{kArchiveHarbour, kNone, kSeen}, {kArchiveCouncil, kNone, kSeen}}},
        Staleness{
            "deleted",
            true,
            true,
            [](Remembered& f) { ASSERT_EQ(f.send("DELETE", "/api/meetings/" + f.m.id).status, 204); },
            {{kArchiveHarbour, kSeen, kNone}, {kSearchHarbour, kCouncil, kSeen}, {kSearchCouncil, kCouncil, kNone}}},
        Staleness{"made_private", true, true, put({{"is_public", false}}), {{kArchiveHarbour, kSeen, kNone}}},
        Staleness{"draft_by_status", true, true, put({{"status", "draft"}}), {{kArchiveHarbour, kSeen, kNone}}},
        Staleness{"linked",
                  false,
                  true,
                  [](Remembered& f) {
                    ASSERT_EQ(f.send("PUT", "/api/meetings/" + f.m.id, {{"document_id", f.doc}}).status, 200);
                  },
                  {{kArchiveHarbour, kNone, kSeen}, {kSearchHarbour, kSeen, kCouncil}}},
        Staleness{
            "unlinked",
            true,
            true,
            put({{"document_id", nullptr}}),
            {{kArchiveHarbour, kSeen, kNone}, {kSearchHarbour, kCouncil, kSeen}, {kSearchCouncil, kCouncil, kNone}}},
        Staleness{"body_renamed",
                  true,
                  true,
                  put({{"body_name", "Harbour Board"}}),
                  {{kArchiveCouncil, kSeen, kNone},
                   {"/api/archive/search?q=harbour&body_name=Harbour+Board", kNone, kSeen},
                   {kSearchCouncil, kCouncil, kNone},
                   {kSearchHarbour, kCouncil, {"Harbour hearing / Harbour Board"}}}},
        Staleness{"moved_to_may",
                  true,
                  true,
                  put({{"scheduled_start", "2026-05-02T09:00:00Z"}}),
                  {{kArchiveMarch, kSeen, kNone},
                   {"/api/archive/search?q=harbour&date_from=2026-05-01", kNone, kSeen},
                   {kSearchMarch, kCouncil, kNone}}},
        Staleness{"document_renamed",
                  true,
                  true,
                  [](Remembered& f) {
                    auto lock = DatabaseTestAccess::lock(f.s.db);
                    DatabaseTestAccess::handle(f.s.db).exec("UPDATE editorial_documents SET name = 'Harbour vote'");
                  },
                  // The archive names the meeting, whose title stays.
                  {{kArchiveHarbour, kSeen, kSeen}, {kSearchHarbour, kCouncil, {"Harbour vote / City Council"}}}},
        Staleness{"meeting_retitled",
                  true,
                  true,
                  put({{"title", "Harbour inquiry"}}),
                  {{kArchiveHarbour, kSeen, {"Harbour inquiry / -"}}, {kSearchHarbour, kCouncil, kCouncil}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ArchiveStaleness, ChangesThatShowNothingKeepWhatIsRemembered) {
  Remembered f(true, true);
  // Reads the counter kept in search_state.
  auto generation = [&] {
    auto lock = DatabaseTestAccess::lock(f.s.db);
    return DatabaseTestAccess::handle(f.s.db).execAndGet("SELECT generation FROM search_state").getInt64();
  };
  // A new location, the same title, the same body name, and a meeting linked to no document change
  // nothing a search shows. The counter must stay where it was.
  const auto before = generation();
  ASSERT_EQ(f.send("PUT", "/api/meetings/" + f.m.id, {{"location", "Hall B"}}).status, 200);
  ASSERT_EQ(f.send("PUT", "/api/meetings/" + f.m.id, {{"title", "Harbour hearing"}}).status, 200);  // the same
  ASSERT_EQ(f.send("PUT", "/api/meetings/" + f.m.id, {{"body_name", "City Council"}}).status, 200);
  f.meeting("Unlinked", std::nullopt, "Parks Board", "2026-03-06T18:00:00Z", true);
  EXPECT_EQ(generation(), before);
}

class ArchiveCaptions : public ::testing::TestWithParam<std::string> {};

TEST_P(ArchiveCaptions, AreAttachmentsThatAMediaReaderParses) {
  Archive a;
  const std::string format = GetParam();
  // The caption file must come as an attachment whose filename carries the format's extension.
  const auto r = a.get("/api/archive/meetings/" + a.shown.id + "/captions/" + format);
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(r.headers.at("content-disposition").rfind("attachment;", 0), 0u) << r.headers.at("content-disposition");
  EXPECT_NE(r.headers.at("content-disposition").find("." + format), std::string::npos);
  TempDir dir{"quorvel-captions"};
  const auto file = dir.path() / ("captions." + format);
  std::ofstream(file, std::ios::binary) << r.body;
  // nlohmann::json::parse with no callback and exceptions off returns a discarded value on bad
  // input instead of throwing, so a failed probe is reported by the is_object assertion below.
  const auto probed =
      json::parse(run("ffprobe -v error -show_entries packet=pts_time,duration_time -of json '" + file.string() + "'"),
                  nullptr, false);
  ASSERT_TRUE(probed.is_object());
  const auto& packets = probed["packets"];
  // ffprobe must find one packet per transcript line, 4 in all. The third and fourth start at 63 s
  // and 78 s, the recording's time of the second part's lines.
  ASSERT_EQ(packets.size(), 4u) << probed.dump();
  // The cues carry the recording's time, the second part's included.
  EXPECT_NEAR(std::stod(packets[0]["pts_time"].get<std::string>()), 1, 0.01);
  EXPECT_NEAR(std::stod(packets[2]["pts_time"].get<std::string>()), 63, 0.01);
  EXPECT_NEAR(std::stod(packets[3]["pts_time"].get<std::string>()), 78, 0.01);
  // Only the two caption formats exist, so txt is a 404.
  EXPECT_EQ(a.get("/api/archive/meetings/" + a.shown.id + "/captions/txt").status, 404);
}

INSTANTIATE_TEST_SUITE_P(Archive, ArchiveCaptions, ::testing::Values("vtt", "srt"));

TEST(ArchiveCaptionNames, KeepTheTitlesLettersOfEveryScript) {
  Archive a;
  {
    auto lock = DatabaseTestAccess::lock(a.s.db);
    // The title is set through SQL with bound parameters, so its non-ASCII text reaches the
    // database unchanged.
    SQLite::Statement q(DatabaseTestAccess::handle(a.s.db), "UPDATE meetings SET title = :t WHERE id = :id");
    q.bind(":t", "Zoë Müller — 議会");
    q.bind(":id", a.shown.id);
    q.exec();
  }
  const auto r = a.get("/api/archive/meetings/" + a.shown.id + "/captions/vtt");
  ASSERT_EQ(r.status, 200) << r.body;
  // filename holds an ASCII fallback with the accents taken off and the other characters turned
  // into underscores. filename* keeps the letters of every script as percent-encoded UTF-8.
  EXPECT_EQ(r.headers.at("content-disposition"),
            "attachment; filename=\"Zoe_Muller___.vtt\"; filename*=UTF-8''Zo%C3%AB_M%C3%BCller_%E8%AD%B0%E4%BC%9A.vtt");
}

}  // namespace
}  // namespace quorvel::testing
