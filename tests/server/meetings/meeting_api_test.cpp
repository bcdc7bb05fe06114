/*
 * Drives the meeting HTTP routes end to end through the MeetingServer fixture, checking status
 * codes, JSON bodies, database row counts and files on disk. Plain TEST_F cases cover these flows:
 * creating, listing, updating and publishing meetings; roll calls; votes and how they decide a
 * motion; cascading deletes; templates; minutes downloads; and concurrent vote calls. Two tables
 * drive parameterised suites. BadInput sends a request that must get a 400 carrying a detail, and
 * then proves nothing changed. UnknownRecord aims at records that are missing or belong to another
 * meeting and expects a 404. The fill helper turns placeholders in those tables into ids created
 * at run time.
 */
#include <set>
#include <thread>

#include "meeting_fixture.h"

namespace quorvel::testing {
namespace {

// Adds nothing to MeetingServer; it only gives the TEST_F cases below a suite name.
class MeetingRoutes : public MeetingServer {};

// The second meeting asks for a committee type, while the first sends none, so the "regular" check
// shows the default that creation fills in.
TEST_F(MeetingRoutes, CreateStartsAsPrivateDraftAndListsNewestFirst) {
  const auto first = make_meeting("First", {{"body_name", "Council"}});
  const auto second = make_meeting("Second", {{"meeting_type", "committee"}});
  auto got = call("GET", "/api/meetings/" + first);
  ASSERT_EQ(got.status, 200);
  EXPECT_EQ(got.body["status"], "draft");
  EXPECT_EQ(got.body["is_public"], false);
  EXPECT_EQ(got.body["meeting_type"], "regular");
  EXPECT_EQ(got.body["body_name"], "Council");
  // Second was created last, so it comes first: the listing runs newest to oldest.
  auto list = call("GET", "/api/meetings").body;
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0]["id"], second);
  EXPECT_EQ(list[1]["id"], first);
}

// Only b is published, so a stays a draft. Each query below must return exactly the matching ids.
TEST_F(MeetingRoutes, ListFiltersByStatusTypeAndBody) {
  const auto a = make_meeting("A", {{"body_name", "Council"}});
  const auto b = make_meeting("B", {{"meeting_type", "hearing"}, {"body_name", "Board"}});
  ASSERT_EQ(call("POST", "/api/meetings/" + b + "/publish").status, 200);
  // Results are compared as sets, so only membership is checked, not order. An empty query string
  // returns both meetings.
  const struct {
    const char* query;
    std::set<std::string> expected;
  } cases[] = {{"", {a, b}},
               {"?status=published", {b}},
               {"?status=draft", {a}},
               {"?meeting_type=hearing", {b}},
               {"?body_name=Council", {a}},
               {"?body_name=Council&status=published", {}}};
  // The query string is printed with each failure, so a failing filter can be told apart from the
  // others.
  for (const auto& c : cases) {
    auto r = call("GET", std::string("/api/meetings") + c.query);
    ASSERT_EQ(r.status, 200) << c.query;
    std::set<std::string> ids;
    for (const auto& m : r.body) ids.insert(m["id"].get<std::string>());
    EXPECT_EQ(ids, c.expected) << c.query;
  }
  // An unknown status value is a 400, not an empty list, so callers can tell a typo from no
  // matches.
  EXPECT_EQ(call("GET", "/api/meetings?status=finished").status, 400);
}

// A PUT carries only some keys. Keys that are left out must keep their stored values, and a key
// sent as null must clear its value.
TEST_F(MeetingRoutes, UpdateChangesOnlyTheFieldsSent) {
  const auto id = make_meeting("Council", {{"body_name", "City"}});
  const auto doc = make_document("Council recording");
  auto r = call("PUT", "/api/meetings/" + id,
               {{"scheduled_start", "2024-03-05T19:00:00"}, {"location", "Hall"}, {"document_id", doc}});
  ASSERT_EQ(r.status, 200) << r.raw.body;
  EXPECT_EQ(r.body["scheduled_start"], "2024-03-05T19:00:00");
  EXPECT_EQ(r.body["location"], "Hall");
  EXPECT_EQ(r.body["document_id"], doc);
  EXPECT_EQ(r.body["title"], "Council");
  EXPECT_EQ(r.body["body_name"], "City");
  // document_id sent as null is cleared. Location was not sent, so it keeps "Hall" from the first
  // update.
  r = call("PUT", "/api/meetings/" + id, {{"document_id", nullptr}, {"title", "Renamed"}});
  EXPECT_TRUE(r.body["document_id"].is_null());
  EXPECT_EQ(r.body["title"], "Renamed");
  EXPECT_EQ(r.body["location"], "Hall");
}

// Publishing sets status and visibility together. A meeting with no start time gets one at
// publish, and unpublishing reverses status and visibility.
TEST_F(MeetingRoutes, PublishDatesAnUndatedMeetingAndUnpublishReturnsToDraft) {
  const auto undated = make_meeting("Undated");
  const auto dated = make_meeting("Dated", {{"scheduled_start", "2024-03-05T19:00:00"}});
  auto p = call("POST", "/api/meetings/" + undated + "/publish");
  ASSERT_EQ(p.status, 200);
  EXPECT_EQ(p.body["status"], "published");
  EXPECT_EQ(p.body["is_public"], true);
  ASSERT_TRUE(p.body["scheduled_start"].is_string());
  // The filled-in start depends on the clock, so only its leading "20" is checked, not an exact
  // value.
  EXPECT_EQ(p.body["scheduled_start"].get<std::string>().substr(0, 2), "20");
  // A meeting that already has a start keeps it unchanged through publish.
  EXPECT_EQ(call("POST", "/api/meetings/" + dated + "/publish").body["scheduled_start"], "2024-03-05T19:00:00");
  auto u = call("POST", "/api/meetings/" + undated + "/unpublish");
  EXPECT_EQ(u.body["status"], "draft");
  EXPECT_EQ(u.body["is_public"], false);
}

// In paths, bodies and details {m} is a real meeting, {a} an attendee, {i} an item, {o} a
// motion and {s} a segment of the meeting's recording, which lasts 600 s; {501}, {20001}
// and {100000} are texts of that many characters.
struct Refusal {
  // Also used as the generated test name by the lambda at INSTANTIATE_TEST_SUITE_P, so every
  // entry's name must be unique and a valid identifier.
  const char* name;
  const char* method;
  const char* path;
  const char* body;
  // Placeholders here are filled like the path. Left empty, the find check later always passes,
  // because std::string::find("") returns 0, so only a non-empty detail is required.
  const char* detail_names = "";  // what the detail must mention
};

