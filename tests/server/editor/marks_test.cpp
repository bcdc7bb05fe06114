/*
 * Exercises the HTTP routes for a document's index points and annotations through the
 * EditorServices fixture, which supplies call, doc_id, texts, s.db and editorial. The point and
 * annotation helpers post one valid mark each, so later tests can build state before they probe
 * listing, filtering, updating, resolving and deleting. Most tests are tables of cases: each case
 * sends one altered field or query, then checks the status and, on a refusal, usually a non-empty
 * detail. The last test deletes the document row directly in the database and reads through
 * MarksStore to check that the marks go with their document while another document's mark stays.
 */
#include <SQLiteCpp/Statement.h>

#include "database_access.h"
#include "editor_services.h"
#include "store/marks_store.h"
#include "store/meeting_store.h"

namespace quorvel::testing {
namespace {

// Fixture whose helpers create marks on doc_id with fixed valid fields, so each test varies only
// what it is about.
class MarksRoutes : public EditorServices {
 protected:
  // Posts an index point credited to Anna and returns the reply body. EXPECT rather than ASSERT
  // lets the calling test go on and report its own failures.
  json point(const std::string& label, double t, const std::string& category = "topic") {
    auto r = call("POST", "/api/index-points",
                 {{"document_id", doc_id},
                  {"category", category},
                  {"label", label},
                  {"video_timestamp", t},
                  {"created_by", "Anna"}});
    EXPECT_EQ(r.status, 201) << r.raw.body;
    return r.body;
  }
  // Posts an annotation by Anna with a valid six-digit colour and returns the reply body, whose id
  // later calls use.
  json annotation(const std::string& label, double t, const std::string& type = "bookmark") {
    auto r = call("POST", "/api/annotations",
                 {{"document_id", doc_id},
                  {"editor_name", "Anna"},
                  {"annotation_type", type},
                  {"label", label},
                  {"video_timestamp", t},
                  {"color", "#22c55e"}});
    EXPECT_EQ(r.status, 201) << r.raw.body;
    return r.body;
  }
};

// The label's surrounding spaces and an empty created_by must come back exactly as sent; neither
// is trimmed nor refused.
TEST_F(MarksRoutes, IndexPointKeepsWhatWasSentAndListsInMediaOrder) {
  auto r = call("POST", "/api/index-points",
               {{"document_id", doc_id},
                {"category", "bill"},
                {"label", "  HB 12  "},
                {"video_timestamp", 42.7},
                {"created_by", ""}});
  ASSERT_EQ(r.status, 201) << r.raw.body;
  for (const char* key : {"id", "document_id", "category", "label", "video_timestamp", "created_by"})
    EXPECT_TRUE(r.body.contains(key)) << key;
  EXPECT_EQ(r.body["label"], "  HB 12  ");
  EXPECT_EQ(r.body["video_timestamp"], 42.7);
  EXPECT_EQ(r.body["created_by"], "");
  // Added after the 42.7 s point, so insertion order (42.7, 300, 1.5) differs from media order
  // (1.5, 42.7, 300). The sorted list must therefore start with "earliest".
  point("later", 300);
  point("earliest", 1.5);
  auto list = call("GET", "/api/index-points?document_id=" + doc_id).body;
  ASSERT_EQ(list.size(), 3u);
  std::vector<double> times;
  for (const auto& p : list) times.push_back(p["video_timestamp"].get<double>());
  EXPECT_TRUE(std::is_sorted(times.begin(), times.end()));
  EXPECT_EQ(list[0]["label"], "earliest");
}

TEST_F(MarksRoutes, IndexPointListFiltersByCategory) {
  point("a", 1, "topic");
  point("b", 2, "vote");
  point("c", 3, "vote");
  // A known category with no points ("agenda") is an empty 200, while an unknown one ("votes") is
  // a 400 with a detail.
  const struct {
    std::string query;
    int status;
    std::set<std::string> labels;
  } cases[] = {{"", 200, {"a", "b", "c"}},
               {"&category=vote", 200, {"b", "c"}},
               {"&category=topic", 200, {"a"}},
               {"&category=agenda", 200, {}},
               {"&category=votes", 400, {}}};
  for (const auto& c : cases) {
    auto r = call("GET", "/api/index-points?document_id=" + doc_id + c.query);
    ASSERT_EQ(r.status, c.status) << c.query << " " << r.raw.body;
    if (c.status == 200)
      EXPECT_EQ(texts(r.body, "label"), c.labels) << c.query;
    else
      EXPECT_FALSE(r.body.value("detail", "").empty()) << c.query;
  }
  // An unknown document is 404, but a missing document_id is 400.
  EXPECT_EQ(call("GET", "/api/index-points?document_id=no-such-document").status, 404);
  EXPECT_EQ(call("GET", "/api/index-points").status, 400);
}

TEST_F(MarksRoutes, IndexPointCreateRefusesBadFields) {
  // The base body has no created_by, so that field is optional. Each case overwrites a single key
  // of a copy.
  const json good = {{"document_id", doc_id}, {"category", "topic"}, {"label", "x"}, {"video_timestamp", 1}};
  // std::string("Anna\0", 5) carries a real NUL byte; a plain literal would stop at it.
  const struct {
    const char* key;
    json value;
    int status;
  } cases[] = {{"document_id", "no-such-document", 404},
               {"document_id", nullptr, 400},
               {"category", "chapter", 400},
               {"label", "   ", 400},
               {"label", nullptr, 400},
               {"video_timestamp", -1, 400},
               {"video_timestamp", "12", 400},
               {"video_timestamp", nullptr, 400},
               {"created_by", 7, 400},
               {"created_by", std::string("Anna\0", 5), 400},
               {"created_by", "Anna\r\nBob", 400}};
  for (const auto& c : cases) {
    json body = good;
    body[c.key] = c.value;
    auto r = call("POST", "/api/index-points", body);
    EXPECT_EQ(r.status, c.status) << c.key << " = " << c.value.dump() << ": " << r.raw.body;
    EXPECT_FALSE(r.body.value("detail", "").empty()) << c.key;
  }
  // None of the refused posts may have stored a point.
  EXPECT_TRUE(call("GET", "/api/index-points?document_id=" + doc_id).body.empty());
}

TEST_F(MarksRoutes, IndexPointUpdateChangesOnlyTheFieldsSentAndDeleteRemovesIt) {
  const auto id = point("Budget", 10, "topic")["id"].get<std::string>();
  // Only label and category are sent. The timestamp of 10 and the creator Anna must come through
  // unchanged.
  auto r = call("PUT", "/api/index-points/" + id, {{"label", "Budget vote"}, {"category", "vote"}});
  ASSERT_EQ(r.status, 200) << r.raw.body;
  EXPECT_EQ(r.body["label"], "Budget vote");
  EXPECT_EQ(r.body["category"], "vote");
  EXPECT_EQ(r.body["video_timestamp"], 10);
  EXPECT_EQ(r.body["created_by"], "Anna");
  r = call("PUT", "/api/index-points/" + id, {{"video_timestamp", 12.25}});
  EXPECT_EQ(r.body["video_timestamp"], 12.25);
  EXPECT_EQ(r.body["label"], "Budget vote");
  EXPECT_EQ(call("PUT", "/api/index-points/" + id, {{"category", "chapter"}}).status, 400);
  EXPECT_EQ(call("PUT", "/api/index-points/" + id, {{"label", " "}}).status, 400);
  EXPECT_EQ(call("GET", "/api/index-points?document_id=" + doc_id).body[0]["label"], "Budget vote");
  EXPECT_EQ(call("PUT", "/api/index-points/missing", {{"label", "x"}}).status, 404);

  // A second delete of the same id finds nothing, hence 404.
  EXPECT_EQ(call("DELETE", "/api/index-points/" + id).status, 204);
  EXPECT_EQ(call("DELETE", "/api/index-points/" + id).status, 404);
  EXPECT_TRUE(call("GET", "/api/index-points?document_id=" + doc_id).body.empty());
}

// Agenda items with a video_timestamp become agenda points. 0.0 counts as timed because the
// optional holds a value, while the nullopt item is skipped.
TEST_F(MarksRoutes, BulkMakesOneAgendaPointPerTimedAgendaItemOnce) {
  MeetingStore meetings(s.db);
  const auto meeting = meetings.create_meeting({"Council", meetings::MeetingType::Regular, {}, {}, {}, {}}).id;
  auto item = [&](const std::string& title, std::optional<double> t) {
    NewAgendaItem i;
    i.title = title;
    i.video_timestamp = t;
    return meetings.create_agenda_item(meeting, i).id;
  };
  item("Call to order", 0.0);
  item("Public comment", std::nullopt);
  const auto budget = item("Budget", 754.5);
  point("manual", 5);
  const std::string bulk = "/api/index-points/bulk?document_id=" + doc_id + "&meeting_id=" + meeting;
  // Running bulk twice must not duplicate: each round still lists two agenda points. "Budget" is
  // second because 754.5 > 0.0.
  for (int round = 0; round < 2; ++round) {
    auto r = call("POST", bulk);
    ASSERT_EQ(r.status, 200) << r.raw.body;
    EXPECT_EQ(texts(r.body, "label"), (std::set<std::string>{"Call to order", "Budget"}));
    auto agenda = call("GET", "/api/index-points?document_id=" + doc_id + "&category=agenda").body;
    ASSERT_EQ(agenda.size(), 2u) << "round " << round;
    EXPECT_EQ(agenda[1]["label"], "Budget");
    EXPECT_EQ(agenda[1]["video_timestamp"], 754.5);
  }
  // Moving Budget to 800 s and re-running bulk updates the existing point instead of adding one.
  // That leaves 2 agenda points plus the manual one, 3 in all.
  AgendaChanges moved;
  moved.video_timestamp = std::optional<double>(800.0);
  ASSERT_TRUE(meetings.update_agenda_item(meeting, budget, moved));
  ASSERT_EQ(call("POST", bulk).status, 200);
  auto agenda = call("GET", "/api/index-points?document_id=" + doc_id + "&category=agenda").body;
  ASSERT_EQ(agenda.size(), 2u);
  EXPECT_EQ(agenda[1]["video_timestamp"], 800.0);
  EXPECT_EQ(call("GET", "/api/index-points?document_id=" + doc_id).body.size(), 3u);

  // An unknown meeting or document gives 404; a missing parameter gives 400.
  const struct {
    std::string query;
    int status;
  } refusals[] = {{"?document_id=" + doc_id + "&meeting_id=no-such-meeting", 404},
                  {"?document_id=no-such-document&meeting_id=" + meeting, 404},
                  {"?document_id=" + doc_id, 400},
                  {"?meeting_id=" + meeting, 400}};
  for (const auto& c : refusals) {
    auto r = call("POST", "/api/index-points/bulk" + c.query);
    EXPECT_EQ(r.status, c.status) << c.query;
    EXPECT_FALSE(r.body.value("detail", "").empty()) << c.query;
  }
}

// Only '#' followed by exactly six hex digits is accepted, in either case. Numbers, null, empty
// strings, embedded spaces and wrong lengths are 400.
TEST_F(MarksRoutes, AnnotationColourMustBeHashAndSixHexDigits) {
  const struct {
    json color;
    int status;
  } cases[] = {{"#3b82f6", 201}, {"#ABCDEF", 201}, {"3b82f6", 400},   {"#3b82f", 400}, {"#3b82f6a", 400},
               {"#gggggg", 400}, {"", 400},        {"#3b82f 6", 400}, {12, 400},       {nullptr, 400}};
  for (const auto& c : cases) {
    auto r = call("POST", "/api/annotations",
                 {{"document_id", doc_id},
                  {"editor_name", ""},
                  {"annotation_type", "flag"},
                  {"label", "x"},
                  {"video_timestamp", 3},
                  {"color", c.color}});
    EXPECT_EQ(r.status, c.status) << c.color.dump() << ": " << r.raw.body;
    if (c.status == 201) {
      EXPECT_EQ(r.body["color"], c.color);
      EXPECT_EQ(r.body["editor_name"], "");
      EXPECT_EQ(r.body["resolved"], false);
    } else {
      EXPECT_FALSE(r.body.value("detail", "").empty());
    }
  }
  // An annotation of type "question" sent without colour or editor_name is still created, and its
  // reply carries "#a855f7".
  auto r = call("POST", "/api/annotations",
               {{"document_id", doc_id}, {"annotation_type", "question"}, {"label", "who?"}, {"video_timestamp", 1}});
  ASSERT_EQ(r.status, 201) << r.raw.body;
  EXPECT_EQ(r.body["color"], "#a855f7");
  const struct {
    const char* key;
    json value;
    int status;
  } refusals[] = {{"annotation_type", "sticker", 400},
                  {"label", "  ", 400},
                  {"video_timestamp", -0.5, 400},
                  {"document_id", "no-such-document", 404}};
  // Each refusal overwrites one key of an otherwise valid note.
  for (const auto& c : refusals) {
    json body = {{"document_id", doc_id}, {"annotation_type", "note"}, {"label", "x"}, {"video_timestamp", 1}};
    body[c.key] = c.value;
    EXPECT_EQ(call("POST", "/api/annotations", body).status, c.status) << c.key;
  }
}

TEST_F(MarksRoutes, AnnotationEditorNameWithControlCharactersIsRefused) {
  // One name carries a NUL byte, the other a terminal escape sequence ending in BEL. Both must be
  // refused with a detail naming control characters.
  for (const std::string& name : {std::string("Anna\0", 5), std::string("\x1b]0;Anna\x07")}) {
    auto r = call("POST", "/api/annotations",
                 {{"document_id", doc_id},
                  {"editor_name", name},
                  {"annotation_type", "bookmark"},
                  {"label", "x"},
                  {"video_timestamp", 1},
                  {"color", "#22c55e"}});
    EXPECT_EQ(r.status, 400) << r.raw.body;
    EXPECT_NE(r.body.value("detail", "").find("control characters"), std::string::npos) << r.raw.body;
  }
  // The refused posts stored nothing.
  EXPECT_TRUE(call("GET", "/api/annotations?document_id=" + doc_id).body.empty());
}

TEST_F(MarksRoutes, AnnotationListFiltersByTypeAndResolved) {
  const auto first = annotation("first", 10, "note")["id"].get<std::string>();
  annotation("second", 20, "note");
  annotation("third", 30, "flag");
  // Resolving an already resolved annotation again still answers 200, not an error.
  auto resolved = call("POST", "/api/annotations/" + first + "/resolve");
  ASSERT_EQ(resolved.status, 200) << resolved.raw.body;
  EXPECT_EQ(resolved.body["resolved"], true);
  EXPECT_EQ(call("POST", "/api/annotations/" + first + "/resolve").status, 200);
  // resolved takes only "true" or "false", and annotation_type only known types. A known type with
  // no matches ("bookmark") is an empty 200.
  const struct {
    std::string query;
    int status;
    std::set<std::string> labels;
  } cases[] = {{"", 200, {"first", "second", "third"}},
               {"&resolved=false", 200, {"second", "third"}},
               {"&resolved=true", 200, {"first"}},
               {"&annotation_type=note", 200, {"first", "second"}},
               {"&annotation_type=note&resolved=false", 200, {"second"}},
               {"&annotation_type=flag&resolved=true", 200, {}},
               {"&annotation_type=bookmark", 200, {}},
               {"&resolved=yes", 400, {}},
               {"&annotation_type=sticker", 400, {}}};
  for (const auto& c : cases) {
    auto r = call("GET", "/api/annotations?document_id=" + doc_id + c.query);
    ASSERT_EQ(r.status, c.status) << c.query << " " << r.raw.body;
    if (c.status == 200) {
      EXPECT_EQ(texts(r.body, "label"), c.labels) << c.query;
    }
  }
  EXPECT_EQ(call("GET", "/api/annotations?document_id=no-such-document").status, 404);
}

TEST_F(MarksRoutes, AnnotationResolveAndDeleteOfUnknownIdsAre404) {
  const auto id = annotation("gone soon", 1)["id"].get<std::string>();
  // After the delete, resolving the removed id and an id that never existed must both answer 404.
  EXPECT_EQ(call("DELETE", "/api/annotations/" + id).status, 204);
  for (const std::string& target :
       {"/api/annotations/" + id + "/resolve", std::string("/api/annotations/nope/resolve")}) {
    auto r = call("POST", target);
    EXPECT_EQ(r.status, 404) << target;
    EXPECT_FALSE(r.body.value("detail", "").empty());
  }
  EXPECT_EQ(call("DELETE", "/api/annotations/" + id).status, 404);
  EXPECT_TRUE(call("GET", "/api/annotations?document_id=" + doc_id).body.empty());
}

TEST_F(MarksRoutes, HostileIdsNameNothing) {
  point("kept", 1);
  annotation("kept", 1);
  // Ids carrying encoded path parts, a NUL, a bare "..", and SQL quoting must match nothing.
  const char* ids[] = {"..%2Fquorvel.db", "..", "%2e%2e%2f%2e%2e%2fetc%2fpasswd", "x%00y", "'%20OR%20'1'='1"};
  for (const char* id : ids) {
    for (const auto& [method, target] :
         std::vector<std::pair<std::string, std::string>>{{"PUT", std::string("/api/index-points/") + id},
                                                          {"DELETE", std::string("/api/index-points/") + id},
                                                          {"POST", std::string("/api/annotations/") + id + "/resolve"},
                                                          {"DELETE", std::string("/api/annotations/") + id},
                                                          {"GET", std::string("/api/index-points?document_id=") + id},
                                                          {"GET", std::string("/api/annotations?document_id=") + id}}) {
      // Only the PUT needs a body; the label gives it something valid to change.
      const int status = call(method, target, method == "PUT" ? json{{"label", "x"}} : json()).status;
      // Either refusal code passes, since some ids may be rejected as malformed and others simply
      // not found.
      EXPECT_TRUE(status == 400 || status == 404) << method << " " << target << " -> " << status;
    }
  }
  // The kept point still exists and the kept annotation is still unresolved, so no hostile id
  // reached them.
  EXPECT_EQ(call("GET", "/api/index-points?document_id=" + doc_id).body.size(), 1u);
  EXPECT_EQ(call("GET", "/api/annotations?document_id=" + doc_id).body[0]["resolved"], false);
}

TEST_F(MarksRoutes, DeletingTheDocumentRemovesItsMarks) {
  point("p", 1);
  annotation("a", 2);
  // A second document whose point must survive the deletion of doc_id.
  const auto other = editorial.document_for_folder("/watch/in/Board", "Board").id;
  ASSERT_EQ(call("POST", "/api/index-points",
                {{"document_id", other}, {"category", "topic"}, {"label", "stays"}, {"video_timestamp", 1}})
                .status,
            201);
  {
    // The lock is held only within this block, so it is released before MarksStore opens the
    // database below.
    auto guard = DatabaseTestAccess::lock(s.db);
    SQLite::Statement q(DatabaseTestAccess::handle(s.db), "DELETE FROM editorial_documents WHERE id = :id");
    q.bind(":id", doc_id);
    // exec returns the number of rows changed; exactly one document row must go.
    ASSERT_EQ(q.exec(), 1);
  }
  // Reads through the store rather than HTTP, because the deleted document would make the routes
  // answer 404.
  MarksStore marks(s.db);
  EXPECT_TRUE(marks.index_points(doc_id).empty());
  EXPECT_TRUE(marks.annotations(doc_id).empty());
  EXPECT_EQ(marks.index_points(other).size(), 1u);
}

}  // namespace
}  // namespace quorvel::testing
