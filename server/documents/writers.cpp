/*
 * Formats transcript lines as plain text, SRT and WebVTT, and stores files by writing a temporary
 * file beside the target and then renaming it over the target. Both subtitle writers go through
 * split_into_cues, which cuts each line into cues by character and duration limits and shares the
 * line's time among them. write_file_atomically stores one file. FileBatch stores several, and if
 * one rename fails it puts earlier versions back and removes new files. A full disk is thrown as
 * an exception; any other failure is returned as a non-empty reason string.
 */
#include "documents/writers.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <system_error>

#include "core/out_of_space.h"

namespace quorvel {
namespace {

// A label that is absent, or mapped to an empty name, shows as the label itself. The result refers
// into names or to label, so it lives only as long as they do.
const std::string& display_name(const std::string& label, const SpeakerNames& names) {
  const auto it = names.find(label);
  return it != names.end() && !it->second.empty() ? it->second : label;
}

// Transcript text on one line: line breaks and other control characters become blanks,
// runs of blanks shrink to one.
std::string one_line(std::string_view text) {
  std::string out;
  bool blank = false;
  for (char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c == 0x7F || c == ' ') {
      // blank is set only once there is output, and a blank is written only before the next
      // visible character. So leading and trailing runs vanish: "  a\n\tb " gives "a b".
      blank = !out.empty();
      continue;
    }
    if (blank) out.push_back(' ');
    blank = false;
    out.push_back(ch);
  }
  return out;
}

std::vector<std::string> words_of(std::string_view text) {
  std::vector<std::string> words;
  std::istringstream in{std::string(text)};
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

// Counts code points as non-continuation bytes, so the cue limits count characters, not bytes.
std::size_t utf8_chars(std::string_view s) {
  return static_cast<std::size_t>(
      std::count_if(s.begin(), s.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

std::string replace_all(std::string s, std::string_view from, std::string_view to) {
  // The search resumes after the inserted text, so a replacement that contains from, as "&amp;"
  // contains "&", is not replaced again.
  for (std::size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size())) {
    s.replace(at, from.size(), to);
  }
  return s;
}

std::string vtt_escape(std::string s) {
  // "&" is escaped first; escaping it after "<" would turn "&lt;" into "&amp;lt;".
  s = replace_all(std::move(s), "&", "&amp;");
  s = replace_all(std::move(s), "<", "&lt;");
  return replace_all(std::move(s), ">", "&gt;");
}

// Players read <...> in SRT as formatting tags and drop it; look-alike angle quotes keep the text visible.
std::string srt_safe(std::string s) {
  s = replace_all(std::move(s), "<", "\u2039");
  return replace_all(std::move(s), ">", "\u203A");
}

std::size_t distinct_speakers(const std::vector<TranscriptLine>& lines) {
  std::set<std::string> labels;
  for (const auto& l : lines) labels.insert(l.speaker);
  return labels.size();
}

}  // namespace

std::string format_clock(double seconds) {
  // Negative, NaN and infinite inputs show as 00:00:00. Fractions are cut off, so 3725.9 gives
  // 01:02:05, and hours do not wrap at 24.
  const long long total = std::isfinite(seconds) && seconds > 0 ? static_cast<long long>(std::floor(seconds)) : 0;
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02lld:%02lld:%02lld", total / 3600, total / 60 % 60, total % 60);
  return buf;
}

std::string format_cue_time(double seconds, char millis_separator) {
  // Rounded to milliseconds: 61.2346 gives 61235 ms, shown as "00:01:01,235" with ',' for SRT or
  // '.' for VTT.
  const long long ms = std::isfinite(seconds) && seconds > 0 ? std::llround(seconds * 1000.0) : 0;
  char buf[40];
  std::snprintf(buf, sizeof buf, "%02lld:%02lld:%02lld%c%03lld", ms / 3600000, ms / 60000 % 60, ms / 1000 % 60,
                millis_separator, ms % 1000);
  return buf;
}

std::string write_txt(const std::vector<TranscriptLine>& lines, const SpeakerNames& names) {
  std::string out;
  for (const auto& line : lines) {
    out += '[' + format_clock(line.start) + "] ";
    const std::string speaker = one_line(display_name(line.speaker, names));
    if (!speaker.empty()) out += speaker + ": ";
    out += one_line(line.text);
    out += '\n';
  }
  return out;
}

std::vector<Cue> split_into_cues(const std::vector<TranscriptLine>& lines, const CueLimits& limits) {
  std::vector<Cue> cues;
  // Limits of zero become 1, so every row and every cue can hold at least one word.
  const std::size_t line_chars = std::max<std::size_t>(1, limits.max_line_chars);
  const std::size_t max_lines = std::max<std::size_t>(1, limits.max_lines);
  for (const auto& line : lines) {
    const auto words = words_of(one_line(line.text));
    if (words.empty()) continue;
    // start is clamped to 0 and end to at least start, so duration is never negative.
    const double start = std::max(0.0, line.start);
    const double end = std::max(line.end, start);
    const double duration = end - start;

    std::size_t total = 0;
    for (const auto& w : words) total += utf8_chars(w);
    // total counts each word's characters plus one blank between words, so "hi there" is 2 + 5 + 1
    // = 8.
    total += words.size() - 1;
    // by_time is how many cues keep each one within max_duration, and the 1e-9 keeps an exact
    // multiple from rounding up. For a 10 s line with a 4 s maximum, ceil(2.5) = 3. With total 100
    // the budget is then 34 characters, below the cap of 84 for 42-character rows and 2 rows.
    const auto by_time = static_cast<std::size_t>(
        limits.max_duration > 0 ? std::max(1.0, std::ceil(duration / limits.max_duration - 1e-9)) : 1.0);
    std::size_t budget = std::max<std::size_t>(1, std::min(line_chars * max_lines, (total + by_time - 1) / by_time));

    // Greedy fill: a word goes on the current row, else on a new row of the same cue, else
    // into a new cue. Times follow characters, so a piece that would still last too long
    // means a smaller budget.
    struct Piece {
      std::vector<std::string> rows;
      std::size_t chars = 0;
    };
    std::vector<Piece> pieces;
    while (true) {
      pieces.assign(1, Piece{});
      std::size_t row_chars = 0;
      for (const auto& w : words) {
        const std::size_t n = utf8_chars(w);
        Piece& p = pieces.back();
        // The first word of a piece is taken whole even when it is longer than a row or the
        // budget, so an overlong word gets a piece of its own.
        if (p.rows.empty()) {
          p.rows.push_back(w);
          p.chars = row_chars = n;
        } else if (row_chars + 1 + n <= line_chars && p.chars + 1 + n <= budget) {
          p.rows.back() += ' ' + w;
          p.chars += 1 + n;
          row_chars += 1 + n;
        } else if (p.rows.size() < max_lines && p.chars + 1 + n <= budget) {
          p.rows.push_back(w);
          p.chars += 1 + n;
          row_chars = n;
        } else {
          pieces.push_back({{w}, n});
          row_chars = n;
        }
      }
      // A budget of 1 already puts one word in each piece, and without a duration limit the first
      // fill stands.
      if (budget == 1 || limits.max_duration <= 0) break;
      const bool too_long = std::any_of(pieces.begin(), pieces.end(), [&](const Piece& p) {
        // A piece's time is its share of the characters, plus its following blank, times the
        // line's duration. A 40-character piece of a 100-character, 10 s line gets 10 × 41 / 100 =
        // 4.1 s, more than a 4 s maximum.
        return duration * static_cast<double>(p.chars + 1) / static_cast<double>(total) > limits.max_duration;
      });
      // Stops when no piece is too long, or when each word already has its own piece and a smaller
      // budget could not split further. Otherwise the fill is retried one character smaller.
      if (!too_long || pieces.size() == words.size()) break;
      --budget;
    }

    // Times in proportion to characters, accumulated so the pieces tile the line exactly.
    std::size_t done = 0;
    const double total_weight = static_cast<double>(total);
    for (std::size_t i = 0; i < pieces.size(); ++i) {
      const auto& p = pieces[i];
      Cue cue;
      cue.speaker = line.speaker;
      // done counts the characters before this piece, including the blank after each earlier
      // piece, and the last piece ends exactly at end. For "abc defg" over 0 to 8 s: 0 to 4 s (3 +
      // 1 characters), then 4 to 8 s.
      cue.start = start + duration * static_cast<double>(done) / total_weight;
      done += p.chars + (i + 1 < pieces.size() ? 1 : 0);
      cue.end = i + 1 < pieces.size() ? start + duration * static_cast<double>(done) / total_weight : end;
      for (std::size_t r = 0; r < p.rows.size(); ++r) cue.text += (r ? "\n" : "") + p.rows[r];
      cues.push_back(std::move(cue));
    }
  }
  return cues;
}

std::string write_srt(const std::vector<TranscriptLine>& lines, const SpeakerNames& names, const CueLimits& limits) {
  // Labels only help when there is more than one voice or a label has a real name.
  const bool prefix = distinct_speakers(lines) > 1 || !names.empty();
  std::string out;
  std::size_t counter = 0;
  for (const auto& cue : split_into_cues(lines, limits)) {
    // A cue of zero length gets one millisecond, so its end is after its start.
    const double end = std::max(cue.end, cue.start + 0.001);
    out += std::to_string(++counter) + '\n';
    out += format_cue_time(cue.start, ',') + " --> " + format_cue_time(end, ',') + '\n';
    const std::string speaker = one_line(display_name(cue.speaker, names));
    // The speaker prefix goes through srt_safe as well, so angle brackets in a name are replaced
    // too.
    out += srt_safe((prefix && !speaker.empty() ? speaker + ": " : "") + cue.text);
    out += "\n\n";
  }
  return out;
}

std::string write_vtt(const std::vector<TranscriptLine>& lines, const SpeakerNames& names, const CueLimits& limits) {
  std::string out = "WEBVTT\n\n";
  std::size_t counter = 0;
  for (const auto& cue : split_into_cues(lines, limits)) {
    const double end = std::max(cue.end, cue.start + 0.001);
    out += std::to_string(++counter) + '\n';
    out += format_cue_time(cue.start, '.') + " --> " + format_cue_time(end, '.') + '\n';
    const std::string speaker = one_line(display_name(cue.speaker, names));
    // VTT makes no single-speaker check: any non-empty display name becomes an escaped voice tag.
    if (!speaker.empty()) out += "<v " + vtt_escape(speaker) + '>';
    out += vtt_escape(cue.text);
    out += "\n\n";
  }
  return out;
}

namespace {

// A function-local static, built on first use. While it is empty, temporary_beside uses its own
// counter naming.
TemporaryNamer& temporary_namer() {
  static TemporaryNamer namer;
  return namer;
}

}  // namespace

// Replaces the namer for every later temporary_beside call; an empty one brings back the counter
// naming.
void set_temporary_namer(TemporaryNamer namer) { temporary_namer() = std::move(namer); }

std::filesystem::path temporary_beside(const std::filesystem::path& path) {
  if (const auto& namer = temporary_namer()) return namer(path);
  // The default name is the target plus a process-wide counter, as in "out.srt.7.part". Being
  // atomic, the counter gives concurrent writes to the same target different temporaries.
  static std::atomic<std::uint64_t> counter{0};
  std::filesystem::path tmp = path;
  tmp += "." + std::to_string(++counter) + ".part";
  return tmp;
}

namespace {

// Plain POSIX writes, so that a full disk is told by its errno: it is thrown (see writers.h),
// any other failure returned as the reason.
std::string write_bytes(const std::filesystem::path& tmp, const std::filesystem::path& path, const std::string& data) {
  const std::string name = path.filename().string();
  // O_TRUNC empties any file already left under the temporary name. 0644 is applied before the
  // umask.
  const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    const int err = errno;
    throw_if_out_of_space(err, "cannot create " + name);
    return "cannot create " + name + ": " + std::generic_category().message(err);
  }
  int err = 0;
  for (std::size_t done = 0; done < data.size();) {
    // write may take fewer bytes than asked for, so the loop resumes at done. A write interrupted
    // by a signal (EINTR) is retried.
    const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      err = errno;
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  // close can report an error that the file system put off until then; it is kept only when the
  // writes raised none.
  if (::close(fd) != 0 && err == 0) err = errno;
  if (err != 0) {
    std::error_code ignored;
    // The partial temporary is removed before the error is thrown or returned.
    std::filesystem::remove(tmp, ignored);
    throw_if_out_of_space(err, "cannot write " + name);
    return "cannot write " + name + ": " + std::generic_category().message(err);
  }
  return "";
}

}  // namespace

std::string write_file_atomically(const std::filesystem::path& path, const std::string& data) {
  const std::filesystem::path tmp = temporary_beside(path);
  // The temporary lasts only until move_into_place, which removes it when the rename fails.
  if (auto why = write_bytes(tmp, path, data); !why.empty()) return why;
  return move_into_place(tmp, path);
}

// A batch that is never committed, or whose commit failed, removes its temporaries and kept copies
// here. After a successful commit entries_ is empty, so nothing is removed.
FileBatch::~FileBatch() {
  std::error_code ignored;
  for (const auto& e : entries_) {
    std::filesystem::remove(e.tmp, ignored);
    if (!e.earlier.empty()) std::filesystem::remove(e.earlier, ignored);
  }
}

// stage only names and records the temporary, and the caller writes it, as add does. Every staged
// target takes part in commit.
std::filesystem::path FileBatch::stage(const std::filesystem::path& target) {
  entries_.push_back({target, temporary_beside(target), {}});
  return entries_.back().tmp;
}

std::string FileBatch::add(const std::filesystem::path& target, const std::string& data) {
  const auto tmp = stage(target);
  return write_bytes(tmp, target, data);
}

std::string FileBatch::commit() {
  std::error_code ec;
  // Keep a name on each earlier version, so that it can come back if a later rename fails.
  for (auto& e : entries_) {
    // A target that does not exist yet gets no earlier copy, so rolling it back removes the new
    // file.
    if (!std::filesystem::exists(e.target, ec)) continue;
    e.earlier = temporary_beside(e.target);
    // A hard link keeps the old contents under a second name without copying them; copy_file is
    // tried only when linking fails.
    std::filesystem::create_hard_link(e.target, e.earlier, ec);
    if (ec) std::filesystem::copy_file(e.target, e.earlier, ec);
    if (ec) {
      e.earlier.clear();
      // A failure here comes before any rename, so every target is still untouched, and the
      // destructor removes the temporaries.
      return "cannot keep the earlier " + e.target.filename().string() + ": " + ec.message();
    }
  }
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    // rename replaces the target, while earlier still holds the old contents under its own name.
    std::filesystem::rename(entries_[i].tmp, entries_[i].target, ec);
    if (!ec) continue;
    std::string why = "cannot store " + entries_[i].target.filename().string() + ": " + ec.message();
    // Rolls back the targets renamed so far: those that existed get their earlier version renamed
    // back, and new ones are removed. Errors during this rollback are not reported; the rename
    // error is what is returned.
    for (std::size_t k = 0; k < i; ++k) {
      const auto& done = entries_[k];
      if (done.earlier.empty())
        std::filesystem::remove(done.target, ec);
      else
        std::filesystem::rename(done.earlier, done.target, ec);
    }
    return why;
  }
  std::error_code ignored;
  for (const auto& e : entries_)
    if (!e.earlier.empty()) std::filesystem::remove(e.earlier, ignored);
  // Cleared so the destructor has nothing left to remove and the batch can stage new files.
  entries_.clear();
  return "";
}

std::string move_into_place(const std::filesystem::path& tmp, const std::filesystem::path& path) {
  std::error_code ec;
  std::filesystem::rename(tmp, path, ec);
  if (ec) {
    // The rename error is copied before remove reuses ec, so the reported reason is the rename's.
    const std::error_code why = ec;
    std::filesystem::remove(tmp, ec);
    // A full disk is thrown, as in write_bytes; any other failure is returned as the reason.
    if (is_out_of_space(why)) throw std::system_error(why, "cannot store " + path.filename().string());
    return "cannot store " + path.filename().string() + ": " + why.message();
  }
  return "";
}

}  // namespace quorvel