// Each Refusal row becomes one instance of IsRefusedWithDetailAndChangesNothing.
class BadInput : public MeetingServer, public ::testing::WithParamInterface<Refusal> {};

// n capital alphas: two bytes a character, so a cap counted in bytes would show.
std::string letters(std::size_t n) {
  // Built by repeated appends, so the result has n characters but 2n bytes. letters(501) is 1002
  // bytes, and a 500-byte cap would also reject letters(500), which
  // FieldsWithinTheirBoundsAreKeptAsSent accepts.
  std::string out;
  for (std::size_t k = 0; k < n; ++k) out += "Α";
  return out;
}

// Replaces every occurrence of each key, searching from the start again after each replacement.
// Keys go in std::map order. For example, "/api/meetings/{m}/attendees/{a}" with {m}=M1 and {a}=A1
// becomes "/api/meetings/M1/attendees/A1".
std::string fill(std::string path, const std::map<std::string, std::string>& ids) {
  for (const auto& [k, v] : ids)
    for (auto p = path.find(k); p != std::string::npos; p = path.find(k)) path.replace(p, k.size(), v);
  return path;
}

// Builds one meeting that has each kind of child record, so any row can target a real record. Then
// it checks that the refused request left every visible and counted state as it was.
TEST_P(BadInput, IsRefusedWithDetailAndChangesNothing) {
  // One recording part of 600 s, which gives the meeting a known length.
  // timestamp_past_the_recording relies on it.
  const auto doc = make_document("Council recording", {600});
  // The segment id is a real id that is not an editorial document; the segment_as_document and
  // relink_to_segment rows use it.
  const auto segment = EditorialStore(db_).segments(doc).at(0).id;
  const auto m = make_meeting("Council", {{"document_id", doc}});
  const auto a = add_attendee(m, "Ann");
  const auto i = add_item(m, "Budget");
  const auto o = add_motion(m, "Adopt");
  // The raw text of four GET responses is concatenated as a snapshot. Any byte that changes in the
  // meeting or its attendees, agenda or motions makes the comparison at the end fail.
  const auto before =
      call("GET", "/api/meetings/" + m).raw.body + call("GET", "/api/meetings/" + m + "/attendees").raw.body +
      call("GET", "/api/meetings/" + m + "/agenda").raw.body + call("GET", "/api/meetings/" + m + "/motions").raw.body;
  // Row counts catch refused creates that might still insert a meeting or template, which the
  // per-meeting snapshot would not show.
  const int meetings = count("SELECT COUNT(*) FROM meetings"),
            templates = count("SELECT COUNT(*) FROM minutes_templates");
  // "{100000}" is plain ASCII rather than letters, so title_100000 tests sheer size. "{501}" and
  // "{20001}" use two-byte letters to test counting by characters.
  const std::map<std::string, std::string> ids{{"{m}", m},
                                               {"{a}", a},
                                               {"{i}", i},
                                               {"{o}", o},
                                               {"{s}", segment},
                                               {"{501}", letters(501)},
                                               {"{20001}", letters(20001)},
                                               {"{100000}", std::string(100000, 'x')}};
  // testing::call is used with raw strings rather than a JSON value, so bodies that are not JSON,
  // such as "title=A", reach the router exactly as written. Its body comes back as text, which is
  // why substr is used.
  auto r = testing::call(router_, GetParam().method, fill(GetParam().path, ids), fill(GetParam().body, ids));
  EXPECT_EQ(r.status, 400) << r.body.substr(0, 300);
  // With exceptions off, an unparsable body yields a discarded value rather than throwing. The
  // is_object assert then fails with the body printed.
  auto detail = json::parse(r.body, nullptr, false);
  ASSERT_TRUE(detail.is_object()) << r.body.substr(0, 300);
  EXPECT_FALSE(detail.value("detail", "").empty());
  // For example, same_voter_twice has "{a}" filled to the attendee's id, so the detail must name
  // that attendee.
  EXPECT_NE(detail.value("detail", "").find(fill(GetParam().detail_names, ids)), std::string::npos) << detail;
  const auto after =
      call("GET", "/api/meetings/" + m).raw.body + call("GET", "/api/meetings/" + m + "/attendees").raw.body +
      call("GET", "/api/meetings/" + m + "/agenda").raw.body + call("GET", "/api/meetings/" + m + "/motions").raw.body;
  // This runs even after a failed status check, so a request that both returns the wrong status
  // and writes data shows both faults.
  EXPECT_EQ(after, before);
  EXPECT_EQ(count("SELECT COUNT(*) FROM meetings"), meetings);
  EXPECT_EQ(count("SELECT COUNT(*) FROM minutes_templates"), templates);
}

