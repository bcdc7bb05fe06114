#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/transcript_line.h"
#include "media/pcm_reader.h"
#include "speakers/features.h"

namespace quorvel {

// A stretch of the recording in seconds.
struct TimeSpan {
  double start = 0, end = 0;
};

// One speaker's uninterrupted stretch; `speaker` indexes DiarizationResult::labels.
struct SpeakerTurn {
  double start = 0, end = 0;
  int speaker = 0;
};

struct DiarizationOptions {
  std::optional<int> num_speakers;  // honoured when given (1..20); estimated otherwise
  double window_seconds = 1.5;
  double hop_seconds = 0.75;
  double min_window_seconds = 0.6;   // shorter windows are labelled after clustering
  double distance_threshold = 0.22;  // average-linkage cosine distance that stops merging
  double min_cluster_share = 0.04;   // smaller estimated clusters join their nearest neighbour
  std::size_t min_run_windows = 3;   // and those without this many windows in a row, unless 3x that share
  int max_estimated_speakers = 20;
  // A further estimated speaker must earn its place: two clusters whose windows gain less
  // than this times log(windows) from standing apart (a BIC-like test) are one voice.
  double new_speaker_penalty = 4.5;
  double smoothing_seconds = 1.1;  // majority filter over the window labels
  double min_turn_seconds = 0.8;   // shorter turns go to a neighbour
  std::size_t max_windows = 4000;  // the hop grows on long recordings to bound memory
};

struct DiarizationResult {
  std::vector<SpeakerTurn> turns;   // time order, within the speech spans
  std::vector<std::string> labels;  // "SPEAKER_00", ... in order of first appearance
};

// "SPEAKER_00", "SPEAKER_01", ...
std::string speaker_label(int index);

// Who speaks when, inside the given speech spans of 16 kHz mono PCM. Spans too short
// or too quiet to embed take the speaker of the nearest turn. The audio is read a span
// (at most a minute) at a time; what is kept is one embedding per window.
DiarizationResult diarize(const PcmReader& pcm, const std::vector<TimeSpan>& speech,
                          const DiarizationOptions& options = {});

// Average-linkage agglomerative clustering on cosine distance. Stops at `clusters`
// when given, else where the closest pair is farther apart than `threshold`.
// Returns one cluster index per embedding, numbered by first appearance.
std::vector<int> cluster_embeddings(const std::vector<Embedding>& embeddings, std::optional<int> clusters,
                                    double threshold);

// Smooths one chunk's speaker timeline (one speaker index >= 0 per step): a majority
// vote over +-reach steps, then runs shorter than min_steps join the longer neighbour.
std::vector<int> smooth_speaker_steps(std::vector<int> steps, std::size_t reach, std::size_t min_steps);

// A recognised word with times in seconds from the start of the recording.
struct TimedWord {
  std::string text;
  double start = 0, end = 0;
};

// Transcript lines from the words of each speech chunk (one inner vector per chunk):
// one line per chunk, split wherever the speaker changes inside it. Labels are
// renumbered "SPEAKER_00", ... in order of first appearance in the lines.
std::vector<TranscriptLine> lines_from_words(const std::vector<std::vector<TimedWord>>& chunk_words,
                                             const DiarizationResult& diarization);

// Labels existing lines whole (when the words are gone): each line takes the speaker
// who covers most of it. Renumbers as above.
void label_lines(std::vector<TranscriptLine>& lines, const DiarizationResult& diarization);

// The mean embedding of each label's audio in `lines` (labels without enough audio
// are left out). For matching a job's speakers against the voice profiles.
std::map<std::string, Embedding> speaker_embeddings(const PcmReader& pcm, const std::vector<TranscriptLine>& lines);

// The mean embedding of one label's audio, or nothing when the label has no line
// or its lines hold too little voiced audio.
std::optional<Embedding> label_embedding(const PcmReader& pcm, const std::vector<TranscriptLine>& lines,
                                         const std::string& label);

}  // namespace quorvel
