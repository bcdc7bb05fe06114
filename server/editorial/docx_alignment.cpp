#include "editorial/docx_alignment.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <unordered_map>

#include "editorial/overlap_merge.h"
#include "editorial/transcript_lines.h"

namespace quorvel::editorial {
namespace {

using json = nlohmann::json;

std::string trim(const std::string& s) {
  const auto b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return {};
  return s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1);
}

double ms(double seconds) { return std::round(seconds * 1000.0) / 1000.0; }

struct EditedWord {
  std::size_t line = 0;
  std::string text, key;
};

using Match = std::optional<std::size_t>;

// The cells of the banded table that aligns n transcript words with m edited words: the
// band is wide enough for the net length change plus a tenth of the words moved about.
long band_of(long n, long m) { return std::labs(n - m) + std::max(256L, std::max(n, m) / 10); }
std::size_t table_cells(long n, long m) {
  return static_cast<std::size_t>(n + 1) * static_cast<std::size_t>(std::min(m, 2 * band_of(n, m)) + 1);
}

// A range of at most this many cells (one byte each) is aligned by the table at once; a
// larger one is first cut at stretches both sides share, and where none are left, evenly.
constexpr std::size_t kTableCells = std::size_t{8} << 20;
// A range this small on both sides goes to the table without looking for shared stretches.
constexpr long kSmallRange = 64;
// How many times a range is cut at shared stretches before the rest of it is cut evenly:
// each round reads the whole range again.
constexpr int kAnchorRounds = 6;

// Edit distance over words between ref[r0, r0 + n) and ed[e0, e0 + m): sets out[j] for the
// edited words that stand for a transcript word (equal or changed).
void align_by_table(const std::vector<TimedWord>& ref, long r0, long n, const std::vector<EditedWord>& ed, long e0,
                    long m, std::vector<Match>& out) {
  if (n == 0 || m == 0) return;
  const long band = band_of(n, m);
  auto lo = [&](long i) { return std::max(0L, i * m / n - band); };
  auto hi = [&](long i) { return std::min(m, i * m / n + band); };

  enum : std::uint8_t { Diag, Up, Left };
  // One block for the whole table, each row's cells after the one before.
  std::vector<std::size_t> row_at(static_cast<std::size_t>(n + 2));
  for (long i = 0; i <= n; ++i) row_at[i + 1] = row_at[i] + static_cast<std::size_t>(hi(i) - lo(i) + 1);
  std::vector<std::uint8_t> ops(row_at[n + 1], Left);
  std::vector<int> prev, cur;
  long prev_lo = 0;
  constexpr int kInf = INT_MAX / 2;
  for (long i = 0; i <= n; ++i) {
    const long l = lo(i), h = hi(i);
    cur.assign(static_cast<std::size_t>(h - l + 1), kInf);
    std::uint8_t* row = ops.data() + row_at[i];
    auto up_cost = [&](long j) {
      return (i > 0 && j >= prev_lo && j < prev_lo + static_cast<long>(prev.size())) ? prev[j - prev_lo] : kInf;
    };
    for (long j = l; j <= h; ++j) {
      int best = kInf;
      std::uint8_t op = Left;
      if (i == 0) {
        best = static_cast<int>(j);
      } else {
        if (j > 0) {
          const int d = up_cost(j - 1);
          if (d < kInf) {
            const int c = d + (ref[r0 + i - 1].key == ed[e0 + j - 1].key ? 0 : 1);
            if (c < best) best = c, op = Diag;
          }
        }
        const int u = up_cost(j);
        if (u < kInf && u + 1 < best) best = u + 1, op = Up;
      }
      if (j > l && cur[j - 1 - l] < kInf && cur[j - 1 - l] + 1 < best) best = cur[j - 1 - l] + 1, op = Left;
      if (i == 0 && j == 0) op = Diag;
      cur[j - l] = best;
      row[j - l] = op;
    }
    prev.swap(cur);
    prev_lo = l;
  }
  long i = n, j = m;
  while (i > 0 && j > 0) {
    const auto op = ops[row_at[i] + static_cast<std::size_t>(j - lo(i))];
    if (op == Diag) {
      out[e0 + j - 1] = static_cast<std::size_t>(r0 + i - 1);
      --i, --j;
    } else if (op == Up) {
      --i;
    } else {
      --j;
    }
  }
}

struct Range {
  long r0, r1, e0, e1;
  int round;
};
struct Anchor {
  long r, e;
};

// Three words in a row, as one key.
std::size_t triple_key(std::string_view a, std::string_view b, std::string_view c) {
  std::size_t h = std::hash<std::string_view>{}(a);
  for (const auto w : {b, c}) h ^= std::hash<std::string_view>{}(w) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
  return h;
}

// What an edit most surely kept where it was: the words said exactly once in each side of
// the range, and the runs of three words found exactly once in each (each pins its three
// words), paired; of those the longest chain in the same order on both sides. The runs pin a
// line kept word for word among thousands made of the same common words.
std::vector<Anchor> shared_anchors(const std::vector<TimedWord>& ref, const std::vector<EditedWord>& ed,
                                   const Range& g) {
  struct Seen {
    long in_ref = 0, in_ed = 0, r = 0;
  };
  std::vector<Anchor> pairs;
  {
    std::unordered_map<std::string_view, Seen> seen;
    seen.reserve(static_cast<std::size_t>(g.r1 - g.r0));
    for (long r = g.r0; r < g.r1; ++r) {
      auto& s = seen[ref[r].key];
      ++s.in_ref;
      s.r = r;
    }
    for (long e = g.e0; e < g.e1; ++e)
      if (const auto it = seen.find(ed[e].key); it != seen.end()) ++it->second.in_ed;
    for (long e = g.e0; e < g.e1; ++e)
      if (const auto it = seen.find(ed[e].key); it != seen.end() && it->second.in_ref == 1 && it->second.in_ed == 1)
        pairs.push_back({it->second.r, e});
  }
  if (g.r1 - g.r0 >= 3 && g.e1 - g.e0 >= 3) {
    std::unordered_map<std::size_t, Seen> seen;
    seen.reserve(static_cast<std::size_t>(g.r1 - g.r0));
    for (long r = g.r0; r + 2 < g.r1; ++r) {
      auto& s = seen[triple_key(ref[r].key, ref[r + 1].key, ref[r + 2].key)];
      ++s.in_ref;
      s.r = r;
    }
    auto ed_key = [&](long e) { return triple_key(ed[e].key, ed[e + 1].key, ed[e + 2].key); };
    for (long e = g.e0; e + 2 < g.e1; ++e)
      if (const auto it = seen.find(ed_key(e)); it != seen.end()) ++it->second.in_ed;
    for (long e = g.e0; e + 2 < g.e1; ++e) {
      const auto it = seen.find(ed_key(e));
      if (it == seen.end() || it->second.in_ref != 1 || it->second.in_ed != 1) continue;
      const long r = it->second.r;
      if (ref[r].key != ed[e].key || ref[r + 1].key != ed[e + 1].key || ref[r + 2].key != ed[e + 2].key) continue;
      for (long k = 0; k < 3; ++k) pairs.push_back({r + k, e + k});
    }
  }
  // In edited order, and for one edited word the later transcript word first, so that the
  // chain below, rising in `r`, takes at most one pair per edited word.
  std::sort(pairs.begin(), pairs.end(), [](const Anchor& a, const Anchor& b) { return a.e != b.e ? a.e < b.e : a.r > b.r; });

  // Longest chain rising in `r`, by patience sorting.
  std::vector<std::size_t> tails, before(pairs.size());
  for (std::size_t k = 0; k < pairs.size(); ++k) {
    const auto at = std::lower_bound(tails.begin(), tails.end(), pairs[k].r,
                                     [&](std::size_t t, long r) { return pairs[t].r < r; });
    before[k] = at == tails.begin() ? pairs.size() : *(at - 1);
    if (at == tails.end())
      tails.push_back(k);
    else
      *at = k;
  }
  std::vector<Anchor> chain;
  for (std::size_t k = tails.empty() ? pairs.size() : tails.back(); k < pairs.size(); k = before[k])
    chain.push_back(pairs[k]);
  std::reverse(chain.begin(), chain.end());
  return chain;
}

// For each edited word, the transcript word it stands for (equal or changed), if any. Small
// ranges go through the table whole; larger ones are first cut at shared words and runs
// (and, where none are left and the table would be too large, evenly) into ranges the table
// takes, so memory stays linear in the input.
std::vector<Match> align(const std::vector<TimedWord>& ref, const std::vector<EditedWord>& ed) {
  std::vector<Match> out(ed.size());
  std::vector<Range> todo{{0, static_cast<long>(ref.size()), 0, static_cast<long>(ed.size()), 0}};
  while (!todo.empty()) {
    const Range g = todo.back();
    todo.pop_back();
    const long n = g.r1 - g.r0, m = g.e1 - g.e0;
    if (n == 0 || m == 0) continue;
    const bool fits = table_cells(n, m) <= kTableCells;
    if (fits && n <= kSmallRange && m <= kSmallRange) {
      align_by_table(ref, g.r0, n, ed, g.e0, m, out);
      continue;
    }
    const auto anchors = g.round < kAnchorRounds ? shared_anchors(ref, ed, g) : std::vector<Anchor>{};
    if (anchors.empty() && fits) {
      align_by_table(ref, g.r0, n, ed, g.e0, m, out);
      continue;
    }
    if (anchors.empty()) {
      long pieces = 2;
      while (table_cells((n + pieces - 1) / pieces, (m + pieces - 1) / pieces) > kTableCells) pieces *= 2;
      for (long p = 0; p < pieces; ++p)
        todo.push_back({g.r0 + n * p / pieces, g.r0 + n * (p + 1) / pieces, g.e0 + m * p / pieces,
                        g.e0 + m * (p + 1) / pieces, kAnchorRounds});
      continue;
    }
    long r = g.r0, e = g.e0;
    for (const auto& a : anchors) {
      out[a.e] = static_cast<std::size_t>(a.r);
      todo.push_back({r, a.r, e, a.e, g.round + 1});
      r = a.r + 1, e = a.e + 1;
    }
    todo.push_back({r, g.r1, e, g.e1, g.round + 1});
  }
  return out;
}

// A line of only new words lies in the gap its neighbours leave, which may be none at
// all (lines that touch). `count` such lines get at least kReadable each where the
// neighbours can spare it: the time is taken from both sides alike, each neighbour
// keeping at least half its own length, so the cues stay readable and never overlap.
constexpr double kReadable = 0.5;
void widen_new_lines(std::pair<double, double>* before, std::pair<double, double>& after, std::size_t count) {
  const double gap = after.first - (before ? before->second : 0);
  const double need = kReadable * static_cast<double>(count) - gap;
  if (need <= 0) return;
  const double spare_before = before ? (before->second - before->first) / 2 : 0;
  const double spare_after = (after.second - after.first) / 2;
  double take_before = std::min(spare_before, need / 2);
  const double take_after = std::min(spare_after, need - take_before);
  take_before = std::min(spare_before, need - take_after);
  if (before) before->second -= take_before;
  after.first += take_after;
}

}  // namespace

