#include "server_process.h"

namespace quorvel::testing {
namespace {

// Sent with every call. The Origin is the value `call` expects echoed in
// access-control-allow-origin.
const std::map<std::string, std::string> kJson = {{"Content-Type", "application/json"}, {"Origin", "app://localhost"}};

// A null body is sent as an empty string. An empty reply body, as with 204, returns null instead
// of being parsed. EXPECT keeps a wrong status from stopping the test.
json call(unsigned short port, const std::string& method, const std::string& target, const json& body, int expected) {
  auto r = request(port, method, target, kJson, body.is_null() ? std::string() : body.dump());
  EXPECT_EQ(r.status, expected) << method << " " << target << ": " << r.body;
  EXPECT_EQ(r.header("access-control-allow-origin"), "app://localhost") << target;
  return r.body.empty() ? json() : parse(r);
}

// A clerk's evening over HTTP: the meeting, its people and agenda, the roll call, a
// motion and its votes, minutes in every format, publishing and finally deleting.
TEST(MeetingsOverHttp, ClerkRunsAMeetingAndHandsOutMinutes) {
  const auto data = fs::temp_directory_path() / ("quorvel-meetings-it-" + std::to_string(::getpid()));
  fs::remove_all(data);
  {
    // The inner scope ends the server before the directory is removed at the end.
    ServerProcess server(data);
    const auto port = server.port();
    ASSERT_NE(port, 0);

    auto meeting = call(
        port, "POST", "/api/meetings",
        {{"title", "City Council Regular Meeting"}, {"meeting_type", "regular"}, {"body_name", "City Council"}}, 201);
    // Every later path is built from this id.
    const std::string id = meeting["id"];
    const std::string base = "/api/meetings/" + id;
    EXPECT_EQ(meeting["status"], "draft");
    call(port, "PUT", base, {{"location", "Council Chamber"}, {"scheduled_start", "2024-03-05T19:00:00"}}, 200);
    auto listed = call(port, "GET", "/api/meetings", nullptr, 200);
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0]["location"], "Council Chamber");

    std::vector<std::string> people;
    for (const auto& [name, role] : std::vector<std::pair<std::string, std::string>>{
             {"Ana Lima", "chair"}, {"Ζωή Παπαδοπούλου", "member"}, {"Bo Chen", "member"}, {"Dee Roy", "member"}}) {
      call(port, "POST", base + "/attendees", {{"name", name}, {"role", role}}, 201);
    }
    // Attendance is null until the roll call. The ids are collected in listing order, and the roll
    // call and votes index them by position.
    for (const auto& a : call(port, "GET", base + "/attendees", nullptr, 200)) {
      EXPECT_TRUE(a["attendance"].is_null());
      people.push_back(a["id"]);
    }
    ASSERT_EQ(people.size(), 4u);

    call(port, "POST", base + "/agenda",
         {{"title", "Call to Order"}, {"item_type", "call_to_order"}, {"sort_order", 0}}, 201);
    call(port, "POST", base + "/agenda", {{"title", "Budget Amendment"}, {"item_type", "action"}, {"sort_order", 1}},
         201);
    auto agenda = call(port, "GET", base + "/agenda", nullptr, 200);
    ASSERT_EQ(agenda.size(), 2u);
    EXPECT_EQ(agenda[1]["title"], "Budget Amendment");

    // Three of the four are marked present, remote or late and one "unknown". The preview below
    // must count 3 present and report quorum.
    json roll = {{"attendees",
                  {{{"attendee_id", people[0]}, {"attendance", "present"}},
                   {{"attendee_id", people[1]}, {"attendance", "remote"}},
                   {{"attendee_id", people[2]}, {"attendance", "late"}},
                   {{"attendee_id", people[3]}, {"attendance", "unknown"}}}}};
    call(port, "POST", base + "/roll-call", roll, 204);
    auto preview = call(port, "GET", base + "/minutes/preview?template_type=summary", nullptr, 200);
    EXPECT_EQ(preview["sections"][0]["type"], "roll_call");
    EXPECT_EQ(preview["sections"][0]["quorum"], true);
    EXPECT_EQ(preview["sections"][0]["present"].size(), 3u);

