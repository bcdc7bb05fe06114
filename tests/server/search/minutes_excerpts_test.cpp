// Minutes of a meeting linked to an editorial document quote that document's transcript,
// wired as the server's start-up wires them.
#include "store/editorial_store.h"
#include "search_fixture.h"

namespace quorvel::testing {
namespace {

// One agenda-item section of the minutes preview, cut down to its title and its discussion lines
// written as "speaker: text".
struct Section {
  std::string title;
  std::vector<std::string> excerpts;
};

TEST(MinutesFromEditorialTranscript, AgendaItemsQuoteTheLinkedDocument) {
  SearchFixture f;
  // Reads transcript lines from the editorial store over the fixture's own database; the lambda
  // captures f by reference, so f must outlive every routed call, which it does within this test.
  f.s.services.meeting_transcripts = [&f](const std::string& id) { return EditorialStore(f.s.db).transcript_lines(id); };
  http::Router router;
  register_meeting_routes(router, f.s.services);
  register_minutes_routes(router, f.s.services);

  const auto doc = f.document("Council March");
  f.segment(
      doc, "part1.mp4", 60,
      json::array({line(1, 4, "Chair", "Welcome everyone"), line(30, 34, "Clerk", "The library budget comes first")}));
  // With the second part starting at 58 s, this line at 5–9 s falls at 63–67 s of the recording,
  // after the harbour item's 60 s.
  f.segment(doc, "part2.mp4", 60, json::array({line(5, 9, "Member", "I move to approve the harbour plan")}));
  const auto m = f.meeting("Council March", doc, "City Council", "2026-03-05T18:00:00Z", false);
  NewAgendaItem budget, harbour;
  budget.title = "Library budget";
  // Falls between the Chair line at 1–4 s and the Clerk line at 30–34 s, so only the Clerk line
  // should be quoted for this item.
  budget.video_timestamp = 25;
  harbour.title = "Harbour plan";
  harbour.video_timestamp = 60;  // the second part begins at 58 s of the recording
  f.meetings.create_agenda_item(m.id, budget);
  f.meetings.create_agenda_item(m.id, harbour);

  const auto r = call(router, "GET", "/api/meetings/" + m.id + "/minutes/preview?template_type=summary");
  ASSERT_EQ(r.status, 200) << r.body;
  std::vector<Section> sections;
  const auto preview = body_json(r);
  for (const auto& s : preview["sections"]) {
    // Other section types are skipped, so the count below covers agenda items only.
    if (s["type"] != "agenda_item") continue;
    Section out{s["title"], {}};
    for (const auto& d : s["discussion"])
      out.excerpts.push_back(d["speaker"].get<std::string>() + ": " + d["text"].get<std::string>());
    sections.push_back(out);
  }
  // The order is expected to follow the agenda, with the budget item first.
  ASSERT_EQ(sections.size(), 2u) << r.body;
  EXPECT_EQ(sections[0].title, "Library budget");
  EXPECT_EQ(sections[0].excerpts, std::vector<std::string>{"Clerk: The library budget comes first"});
  EXPECT_EQ(sections[1].title, "Harbour plan");
  EXPECT_EQ(sections[1].excerpts, std::vector<std::string>{"Member: I move to approve the harbour plan"});
}

}  // namespace
}  // namespace quorvel::testing