// Each entry's name field becomes the instance name, so a failure reads as, say,
// Table/BadInput.IsRefusedWithDetailAndChangesNothing/month_13.
INSTANTIATE_TEST_SUITE_P(
    Table, BadInput,
    ::testing::Values(
        Refusal{"blank_meeting_title", "POST", "/api/meetings", R"({"title":"   "})"},
        Refusal{"missing_meeting_title", "POST", "/api/meetings", R"({"meeting_type":"regular"})"},
        Refusal{"title_not_text", "POST", "/api/meetings", R"({"title":7})"},
        Refusal{"unknown_meeting_type", "POST", "/api/meetings", R"({"title":"A","meeting_type":"gala"})"},
        Refusal{"not_a_date", "POST", "/api/meetings", R"({"title":"A","scheduled_start":"next tuesday"})"},
        Refusal{"not_json", "POST", "/api/meetings", "title=A"},
        Refusal{"rename_to_blank", "PUT", "/api/meetings/{m}", R"({"title":" "})"},
        Refusal{"unknown_status", "PUT", "/api/meetings/{m}", R"({"status":"done"})"},
        Refusal{"blank_attendee_name", "POST", "/api/meetings/{m}/attendees", R"({"name":"\t ","role":"member"})"},
        Refusal{"unknown_role", "POST", "/api/meetings/{m}/attendees", R"({"name":"Bo","role":"king"})"},
        Refusal{"rename_attendee_blank", "PUT", "/api/meetings/{m}/attendees/{a}", R"({"name":""})"},
        Refusal{"blank_agenda_title", "POST", "/api/meetings/{m}/agenda",
                R"({"title":"","item_type":"action","sort_order":0})"},
        Refusal{"unknown_item_type", "POST", "/api/meetings/{m}/agenda", R"({"title":"X","item_type":"party"})"},
        Refusal{"sort_order_text", "POST", "/api/meetings/{m}/agenda", R"({"title":"X","sort_order":"first"})"},
        Refusal{"negative_timestamp", "PUT", "/api/meetings/{m}/agenda/{i}", R"({"video_timestamp":-3})"},
        Refusal{"blank_motion", "POST", "/api/meetings/{m}/motions", R"({"motion_text":"  "})"},
        Refusal{"motion_on_foreign_item", "POST", "/api/meetings/{m}/motions",
                R"({"motion_text":"X","agenda_item_id":"nope"})"},
        Refusal{"blank_motion_update", "PUT", "/api/meetings/{m}/motions/{o}", R"({"motion_text":""})"},
        Refusal{"roll_call_not_a_list", "POST", "/api/meetings/{m}/roll-call", R"({"attendees":{}})"},
        Refusal{"roll_call_unknown_state", "POST", "/api/meetings/{m}/roll-call",
                R"({"attendees":[{"attendee_id":"{a}","attendance":"asleep"}]})"},
        Refusal{
            "roll_call_unknown_attendee", "POST", "/api/meetings/{m}/roll-call",
            R"({"attendees":[{"attendee_id":"{a}","attendance":"present"},{"attendee_id":"ghost","attendance":"present"}]})"},
        Refusal{"votes_not_a_list", "POST", "/api/meetings/{m}/motions/{o}/votes/bulk",
                R"({"attendee_id":"{a}","vote":"yea"})"},
        Refusal{"vote_unknown_value", "POST", "/api/meetings/{m}/motions/{o}/votes/bulk",
                R"([{"attendee_id":"{a}","vote":"yes"}])"},
        Refusal{"vote_unknown_attendee", "POST", "/api/meetings/{m}/motions/{o}/votes/bulk",
                R"([{"attendee_id":"{a}","vote":"yea"},{"attendee_id":"ghost","vote":"nay"}])"},
        Refusal{"blank_template_name", "POST", "/api/minutes/templates", R"({"name":" ","template_type":"summary"})"},
        Refusal{"unknown_template_type", "POST", "/api/minutes/templates", R"({"name":"T","template_type":"poem"})"},
        Refusal{"preview_unknown_type", "GET", "/api/meetings/{m}/minutes/preview?template_type=poem", ""},
        Refusal{"generate_unknown_format", "POST", "/api/meetings/{m}/minutes/generate",
                R"({"template_type":"summary","format":"rtf"})"},
        // The linked document must be an editorial document.
        Refusal{"unknown_document", "POST", "/api/meetings", R"({"title":"A","document_id":"nope"})", "document_id"},
        Refusal{"segment_as_document", "POST", "/api/meetings", R"({"title":"A","document_id":"{s}"})", "document_id"},
        Refusal{"relink_to_segment", "PUT", "/api/meetings/{m}", R"({"document_id":"{s}"})", "document_id"},
        Refusal{"relink_to_meeting", "PUT", "/api/meetings/{m}", R"({"document_id":"{m}"})", "document_id"},
        // Dates and times that are not on the calendar or the clock.
        Refusal{"february_30", "POST", "/api/meetings", R"({"title":"A","scheduled_start":"2025-02-30"})",
                "scheduled_start"},
        Refusal{"february_29_of_common_year", "PUT", "/api/meetings/{m}",
                R"({"scheduled_start":"2023-02-29T10:00:00"})", "scheduled_start"},
        Refusal{"month_13", "PUT", "/api/meetings/{m}", R"({"scheduled_start":"2025-13-01T10:00:00"})",
                "scheduled_start"},
        Refusal{"day_0", "PUT", "/api/meetings/{m}", R"({"scheduled_start":"2025-04-00"})", "scheduled_start"},
        Refusal{"april_31", "PUT", "/api/meetings/{m}", R"({"scheduled_start":"2025-04-31T10:00:00"})",
                "scheduled_start"},
        Refusal{"hour_25", "PUT", "/api/meetings/{m}", R"({"scheduled_start":"2025-04-01T25:00:00"})",
                "scheduled_start"},
        Refusal{"minute_60", "PUT", "/api/meetings/{m}", R"({"scheduled_start":"2025-04-01T19:60"})",
                "scheduled_start"},
        Refusal{"offset_99_hours", "POST", "/api/meetings",
                R"({"title":"A","scheduled_start":"2024-03-05T19:00:00+99:00"})", "scheduled_start"},
        Refusal{"offset_15_hours", "PUT", "/api/meetings/{m}", R"({"scheduled_start":"2024-03-05T19:00:00-15:00"})",
                "scheduled_start"},
        Refusal{"words_after_the_date", "PUT", "/api/meetings/{m}", R"({"scheduled_start":"2024-03-05Tevening"})",
                "scheduled_start"},
        Refusal{"date_then_nothing", "PUT", "/api/meetings/{m}", R"({"scheduled_start":"2024-03-05T"})",
                "scheduled_start"},
        // Positions and times that no agenda holds.
        Refusal{"sort_order_2_to_63", "POST", "/api/meetings/{m}/agenda",
                R"({"title":"X","sort_order":9223372036854775808})", "sort_order"},
        Refusal{"sort_order_2_to_63_update", "PUT", "/api/meetings/{m}/agenda/{i}",
                R"({"sort_order":9223372036854775808})", "sort_order"},
        Refusal{"sort_order_huge_signed", "PUT", "/api/meetings/{m}/agenda/{i}",
                R"({"sort_order":9223372036854775807})", "sort_order"},
        Refusal{"sort_order_negative", "POST", "/api/meetings/{m}/agenda", R"({"title":"X","sort_order":-1})",
                "sort_order"},
        Refusal{"timestamp_1e308", "POST", "/api/meetings/{m}/agenda", R"({"title":"X","video_timestamp":1e308})",
                "video_timestamp"},
        Refusal{"timestamp_1e308_update", "PUT", "/api/meetings/{m}/agenda/{i}", R"({"video_timestamp":1e308})",
                "video_timestamp"},
        Refusal{"timestamp_past_the_recording", "PUT", "/api/meetings/{m}/agenda/{i}", R"({"video_timestamp":600.5})",
                "600"},
        // Texts beyond their caps, counted in characters.
        Refusal{"title_100000", "POST", "/api/meetings", R"({"title":"{100000}"})", "title"},
        Refusal{"title_501", "PUT", "/api/meetings/{m}", R"({"title":"{501}"})", "500"},
        Refusal{"body_name_501", "POST", "/api/meetings", R"({"title":"A","body_name":"{501}"})", "body_name"},
        Refusal{"location_501", "PUT", "/api/meetings/{m}", R"({"location":"{501}"})", "location"},
        Refusal{"attendee_name_501", "POST", "/api/meetings/{m}/attendees", R"({"name":"{501}"})", "name"},
        Refusal{"attendee_title_501", "PUT", "/api/meetings/{m}/attendees/{a}", R"({"title":"{501}"})", "title"},
        Refusal{"agenda_title_501", "POST", "/api/meetings/{m}/agenda", R"({"title":"{501}"})", "title"},
        Refusal{"item_number_501", "PUT", "/api/meetings/{m}/agenda/{i}", R"({"item_number":"{501}"})", "item_number"},
        Refusal{"description_20001", "POST", "/api/meetings/{m}/agenda", R"({"title":"X","description":"{20001}"})",
                "20000"},
        Refusal{"motion_text_20001", "POST", "/api/meetings/{m}/motions", R"({"motion_text":"{20001}"})",
                "motion_text"},
        Refusal{"reword_motion_20001", "PUT", "/api/meetings/{m}/motions/{o}", R"({"motion_text":"{20001}"})",
                "motion_text"},
        Refusal{"moved_by_501", "POST", "/api/meetings/{m}/motions", R"({"motion_text":"X","moved_by":"{501}"})",
                "moved_by"},
        Refusal{"seconded_by_501", "PUT", "/api/meetings/{m}/motions/{o}", R"({"seconded_by":"{501}"})", "seconded_by"},
        // Control characters: none in a one-line text, only tabs and line breaks in a paragraph.
        Refusal{"nul_in_title", "POST", "/api/meetings", R"({"title":"Council\u0000 draft"})", "title"},
        Refusal{"nul_in_renamed_title", "PUT", "/api/meetings/{m}", R"({"title":"A\u0000"})", "title"},
        Refusal{"line_break_in_title", "PUT", "/api/meetings/{m}", R"({"title":"Council\nmeeting"})", "one line"},
        Refusal{"escape_in_location", "PUT", "/api/meetings/{m}", R"({"location":"Hall \u001b[31m"})", "location"},
        Refusal{"delete_in_body_name", "POST", "/api/meetings", R"({"title":"A","body_name":"Board\u007f"})",
                "body_name"},
        Refusal{"c1_control_in_attendee", "POST", "/api/meetings/{m}/attendees", R"({"name":"Ann\u0085"})", "name"},
        Refusal{"tab_in_agenda_title", "POST", "/api/meetings/{m}/agenda", R"({"title":"Budget\tplan"})", "title"},
        Refusal{"nul_in_description", "POST", "/api/meetings/{m}/agenda", R"({"title":"X","description":"a\u0000b"})",
                "description"},
        Refusal{"bell_in_motion", "PUT", "/api/meetings/{m}/motions/{o}", R"({"motion_text":"Adopt\u0007"})",
                "motion_text"},
        // A meeting update names only what it changes; a key it would drop is named back.
        Refusal{"unknown_key_in_update", "PUT", "/api/meetings/{m}", R"({"title":"B","colour":"red"})",
                "Unknown key \"colour\""},
        Refusal{"unknown_keys_in_update", "PUT", "/api/meetings/{m}", R"({"id":"x","scheduledStart":"2024-03-05"})",
                "Unknown keys \"id\", \"scheduledStart\""},
        // One attendee, one entry per list.
        Refusal{"same_voter_twice", "POST", "/api/meetings/{m}/motions/{o}/votes/bulk",
                R"([{"attendee_id":"{a}","vote":"yea"},{"attendee_id":"{a}","vote":"nay"}])", "{a}"},
        Refusal{
            "same_attendee_twice_in_roll_call", "POST", "/api/meetings/{m}/roll-call",
            R"({"attendees":[{"attendee_id":"{a}","attendance":"present"},{"attendee_id":"{a}","attendance":"absent"}]})",
            "{a}"}),
    [](const auto& info) { return std::string(info.param.name); });

// This is the accepting side of the BadInput bounds: each value exactly at a limit, or in an
// allowed date form, is stored and read back unchanged.
TEST_F(MeetingRoutes, FieldsWithinTheirBoundsAreKeptAsSent) {
  const auto m = make_meeting();
  // The date forms cover a date with no time, no seconds, a space separator, Z, fractions, offsets
  // with and without colons, and the extreme offsets +14:00 and -12:00, plus valid 29 Februaries.
  const struct {
    const char* key;
    json value;
  } cases[] = {
      {"scheduled_start", "2024-03-05T19:00:00"},
      {"scheduled_start", "2024-03-05"},
      {"scheduled_start", "2024-03-05T19:00"},
      {"scheduled_start", "2024-03-05 19:00:00"},
      {"scheduled_start", "2026-03-05T18:00:00Z"},
      {"scheduled_start", "2026-03-01T14:05:09.123Z"},
      {"scheduled_start", "2024-03-05T19:00:00+01:00"},
      {"scheduled_start", "2024-03-05T19:00:00-0500"},
      {"scheduled_start", "2024-03-05T19:00:00+05"},
      {"scheduled_start", "2024-12-31T23:59:59+14:00"},
      {"scheduled_start", "2024-01-01T00:00:00-12:00"},
      {"scheduled_start", "2024-02-29T10:00:00"},
      {"scheduled_start", "2000-02-29"},
      {"title", letters(500)},
      {"body_name", letters(500)},
      {"location", letters(500)},
  };
  // The GET must return exactly what was sent, so stored dates are not normalised. For example,
  // "-0500" must come back as "-0500", not as a converted time.
  for (const auto& c : cases) {
    auto r = call("PUT", "/api/meetings/" + m, {{c.key, c.value}});
    ASSERT_EQ(r.status, 200) << c.key << " " << c.value << " " << r.raw.body.substr(0, 300);
    EXPECT_EQ(call("GET", "/api/meetings/" + m).body[c.key], c.value) << c.key;
  }
  // These are the upper bounds the BadInput rows cross by one: a 500-character title, a
  // 20000-character description and a large positive sort_order.
  auto item = call("POST", "/api/meetings/" + m + "/agenda",
                  {{"title", letters(500)}, {"sort_order", 1000000}, {"description", letters(20000)}});
  ASSERT_EQ(item.status, 201) << item.raw.body.substr(0, 300);
  EXPECT_EQ(item.body["sort_order"], 1000000);
  // The motion text is compared in full in the response, so it must not be cut short.
  auto motion = call("POST", "/api/meetings/" + m + "/motions", {{"motion_text", letters(20000)}});
  ASSERT_EQ(motion.status, 201) << motion.raw.body.substr(0, 300);
  EXPECT_EQ(motion.body["motion_text"], letters(20000));
  // A paragraph keeps its tabs and line breaks.
  const std::string paragraph = "First:\tthe budget.\r\nSecond:\tthe plan.\n";
  // The CR LF pair and the tabs must come back byte for byte, unlike the single-line fields, where
  // tab_in_agenda_title is refused.
  auto reworded = call("POST", "/api/meetings/" + m + "/agenda", {{"title", "X"}, {"description", paragraph}});
  ASSERT_EQ(reworded.status, 201) << reworded.raw.body.substr(0, 300);
  EXPECT_EQ(reworded.body["description"], paragraph);
}

// An agenda time is capped by the linked recording's length only when that length is known.
// Otherwise the cap is 86400 s. Each case sets an item at the cap, then tries the cap plus 0.5 s
// by update and by create.
TEST_F(MeetingRoutes, AgendaTimesLieWithinTheLinkedRecordingOnceItsLengthIsKnown) {
  const struct {
    const char* name;
    std::optional<std::vector<double>> parts;  // none: no document linked; 0: a part not transcribed yet
    // For two_parts_sharing_2_s, the parts of 600 and 300 s overlap by 2 s, so 600 + 300 - 2 = 898
    // is the latest time allowed.
    double latest;                             // the last time taken
  } cases[] = {
      {"no_recording", std::nullopt, 86400},
      {"recording_without_parts", std::vector<double>{}, 86400},
      {"part_not_transcribed", std::vector<double>{600, 0}, 86400},
      {"one_part", std::vector<double>{600}, 600},
      {"two_parts_sharing_2_s", std::vector<double>{600, 300}, 898},
  };
  // An empty parts vector still links a document, and it falls back to the 86400 cap like no
  // document at all. A 0 part does the same, even next to a 600 s part.
  for (const auto& c : cases) {
    json extra = json::object();
    if (c.parts) extra["document_id"] = make_document(c.name, *c.parts);
    const auto m = make_meeting(c.name, extra);
    const auto item = add_item(m, "Budget");
    // Each call sends only video_timestamp, so the item's other fields stay as add_item left them.
    const auto at = [&](double t) {
      return call("PUT", "/api/meetings/" + m + "/agenda/" + item, {{"video_timestamp", t}});
    };
    // The exact cap is accepted, which shows the bound is inclusive.
    EXPECT_EQ(at(c.latest).status, 200) << c.name;
    EXPECT_EQ(at(c.latest + 0.5).status, 400) << c.name;
    EXPECT_EQ(
        call("POST", "/api/meetings/" + m + "/agenda", {{"title", "Late"}, {"video_timestamp", c.latest + 0.5}}).status,
        400)
        << c.name;
    // The item still holds c.latest, because the refused update did not overwrite it. The refused
    // POST added no item ahead of it.
    EXPECT_EQ(call("GET", "/api/meetings/" + m + "/agenda").body[0]["video_timestamp"], c.latest) << c.name;
  }
}

// One row of the UnknownRecord table. Paths with "nope" name a meeting or record that does not
// exist at all.
struct Missing {
  const char* name;
  const char* method;
  const char* path;  // {m}, {a}, {i}, {o}: records of another meeting
  const char* body;
};

// Each Missing row becomes one instance of IsNotFound.
class UnknownRecord : public MeetingServer, public ::testing::WithParamInterface<Missing> {};

// A record id that exists under another meeting must be treated as missing, not acted on across
// meetings.
TEST_P(UnknownRecord, IsNotFound) {
  // The records named in the path exist, but under another meeting.
  const auto other = make_meeting("Other");
  const auto a = add_attendee(other, "Ann");
  const auto i = add_item(other, "Budget");
  const auto o = add_motion(other, "Adopt");
  const auto m = make_meeting("Council");
  // Only these four placeholders are filled. Rows that use "nope" carry none, and fill leaves them
  // as they are.
  const std::string path = fill(GetParam().path, {{"{m}", m}, {"{a}", a}, {"{i}", i}, {"{o}", o}});
  // Bodies are sent raw, as in BadInput, so "[]" and empty bodies reach the router unchanged.
  auto r = testing::call(router_, GetParam().method, path, GetParam().body);
  EXPECT_EQ(r.status, 404) << path << " " << r.body;
  // And the record under its own meeting is untouched.
  EXPECT_EQ(call("GET", "/api/meetings/" + other + "/attendees").body.size(), 1u);
  EXPECT_EQ(call("GET", "/api/meetings/" + other + "/agenda").body.size(), 1u);
  EXPECT_EQ(call("GET", "/api/meetings/" + other + "/motions").body[0]["motion_text"], "Adopt");
}

INSTANTIATE_TEST_SUITE_P(
    Table, UnknownRecord,
    ::testing::Values(Missing{"get_meeting", "GET", "/api/meetings/nope", ""},
                      Missing{"update_meeting", "PUT", "/api/meetings/nope", R"({"title":"X"})"},
                      Missing{"delete_meeting", "DELETE", "/api/meetings/nope", ""},
                      Missing{"publish", "POST", "/api/meetings/nope/publish", ""},
                      Missing{"unpublish", "POST", "/api/meetings/nope/unpublish", ""},
                      Missing{"attendees", "GET", "/api/meetings/nope/attendees", ""},
                      Missing{"add_attendee", "POST", "/api/meetings/nope/attendees", R"({"name":"A"})"},
                      Missing{"update_foreign_attendee", "PUT", "/api/meetings/{m}/attendees/{a}", R"({"name":"B"})"},
                      Missing{"remove_foreign_attendee", "DELETE", "/api/meetings/{m}/attendees/{a}", ""},
                      Missing{"roll_call", "POST", "/api/meetings/nope/roll-call", R"({"attendees":[]})"},
                      Missing{"agenda", "GET", "/api/meetings/nope/agenda", ""},
                      Missing{"update_foreign_item", "PUT", "/api/meetings/{m}/agenda/{i}", R"({"title":"B"})"},
                      Missing{"remove_foreign_item", "DELETE", "/api/meetings/{m}/agenda/{i}", ""},
                      Missing{"motions", "GET", "/api/meetings/nope/motions", ""},
                      Missing{"update_foreign_motion", "PUT", "/api/meetings/{m}/motions/{o}",
                              R"({"motion_text":"B"})"},
                      Missing{"votes_of_foreign_motion", "GET", "/api/meetings/{m}/motions/{o}/votes", ""},
                      Missing{"record_foreign_motion", "POST", "/api/meetings/{m}/motions/{o}/votes/bulk", "[]"},
                      Missing{"preview", "GET", "/api/meetings/nope/minutes/preview", ""},
                      Missing{"generate", "POST", "/api/meetings/nope/minutes/generate", R"({"format":"txt"})"},
                      Missing{"unknown_template", "POST", "/api/meetings/{m}/minutes/generate",
                              R"({"template_id":"nope","template_type":"summary","format":"txt"})"}),
    [](const auto& info) { return std::string(info.param.name); });

// The attendance helper maps each attendee's name to its attendance, with "" for none set. Only
// the attendees named in a call change.
TEST_F(MeetingRoutes, RollCallSetsAndClearsAttendance) {
  const auto m = make_meeting();
  const auto ann = add_attendee(m, "Ann"), ben = add_attendee(m, "Ben"), cy = add_attendee(m, "Cy");
  EXPECT_EQ(attendance(m), (std::map<std::string, std::string>{{"Ann", ""}, {"Ben", ""}, {"Cy", ""}}));
  roll_call(m, {{ann, "present"}, {ben, "late"}, {cy, "excused"}});
  EXPECT_EQ(attendance(m),
            (std::map<std::string, std::string>{{"Ann", "present"}, {"Ben", "late"}, {"Cy", "excused"}}));
  // "unknown" clears Ben's attendance back to "", while Ann and Cy keep theirs.
  roll_call(m, {{ben, "unknown"}});
  EXPECT_EQ(attendance(m), (std::map<std::string, std::string>{{"Ann", "present"}, {"Ben", ""}, {"Cy", "excused"}}));
  // An empty list is accepted and changes nothing, rather than clearing everyone.
  roll_call(m, {});
  EXPECT_EQ(attendance(m), (std::map<std::string, std::string>{{"Ann", "present"}, {"Ben", ""}, {"Cy", "excused"}}));
}

// A roll call that names an attendee of another meeting is refused as a whole. Ann's valid entry
// is not applied either, and the detail names the stranger's id.
TEST_F(MeetingRoutes, RollCallWithAnotherMeetingsAttendeeChangesNothing) {
  const auto m = make_meeting(), other = make_meeting("Other");
  const auto ann = add_attendee(m, "Ann");
  const auto stranger = add_attendee(other, "Stranger");
  json body = {
      {"attendees",
       {{{"attendee_id", ann}, {"attendance", "present"}}, {{"attendee_id", stranger}, {"attendance", "absent"}}}}};
  auto r = call("POST", "/api/meetings/" + m + "/roll-call", body);
  EXPECT_EQ(r.status, 400);
  EXPECT_NE(r.body.value("detail", "").find(stranger), std::string::npos);
  EXPECT_EQ(attendance(m)["Ann"], "");
  EXPECT_EQ(attendance(other)["Stranger"], "");
}

// Each step sends votes on top of the earlier ones. The motion's status and tallies must agree in
// the vote response, the motion list and the minutes preview.
TEST_F(MeetingRoutes, VotesDecideTheMotionEverywhere) {
  const auto m = make_meeting();
  std::vector<std::string> ids;
  for (const char* n : {"A", "B", "C", "D", "E"}) ids.push_back(add_attendee(m, n));
  const auto item = add_item(m, "Budget");
  const auto motion = add_motion(m, "Adopt", {{"agenda_item_id", item}, {"moved_by", "A"}});
  EXPECT_EQ(call("GET", "/api/meetings/" + m + "/motions").body[0]["status"], "pending");
  const struct {
    // Traced through the steps: A yea and B nay tie 1-1, and the tie fails. C yea makes it 2-1,
    // which passes. C then changes to abstain and D recuses, giving 1-1-1, which fails, and the
    // recusal counts in no column. B switches to yea and E votes nay, giving 2-1-1, which passes.
    // The empty list changes nothing.
    std::vector<std::pair<int, std::string>> votes;  // attendee index, vote; upserted onto the earlier ones
    const char* status;
    int yea, nay, abstain;
  } steps[] = {
      {{{0, "yea"}, {1, "nay"}}, "failed", 1, 1, 0},
      {{{2, "yea"}}, "passed", 2, 1, 0},
      {{{2, "abstain"}, {3, "recused"}}, "failed", 1, 1, 1},
      {{{1, "yea"}, {4, "nay"}}, "passed", 2, 1, 1},
      {{}, "passed", 2, 1, 1},
  };
  for (const auto& s : steps) {
    std::vector<std::pair<std::string, std::string>> votes;
    for (const auto& [i, v] : s.votes) votes.emplace_back(ids[i], v);
    auto r = vote(m, motion, votes);
    ASSERT_EQ(r.status, 200) << r.raw.body;
    auto listed = call("GET", "/api/meetings/" + m + "/motions").body[0];
    // The preview's second section is read, and its first motion is this one, since the meeting
    // has only one motion.
    auto preview = call("GET", "/api/meetings/" + m + "/minutes/preview").body["sections"][1]["motions"][0];
    // Both the vote call's own response and a fresh listing must carry the same status and counts,
    // so neither one can go stale.
    for (const auto& shown : {r.body, listed}) {
      EXPECT_EQ(shown["status"], s.status);
      EXPECT_EQ(shown["yea"], s.yea);
      EXPECT_EQ(shown["nay"], s.nay);
      EXPECT_EQ(shown["abstain"], s.abstain);
    }
    EXPECT_EQ(preview["status"], s.status);
    EXPECT_EQ(preview["yea"], s.yea);
  }
  // Five attendees voted, some of them twice, yet there are five rows. A repeat vote replaces the
  // earlier one instead of adding a row, and the recused vote is stored too.
  EXPECT_EQ(call("GET", "/api/meetings/" + m + "/motions/" + motion + "/votes").body.size(), 5u);
}

// A bulk call with any bad entry is refused whole. A's change to nay, in a call that is otherwise
// valid, must not be applied.
TEST_F(MeetingRoutes, AFailedVoteCallKeepsTheEarlierVotes) {
  const auto m = make_meeting(), other = make_meeting("Other");
  const auto a = add_attendee(m, "A"), b = add_attendee(m, "B");
  const auto stranger = add_attendee(other, "S");
  const auto motion = add_motion(m, "Adopt");
  ASSERT_EQ(vote(m, motion, {{a, "yea"}}).status, 200);
  // The stranger belongs to another meeting, so the whole list is refused, including a's and b's
  // entries.
  EXPECT_EQ(vote(m, motion, {{a, "nay"}, {b, "nay"}, {stranger, "nay"}}).status, 400);
  EXPECT_EQ(vote(m, motion, {{a, "nay"}, {b, "maybe"}}).status, 400);
  auto votes = call("GET", "/api/meetings/" + m + "/motions/" + motion + "/votes").body;
  ASSERT_EQ(votes.size(), 1u);
  EXPECT_EQ(votes[0]["vote"], "yea");
  // Only A's yea remains, so the tally is 1-0 and the motion passes.
  EXPECT_EQ(call("GET", "/api/meetings/" + m + "/motions").body[0]["status"], "passed");
}

// Deleting B removes B's nay row. The tally drops from 1-1, which fails, to 1-0, which passes.
TEST_F(MeetingRoutes, RemovingAnAttendeeTakesTheirVotes) {
  const auto m = make_meeting();
  const auto a = add_attendee(m, "A"), b = add_attendee(m, "B");
  const auto motion = add_motion(m, "Adopt");
  ASSERT_EQ(vote(m, motion, {{a, "yea"}, {b, "nay"}}).status, 200);
  ASSERT_EQ(call("DELETE", "/api/meetings/" + m + "/attendees/" + b).status, 204);
  auto listed = call("GET", "/api/meetings/" + m + "/motions").body[0];
  EXPECT_EQ(listed["status"], "passed");
  EXPECT_EQ(listed["nay"], 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM meeting_votes"), 1);
}

// The agenda item is deleted, but its motion stays with agenda_item_id set to null.
TEST_F(MeetingRoutes, DeletingAnAgendaItemKeepsItsMotionsUnlinked) {
  const auto m = make_meeting();
  const auto item = add_item(m, "Budget");
  add_motion(m, "Adopt the budget", {{"agenda_item_id", item}});
  ASSERT_EQ(call("DELETE", "/api/meetings/" + m + "/agenda/" + item).status, 204);
  auto motions = call("GET", "/api/meetings/" + m + "/motions").body;
  ASSERT_EQ(motions.size(), 1u);
  EXPECT_EQ(motions[0]["motion_text"], "Adopt the budget");
  EXPECT_TRUE(motions[0]["agenda_item_id"].is_null());
}

// Items are ordered by sort_order, and equal orders keep their order of creation. An item sent
// without an order goes last.
TEST_F(MeetingRoutes, AgendaListsBySortOrderThenCreation) {
  const auto m = make_meeting();
  add_item(m, "third", {{"sort_order", 2}});
  add_item(m, "first", {{"sort_order", 0}});
  add_item(m, "second-a", {{"sort_order", 1}});
  add_item(m, "second-b", {{"sort_order", 1}});
  add_item(m, "appended");  // no order: after the four already listed
  std::vector<std::string> titles;
  for (const auto& i : call("GET", "/api/meetings/" + m + "/agenda").body) titles.push_back(i["title"]);
  // second-a comes before second-b only because it was created first, since both have order 1.
  EXPECT_EQ(titles, (std::vector<std::string>{"first", "second-a", "second-b", "third", "appended"}));
}

// The kept meeting gets one row in each table that is counted below, plus one minutes file. After
// the other meeting is deleted, every count must be exactly 1.
TEST_F(MeetingRoutes, DeletingAMeetingTakesEverythingOfItAndNothingElse) {
  const auto keep = make_meeting("Keep");
  const auto kept_a = add_attendee(keep, "K");
  const auto kept_motion = add_motion(keep, "Stay", {{"agenda_item_id", add_item(keep, "Item")}});
  ASSERT_EQ(vote(keep, kept_motion, {{kept_a, "yea"}}).status, 200);
  ASSERT_EQ(call("POST", "/api/meetings/" + keep + "/minutes/generate", {{"format", "txt"}}).status, 200);

  const auto m = make_meeting("Gone");
  const auto a = add_attendee(m, "A");
  const auto motion = add_motion(m, "Adopt", {{"agenda_item_id", add_item(m, "Item")}});
  ASSERT_EQ(vote(m, motion, {{a, "yea"}}).status, 200);
  // The three formats each write a file under the meeting's own folder, which the distance check
  // counts as 3.
  for (const char* f : {"txt", "pdf", "docx"})
    ASSERT_EQ(call("POST", "/api/meetings/" + m + "/minutes/generate", {{"format", f}}).status, 200);
  // Each generated file gets its own directory entry, so the count of 3 also shows that the three
  // formats did not overwrite one another.
  ASSERT_EQ(std::distance(std::filesystem::directory_iterator(minutes_dir_ / m), {}), 3);

  ASSERT_EQ(call("DELETE", "/api/meetings/" + m).status, 204);
  EXPECT_EQ(call("GET", "/api/meetings/" + m).status, 404);
  const struct {
    const char* table;
    int left;
  } tables[] = {{"meetings", 1},        {"meeting_attendees", 1}, {"meeting_agenda_items", 1},
                {"meeting_motions", 1}, {"meeting_votes", 1},     {"minutes_files", 1}};
  for (const auto& t : tables) EXPECT_EQ(count(std::string("SELECT COUNT(*) FROM ") + t.table), t.left) << t.table;
  // The deleted meeting's minutes folder is removed, while the kept meeting's folder stays.
  EXPECT_FALSE(std::filesystem::exists(minutes_dir_ / m));
  EXPECT_TRUE(std::filesystem::exists(minutes_dir_ / keep));
}

// The built-in list holds exactly the three types. After one template is created the list has
// four, so there are three built-ins, one per type, and the new one is listed last.
TEST_F(MeetingRoutes, TemplatesOfferOneBuiltInPerTypeAndCreatedOnes) {
  auto list = call("GET", "/api/minutes/templates").body;
  std::set<std::string> types;
  for (const auto& t : list) types.insert(t["template_type"].get<std::string>());
  EXPECT_EQ(types, (std::set<std::string>{"verbatim", "summary", "action_item"}));
  auto made = call("POST", "/api/minutes/templates", {{"name", "Board minutes"}, {"template_type", "action_item"}});
  ASSERT_EQ(made.status, 201);
  list = call("GET", "/api/minutes/templates").body;
  EXPECT_EQ(list.size(), 4u);
  EXPECT_EQ(list.back()["id"], made.body["id"]);
  // A template chosen without a type gives its own type.
  const auto m = make_meeting();
  // Only template_id is sent, so the template_type in the result must come from the chosen
  // template.
  auto gen =
      call("POST", "/api/meetings/" + m + "/minutes/generate", {{"template_id", made.body["id"]}, {"format", "txt"}});
  ASSERT_EQ(gen.status, 200) << gen.raw.body;
  EXPECT_EQ(gen.body["template_type"], "action_item");
}

// The stored name keeps the title's letters in lower case, while punctuation such as ':' is
// dropped and spaces become hyphens. The download header gives an ASCII fallback in filename= and
// the UTF-8 form percent-encoded in filename*.
TEST_F(MeetingRoutes, MinutesNamesKeepTheTitlesLetters) {
  const auto m = make_meeting("Zoë Müller: Öffentliche Anhörung");
  auto gen = call("POST", "/api/meetings/" + m + "/minutes/generate", {{"template_type", "summary"}, {"format", "txt"}});
  ASSERT_EQ(gen.status, 200) << gen.raw.body;
  const std::string name = gen.body["filename"];
  const std::string slug = "minutes-zoë-müller-öffentliche-anhörung-";
  // rfind(slug, 0) == 0 means the name starts with the slug. More characters follow it, and they
  // are not checked.
  EXPECT_EQ(name.rfind(slug, 0), 0u) << name;
  auto file = call("GET", "/api/meetings/" + m + "/minutes/download/" + name);
  ASSERT_EQ(file.status, 200) << name;
  const std::string disposition = file.raw.headers["content-disposition"];
  EXPECT_EQ(disposition.rfind("attachment; filename=\"minutes-zoe-muller-offentliche-anhorung-", 0), 0u) << disposition;
  EXPECT_NE(disposition.find("filename*=UTF-8''minutes-zo%C3%AB-m%C3%BCller-%C3%B6ffentliche-anh%C3%B6rung-"),
            std::string::npos)
      << disposition;
}

TEST_F(MeetingRoutes, DownloadServesOnlyThisMeetingsFiles) {
  // The title holds '/', '#', '%', '?' and spaces, which must not reach the generated filename.
  const auto m = make_meeting("Council Meeting #5 / 100% ?"), other = make_meeting("Other");
  auto gen = call("POST", "/api/meetings/" + m + "/minutes/generate", {{"template_type", "summary"}, {"format", "pdf"}});
  ASSERT_EQ(gen.status, 200);
  const std::string name = gen.body["filename"];
  for (char bad : std::string("/\\?#% ")) EXPECT_EQ(name.find(bad), std::string::npos) << name;
  auto ok = call("GET", "/api/meetings/" + m + "/minutes/download/" + name);
  ASSERT_EQ(ok.status, 200);
  EXPECT_EQ(ok.raw.headers["content-type"], "application/pdf");
  EXPECT_EQ(ok.raw.headers["content-disposition"].rfind("attachment", 0), 0u);
  ASSERT_TRUE(ok.raw.file);
  // The served file itself begins with the PDF signature, not just the content type.
  EXPECT_EQ(read_file(ok.raw.file->path).substr(0, 5), "%PDF-");

  // The name of the file on disk is taken from the served path, so that asking for it directly by
  // that name can be checked for refusal below.
  const std::string stored = ok.raw.file->path.filename().string();
  // The refused requests are: a valid name under another meeting; the on-disk name; encoded and
  // plain ".." and absolute paths; a traversal inside the meeting segment; and an unknown meeting.
  const struct {
    std::string path;
  } refused[] = {{"/api/meetings/" + other + "/minutes/download/" + name},
                 {"/api/meetings/" + m + "/minutes/download/" + stored},
                 {"/api/meetings/" + m + "/minutes/download/..%2F..%2Fquorvel.db"},
                 {"/api/meetings/" + m + "/minutes/download/%2Fetc%2Fpasswd"},
                 {"/api/meetings/" + m + "/minutes/download/.."},
                 {"/api/meetings/..%2F" + m + "/minutes/download/" + name},
                 {"/api/meetings/nope/minutes/download/" + name}};
  for (const auto& r : refused) {
    auto got = testing::call(router_, "GET", r.path);
    // Either a 404 or a 400 is accepted, but no row may return a file.
    EXPECT_TRUE(got.status == 404 || got.status == 400) << r.path << " " << got.status;
    EXPECT_FALSE(got.file) << r.path;
  }
}

}  // namespace
}  // namespace quorvel::testing

