// The only file that sees the decoder's C API (its 5prealpha form, which later
// releases replaced); everything else talks to Recognizer.
#include "asr/sphinx_recognizer.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <mutex>
#include <stdexcept>
#include <string>

#include <pocketsphinx.h>
#include <sphinxbase/err.h>

#ifndef QUORVEL_SPHINX_MODEL_DIR
#define QUORVEL_SPHINX_MODEL_DIR "/usr/share/pocketsphinx/model"
#endif

namespace quorvel {
namespace {

constexpr const char* kEngineName = "pocketsphinx-en-us";

// Below about -70 dBFS there is nothing to hear; digital silence (all zeros) in particular
// makes the decoder invent a word from the log of zero energy.
constexpr double kMinRms = 10.0;

double rms(std::span<const std::int16_t> pcm) {
  double sum = 0;
  for (const std::int16_t s : pcm) sum += static_cast<double>(s) * s;
  return pcm.empty() ? 0.0 : std::sqrt(sum / static_cast<double>(pcm.size()));
}

bool is_filler(std::string_view word) {
  return word.empty() || word.front() == '<' || word.front() == '[' || word.starts_with("++");
}

// "to(2)" -> "to": the dictionary marks alternate pronunciations with a suffix.
std::string strip_alternate(std::string_view word) {
  if (word.size() > 3 && word.back() == ')') {
    const auto open = word.rfind('(');
    if (open != std::string_view::npos && open > 0 &&
        std::all_of(word.begin() + static_cast<std::ptrdiff_t>(open) + 1, word.end() - 1,
                    [](unsigned char c) { return std::isdigit(c); })) {
      return std::string(word.substr(0, open));
    }
  }
  return std::string(word);
}

}  // namespace

struct SphinxRecognizer::Decoder {
  cmd_ln_t* config = nullptr;
  ps_decoder_t* ps = nullptr;
  double frame_rate = 100;
  ~Decoder() {
    if (ps) ps_free(ps);
    if (config) cmd_ln_free_r(config);
  }
};

SphinxModelPaths default_sphinx_model_paths() {
  const std::filesystem::path root = std::filesystem::path(QUORVEL_SPHINX_MODEL_DIR) / "en-us";
  return {root / "en-us", root / "en-us.lm.bin", root / "cmudict-en-us.dict"};
}

SphinxRecognizer::SphinxRecognizer(const SphinxModelPaths& paths) : decoder_(std::make_unique<Decoder>()) {
  for (const auto& p : {paths.acoustic_model, paths.language_model, paths.dictionary}) {
    if (!std::filesystem::exists(p)) {
      throw std::runtime_error("speech model file missing: " + p.string() +
                               " (install the Debian package pocketsphinx-en-us)");
    }
  }
  const std::string hmm = paths.acoustic_model.string();
  const std::string lm = paths.language_model.string();
  const std::string dict = paths.dictionary.string();
  // The library logs through one process-wide stream; "-logfn" would reopen it on every
  // decoder start while other workers' decoders write to it, so logging is switched off once.
  static std::once_flag quiet;
  std::call_once(quiet, [] { err_set_logfp(nullptr); });
  decoder_->config = cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", hmm.c_str(), "-lm", lm.c_str(), "-dict",
                                 dict.c_str(), "-remove_silence", "no", nullptr);
  if (!decoder_->config) throw std::runtime_error("speech recognizer configuration rejected");
  decoder_->ps = ps_init(decoder_->config);
  if (!decoder_->ps) throw std::runtime_error("speech recognizer failed to load its model from " + hmm);
  const long frate = cmd_ln_int32_r(decoder_->config, "-frate");
  if (frate > 0) decoder_->frame_rate = static_cast<double>(frate);
}

SphinxRecognizer::~SphinxRecognizer() = default;

std::string SphinxRecognizer::name() const { return kEngineName; }

bool SphinxRecognizer::supports_language(std::string_view code) const { return is_english_or_auto(code); }

std::vector<RecognizedWord> SphinxRecognizer::transcribe(std::span<const std::int16_t> pcm16k,
                                                         const CancelledFn& cancelled) {
  std::vector<RecognizedWord> words;
  if (rms(pcm16k) < kMinRms) return words;
  if (cancelled && cancelled()) return words;
  ps_decoder_t* ps = decoder_->ps;
  // The whole chunk goes in as one full utterance: fed in pieces, frame numbers (and so word
  // times) count on from the previous chunk, and the model's batch cepstral normalisation
  // needs all of it. A fresh stream drops what earlier chunks left in the front end, so the
  // same audio always gives the same words, whatever the decoder heard before.
  if (ps_start_stream(ps) < 0 || ps_start_utt(ps) < 0) {
    throw std::runtime_error("speech recognizer could not start an utterance");
  }
  if (ps_process_raw(ps, pcm16k.data(), pcm16k.size(), FALSE, TRUE) < 0) {
    ps_end_utt(ps);
    throw std::runtime_error("speech recognizer rejected the audio");
  }
  ps_end_utt(ps);
  if (cancelled && cancelled()) return words;
  int32 score = 0;
  if (!ps_get_hyp(ps, &score)) return words;

  logmath_t* lmath = ps_get_logmath(ps);
  for (ps_seg_t* seg = ps_seg_iter(ps); seg; seg = ps_seg_next(seg)) {
    const char* raw = ps_seg_word(seg);
    if (!raw || is_filler(raw)) continue;
    int sf = 0, ef = 0;
    ps_seg_frames(seg, &sf, &ef);
    int32 ascr = 0, lscr = 0, lback = 0;
    const int32 post = ps_seg_prob(seg, &ascr, &lscr, &lback);
    RecognizedWord w;
    w.text = strip_alternate(raw);
    w.start = sf / decoder_->frame_rate;
    w.end = (ef + 1) / decoder_->frame_rate;  // the end frame is inclusive
    w.confidence = std::clamp(logmath_exp(lmath, post), 0.0, 1.0);
    words.push_back(std::move(w));
  }
  return words;
}

bool is_english_or_auto(std::string_view code) {
  std::string lower;
  for (unsigned char c : code) lower.push_back(static_cast<char>(std::tolower(c)));
  if (lower.empty() || lower == "auto" || lower == "en" || lower == "english") return true;
  return lower.size() > 3 && lower.starts_with("en") && (lower[2] == '-' || lower[2] == '_');
}

std::unique_ptr<Recognizer> make_default_recognizer() { return std::make_unique<SphinxRecognizer>(); }

std::string default_recognizer_name() { return kEngineName; }

}  // namespace quorvel
