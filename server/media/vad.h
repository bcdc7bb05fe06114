#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "media/pcm_reader.h"

namespace quorvel {

// A stretch of speech as sample indices [begin, end) into the PCM it was found in.
struct SpeechChunk {
  std::size_t begin = 0, end = 0;
};

struct VadOptions {
  double frame_seconds = 0.010;
  double threshold_position = 0.5;  // where the threshold lies between the low and high percentile
  double low_percentile = 10, high_percentile = 95;
  double min_dynamic_range_db = 10;  // below this the whole signal counts as one level
  double min_silence_seconds = 0.35;
  double max_chunk_seconds = 25.0;
  double padding_seconds = 0.2;
  double min_speech_seconds = 0.1;  // shorter bursts (clicks) are dropped
  double silence_floor_dbfs = -60;  // frames quieter than this are never speech
};

// Energy-based speech detection: frames above a threshold set between the quiet and
// loud ends of the signal's own level distribution are speech; gaps of at least
// min_silence_seconds split chunks, long chunks are cut at their quietest frame.
// Reads the audio twice, a block at a time: once for the levels, once for the chunks.
std::vector<SpeechChunk> detect_speech(const PcmReader& pcm, int sample_rate, const VadOptions& options = {});

}  // namespace quorvel
