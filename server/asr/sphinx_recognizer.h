#pragma once

#include <filesystem>
#include <memory>

#include "asr/recognizer.h"

namespace quorvel {

struct SphinxModelPaths {
  std::filesystem::path acoustic_model;  // folder with mdef, means, ...
  std::filesystem::path language_model;  // trigram model (.lm.bin)
  std::filesystem::path dictionary;      // pronunciation dictionary
};

// The system's packaged US English model.
SphinxModelPaths default_sphinx_model_paths();

// One decoder per instance; not for concurrent use. Loading takes about half a second.
class SphinxRecognizer final : public Recognizer {
 public:
  // Throws std::runtime_error when a model file is missing or the decoder fails to load.
  explicit SphinxRecognizer(const SphinxModelPaths& paths = default_sphinx_model_paths());
  ~SphinxRecognizer() override;
  SphinxRecognizer(const SphinxRecognizer&) = delete;
  SphinxRecognizer& operator=(const SphinxRecognizer&) = delete;

  std::string name() const override;
  bool supports_language(std::string_view code) const override;
  std::vector<RecognizedWord> transcribe(std::span<const std::int16_t> pcm16k, const CancelledFn& cancelled) override;

 private:
  struct Decoder;
  std::unique_ptr<Decoder> decoder_;
};

// True for "", "auto" and English codes ("en", "en-US", "en_GB", "english").
bool is_english_or_auto(std::string_view code);

}  // namespace quorvel
