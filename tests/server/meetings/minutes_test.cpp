/*
 * Unit tests of the minutes pipeline without the server: `excerpts` slices a transcript by time,
 * `assemble_minutes` builds `Minutes` from a `MinutesInput` for a template, and `lay_out` with
 * `write_rich_txt` renders them as text. The helpers build inputs by hand. `council()` is the
 * shared input, with six attendees spanning every attendance state and none, agenda timestamps out
 * of position order, a motion without an item, and transcript lines on both sides of each item
 * boundary. Most tests assert through small case tables so each case names its own failure.
 */
#include <algorithm>

#include <gtest/gtest.h>

#include "documents/rich_document.h"
#include "meetings/minutes.h"

namespace quorvel::meetings {
namespace {

std::vector<TranscriptLine> lines_at(std::initializer_list<double> starts) {
  std::vector<TranscriptLine> out;
  // Each line lasts five seconds and is spoken by "S" plus the start truncated to an int, so 49.9
  // gives speaker "S49".
  for (double s : starts)
    out.push_back(
        {s, s + 5, "S" + std::to_string(static_cast<int>(s)), "said at " + std::to_string(static_cast<int>(s))});
  return out;
}

std::vector<double> starts(const std::vector<DiscussionEntry>& e) {
  std::vector<double> out;
  for (const auto& x : e) out.push_back(x.start);
  return out;
}

TEST(Excerpts, TakeTheLinesBetweenTwoTimestamps) {
  const auto lines = lines_at({0, 10, 20, 30, 40});
  const struct {
    double from;
    std::optional<double> until;
    std::vector<double> expected;
  } cases[] = {
      {10, 30, {10, 20}},  // from included, until excluded
      {0, std::nullopt, {0, 10, 20, 30, 40}},
      {25, std::nullopt, {30, 40}},
      {10, 10, {}},
      {10.5, 19.9, {}},
      {45, std::nullopt, {}},
  };
  // From {0,10,20,30,40}: 10 to 30 gives 10 and 20; from 25 onward gives 30 and 40; 10 to 10 and
  // 10.5 to 19.9 contain no start; 45 lies past the last start.
  for (const auto& c : cases) EXPECT_EQ(starts(excerpts(lines, c.from, c.until)), c.expected) << c.from;
}

AgendaItem item(const std::string& id, const std::string& title, std::optional<double> ts,
                AgendaItemType type = AgendaItemType::Discussion) {
  AgendaItem i;
  i.id = id;
  i.title = title;
  i.video_timestamp = ts;
  i.item_type = type;
  return i;
}

Attendee person(const std::string& name, std::optional<AttendanceState> a) {
  // The id is "id-" plus the name, and the attendee's role is always member.
  return Attendee{"id-" + name, "m", name, std::nullopt, AttendeeRole::Member, a};
}

Motion motion(const std::string& text, std::optional<std::string> item_id, VoteCounts c, MotionStatus s) {
  Motion m;
  m.motion_text = text;
  m.agenda_item_id = std::move(item_id);
  m.counts = c;
  m.status = s;
  return m;
}

MinutesInput council() {
  MinutesInput in;
  in.meeting.title = "Council";
  in.meeting.document_id = "doc-1";
  in.attendees = {person("Ann", AttendanceState::Present), person("Ben", AttendanceState::Late),
                  person("Cy", AttendanceState::Remote),   person("Dee", AttendanceState::Absent),
                  person("Eve", AttendanceState::Excused), person("Fay", std::nullopt)};
  // Timestamps out of agenda order: each item's excerpts end where the next later item begins.
  in.agenda = {item("a", "Opening", 0), item("b", "Budget", 100, AgendaItemType::Action),
               item("c", "Notes", std::nullopt), item("d", "Parks", 50)};
  in.motions = {motion("Adopt budget", "b", {3, 1, 1, 0}, MotionStatus::Passed),
                motion("Orphan", std::nullopt, {0, 0, 0, 0}, MotionStatus::Pending)};
  // 49.9 and 50, and 99 and 100, sit on either side of the item boundaries traced above.
  in.transcript = {TranscriptLookup::Found, lines_at({0, 20, 49.9, 50, 99, 100, 180})};
  return in;
}

const AgendaSection* section(const Minutes& m, const std::string& title) {
  auto it =
      std::find_if(m.sections.begin(), m.sections.end(), [&](const AgendaSection& s) { return s.title == title; });
  // Returns nullptr for an unknown title so the caller's ASSERT reports it instead of
  // dereferencing end().
  return it == m.sections.end() ? nullptr : &*it;
}

TEST(AssembleMinutes, PlacesDiscussionUnderTheItemItBelongsTo) {
  const auto m = assemble_minutes(council(), TemplateType::Summary);
  const struct {
    const char* title;
    std::vector<double> expected;
  } cases[] = {{"Opening", {0, 20, 49.9}}, {"Parks", {50, 99}}, {"Budget", {100, 180}}, {"Notes", {}}};
  for (const auto& c : cases) {
    const auto* s = section(m, c.title);
    ASSERT_NE(s, nullptr) << c.title;
    EXPECT_EQ(starts(s->discussion), c.expected) << c.title;
  }
  // The summary template places lines under items and keeps no separate transcript.
  EXPECT_TRUE(m.transcript.empty());
}

TEST(AssembleMinutes, SortsTheRollCallAndNumbersItemsByPosition) {
  const auto m = assemble_minutes(council(), TemplateType::Summary);
  // Late and remote count as present, excused counts as absent, and an attendee with no state is
  // not recorded.
  EXPECT_EQ(m.roll_call.present, (std::vector<std::string>{"Ann", "Ben", "Cy"}));
  EXPECT_EQ(m.roll_call.absent, (std::vector<std::string>{"Dee", "Eve"}));
  EXPECT_EQ(m.roll_call.not_recorded, (std::vector<std::string>{"Fay"}));
  EXPECT_FALSE(m.roll_call.quorum);  // 3 of 6 is not more than half
  ASSERT_GE(m.sections.size(), 4u);
  // Sections follow agenda position, not time: Budget is second with number "2", although Parks,
  // fourth, starts earlier.
  EXPECT_EQ(m.sections[1].item_number, "2");
  EXPECT_EQ(m.sections[1].title, "Budget");
  ASSERT_EQ(m.sections[1].motions.size(), 1u);
  EXPECT_EQ(m.sections[1].motions[0].counts, (VoteCounts{3, 1, 1, 0}));
  // A motion without an item is kept in a section of its own.
  const auto* other = section(m, "Other Motions");
  ASSERT_NE(other, nullptr);
  ASSERT_EQ(other->motions.size(), 1u);
  EXPECT_EQ(other->motions[0].text, "Orphan");
}

TEST(AssembleMinutes, EachTemplateTakesItsShare) {
  const auto input = council();
  const struct {
    TemplateType type;
    std::vector<std::string> titles;
    bool discussion;
    std::size_t transcript_lines;
  } cases[] = {
      {TemplateType::Summary, {"Opening", "Budget", "Notes", "Parks", "Other Motions"}, true, 0},
      {TemplateType::Verbatim,
       {"Opening", "Budget", "Notes", "Parks", "Other Motions"},
       true,
       input.transcript.lines.size()},
      {TemplateType::ActionItem, {"Budget", "Other Motions"}, false, 0},
  };
  for (const auto& c : cases) {
    const auto m = assemble_minutes(input, c.type);
    std::vector<std::string> titles;
    bool any_discussion = false;
    for (const auto& s : m.sections) {
      titles.push_back(s.title);
      any_discussion = any_discussion || !s.discussion.empty();
    }
    EXPECT_EQ(titles, c.titles) << to_text(c.type);
    EXPECT_EQ(any_discussion, c.discussion) << to_text(c.type);
    EXPECT_EQ(m.transcript.size(), c.transcript_lines) << to_text(c.type);
  }
}

TEST(AssembleMinutes, SaysWhatIsMissing) {
  const struct {
    const char* name;
    void (*change)(MinutesInput&);
    const char* note;
  } cases[] = {
      {"no attendees", [](MinutesInput& in) { in.attendees.clear(); }, "No attendees are listed"},
      {"no agenda", [](MinutesInput& in) { in.agenda.clear(); }, "No agenda items are listed"},
      {"no document",
       [](MinutesInput& in) {
         in.meeting.document_id.reset();
         // Without a document the transcript is reset too, so only the "no recording" note
         // applies.
         in.transcript = {};
       },
       "No recording is linked"},
      {"transcript missing",
       [](MinutesInput& in) {
         in.transcript = {TranscriptLookup::Missing, {}};
       },
       "The transcript of the linked recording (document doc-1) is not available"},
      {"no timestamps",
       [](MinutesInput& in) {
         // Clearing every timestamp leaves no boundary for placing lines under items.
         for (auto& i : in.agenda) i.video_timestamp.reset();
       },
       "No agenda item has a video timestamp"},
  };
  for (const auto& c : cases) {
    auto in = council();
    // The unchanged input yields no notes, so the single note after the change comes from that
    // change alone.
    EXPECT_TRUE(assemble_minutes(in, TemplateType::Summary).notes.empty()) << c.name;
    c.change(in);
    const auto m = assemble_minutes(in, TemplateType::Summary);
    ASSERT_EQ(m.notes.size(), 1u) << c.name;
    EXPECT_NE(m.notes[0].find(c.note), std::string::npos) << m.notes[0];
    // The note is in the written minutes too.
    EXPECT_NE(write_rich_txt(lay_out(m)).find(c.note), std::string::npos) << c.name;
  }
}

TEST(LayOut, WritesMotionsAsTheClerkReadsThem) {
  const auto text = write_rich_txt(lay_out(assemble_minutes(council(), TemplateType::Summary)));
  for (const char* expected :
       {"Present: Ann, Ben, Cy", "Absent: Dee, Eve", "Not recorded: Fay", "Quorum: No (3 of 6 present)", "2. Budget",
        "MOTION: Adopt budget", "Result: PASSED (Yea: 3, Nay: 1, Abstain: 1)",
        "Result: PENDING (Yea: 0, Nay: 0, Abstain: 0)", "[00:01:40] S100: said at 100"})
    EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
}

}  // namespace
}  // namespace quorvel::meetings
