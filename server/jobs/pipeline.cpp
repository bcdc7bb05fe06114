#include "jobs/pipeline.h"

#include <algorithm>
#include <exception>
#include <set>
#include <system_error>

#include "core/clock.h"
#include "core/out_of_space.h"
#include "core/result.h"
#include "documents/file_name_template.h"
#include "documents/result_json.h"
#include "documents/writers.h"
#include "jobs/passages.h"
#include "media/decode.h"
#include "media/vad.h"
#include "speakers/diarize.h"

namespace quorvel {
namespace {

constexpr const char* kSingleSpeaker = "SPEAKER_00";
const std::set<std::string, std::less<>> kKnownFormats{"json", "txt", "srt", "vtt", "docx"};

// The words of one speech chunk, with times from the start of the recording.
struct ChunkWords {
  SpeechChunk chunk;
  std::vector<RecognizedWord> words;
};

// One line per speech chunk: the detector already cut at every pause of a third of a
// second, so a chunk is a phrase or a turn. Every line belongs to one voice.
std::vector<TranscriptLine> single_speaker_lines(const std::vector<ChunkWords>& chunks) {
  std::vector<TranscriptLine> lines;
  for (const auto& c : chunks) {
    std::string text;
    for (const auto& w : c.words) text += (text.empty() ? "" : " ") + w.text;
    if (text.empty()) continue;
    lines.push_back(
        {c.words.front().start, std::max(c.words.back().end, c.words.front().start), kSingleSpeaker, std::move(text)});
  }
  return lines;
}

// Who speaks each line. With diarization lines are split where the voice changes inside
// a chunk and labelled SPEAKER_00, 01, ...
std::vector<TranscriptLine> transcript_lines(const std::vector<ChunkWords>& chunks, const PcmReader& pcm,
                                             const TranscriptionOptions& options) {
  if (options.diarize) {
    std::vector<TimeSpan> speech;
    std::vector<std::vector<TimedWord>> words;
    for (const auto& c : chunks) {
      speech.push_back(
          {static_cast<double>(c.chunk.begin) / kPcmSampleRate, static_cast<double>(c.chunk.end) / kPcmSampleRate});
      auto& timed = words.emplace_back();
      for (const auto& w : c.words) timed.push_back({w.text, w.start, w.end});
    }
    DiarizationOptions diarization_options;
    diarization_options.num_speakers = options.num_speakers;
    return lines_from_words(words, diarize(pcm, speech, diarization_options));
  }
  return single_speaker_lines(chunks);
}

// Recognition takes 10 % to 90 % of a job's progress, in equal steps per piece sent.
void report_transcribing(const ProgressFn& progress, std::size_t done, std::size_t total) {
  progress(0.10 + 0.80 * static_cast<double>(done) / static_cast<double>(total),
           "Transcribing (" + std::to_string(done) + "/" + std::to_string(total) + ")");
}

// For an engine that takes one speech chunk at a time: recognises each chunk read from the
// decoded file, with its words' times moved to the recording's. False when cancelled.
bool recognise_chunks(const PcmReader& pcm, const std::vector<SpeechChunk>& chunks, Recognizer& recognizer,
                      const ProgressFn& progress, const CancelledFn& cancelled, std::vector<ChunkWords>& recognised) {
  for (std::size_t i = 0; i < chunks.size(); ++i) {
    if (cancelled()) return false;
    const auto& chunk = chunks[i];
    auto words = recognizer.transcribe(pcm.stretch(chunk.begin, chunk.end), cancelled);
    if (cancelled()) return false;
    const double offset = static_cast<double>(chunk.begin) / kPcmSampleRate;
    std::erase_if(words, [](const RecognizedWord& w) { return w.text.empty(); });
    for (auto& w : words) {
      w.start += offset;
      w.end += offset;
    }
    recognised.push_back({chunk, std::move(words)});
    report_transcribing(progress, i + 1, chunks.size());
  }
  return true;
}

// A passage with at least this much speech settles the language of a job that asked for none.
constexpr double kSpeechToDetectLanguage = 2.0;

// For an engine that takes long passages: groups the chunks, recognises each passage read
// from the decoded file, and puts its words back into the chunks they fall in, so lines
// and diarization see chunks as with any engine. False when cancelled.
bool recognise_passages(const PcmReader& pcm, const std::vector<SpeechChunk>& chunks,
                        const TranscriptionOptions& options, Recognizer& recognizer, const ProgressFn& progress,
                        const CancelledFn& cancelled, std::vector<ChunkWords>& recognised, std::string& language) {
  const auto passages = group_into_passages(chunks, recognizer.passage_samples());
  const double recording = static_cast<double>(pcm.size()) / kPcmSampleRate;
  std::vector<std::vector<RecognizedWord>> words_by_chunk(chunks.size());
  const std::string given = options.language && *options.language != "auto" ? *options.language : "";
  std::string settled = given;
  std::string first_heard;  // the language of the first passage that had words, if none settles it
  for (std::size_t i = 0; i < passages.size(); ++i) {
    if (cancelled()) return false;
    const auto& passage = passages[i];
    auto heard = recognizer.transcribe_passage(pcm.stretch(passage.begin, passage.end), settled, cancelled);
    if (cancelled()) return false;
    if (settled.empty() && !heard.language.empty() && !heard.words.empty()) {
      std::size_t speech = 0;
      for (std::size_t c = passage.first_chunk; c <= passage.last_chunk; ++c)
        speech += std::min(chunks[c].end, passage.end) - std::max(chunks[c].begin, passage.begin);
      if (static_cast<double>(speech) / kPcmSampleRate >= kSpeechToDetectLanguage) settled = heard.language;
      if (first_heard.empty()) first_heard = heard.language;
    }
    place_passage_words(passage, std::move(heard.words), chunks, kPcmSampleRate, recording, words_by_chunk);
    report_transcribing(progress, i + 1, passages.size());
  }
  for (std::size_t c = 0; c < chunks.size(); ++c) recognised.push_back({chunks[c], std::move(words_by_chunk[c])});
  language = settled.empty() ? first_heard : settled;
  return true;
}

std::vector<std::string> speakers_in_order(const std::vector<TranscriptLine>& lines) {
  std::vector<std::string> speakers;
  for (const auto& line : lines) {
    if (std::find(speakers.begin(), speakers.end(), line.speaker) == speakers.end()) speakers.push_back(line.speaker);
  }
  return speakers;
}

TranscriptionOutcome failure(TranscriptionOutcome outcome, std::string reason) {
  outcome.ok = false;
  outcome.error = std::move(reason);
  outcome.output_files.clear();
  return outcome;
}

// A failed job leaves no half set of downloads behind.
void remove_outputs(const std::filesystem::path& output_dir, const std::map<std::string, std::string>& files) {
  for (const auto& [format, file] : files) {
    std::error_code ignored;
    std::filesystem::remove(output_dir / file, ignored);
  }
}

// Writes every requested format; the "json" file goes last because it lists the others.
Result<void> write_outputs(TranscriptionOutcome& outcome, const std::filesystem::path& output_dir,
                           const TranscriptionOptions& options, const std::vector<std::string>& formats,
                           const ProgressFn& progress) {
  FileNameFields fields;
  fields.original = options.original_name;
  fields.created_at_iso = options.created_at_iso.empty() ? now_iso() : options.created_at_iso;
  fields.sequence = options.sequence;
  fields.model = outcome.engine;
  fields.speaker_count = static_cast<int>(outcome.speakers.size());
  fields.job_id = options.job_id;
  const std::string name_template = options.output_name_template.value_or("");
  const SpeakerNames& names = outcome.speaker_matches;

  std::size_t done = 0;
  for (const auto& format : formats) {
    if (format == "json") continue;
    const std::string file = expand_file_name(name_template, fields, format);
    const auto path = output_dir / file;
    std::string error;
    if (format == "txt") {
      error = write_file_atomically(path, write_txt(outcome.segments, names));
    } else if (format == "srt") {
      error = write_file_atomically(path, write_srt(outcome.segments, names));
    } else if (format == "vtt") {
      error = write_file_atomically(path, write_vtt(outcome.segments, names));
    } else if (format == "docx") {
      DocxContent content;
      content.title =
          original_stem(options.original_name).empty() ? "Transcript" : original_stem(options.original_name);
      content.header_lines.push_back("Duration: " + format_clock(outcome.duration));
      content.header_lines.push_back("Transcribed: " + fields.created_at_iso.substr(0, 10));
      content.lines = outcome.segments;
      content.names = names;
      error = write_docx(path, content);
    }
    if (!error.empty())
      return Error{500, std::string("Could not write the ").append(format).append(" file: ").append(error)};
    outcome.output_files[format] = file;
    progress(0.90 + 0.09 * static_cast<double>(++done) / static_cast<double>(formats.size()), "Wrote " + file);
  }
  if (std::find(formats.begin(), formats.end(), "json") != formats.end()) {
    const std::string file = expand_file_name(name_template, fields, "json");
    outcome.output_files["json"] = file;
    const std::string error = write_file_atomically(output_dir / file, result_to_json(outcome).dump(2) + "\n");
    if (!error.empty()) return Error{500, "Could not write the json file: " + error};
    progress(0.99, "Wrote " + file);
  }
  return {};
}

TranscriptionOutcome run(const std::filesystem::path& input_path, const std::filesystem::path& work_dir,
                         const std::filesystem::path& output_dir, const TranscriptionOptions& options,
                         Recognizer& recognizer, const ProgressFn& progress, const CancelledFn& cancelled) {
  TranscriptionOutcome outcome;
  outcome.engine = recognizer.name();
  progress(0.0, "Starting");

  if (options.language && !options.language->empty() && !recognizer.supports_language(*options.language)) {
    // The message reads the engine's name before the outcome is moved away.
    std::string why = "Language \"" + *options.language +
                      "\" is not supported by the installed speech recognition engine (" + outcome.engine + ")";
    return failure(std::move(outcome), std::move(why));
  }
  std::vector<std::string> formats;
  for (const auto& f : options.output_formats) {
    if (!kKnownFormats.contains(f)) return failure(std::move(outcome), "Unknown output format \"" + f + "\"");
    if (std::find(formats.begin(), formats.end(), f) == formats.end()) formats.push_back(f);
  }

  std::error_code ec;
  std::filesystem::create_directories(work_dir, ec);
  if (ec) return failure(std::move(outcome), "Cannot create the work folder: " + ec.message());
  std::filesystem::create_directories(output_dir, ec);
  if (ec) return failure(std::move(outcome), "Cannot create the output folder: " + ec.message());

  progress(0.01, "Decoding audio");
  const auto pcm_path = work_dir / "audio-16k.pcm";
  const auto decoded = decode_to_pcm16k(input_path, pcm_path, [&](double fraction) {
    progress(0.01 + 0.04 * fraction, "Decoding audio");
    return !cancelled();
  });
  if (!decoded) return failure(std::move(outcome), decoded.error().detail);
  outcome.has_video = decoded->info.has_video;
  outcome.duration = decoded->info.duration;
  outcome.decoded_audio = pcm_path;
  if (cancelled()) return failure(std::move(outcome), "Cancelled");
  progress(0.05, "Audio decoded");

  // From here on the audio is read a passage at a time from the decoded file.
  const PcmReader pcm = PcmReader::open(pcm_path);
  const auto chunks = detect_speech(pcm, kPcmSampleRate);
  progress(0.10,
           "Found " + std::to_string(chunks.size()) + (chunks.size() == 1 ? " speech passage" : " speech passages"));

  std::vector<ChunkWords> recognised;
  const bool heard = recognizer.passage_samples() > 0
                         ? recognise_passages(pcm, chunks, options, recognizer, progress, cancelled, recognised,
                                              outcome.language)
                         : recognise_chunks(pcm, chunks, recognizer, progress, cancelled, recognised);
  if (!heard) return failure(std::move(outcome), "Cancelled");

  if (options.diarize) progress(0.90, "Telling speakers apart");
  outcome.segments = transcript_lines(recognised, pcm, options);
  outcome.speakers = speakers_in_order(outcome.segments);
  if (options.match_speakers && !outcome.segments.empty()) {
    progress(0.90, "Recognising speakers");
    // Names are an extra: a failure here keeps the transcript and its labels.
    try {
      outcome.speaker_matches = options.match_speakers(pcm, outcome.segments);
    } catch (const std::exception& e) {
      progress(0.90, std::string("Speaker recognition skipped: ") + e.what());
    }
    std::erase_if(outcome.speaker_matches, [&](const auto& entry) {
      return entry.second.empty() ||
             std::find(outcome.speakers.begin(), outcome.speakers.end(), entry.first) == outcome.speakers.end();
    });
  }
  progress(0.90, "Writing output files");
  Result<void> written;
  try {
    written = write_outputs(outcome, output_dir, options, formats, progress);
  } catch (const std::system_error& e) {
    written = insufficient_storage(std::string("Could not write the output files: ") + e.what());
  }
  if (!written) {
    remove_outputs(output_dir, outcome.output_files);
    return failure(std::move(outcome), written.error().detail);
  }
  outcome.ok = true;
  return outcome;
}

}  // namespace

JobResult to_job_result(const TranscriptionOutcome& outcome) {
  JobResult result;
  result.duration = outcome.duration;
  result.segments = outcome.segments;
  result.speakers = outcome.speakers;
  result.speaker_matches = outcome.speaker_matches;
  result.output_files = outcome.output_files;
  result.engine = outcome.engine;
  result.language = outcome.language;
  return result;
}

nlohmann::json result_to_json(const TranscriptionOutcome& outcome) { return result_to_json(to_job_result(outcome)); }

TranscriptionOutcome run_transcription(const std::filesystem::path& input_path, const std::filesystem::path& work_dir,
                                       const std::filesystem::path& output_dir, const TranscriptionOptions& options,
                                       Recognizer& recognizer, const ProgressFn& progress,
                                       const CancelledFn& cancelled) {
  // Progress only ever rises and stays below 1: completion is the caller's to announce.
  double last = 0;
  const ProgressFn report = [&](double fraction, const std::string& message) {
    last = std::clamp(std::max(last, fraction), 0.0, 0.99);
    if (progress) progress(last, message);
  };
  const CancelledFn stop = cancelled ? cancelled : [] { return false; };
  try {
    return run(input_path, work_dir, output_dir, options, recognizer, report, stop);
  } catch (const RecognizerFailure& e) {
    TranscriptionOutcome outcome;
    outcome.engine = recognizer.name();
    return failure(std::move(outcome), e.what());
  } catch (const std::exception& e) {
    TranscriptionOutcome outcome;
    outcome.engine = recognizer.name();
    // A progress write that meets a full disk names the disk, as a failed decode write does.
    if (const auto full = out_of_space_error(e)) return failure(std::move(outcome), full->detail);
    return failure(std::move(outcome), std::string("Transcription failed: ") + e.what());
  }
}

}  // namespace quorvel
