/*
 * Cuts detected speech chunks into passages a recognizer can take, and sends the words it returns
 * back to their chunks. group_into_passages merges whole neighbouring chunks while the span from
 * the first chunk's begin stays within max_samples, and splits an over-long chunk into equal
 * pieces that are never merged. place_passage_words moves one passage's words to recording time
 * and appends each to words_by_chunk, which the caller keeps across passages so that word times
 * keep rising from one passage to the next.
 */
#include "jobs/passages.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace quorvel {

std::vector<Passage> group_into_passages(const std::vector<SpeechChunk>& chunks, std::size_t max_samples) {
  std::vector<Passage> passages;
  // A zero limit gives no passages and avoids dividing by zero below.
  if (max_samples == 0) return passages;
  for (std::size_t i = 0; i < chunks.size(); ++i) {
    const auto& c = chunks[i];
    // An empty chunk joins no passage, so the index check below will not merge across it.
    if (c.end <= c.begin) continue;
    const std::size_t length = c.end - c.begin;
    if (length > max_samples) {
      // Rounding up keeps each piece within the limit: length 250 with max 100 gives 3 pieces, cut
      // at 0, 83, 166 and 250.
      const std::size_t pieces = (length + max_samples - 1) / max_samples;
      for (std::size_t p = 0; p < pieces; ++p)
        passages.push_back({c.begin + length * p / pieces, c.begin + length * (p + 1) / pieces, i, i});
      continue;
    }
    // Joins the passage before when it was not a cut-up chunk and the whole still fits.
    if (!passages.empty()) {
      auto& last = passages.back();
      // A piece of a split chunk fails this, since its begin or end is not a chunk boundary.
      const bool whole_chunks = last.last_chunk + 1 == i && chunks[last.last_chunk].end == last.end &&
                                chunks[last.first_chunk].begin == last.begin;
      if (whole_chunks && c.end - last.begin <= max_samples) {
        last.end = c.end;
        last.last_chunk = i;
        continue;
      }
    }
    passages.push_back({c.begin, c.end, i, i});
  }
  return passages;
}

void place_passage_words(const Passage& passage, std::vector<RecognizedWord> words,
                         const std::vector<SpeechChunk>& chunks, int sample_rate, double recording_seconds,
                         std::vector<std::vector<RecognizedWord>>& words_by_chunk) {
  const double rate = sample_rate;
  const double begin = passage.begin / rate;
  const double end = std::min(passage.end / rate, recording_seconds);
  if (words_by_chunk.size() < chunks.size()) words_by_chunk.resize(chunks.size());
  std::erase_if(words, [](const RecognizedWord& w) { return w.text.empty(); });
  std::stable_sort(words.begin(), words.end(),
                   [](const RecognizedWord& a, const RecognizedWord& b) { return a.start < b.start; });
  // Starts at the latest word end already placed in any chunk, capped at the passage end, so new
  // words never start before earlier ones.
  double previous_end = begin;
  for (auto& chunk_words : words_by_chunk)
    if (!chunk_words.empty()) previous_end = std::max(previous_end, std::min(chunk_words.back().end, end));
  for (auto& w : words) {
    const double start = std::clamp(begin + (std::isfinite(w.start) ? w.start : 0.0), begin, end);
    const double stop = std::clamp(begin + (std::isfinite(w.end) ? w.end : 0.0), start, end);
    // For example, with previous_end 5.0 and a word at 4.8–5.3, the word becomes 5.0–5.3.
    w.start = std::max(start, previous_end);
    w.end = std::max(stop, w.start);
    previous_end = w.end;
    const double middle = (w.start + w.end) / 2;
    std::size_t best = passage.first_chunk;
    double best_distance = std::numeric_limits<double>::infinity();
    for (std::size_t i = passage.first_chunk; i <= passage.last_chunk && i < chunks.size(); ++i) {
      const double b = chunks[i].begin / rate, e = chunks[i].end / rate;
      const double distance = middle < b ? b - middle : (middle > e ? middle - e : 0.0);
      // Strict comparison keeps the earlier chunk on a tie.
      if (distance < best_distance) {
        best_distance = distance;
        best = i;
      }
    }
    words_by_chunk[best].push_back(std::move(w));
  }
}

}  // namespace quorvel