std::vector<EditedLine> lines_from_paragraphs(const std::vector<std::string>& paragraphs,
                                              const std::string& first_speaker) {
  std::vector<EditedLine> out;
  std::string speaker = first_speaker;
  for (const auto& raw : paragraphs) {
    std::string p = trim(raw);
    if (p.empty()) continue;
    if (p.front() == '[') {
      const auto close = p.find(']');
      if (close != std::string::npos) {
        const std::string name = trim(p.substr(1, close - 1));
        if (!name.empty()) speaker = name;
        p = trim(p.substr(close + 1));
      }
    }
    if (p.empty()) continue;  // a speaker tag alone names nobody's words
    out.push_back({speaker, p});
  }
  return out;
}

std::size_t word_count(const std::vector<EditedLine>& lines) {
  std::size_t n = 0;
  for (const auto& l : lines) {
    bool in_word = false;
    for (char c : l.text) {
      const bool blank = std::isspace(static_cast<unsigned char>(c)) != 0;
      n += !blank && !in_word;
      in_word = !blank;
    }
  }
  return n;
}

std::vector<AlignedLine> align_lines(const std::vector<EditedLine>& edited, const std::vector<TimedWord>& ref) {
  std::vector<EditedWord> words;
  std::vector<std::pair<std::size_t, std::size_t>> span(edited.size());  // first word, end
  for (std::size_t l = 0; l < edited.size(); ++l) {
    span[l].first = words.size();
    for (auto& w : split_words(edited[l].text)) words.push_back({l, w, word_key(w)});
    span[l].second = words.size();
  }
  const auto match = align(ref, words);

  // Line times from their aligned words; then runs of lines of only new words between their
  // neighbours.
  std::vector<std::optional<std::pair<double, double>>> times(edited.size());
  for (std::size_t l = 0; l < edited.size(); ++l)
    for (std::size_t w = span[l].first; w < span[l].second; ++w)
      if (match[w]) {
        const auto& r = ref[*match[w]];
        if (!times[l])
          times[l] = std::pair{r.start, r.end};
        else
          times[l]->second = std::max(times[l]->second, r.end);
      }
  std::vector<std::pair<double, double>> line_times(edited.size());
  double last_end = 0;
  for (std::size_t l = 0; l < edited.size(); ++l)
    if (times[l]) {
      line_times[l] = {std::max(times[l]->first, last_end), std::max(times[l]->second, last_end)};
      last_end = line_times[l].second;
    }
  for (std::size_t l = 0; l < edited.size();) {
    if (times[l]) {
      ++l;
      continue;
    }
    std::size_t e = l;
    while (e < edited.size() && !times[e]) ++e;
    double from = l > 0 ? line_times[l - 1].second : 0;
    if (e == edited.size()) {
      // Nothing follows that their cues could run into.
      for (; l < e; ++l) line_times[l] = {from, from};
      break;
    }
    widen_new_lines(l > 0 ? &line_times[l - 1] : nullptr, line_times[e], e - l);
    from = l > 0 ? line_times[l - 1].second : 0;
    const double until = line_times[e].first;
    // The run's lines share its time by their words.
    const double all = static_cast<double>(span[e - 1].second - span[l].first);
    for (std::size_t k = l; k < e; ++k)
      line_times[k] = {from + (until - from) * static_cast<double>(span[k].first - span[l].first) / all,
                       k + 1 == e ? until
                                  : from + (until - from) * static_cast<double>(span[k].second - span[l].first) / all};
    l = e;
  }

  std::vector<AlignedLine> out;
  out.reserve(edited.size());
  for (std::size_t l = 0; l < edited.size(); ++l) {
    const auto [start, end] = line_times[l];
    const std::size_t count = span[l].second - span[l].first;
    // Each word's time: its own when aligned (kept inside the line), new words spread
    // evenly between the timed words around them.
    std::vector<std::optional<std::pair<double, double>>> wt(count);
    for (std::size_t k = 0; k < count; ++k)
      if (const auto& mt = match[span[l].first + k]) {
        const auto& r = ref[*mt];
        wt[k] = std::pair{std::clamp(r.start, start, end), std::clamp(r.end, start, end)};
      }
    double cursor = start;
    for (std::size_t k = 0; k < count;) {
      if (wt[k]) {
        wt[k]->first = std::max(wt[k]->first, cursor);
        wt[k]->second = std::max(wt[k]->second, wt[k]->first);
        cursor = wt[k]->second;
        ++k;
        continue;
      }
      std::size_t e = k;
      while (e < count && !wt[e]) ++e;
      const double until = e < count ? std::max(cursor, wt[e]->first) : end;
      const double step = (until - cursor) / static_cast<double>(e - k);
      for (std::size_t x = k; x < e; ++x) wt[x] = std::pair{cursor + step * (x - k), cursor + step * (x - k + 1)};
      cursor = until;
      k = e;
    }
    AlignedLine line{ms(start), ms(end), edited[l].speaker, edited[l].text, {}};
    line.words.reserve(count);
    for (std::size_t k = 0; k < count; ++k)
      line.words.push_back({std::move(words[span[l].first + k].text), ms(wt[k]->first), ms(wt[k]->second)});
    out.push_back(std::move(line));
  }
  return out;
}

json line_json(const AlignedLine& line, double by) {
  auto moved = [by](double t) { return std::max(0.0, recording_time(t, by)) + 0.0; };
  json words = json::array();
  for (const auto& w : line.words) words.push_back({{"word", w.word}, {"start", moved(w.start)}, {"end", moved(w.end)}});
  return {{"start", moved(line.start)},
          {"end", moved(line.end)},
          {"speaker", line.speaker},
          {"text", line.text},
          {"words", std::move(words)}};
}

json align_to_transcript(const std::vector<EditedLine>& edited, const json& transcript) {
  json out = json::array();
  for (const auto& line : align_lines(edited, timed_words(transcript))) out.push_back(line_json(line));
  return out;
}

}  // namespace quorvel::editorial
