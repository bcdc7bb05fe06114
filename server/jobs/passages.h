#pragma once

#include <cstddef>
#include <vector>

#include "asr/recognizer.h"
#include "media/vad.h"

namespace quorvel {

// A stretch of the recording handed to the recognizer at once: consecutive speech chunks
// [first_chunk, last_chunk] and the pauses between them, as samples [begin, end).
struct Passage {
  std::size_t begin = 0, end = 0;
  std::size_t first_chunk = 0, last_chunk = 0;
};

// Groups consecutive chunks into passages of at most `max_samples`, cutting only at the
// pauses between chunks; a chunk longer than that alone is cut into even pieces.
std::vector<Passage> group_into_passages(const std::vector<SpeechChunk>& chunks, std::size_t max_samples);

// Puts the words of one passage (times from its first sample) into the chunk each falls in
// by its middle, or the nearest one, in recording time. Times are clamped to the passage
// and to the recording, and made to follow one another, so lines made from the chunks keep
// to the recording and never overlap.
void place_passage_words(const Passage& passage, std::vector<RecognizedWord> words,
                         const std::vector<SpeechChunk>& chunks, int sample_rate, double recording_seconds,
                         std::vector<std::vector<RecognizedWord>>& words_by_chunk);

}  // namespace quorvel
