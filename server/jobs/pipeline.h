#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "asr/recognizer.h"
#include "documents/transcript.h"
#include "media/pcm_reader.h"

namespace quorvel {

// Names the speakers of a finished transcript from stored voice profiles: diarization
// label -> profile name. Given by the caller, so the pipeline needs no profile store.
using SpeakerMatcher = std::function<std::map<std::string, std::string>(const PcmReader& pcm16k,
                                                                        const std::vector<TranscriptLine>& lines)>;

struct TranscriptionOptions {
  std::string model = "base";           // as asked; the engine actually used is reported back
  std::optional<std::string> language;  // null = auto / default
  bool diarize = false;
  std::optional<int> num_speakers;
  std::vector<std::string> output_formats{"json", "txt", "srt"};
  std::optional<std::string> output_name_template;
  std::string original_name;  // the uploaded file's name (data, never a path)
  std::string job_id;
  std::string created_at_iso;     // for {date} / {time}
  int sequence = 1;               // for {seq:03d}
  SpeakerMatcher match_speakers;  // optional; its result becomes speaker_matches
};

struct TranscriptionOutcome {
  bool ok = false;
  std::string error;  // the reason shown to the user when !ok
  double duration = 0;
  std::vector<TranscriptLine> segments;
  std::vector<std::string> speakers;
  std::map<std::string, std::string> speaker_matches;
  std::map<std::string, std::string> output_files;  // format -> file name inside output_dir
  std::string engine;                               // the recognizer that actually ran
  std::string language;                             // as given, or detected; empty when the engine does not say
  bool has_video = false;
  // The decoded 16 kHz audio the job read, left in its work folder; empty when it never got that far.
  std::filesystem::path decoded_audio;
};

// The parts of an outcome that the client reads as a `JobResult`.
JobResult to_job_result(const TranscriptionOutcome& outcome);
// The wire shape of the result: the "json" output file and the body of the result request.
nlohmann::json result_to_json(const TranscriptionOutcome& outcome);

using ProgressFn = std::function<void(double fraction, const std::string& message)>;

// Decodes, chunks, recognises and writes the requested output files. Never throws for
// bad input: a failure comes back as ok == false with a reason. Progress stays below 1;
// the caller reports completion once it has stored the outcome.
TranscriptionOutcome run_transcription(const std::filesystem::path& input_path, const std::filesystem::path& work_dir,
                                       const std::filesystem::path& output_dir, const TranscriptionOptions& options,
                                       Recognizer& recognizer, const ProgressFn& progress,
                                       const CancelledFn& cancelled);

}  // namespace quorvel
