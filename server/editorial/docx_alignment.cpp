#include "editorial/docx_alignment.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <optional>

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

// For each edited word, the transcript word it stands for (equal or changed), if any.
// The band keeps a one-hour transcript to a few million cells; it is wide enough for
// the net length change plus a tenth of the document moved about.
std::vector<std::optional<std::size_t>> align(const std::vector<TimedWord>& ref, const std::vector<EditedWord>& ed) {
  const long n = static_cast<long>(ref.size()), m = static_cast<long>(ed.size());
  std::vector<std::optional<std::size_t>> out(ed.size());
  if (n == 0 || m == 0) return out;
  const long band = std::labs(n - m) + std::max(256L, std::max(n, m) / 10);
  auto lo = [&](long i) { return std::max(0L, i * m / n - band); };
  auto hi = [&](long i) { return std::min(m, i * m / n + band); };

  enum : std::uint8_t { Diag, Up, Left };
  std::vector<std::vector<std::uint8_t>> ops(static_cast<std::size_t>(n + 1));
  std::vector<int> prev, cur;
  long prev_lo = 0;
  constexpr int kInf = INT_MAX / 2;
  for (long i = 0; i <= n; ++i) {
    const long l = lo(i), h = hi(i);
    cur.assign(static_cast<std::size_t>(h - l + 1), kInf);
    auto& row = ops[static_cast<std::size_t>(i)];
    row.assign(static_cast<std::size_t>(h - l + 1), Left);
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
            const int c = d + (ref[i - 1].key == ed[j - 1].key ? 0 : 1);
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
    const auto op = ops[i][j - lo(i)];
    if (op == Diag) {
      out[j - 1] = static_cast<std::size_t>(i - 1);
      --i, --j;
    } else if (op == Up) {
      --i;
    } else {
      --j;
    }
  }
  return out;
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

json align_to_transcript(const std::vector<EditedLine>& edited, const json& transcript) {
  const auto ref = timed_words(transcript);
  std::vector<EditedWord> words;
  std::vector<std::pair<std::size_t, std::size_t>> span(edited.size());  // first word, end
  for (std::size_t l = 0; l < edited.size(); ++l) {
    span[l].first = words.size();
    for (auto& w : split_words(edited[l].text)) words.push_back({l, w, word_key(w)});
    span[l].second = words.size();
  }
  const auto match = align(ref, words);

  // Line times from their aligned words; then lines of only new words between neighbours.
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
  for (std::size_t l = 0; l < edited.size(); ++l) {
    if (times[l]) {
      line_times[l] = {std::max(times[l]->first, last_end), std::max(times[l]->second, last_end)};
    } else {
      double next = last_end;
      for (std::size_t k = l + 1; k < edited.size(); ++k)
        if (times[k]) {
          next = std::max(last_end, times[k]->first);
          break;
        }
      line_times[l] = {last_end, next};
    }
    last_end = line_times[l].second;
  }

  json out = json::array();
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
    json wj = json::array();
    for (std::size_t k = 0; k < count; ++k)
      wj.push_back({{"word", words[span[l].first + k].text}, {"start", ms(wt[k]->first)}, {"end", ms(wt[k]->second)}});
    out.push_back({{"start", ms(start)},
                   {"end", ms(end)},
                   {"speaker", edited[l].speaker},
                   {"text", edited[l].text},
                   {"words", std::move(wj)}});
  }
  return out;
}

}  // namespace quorvel::editorial
