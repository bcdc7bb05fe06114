/*
 * Generates minutes through the routes in pdf, docx and txt, downloads the file, and reads it back
 * as text with an external tool. The tools are `pdftotext`, LibreOffice `soffice`, or a plain file
 * read, so assertions see what a reader of the file sees. `MinutesFile` is parameterised by
 * `Reader`, and each TEST_P runs once per format. `generate` turns newlines into spaces, so a
 * phrase wrapped by the typesetter still matches. A separate `MeetingServer` test checks that long
 * PDF minutes are paginated, using `pdfinfo` for the page count and a page-limited `pdftotext` for
 * the footer.
 */
#include "meeting_fixture.h"

namespace quorvel::testing {
namespace {

// Reads a generated file back as text with a tool that did not write it.
struct Reader {
  // Sent as the "format" field, expected as the filename's suffix, and used as the instance name.
  const char* format;
  // `work` is a scratch directory created per downloaded file for tools that write output next to
  // their input.
  std::string (*to_text)(const std::filesystem::path& file, const std::filesystem::path& work);
};

std::string pdf_text(const std::filesystem::path& file, const std::filesystem::path&) {
  // "-" sends the text to stdout, which `run` returns; stderr is discarded.
  return run("pdftotext -enc UTF-8 '" + file.string() + "' - 2>/dev/null");
}

std::string docx_text(const std::filesystem::path& file, const std::filesystem::path& work) {
  const auto copy = work / "minutes.docx";
  // The copy gets a fixed name so the converter's output file is known in advance (minutes.txt).
  std::filesystem::copy_file(file, copy, std::filesystem::copy_options::overwrite_existing);
  // HOME points at the scratch directory so the office suite writes its profile there instead of
  // the real home directory.
  run("cd '" + work.string() + "' && HOME='" + work.string() +
      "' soffice --headless --convert-to 'txt:Text (encoded):UTF8' minutes.docx >/dev/null 2>&1");
  return read_file(work / "minutes.txt");
}

std::string txt_text(const std::filesystem::path& file, const std::filesystem::path&) { return read_file(file); }

class MinutesFile : public MeetingServer, public ::testing::WithParamInterface<Reader> {
 protected:
  // Generates through the routes and returns the downloaded file's text.
  std::string generate(const std::string& meeting, const std::string& type) {
    auto gen = call("POST", "/api/meetings/" + meeting + "/minutes/generate",
                   {{"template_type", type}, {"format", GetParam().format}});
    EXPECT_EQ(gen.status, 200) << gen.raw.body;
    const std::string name = gen.body.value("filename", "");
    // The downloaded name must end with the requested format, for example "…pdf" when "pdf" was
    // asked for.
    EXPECT_EQ(name.substr(name.size() - std::string(GetParam().format).size()), GetParam().format);
    auto file = call("GET", "/api/meetings/" + meeting + "/minutes/download/" + name);
    EXPECT_EQ(file.status, 200);
    // Without a file body the text is empty, so every later `find` fails visibly instead of the
    // test crashing.
    if (!file.raw.file) return {};
    // A directory per filename keeps the outputs of several `generate` calls in one test apart.
    const auto work = dir_.path() / ("read-" + name);
    std::filesystem::create_directories(work);
    // Wrapped lines are joined, so a phrase reads the same in every format.
    std::string text = GetParam().to_text(file.raw.file->path, work);
    for (auto& c : text)
      if (c == '\n') c = ' ';
    return text;
  }
};

// Greek and Cyrillic names check that UTF-8 survives every format.
TEST_P(MinutesFile, CarriesNamesMotionsCountsAndDiscussion) {
  const auto doc = make_document("Council recording");
  const auto m = make_meeting("Regular Council Meeting", {{"body_name", "City Council"},
                                                          {"location", "Town Hall"},
                                                          {"scheduled_start", "2024-03-05T19:00:00"},
                                                          {"document_id", doc}});
  const auto zoe = add_attendee(m, "Ζωή Παπαδοπούλου", "chair");
  const auto oleg = add_attendee(m, "Олег Петренко");
  const auto sam = add_attendee(m, "Sam Okafor");
  const auto lee = add_attendee(m, "Lee Park");
  // Present, remote and late count toward quorum and excused does not, so three of four attend and
  // the expected "Quorum: Yes" follows.
  roll_call(m, {{zoe, "present"}, {oleg, "remote"}, {sam, "late"}, {lee, "excused"}});
  const auto budget = add_item(m, "Annual Budget", {{"item_type", "action"}, {"video_timestamp", 60}});
  add_item(m, "Public Comment", {{"item_type", "public_comment"}, {"video_timestamp", 300}});
  const auto motion =
      add_motion(m, "Adopt the annual budget as amended",
                 {{"agenda_item_id", budget}, {"moved_by", "Sam Okafor"}, {"seconded_by", "Олег Петренко"}});
  // Two yeas, one nay and one abstention produce "Yea: 2, Nay: 1, Abstain: 1" and PASSED below.
  ASSERT_EQ(vote(m, motion, {{zoe, "yea"}, {oleg, "yea"}, {sam, "nay"}, {lee, "abstain"}}).status, 200);
  // Budget starts at 60 and Public Comment at 300. The line at 70 belongs to Budget, the line at
  // 320 to Public Comment, and the line at 10 to no item.
  transcripts_[doc] = {{10, 15, "Clerk", "Calling the meeting to order."},
                       {70, 80, "Ζωή", "The budget grows by two percent."},
                       {320, 330, "Resident", "Please fix the footpath on Elm Street."}};

  const std::string text = generate(m, "summary");
  for (const char* expected :
       {"Regular Council Meeting", "City Council", "Town Hall", "Ζωή Παπαδοπούλου", "Олег Петренко", "Sam Okafor",
        "Lee Park", "Quorum: Yes", "1. Annual Budget", "Adopt the annual budget as amended", "Moved by: Sam Okafor",
        "Yea: 2, Nay: 1, Abstain: 1", "PASSED", "The budget grows by two percent.", "Please fix the footpath"})
    EXPECT_NE(text.find(expected), std::string::npos) << GetParam().format << ": " << expected << "\n" << text;
  // The header gives the start as a reader writes it, not as the client sent it.
  EXPECT_NE(text.find("City Council | Town Hall | 5 March 2024, 19:00"), std::string::npos)
      << GetParam().format << "\n" << text;
  // The raw ISO start sent by the client must not appear anywhere in the text.
  EXPECT_EQ(text.find("2024-03-05T19:00"), std::string::npos) << GetParam().format << "\n" << text;
  // The excerpt before the first item's timestamp belongs to no item.
  EXPECT_EQ(text.find("Calling the meeting to order."), std::string::npos) << text;

  const std::string verbatim = generate(m, "verbatim");
  EXPECT_NE(verbatim.find("Verbatim Transcript"), std::string::npos);
  // Verbatim minutes print the whole transcript, including the line that belongs to no item.
  EXPECT_NE(verbatim.find("Calling the meeting to order."), std::string::npos) << verbatim;

  const std::string actions = generate(m, "action_item");
  EXPECT_NE(actions.find("Adopt the annual budget as amended"), std::string::npos);
  // Action-item minutes drop the public-comment item and keep the motion.
  EXPECT_EQ(actions.find("Public Comment"), std::string::npos) << actions;
}

TEST_P(MinutesFile, SaysWhatIsMissingForAnEmptyMeeting) {
  // No document, attendees or agenda, so every "missing" note applies.
  const auto bare = make_meeting("Bare Meeting");
  // A document whose transcript the source cannot give.
  const auto gone = make_document("Lost recording");
  const auto linked = make_meeting("Linked Meeting", {{"document_id", gone}});
  const struct {
    std::string meeting;
    std::vector<std::string> expected;
  } cases[] = {{bare,
                {"Bare Meeting", "No attendees are listed", "No agenda items are listed", "No recording is linked",
                 "Quorum: No"}},
               // A PDF line may break at the id's hyphen, which the text reader then drops.
               {linked,
                {"Linked Meeting", "linked recording (document ", gone.substr(gone.find_last_of('-') + 1),
                 ") is not available"}}};
  for (const auto& c : cases) {
    const std::string text = generate(c.meeting, "summary");
    for (const auto& e : c.expected)
      EXPECT_NE(text.find(e), std::string::npos) << GetParam().format << ": " << e << "\n" << text;
  }
}

// The name generator makes instances read Formats/MinutesFile.<test>/pdf, /docx and /txt.
INSTANTIATE_TEST_SUITE_P(Formats, MinutesFile,
                         ::testing::Values(Reader{"pdf", pdf_text}, Reader{"docx", docx_text}, Reader{"txt", txt_text}),
                         [](const auto& info) { return std::string(info.param.format); });

TEST_F(MeetingServer, LongMinutesBreakIntoNumberedPdfPages) {
  const auto doc = make_document("Long recording");
  const auto m = make_meeting("Long Meeting", {{"document_id", doc}});
  auto& lines = transcripts_[doc];
  // Four hundred long lines ten seconds apart; the verbatim template prints every one, forcing
  // many pages.
  for (int i = 0; i < 400; ++i)
    lines.push_back({i * 10.0, i * 10.0 + 9, "Speaker " + std::to_string(i % 7),
                     "Line " + std::to_string(i) +
                         " of a long discussion that wraps across the width of the page "
                         "because it holds many words, so the typesetter must break it into several lines."});
  auto gen =
      call("POST", "/api/meetings/" + m + "/minutes/generate", {{"template_type", "verbatim"}, {"format", "pdf"}});
  ASSERT_EQ(gen.status, 200);
  auto file = call("GET", "/api/meetings/" + m + "/minutes/download/" + gen.body["filename"].get<std::string>());
  ASSERT_TRUE(file.raw.file);
  const auto path = file.raw.file->path.string();
  const std::string info = run("pdfinfo '" + path + "'");
  const auto at = info.find("Pages:");
  ASSERT_NE(at, std::string::npos) << info;
  // 6 is the length of "Pages:"; `stoi` skips the spaces that follow it.
  const int pages = std::stoi(info.substr(at + 6));
  EXPECT_GT(pages, 10);
  // Each page carries its number, and no line is lost at a page break.
  const std::string last =
      run("pdftotext -f " + std::to_string(pages) + " -l " + std::to_string(pages) + " '" + path + "' -");
  EXPECT_NE(last.find("Page " + std::to_string(pages)), std::string::npos) << last;
  std::string all = run("pdftotext -enc UTF-8 '" + path + "' -");
  for (auto& c : all)
    if (c == '\n') c = ' ';
  // The first, a middle and the last line must all survive pagination.
  for (int i : {0, 137, 399}) EXPECT_NE(all.find("Line " + std::to_string(i) + " of a long"), std::string::npos) << i;
}

}  // namespace
}  // namespace quorvel::testing