namespace quorvel::testing {
namespace {

// Two threads each post 40 bulk calls that set all six attendees at once, one always yea and one
// always nay. The end state must still hold one vote per attendee.
TEST_F(MeetingRoutes, VotesRecordedAtOnceKeepOneVotePerAttendee) {
  const auto m = make_meeting();
  std::vector<std::string> people;
  for (int i = 0; i < 6; ++i) people.push_back(add_attendee(m, "P" + std::to_string(i)));
  const auto motion = add_motion(m, "Adopt");
  // Each round sends the same value for all six attendees, so any mix of yeas and nays at the end
  // would show two calls interleaved.
  auto record = [&](const char* value) {
    for (int round = 0; round < 40; ++round) {
      json list = json::array();
      for (const auto& p : people) list.push_back({{"attendee_id", p}, {"vote", value}});
      // testing::call is used with a dumped string, called from both threads at once against the
      // shared router.
      auto r = testing::call(router_, "POST", "/api/meetings/" + m + "/motions/" + motion + "/votes/bulk", list.dump());
      ASSERT_EQ(r.status, 200) << r.body;
    }
  };
  std::thread yeas(record, "yea"), nays(record, "nay");
  yeas.join();
  nays.join();
  auto listed = call("GET", "/api/meetings/" + m + "/motions").body[0];
  // The two counts sum to 6, and the vote table has 6 rows, so no attendee gained a second row
  // from a race between upserts.
  EXPECT_EQ(listed["yea"].get<int>() + listed["nay"].get<int>(), 6);
  EXPECT_EQ(count("SELECT COUNT(*) FROM meeting_votes"), 6);
  // Each call is whole: the last one to finish set every vote.
  EXPECT_TRUE(listed["yea"] == 6 || listed["nay"] == 6) << listed;
}

}  // namespace
}  // namespace quorvel::testing
