/*
 * Tests for the text, subtitle and JSON writers and for the file-writing layer beneath the
 * document writers. Clock formatting, TXT, SRT and VTT rendering and cue splitting are checked as
 * pure string functions over TranscriptLine vectors. result_to_json and result_from_json are
 * checked for their wire keys and for a round trip. The last tests use real folders: a full disk
 * must throw ENOSPC and leave nothing behind, concurrent writers of one path must neither mix
 * bytes nor leave temporary files, and a failed FileBatch commit must restore the files it had
 * already replaced.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <system_error>

#include "command_output.h"
#include "core/out_of_space.h"
#include "documents/result_json.h"
#include "documents/rich_document.h"
#include "documents/writers.h"
#include "full_disk.h"
#include "temp_dir.h"

namespace quorvel {
namespace {

// Two lines shared by several tests. The second starts at 65.25 s, which shows the clock dropping
// to 00:01:05 while cue times keep the 250 ms.
std::vector<TranscriptLine> two_speakers() {
  return {{0.0, 2.5, "SPEAKER_00", "good evening everyone"}, {65.25, 70.0, "SPEAKER_01", "thank you chair"}};
}

// One timestamp with its three expected renderings: a whole-second clock, SRT with a comma before
// the milliseconds, and VTT with a dot.
struct ClockCase {
  double seconds;
  const char* clock;
  const char* srt;
  const char* vtt;
};

void PrintTo(const ClockCase& c, std::ostream* os) { *os << c.seconds; }

class TimeFormats : public ::testing::TestWithParam<ClockCase> {};

TEST_P(TimeFormats, Render) {
  const auto& c = GetParam();
  EXPECT_EQ(format_clock(c.seconds), c.clock);
  EXPECT_EQ(format_cue_time(c.seconds, ','), c.srt);
  EXPECT_EQ(format_cue_time(c.seconds, '.'), c.vtt);
}

// At 59.9996 s the formats differ: the clock truncates to 00:00:59, while cue times round to the
// nearest millisecond and carry over into 00:01:00,000. Hours are not capped at two digits (101),
// and a negative time clamps to zero.
INSTANTIATE_TEST_SUITE_P(Cases, TimeFormats,
                         ::testing::Values(ClockCase{0, "00:00:00", "00:00:00,000", "00:00:00.000"},
                                           ClockCase{65.25, "00:01:05", "00:01:05,250", "00:01:05.250"},
                                           ClockCase{59.9996, "00:00:59", "00:01:00,000", "00:01:00.000"},
                                           ClockCase{3600 * 101 + 1.5, "101:00:01", "101:00:01,500", "101:00:01.500"},
                                           ClockCase{-3, "00:00:00", "00:00:00,000", "00:00:00.000"}),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

// One TXT case: the lines, the speaker-name map and the exact expected output.
struct TxtCase {
  const char* name;
  std::vector<TranscriptLine> lines;
  SpeakerNames names;
  const char* expected;
};

void PrintTo(const TxtCase& c, std::ostream* os) { *os << c.name; }

class TxtWriter : public ::testing::TestWithParam<TxtCase> {};

TEST_P(TxtWriter, Writes) {
  const auto& c = GetParam();
  EXPECT_EQ(write_txt(c.lines, c.names), c.expected);
}

// Each line is "[clock] speaker: text" ending in a newline. A mapped name replaces the label, CR,
// LF and runs of blanks collapse to one space, an empty speaker drops the "speaker: " part, and no
// lines at all give an empty string.
INSTANTIATE_TEST_SUITE_P(
    Cases, TxtWriter,
    ::testing::Values(TxtCase{"plain",
                              two_speakers(),
                              {},
                              "[00:00:00] SPEAKER_00: good evening everyone\n[00:01:05] SPEAKER_01: thank you chair\n"},
                      TxtCase{
                          "matched_names",
                          two_speakers(),
                          {{"SPEAKER_01", "Clerk Müller"}},
                          "[00:00:00] SPEAKER_00: good evening everyone\n[00:01:05] Clerk Müller: thank you chair\n"},
                      TxtCase{"line_breaks_flattened",
                              {{1, 2, "A", "one\r\ntwo\n\nthree  four"}},
                              {},
                              "[00:00:01] A: one two three four\n"},
                      TxtCase{"no_speaker", {{1, 2, "", "hello"}}, {}, "[00:00:01] hello\n"},
                      TxtCase{"empty", {}, {}, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// The UTF-8 output must begin with the text itself, not with the EF BB BF byte-order mark.
TEST(TxtWriter, HasNoByteOrderMark) {
  const std::string txt = write_txt({{0, 1, "S", "über"}});
  ASSERT_GE(txt.size(), 3u);
  EXPECT_NE(txt.substr(0, 3), "\xEF\xBB\xBF");
}

// Cues are numbered from 1, each one ends with a blank line, and with two speakers every text is
// prefixed by its speaker label.
TEST(SrtWriter, NumbersCuesWithCommaTimes) {
  EXPECT_EQ(write_srt(two_speakers()),
            "1\n00:00:00,000 --> 00:00:02,500\nSPEAKER_00: good evening everyone\n\n"
            "2\n00:01:05,250 --> 00:01:10,000\nSPEAKER_01: thank you chair\n\n");
}

// With a single speaker and no mapped name, the label is left off.
TEST(SrtWriter, SingleUnnamedSpeakerHasNoPrefix) {
  EXPECT_EQ(write_srt({{1, 2, "SPEAKER_00", "hello"}}), "1\n00:00:01,000 --> 00:00:02,000\nhello\n\n");
}

// One SRT case: a text, plus an optional name mapped to speaker S.
struct AngleCase {
  const char* text;
  const char* speaker_name;
};

void PrintTo(const AngleCase& c, std::ostream* os) { *os << c.text; }

class SrtAngles : public ::testing::TestWithParam<AngleCase> {};

// The second line, from speaker T, makes two speakers, so labels are written. A mapped name such
// as "<Chair>" is therefore checked as well as the text.
TEST_P(SrtAngles, NeverEmitsAngleBrackets) {
  const auto& c = GetParam();
  SpeakerNames names;
  if (c.speaker_name) names["S"] = c.speaker_name;
  const std::string srt = write_srt({{0, 1, "S", c.text}, {2, 3, "T", "x"}}, names);
  EXPECT_EQ(srt.find('<'), std::string::npos) << srt;
  std::string without_arrows = srt;
  // Every " --> " separator is removed first, so any '>' still present must come from a text or a
  // name. The case "clerk --> next" shows that an arrow inside the text is changed too.
  for (auto at = without_arrows.find(" --> "); at != std::string::npos; at = without_arrows.find(" --> ")) {
    without_arrows.erase(at, 5);
  }
  EXPECT_EQ(without_arrows.find('>'), std::string::npos) << srt;
  // The words themselves must survive.
  EXPECT_NE(srt.find("clerk"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Cases, SrtAngles,
                         ::testing::Values(AngleCase{"<clerk> reads", nullptr},
                                           AngleCase{"a > b and b < c clerk", nullptr},
                                           AngleCase{"<i>clerk</i>", nullptr}, AngleCase{"hello clerk", "<Chair>"},
                                           AngleCase{"clerk --> next", nullptr}),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

// VTT output opens with WEBVTT and puts the speaker in a <v ...> voice tag. &, < and > are escaped
// as entities in both the voice name and the text.
TEST(VttWriter, HeaderDotTimesVoicesAndEntities) {
  const std::string vtt = write_vtt({{1.5, 3, "Chair & Co", "a < b > c & d"}});
  EXPECT_EQ(vtt, "WEBVTT\n\n1\n00:00:01.500 --> 00:00:03.000\n<v Chair &amp; Co>a &lt; b &gt; c &amp; d\n\n");
}

// No time may use the SRT comma, and each of the two cues must have exactly one dotted start time.
TEST(VttWriter, NoCommaTimes) {
  const std::string vtt = write_vtt(two_speakers());
  EXPECT_FALSE(std::regex_search(vtt, std::regex(R"(\d\d:\d\d:\d\d,\d\d\d)"))) << vtt;
  const std::regex cue_time(R"(\d\d:\d\d:\d\d\.\d\d\d --> )");
  EXPECT_EQ(std::distance(std::sregex_iterator(vtt.begin(), vtt.end(), cue_time), std::sregex_iterator()), 2);
}

// A line to split, and the accepted range for the number of cues it produces.
struct CueCase {
  const char* name;
  TranscriptLine line;
  std::size_t min_cues;  // at least this many pieces are needed to meet the limits
  std::size_t max_cues;
};

void PrintTo(const CueCase& c, std::ostream* os) { *os << c.name; }

class CueSplitting : public ::testing::TestWithParam<CueCase> {};

// Checks what split_into_cues must hold under the default CueLimits. The cues must tile the line's
// time span without gaps, and each must be shorter than max_duration, with 1e-9 of slack for
// floating error. Each cue may have at most max_lines rows, every cue keeps the speaker, and
// joining the cue texts with spaces must give back the original text exactly.
TEST_P(CueSplitting, RespectsLimitsAndTilesTheLine) {
  const auto& c = GetParam();
  const CueLimits limits;
  const auto cues = split_into_cues({c.line}, limits);
  ASSERT_GE(cues.size(), c.min_cues);
  ASSERT_LE(cues.size(), c.max_cues) << "split into more pieces than the limits need";
  EXPECT_DOUBLE_EQ(cues.front().start, c.line.start);
  EXPECT_DOUBLE_EQ(cues.back().end, c.line.end);
  std::string rejoined;
  for (std::size_t i = 0; i < cues.size(); ++i) {
    const auto& cue = cues[i];
    EXPECT_LT(cue.start, cue.end);
    if (i > 0) {
      EXPECT_DOUBLE_EQ(cue.start, cues[i - 1].end) << "cues must follow each other without gaps";
    }
    EXPECT_LE(cue.end - cue.start, limits.max_duration + 1e-9);
    std::vector<std::string> rows;
    std::istringstream in(cue.text);
    for (std::string row; std::getline(in, row);) rows.push_back(row);
    // Newlines inside a cue separate its rows, which is why they are turned back into spaces
    // before rejoining.
    for (const auto& row : rows) {
      // Only a single word longer than a row may overflow it.
      if (row.find(' ') != std::string::npos) {
        EXPECT_LE(row.size(), limits.max_line_chars) << cue.text;
      }
    }
    EXPECT_LE(rows.size(), limits.max_lines) << cue.text;
    std::string flat = cue.text;
    std::replace(flat.begin(), flat.end(), '\n', ' ');
    rejoined += (rejoined.empty() ? "" : " ") + flat;
    EXPECT_EQ(cue.speaker, c.line.speaker);
  }
  EXPECT_EQ(rejoined, c.line.text);
}

// Long enough that the default limits need at least two cues, even over six seconds.
const std::string kLong =
    "the committee met on tuesday to consider the budget for the coming year and heard from residents "
    "who asked about the new library the roads and the parks";

// Text length and duration each force splits on their own, and together they force more. A single
// 60-character word cannot be split, so it stays one cue even though it overflows a row.
INSTANTIATE_TEST_SUITE_P(
    Cases, CueSplitting,
    ::testing::Values(CueCase{"short_stays_whole", {0, 2, "S", "motion carried"}, 1, 1},
                      CueCase{"long_text_short_time", {10, 16, "S", kLong}, 2, 3},
                      CueCase{
                          "long_time_short_text", {0, 20, "S", "we will now take a short recess of ten minutes"}, 3, 5},
                      CueCase{"long_both", {0, 25, "S", kLong}, 4, 6},
                      CueCase{"one_endless_word", {0, 3, "S", std::string(60, 'x')}, 1, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// 70.0004 must come out equal to 70.0, so the duration is rounded on output. Matches and output
// files are JSON objects keyed by speaker and by format, and all of them survive a dump and a
// parse back into a JobResult.
TEST(ResultJson, WireShapeRoundTrips) {
  JobResult r;
  r.duration = 70.0004;
  r.segments = two_speakers();
  r.speakers = {"SPEAKER_00", "SPEAKER_01"};
  r.speaker_matches = {{"SPEAKER_01", "Ana"}};
  r.output_files = {{"txt", "a.txt"}, {"json", "a.json"}};
  r.engine = "e";
  const auto j = result_to_json(r);
  EXPECT_EQ(j.at("duration"), 70.0);
  EXPECT_EQ(j.at("segments").at(1).at("start"), 65.25);
  EXPECT_EQ(j.at("segments").at(1).at("speaker"), "SPEAKER_01");
  EXPECT_EQ(j.at("speakers"), nlohmann::json::array({"SPEAKER_00", "SPEAKER_01"}));
  EXPECT_EQ(j.at("speaker_matches").at("SPEAKER_01"), "Ana");
  EXPECT_EQ(j.at("output_files").at("json"), "a.json");
  const JobResult back = result_from_json(nlohmann::json::parse(j.dump()));
  ASSERT_EQ(back.segments.size(), 2u);
  EXPECT_EQ(back.segments[1].text, "thank you chair");
  EXPECT_EQ(back.speaker_matches, r.speaker_matches);
  EXPECT_EQ(back.output_files, r.output_files);
}

// A default JobResult still writes all five keys, with segments as an array and speaker_matches as
// an object.
TEST(ResultJson, EmptyResultStillHasEveryRequiredKey) {
  const auto j = result_to_json(JobResult{});
  for (const char* key : {"duration", "segments", "speakers", "speaker_matches", "output_files"}) {
    EXPECT_TRUE(j.contains(key)) << key;
  }
  EXPECT_TRUE(j.at("segments").is_array());
  EXPECT_TRUE(j.at("speaker_matches").is_object());
}

// Every file the server writes goes through write_file_atomically: a full disk is
// thrown as ENOSPC for the request to answer 507, leaving neither the file nor its
// temporary copy; with room, the same writers write whole files.
TEST(Writers, AFullDiskIsThrownAndLeavesNoFile) {
  RichDocument minutes;
  minutes.blocks.push_back({BlockKind::Title, {{"Council minutes"}}});
  minutes.blocks.push_back({BlockKind::Paragraph, {{"The motion carried."}}});
  DocxContent transcript;
  transcript.lines = two_speakers();
  // Each entry gives the file name, a writer that returns "" or the failure reason, and the first
  // bytes of a good file: "1\n" for SRT, PK for the zip-based DOCX and %PDF for PDF.
  struct Case {
    const char* file;
    std::function<std::string(const std::filesystem::path&)> write;  // "" or why it failed
    std::string starts_with;
  };
  // Turns the rich writers' Result<void> into the same "" or reason convention.
  const auto reason = [](const Result<void>& r) { return r ? std::string() : r.error().detail; };
  const std::vector<Case> cases = {
      {"out.srt", [](const auto& p) { return write_file_atomically(p, write_srt(two_speakers())); }, "1\n"},
      {"out.docx", [&](const auto& p) { return write_docx(p, transcript); }, "PK"},
      {"minutes.docx", [&](const auto& p) { return reason(write_rich_docx(p, minutes)); }, "PK"},
      {"minutes.pdf", [&](const auto& p) { return reason(write_rich_pdf(p, minutes)); }, "%PDF"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    // Each case gets its own folder, so files from an earlier case cannot be mistaken for
    // leftovers.
    testing::TempDir dir("quorvel-writers");
    const auto path = dir.path() / c.file;
    // While full is in scope, the write to path is expected to run out of room. part is the
    // temporary path checked afterwards.
    const testing::FullDiskAt full(path);
    const auto& part = full.part();
    try {
      // Reaching this line means the writer returned instead of throwing, which counts as a
      // failure whatever it returned.
      const std::string why = c.write(path);
      ADD_FAILURE() << "not thrown; returned \"" << why << "\"";
    } catch (const std::system_error& e) {
      EXPECT_EQ(e.code().value(), ENOSPC) << e.what();
      // value_or(Error{}) makes a missing conversion fail the status comparison instead of
      // dereferencing an empty optional.
      EXPECT_EQ(out_of_space_error(e).value_or(Error{}).status, 507);
    }
    // After the failure, neither the target nor a temporary link may remain.
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_FALSE(std::filesystem::is_symlink(part));

    // The same writer, called again, must now succeed, write a file that starts with the expected
    // bytes and leave no temporary file.
    ASSERT_EQ(c.write(path), "");
    std::ifstream in(path, std::ios::binary);
    std::string head(c.starts_with.size(), '\0');
    in.read(head.data(), static_cast<std::streamsize>(head.size()));
    EXPECT_EQ(head, c.starts_with);
    EXPECT_FALSE(std::filesystem::exists(part));
  }
}

// The folder's file names, temporary ones included.
std::vector<std::string> names_in(const std::filesystem::path& dir) {
  // Sorted, so comparisons do not depend on the order of directory iteration.
  std::vector<std::string> out;
  for (const auto& e : std::filesystem::directory_iterator(dir)) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

// Eight threads each write a 4096-byte block of their own letter to one path, up to 200 times.
// Afterwards the file must be exactly one writer's block and the folder must hold only
// Council.txt. This shows that no two writers shared a temporary file and that none was left
// behind.
TEST(FileWrites, WritersOfTheSameFileAtOnceNeverShareATemporaryFile) {
  testing::TempDir dir;
  const auto path = dir / "Council.txt";
  std::vector<std::string> failures(8);
  std::vector<std::thread> writers;
  for (int w = 0; w < 8; ++w)
    writers.emplace_back([&, w] {
      const std::string data(4096, static_cast<char>('a' + w));
      // Each thread writes only its own slot of failures, so no lock is needed, and it stops at
      // its first error.
      for (int i = 0; i < 200 && failures[w].empty(); ++i) failures[w] = write_file_atomically(path, data);
    });
  for (auto& t : writers) t.join();
  for (const auto& f : failures) EXPECT_EQ(f, "");
  const std::string last = testing::read_file(path);
  ASSERT_EQ(last.size(), 4096u);
  // All 4096 bytes must equal the first one, which shows the file came whole from one writer.
  EXPECT_EQ(last, std::string(4096, last[0]));  // one writer's whole file, not a mix
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"Council.txt"});
}

// stage(d.txt) adds a target with nothing written for it, so commit fails after a, b and c are in
// place. The batch must then bring back the earlier a and c and remove the new b, leaving only the
// two original files.
TEST(FileWrites, ABatchThatCannotPutOneFileInPlaceLeavesEveryEarlierFile) {
  testing::TempDir dir;
  std::ofstream(dir / "a.txt") << "earlier a";
  std::ofstream(dir / "c.txt") << "earlier c";
  {
    FileBatch batch;
    EXPECT_EQ(batch.add(dir / "a.txt", "new a"), "");
    EXPECT_EQ(batch.add(dir / "b.txt", "new b"), "");
    EXPECT_EQ(batch.add(dir / "c.txt", "new c"), "");
    batch.stage(dir / "d.txt");  // never written: its rename fails after the others were made
    EXPECT_NE(batch.commit(), "");
  }
  EXPECT_EQ(testing::read_file(dir / "a.txt"), "earlier a");
  EXPECT_EQ(testing::read_file(dir / "c.txt"), "earlier c");
  EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"a.txt", "c.txt"}));

  // A fresh batch without the failing entry commits both files and leaves c.txt untouched.
  FileBatch batch;
  EXPECT_EQ(batch.add(dir / "a.txt", "new a"), "");
  EXPECT_EQ(batch.add(dir / "b.txt", "new b"), "");
  EXPECT_EQ(batch.commit(), "");
  EXPECT_EQ(testing::read_file(dir / "a.txt"), "new a");
  EXPECT_EQ(testing::read_file(dir / "b.txt"), "new b");
  EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"a.txt", "b.txt", "c.txt"}));
}

}  // namespace
}  // namespace quorvel
