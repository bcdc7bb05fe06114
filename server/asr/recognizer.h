#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel {

using CancelledFn = std::function<bool()>;

struct RecognizedWord {
  std::string text;
  double start = 0, end = 0;  // seconds from the start of the PCM handed in
  double confidence = 0;      // 0..1
};

// What an engine heard in one passage, and the language it heard it in.
struct PassageTranscript {
  std::vector<RecognizedWord> words;
  std::string language;  // ISO 639-1, detected or as given; empty when the engine does not say
  double language_probability = 0;
};

// The engine itself broke (its process died, hung or answered nonsense); what() is the
// reason the job fails with, as it stands.
class RecognizerFailure : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A speech recognition engine. One instance is used by one thread at a time;
// workers keep one warm instance each because loading a model is slow.
class Recognizer {
 public:
  virtual ~Recognizer() = default;
  virtual std::string name() const = 0;
  // `code` is an ISO 639-1 code such as "en"; "" and "auto" mean "no preference".
  virtual bool supports_language(std::string_view code) const = 0;
  // Recognises one stretch of 16 kHz mono speech as a single utterance; word times are
  // relative to its first sample. Returns nothing when `cancelled` says so.
  virtual std::vector<RecognizedWord> transcribe(std::span<const std::int16_t> pcm16k,
                                                 const CancelledFn& cancelled) = 0;
  // The longest passage, in samples, the engine wants at once: the caller groups speech chunks
  // up to it. 0: one speech chunk at a time.
  virtual std::size_t passage_samples() const { return 0; }
  // A passage in a given language ("" = detect it); reports the language used.
  virtual PassageTranscript transcribe_passage(std::span<const std::int16_t> pcm16k, std::string_view language,
                                               const CancelledFn& cancelled) {
    (void)language;
    return {transcribe(pcm16k, cancelled), {}, 0};
  }
};

// The built-in engine with the system's US English model; throws std::runtime_error
// when the model files are missing.
std::unique_ptr<Recognizer> make_default_recognizer();
std::string default_recognizer_name();

}  // namespace quorvel