    auto motion = call(port, "POST", base + "/motions",
                       {{"motion_text", "Approve the budget amendment"},
                        {"agenda_item_id", agenda[1]["id"]},
                        {"moved_by", "Bo Chen"},
                        {"seconded_by", "Ana Lima"}},
                       201);
    EXPECT_EQ(motion["status"], "pending");
    const std::string votes = base + "/motions/" + motion["id"].get<std::string>() + "/votes";
    // After one yea and one nay the motion must be "failed". One more yea makes it "passed", which
    // the PDF must show as "Yea: 2, Nay: 1, Abstain: 0".
    call(port, "POST", votes + "/bulk",
         {{{"attendee_id", people[0]}, {"vote", "yea"}}, {{"attendee_id", people[1]}, {"vote", "nay"}}}, 200);
    EXPECT_EQ(call(port, "GET", base + "/motions", nullptr, 200)[0]["status"], "failed");
    call(port, "POST", votes + "/bulk", {{{"attendee_id", people[2]}, {"vote", "yea"}}}, 200);
    EXPECT_EQ(call(port, "GET", base + "/motions", nullptr, 200)[0]["status"], "passed");
    EXPECT_EQ(call(port, "GET", votes, nullptr, 200).size(), 3u);

    // The passed motion must appear in the last section for every template type.
    for (const char* type : {"verbatim", "summary", "action_item"}) {
      auto p = call(port, "GET", base + "/minutes/preview?template_type=" + std::string(type), nullptr, 200);
      EXPECT_EQ(p["title"], "City Council Regular Meeting") << type;
      EXPECT_EQ(p["sections"].back()["motions"][0]["status"], "passed") << type;
    }
    const auto templates = call(port, "GET", "/api/minutes/templates", nullptr, 200);
    ASSERT_EQ(templates.size(), 3u);

    // Each format lists its expected content type and leading bytes: the PDF header, the ZIP
    // signature for docx, and the title for plain text.
    const struct {
      const char* format;
      const char* type;
      const char* magic;
    } formats[] = {{"pdf", "application/pdf", "%PDF-"},
                   {"docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document", "PK"},
                   {"txt", "text/plain; charset=utf-8", "City Council Regular Meeting"}};
    for (const auto& f : formats) {
      auto gen = call(port, "POST", base + "/minutes/generate",
                      {{"template_id", templates[1]["id"]}, {"template_type", "summary"}, {"format", f.format}}, 200);
      const std::string name = gen["filename"];
      // The download is sent with only an Origin header.
      auto file = request(port, "GET", base + "/minutes/download/" + name, {{"Origin", "app://localhost"}});
      ASSERT_EQ(file.status, 200) << name;
      EXPECT_EQ(file.header("content-type"), f.type);
      EXPECT_EQ(file.header("content-disposition").rfind("attachment", 0), 0u);
      EXPECT_EQ(file.body.rfind(f.magic, 0), 0u) << f.format;
      if (std::string(f.format) == "pdf") {
        const auto pdf = data / "read.pdf";
        std::ofstream(pdf, std::ios::binary) << file.body;
        // Uses the external pdftotext tool to check that the non-Latin attendee name and the vote
        // tally reach the PDF as text.
        const auto text = run("pdftotext -enc UTF-8 " + pdf.string() + " -");
        EXPECT_NE(text.find("Ζωή Παπαδοπούλου"), std::string::npos) << text;
        EXPECT_NE(text.find("Yea: 2, Nay: 1, Abstain: 0"), std::string::npos) << text;
      }
    }
    // A percent-encoded "../" file name must get some 4xx status.
    EXPECT_EQ(request(port, "GET", base + "/minutes/download/..%2Fquorvel.db").status / 100, 4);

    // Publishing sets both status and is_public, and unpublishing reverts both.
    auto published = call(port, "POST", base + "/publish", nullptr, 200);
    EXPECT_EQ(published["status"], "published");
    EXPECT_EQ(published["is_public"], true);
    EXPECT_EQ(call(port, "GET", "/api/meetings?status=published", nullptr, 200).size(), 1u);
    auto draft = call(port, "POST", base + "/unpublish", nullptr, 200);
    EXPECT_EQ(draft["status"], "draft");
    EXPECT_EQ(draft["is_public"], false);

    auto preflight =
        request(port, "OPTIONS", base, {{"Origin", "app://localhost"}, {"Access-Control-Request-Method", "DELETE"}});
    EXPECT_NE(preflight.header("access-control-allow-methods").find("DELETE"), std::string::npos);
    // The meeting must then be gone from lookup, from the list and from the minutes directory. The
    // server's logs are printed only if something failed.
    call(port, "DELETE", base, nullptr, 204);
    call(port, "GET", base, nullptr, 404);
    EXPECT_TRUE(call(port, "GET", "/api/meetings", nullptr, 200).empty());
    EXPECT_FALSE(fs::exists(data / "minutes" / id));
    if (HasFailure()) std::cerr << server.logs();
  }
  fs::remove_all(data);
}

}  // namespace
}  // namespace quorvel::testing
