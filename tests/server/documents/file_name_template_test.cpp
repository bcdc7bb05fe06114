/*
 * Table-driven tests for expand_file_name, which turns a template, the fields of one job and an
 * output extension into a single file name. Every case starts from the same fields() values and
 * may replace only the original name. The expected names show placeholder substitution,
 * underscores in place of characters unfit for paths, URLs or Windows, and the removal of
 * bidirectional controls. They also show the fallbacks to the original stem or to "transcript".
 * Separate tests cover timestamp parsing, sequence padding, embedded NULs and the length cut.
 */
#include <gtest/gtest.h>

#include "documents/file_name_template.h"

namespace quorvel {
namespace {

// These values feed every expected string: the original stem is "Council Meeting", the timestamp
// gives 2024-03-05 and 14-07-09, and sequence 7 pads to 007.
FileNameFields fields() {
  FileNameFields f;
  f.original = "Council Meeting.mp4";
  f.created_at_iso = "2024-03-05T14:07:09Z";
  f.sequence = 7;
  f.model = "pocketsphinx-en-us";
  f.speaker_count = 3;
  f.job_id = "j42";
  return f;
}

// One row holds the test name, the template, an optional original (nullptr keeps the default), the
// extension and the full expected name.
struct TemplateCase {
  const char* name;
  const char* templ;
  const char* original;
  const char* extension;
  const char* expected;
};

// Makes gtest print the row name instead of the struct's raw bytes when a case fails.
void PrintTo(const TemplateCase& c, std::ostream* os) { *os << c.name; }

class FileNameTemplate : public ::testing::TestWithParam<TemplateCase> {};

TEST_P(FileNameTemplate, Expands) {
  const auto& c = GetParam();
  auto f = fields();
  if (c.original) f.original = c.original;
  EXPECT_EQ(expand_file_name(c.templ, f, c.extension), c.expected);
}

// The lambda turns each row's name into the test name. Only the last extension of the original is
// replaced, so minutes.final.mp3 becomes minutes.final.docx. A Windows path in the original keeps
// only day1. A template that is blank or shrinks to dots and spaces falls back to the original
// stem, and with an original of only dots the name becomes transcript. A leading dot is dropped,
// so .hidden becomes hidden. Placeholders inside a substituted value are not expanded again, and a
// bidi control in the extension is removed there too.
INSTANTIATE_TEST_SUITE_P(
    Cases, FileNameTemplate,
    ::testing::Values(
        TemplateCase{"empty_is_original", "", nullptr, "txt", "Council Meeting.txt"},
        TemplateCase{"blank_is_original", "   ", nullptr, "srt", "Council Meeting.srt"},
        TemplateCase{"all_seven", "{original}_{date}_{time}_{seq:03d}_{model}_{speakers}_{job_id}", nullptr, "json",
                     "Council Meeting_2024-03-05_14-07-09_007_pocketsphinx-en-us_3_j42.json"},
        TemplateCase{"repeated_variable", "{job_id}-{job_id}", nullptr, "txt", "j42-j42.txt"},
        TemplateCase{"unknown_braces_kept", "{original}{nope}", nullptr, "txt", "Council Meeting{nope}.txt"},
        TemplateCase{"printf_text_is_literal", "%s%n%d {original}", nullptr, "txt", "_s_n_d Council Meeting.txt"},
        TemplateCase{"value_braces_not_reexpanded", "{original}", "{job_id}.wav", "txt", "{job_id}.txt"},
        TemplateCase{"last_extension_only", "{original}", "minutes.final.mp3", "docx", "minutes.final.docx"},
        TemplateCase{"path_in_original_dropped", "{original}", "C:\\rec\\day1.wav", "txt", "day1.txt"},
        TemplateCase{"slash_in_template", "a/b\\c", nullptr, "txt", "a_b_c.txt"},
        TemplateCase{"traversal", "../../etc/passwd", nullptr, "txt", "___etc_passwd.txt"},
        TemplateCase{"url_breakers", "q?a#b%c", nullptr, "srt", "q_a_b_c.srt"},
        TemplateCase{"windows_forbidden", "a:b*c\"d<e>f|g", nullptr, "txt", "a_b_c_d_e_f_g.txt"},
        TemplateCase{"control_chars",
                     "a\tb\x01"
                     "c",
                     nullptr, "txt", "a_b_c.txt"},
        TemplateCase{"utf8_kept", "Sitzung {original}", "Gemeinderat Übersicht ß.wav", "txt",
                     "Sitzung Gemeinderat Übersicht ß.txt"},
        TemplateCase{"invalid_utf8_replaced",
                     "a\xff"
                     "b",
                     nullptr, "txt", "a_b.txt"},
        TemplateCase{"trailing_dots_dropped", "{original}...", nullptr, "txt", "Council Meeting.txt"},
        TemplateCase{"single_dot_falls_back", " . ", nullptr, "txt", "Council Meeting.txt"},
        TemplateCase{"nothing_left_at_all", "", "...", "txt", "transcript.txt"},
        TemplateCase{"leading_dot_original", "{original}", ".hidden", "txt", "hidden.txt"},
        // Bidirectional controls are dropped: "invoice\u202Efdp.exe" would show as "invoiceexe.pdf".
        TemplateCase{"right_to_left_override_dropped", "{original}", "invoice\u202Efdp.exe.wav", "txt",
                     "invoicefdp.exe.txt"},
        TemplateCase{"every_bidi_control_dropped",
                     "a\u200Eb\u200Fc\u202Ad\u202Be\u202Cf\u202Dg\u202Eh\u2066i\u2067j\u2068k\u2069l\u061Cm", nullptr,
                     "txt", "abcdefghijklm.txt"},
        TemplateCase{"bidi_control_in_the_extension", "{original}", nullptr, "t\u202Ext", "Council Meeting.txt"},
        TemplateCase{"right_to_left_letters_kept", "{original}", "\u0645\u062C\u0644\u0633\u200F.wav", "txt",
                     "\u0645\u062C\u0644\u0633.txt"},
        TemplateCase{"neighbours_of_the_controls_kept", "a\u2010b\u202Fc\u2065d\u061Be", nullptr, "txt",
                     "a\u2010b\u202Fc\u2065d\u061Be.txt"}),
    [](const auto& info) { return std::string(info.param.name); });

// Without an ISO timestamp, {date} and {time} both expand to nothing, which leaves "xy".
// Fractional seconds are dropped, and the time is written with dashes, 23-59-58.
TEST(FileNameTemplateFields, DateAndTimeNeedAnIsoTime) {
  auto f = fields();
  f.created_at_iso = "yesterday";
  EXPECT_EQ(expand_file_name("x{date}{time}y", f, "txt"), "xy.txt");
  f.created_at_iso = "2024-12-31T23:59:58.123Z";
  EXPECT_EQ(expand_file_name("{date} {time}", f, "txt"), "2024-12-31 23-59-58.txt");
}

// The 03d width is a minimum: 1 and 42 are zero-padded to three digits, while 1234 keeps all four.
TEST(FileNameTemplateFields, SequencePadsToThreeAndGrowsBeyond) {
  auto f = fields();
  for (const auto& [seq, text] : std::vector<std::pair<int, std::string>>{{1, "001"}, {42, "042"}, {1234, "1234"}}) {
    f.sequence = seq;
    EXPECT_EQ(expand_file_name("{seq:03d}", f, "txt"), text + ".txt");
  }
}

// The template is built with an explicit length so that the NUL really sits inside it. It must
// turn into an underscore like other control characters, and no NUL may remain in the result.
TEST(FileNameTemplateFields, NulInsideTheTemplateIsReplaced) {
  const std::string templ("a\0b", 3);
  const std::string name = expand_file_name(templ, fields(), "txt");
  EXPECT_EQ(name, "a_b.txt");
  EXPECT_EQ(name.find('\0'), std::string::npos);
}

// 150 two-byte characters make 300 bytes, more than the 190 allowed here, so the name must be
// shortened. An even stem length after removing ".txt" shows that no character was split.
TEST(FileNameTemplateFields, LongNamesAreCutOnACharacterBoundary) {
  std::string templ;
  for (int i = 0; i < 150; ++i) templ += "ü";  // two bytes each
  const std::string name = expand_file_name(templ, fields(), "txt");
  ASSERT_LE(name.size(), 190u);
  ASSERT_TRUE(name.ends_with(".txt"));
  const std::string stem = name.substr(0, name.size() - 4);
  EXPECT_EQ(stem.size() % 2, 0u) << "a multi-byte character was cut in half";
}

}  // namespace
}  // namespace quorvel
