#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "asr/recognizer.h"
#include "asr/whisper_runtime.h"

namespace quorvel {

struct WhisperSettings {
  WhisperRuntime runtime;
  std::string model;  // its name, e.g. "base"
  std::filesystem::path model_dir;
  int threads = 1;  // CTranslate2's threads in the child
  // How long the child may take to load its model, and to answer a passage: a fixed part
  // plus so much per second of the passage's audio. Generous, since a machine busy with
  // other work can slow the model tenfold; this is to catch a child that hangs.
  std::chrono::milliseconds start_allowance = std::chrono::seconds(120);
  std::chrono::milliseconds reply_allowance = std::chrono::seconds(60);
  double reply_seconds_per_audio_second = 20;
  // Each line the child writes on stderr, already escaped and prefixed; default: std::cerr.
  std::function<void(const std::string&)> log;
};

// Whisper in a long-lived child process (whisper_child.py, speaking whisper_protocol.h),
// started on first use and kept warm across jobs. A child that dies, hangs past its deadline
// or answers garbage is killed; the call throws RecognizerFailure and the next call starts a
// fresh one. Cancelling kills it at once. Not for concurrent use.
class WhisperRecognizer final : public Recognizer {
 public:
  explicit WhisperRecognizer(WhisperSettings settings);
  ~WhisperRecognizer() override;
  WhisperRecognizer(const WhisperRecognizer&) = delete;
  WhisperRecognizer& operator=(const WhisperRecognizer&) = delete;

  std::string name() const override { return "whisper-" + settings_.model; }
  const std::string& model() const { return settings_.model; }
  bool supports_language(std::string_view code) const override;
  std::size_t passage_samples() const override;
  std::vector<RecognizedWord> transcribe(std::span<const std::int16_t> pcm16k, const CancelledFn& cancelled) override;
  PassageTranscript transcribe_passage(std::span<const std::int16_t> pcm16k, std::string_view language,
                                       const CancelledFn& cancelled) override;

  // Starts the child and waits for its model now rather than on the first passage; throws
  // RecognizerFailure as a passage would. False when `cancelled` stopped it.
  bool start(const CancelledFn& cancelled = {});
  // The running child's process id, -1 when there is none.
  pid_t child_pid() const;

 private:
  struct Child;
  [[noreturn]] void fail(const std::string& reason);
  std::optional<std::string> exchange(std::string_view out, std::chrono::steady_clock::time_point deadline,
                                      const CancelledFn& cancelled);

  WhisperSettings settings_;
  std::unique_ptr<Child> child_;
};

// "", "auto" or a code shaped like one of Whisper's (ISO 639-1, or three letters such as "haw");
// the child refuses a code its model does not know.
bool is_whisper_language_code(std::string_view code);

// Whisper's passages: 30 s of audio at 16 kHz.
constexpr std::size_t kWhisperPassageSamples = 30 * 16000;

}  // namespace quorvel
