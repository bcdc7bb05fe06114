#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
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
};

// The built-in engine with the system's US English model; throws std::runtime_error
// when the model files are missing.
std::unique_ptr<Recognizer> make_default_recognizer();
std::string default_recognizer_name();

}  // namespace quorvel
