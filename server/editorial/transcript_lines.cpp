/*
 * Checks and keeps the transcript lines an editor sends for a segment, and turns lines into timed
 * words. accept_lines edits the sent array in place. timed_words and timed_words_of_text share
 * add_timed_words, which takes a line's own word timings when they fit its text and otherwise
 * shares the line's span out, cutting and comparing words with split_words and word_key.
 */
#include "editorial/transcript_lines.h"

#include <cctype>
#include <cmath>
#include <sstream>

#include "core/media_time.h"

namespace quorvel::editorial {
namespace {

using json = nlohmann::json;

// Stored times are milliseconds; a word on the edge of its line stays inside.
constexpr double kEdge = 0.0005;
// How far a line may end past its segment's media (see accept_lines).
constexpr double kPastMediaEnd = 60;

// Integers count as numbers; NaN and infinities do not.
bool finite_number(const json& v) { return v.is_number() && std::isfinite(v.get<double>()); }

}  // namespace

Result<json> accept_lines(json sent, double duration) {
  if (!sent.is_array()) return bad_request("segments must be a list of transcript lines");
  // Counted before any line is read, so an oversized list costs no per-line work.
  if (sent.size() > kMostSegmentLines)
    return Error{413, "The segment has too many lines: at most " + std::to_string(kMostSegmentLines) +
                          " can be saved, and " + std::to_string(sent.size()) + " were sent"};
  const double latest = latest_line_end(duration);
  // Checked and kept where they are: a segment's lines run to megabytes.
  for (std::size_t i = 0; i < sent.size(); ++i) {
    json& line = sent[i];
    const auto where = [i] { return "Line " + std::to_string(i + 1) + ": "; };
    if (!line.is_object()) return bad_request(where() + "must be an object");
    const auto start_at = line.find("start"), end_at = line.find("end");
    if (start_at == line.end() || !finite_number(*start_at) || end_at == line.end() || !finite_number(*end_at))
      return bad_request(where() + "start and end must be numbers of seconds");
    const double start = start_at->get<double>(), end = end_at->get<double>();
    // A line of zero length, with end equal to start, is allowed.
    if (start < 0 || end < start)
      return bad_request(where() + "end must not come before start, and times are 0 or more");
    // With latest at 300, an end of 300.0004 passes and 300.001 does not.
    if (end > latest + kEdge) {
      std::ostringstream limit;
      limit << latest;
      return bad_request(where() + "times must lie within the segment's media, at most " + limit.str() + " s");
    }
    const auto speaker = line.find("speaker"), text = line.find("text");
    if (speaker == line.end() || !speaker->is_string() || text == line.end() || !text->is_string())
      return bad_request(where() + "speaker and text must be texts");
    // Words are filtered only when they are an array; any other value is kept untouched.
    if (const auto words = line.find("words"); words != line.end() && words->is_array()) {
      // Only timed words leave: untimed or non-numeric entries stay, while in a 10 to 12 s line a
      // word at 12.5 to 13 s, or one ending before it starts, is removed.
      std::erase_if(words->get_ref<json::array_t&>(), [&](const json& w) {
        const bool timed = w.is_object() && w.contains("start") && w.contains("end");
        if (!timed || !finite_number(w["start"]) || !finite_number(w["end"])) return false;
        const double ws = w["start"].get<double>(), we = w["end"].get<double>();
        return ws < start - kEdge || we > end + kEdge || we < ws;
      });
    }
  }
  return sent;
}

double latest_line_end(double duration) { return latest_media_time(duration, kPastMediaEnd); }

// Runs of blanks count as one break, so "  a  b " gives "a" and "b".
std::vector<std::string> split_words(const std::string& text) {
  std::vector<std::string> out;
  std::string cur;
  for (char c : text) {
    if (std::isspace(static_cast<unsigned char>(c))) {
      if (!cur.empty()) out.push_back(std::move(cur));
      // Cleared after the move, as a moved-from string's content is not specified.
      cur.clear();
    } else {
      cur.push_back(c);
    }
  }
  if (!cur.empty()) out.push_back(std::move(cur));
  return out;
}

std::string word_key(const std::string& word) {
  std::string out;
  for (char c : word) {
    const auto u = static_cast<unsigned char>(c);
    // ASCII letters and digits are lowered and other ASCII dropped; bytes from 0x80 up are kept.
    if (u >= 0x80 || std::isalnum(u)) out.push_back(static_cast<char>(std::tolower(u)));
  }
  // A word of punctuation alone, such as "--", keys as itself rather than as empty.
  return out.empty() ? word : out;
}

namespace {

void add_timed_words(const json& line, std::vector<TimedWord>& out) {
  if (!line.is_object() || !line.contains("text") || !line["text"].is_string()) return;
  const double start = finite_number(line.value("start", json())) ? line["start"].get<double>() : 0.0;
  // A missing or non-finite start counts as 0, and the end is never below the start.
  const double end = std::max(start, finite_number(line.value("end", json())) ? line["end"].get<double>() : start);
  const auto words = split_words(line["text"].get<std::string>());
  if (words.empty()) return;

  // The line's own timings, when they still describe its text word for word.
  if (line.contains("words") && line["words"].is_array() && line["words"].size() == words.size()) {
    // Own timings count only when every entry has finite times; the first bad one sends the line
    // to proportional shares.
    bool usable = true;
    std::vector<TimedWord> own;
    for (std::size_t i = 0; i < words.size() && usable; ++i) {
      const auto& w = line["words"][i];
      usable = w.is_object() && finite_number(w.value("start", json())) && finite_number(w.value("end", json()));
      if (usable) own.push_back({words[i], word_key(words[i]), w["start"].get<double>(), w["end"].get<double>()});
    }
    if (usable) {
      out.insert(out.end(), own.begin(), own.end());
      return;
    }
  }
  std::size_t total = 0;
  // Each word weighs its length plus one: for a 0 to 3 s line "a bcd", weights 2 and 4 of 6 give
  // "a" 0 to 1 s and "bcd" 1 to 3 s.
  for (const auto& w : words) total += w.size() + 1;
  double t = start;
  for (const auto& w : words) {
    const double share = (end - start) * static_cast<double>(w.size() + 1) / static_cast<double>(total);
    out.push_back({w, word_key(w), t, t + share});
    t += share;
  }
}

}  // namespace

std::vector<TimedWord> timed_words(const json& lines) {
  std::vector<TimedWord> out;
  if (!lines.is_array()) return out;
  for (const auto& line : lines) add_timed_words(line, out);
  return out;
}

TranscriptWords timed_words_of_text(const std::string& lines) {
  TranscriptWords out;
  bool first = true;
  // Each line is taken as soon as it is read and then left out of the value being built.
  const json::parser_callback_t take = [&](int depth, json::parse_event_t event, json& parsed) {
    // Only objects that are direct elements of the top-level value are taken.
    if (depth != 1 || event != json::parse_event_t::object_end) return true;
    if (first && parsed.contains("speaker") && parsed["speaker"].is_string())
      out.first_speaker = parsed["speaker"].get<std::string>();
    // Cleared after the first object, whether or not it names a speaker.
    first = false;
    add_timed_words(parsed, out.words);
    // False drops the object from the value being built.
    return false;
  };
  // Parse errors give a discarded value instead of an exception.
  const json rest = json::parse(lines, take, false);
  // Also drops words already taken from a list that turned out malformed, or from objects nested
  // in a top-level object.
  if (!rest.is_array()) out = {};
  return out;
}

}  // namespace quorvel::editorial
