/*
 * Holds helpers shared by the server tests: quoting paths for the shell, running fixture commands
 * silently, and scoring a transcript against its reference by word error rate. It can also speak a
 * reference text with flite and convert the result to 16 kHz mono WAV with sox.
 */
#pragma once

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "command_output.h"
#include "temp_dir.h"

namespace quorvel::testing {

inline std::string quoted(const std::filesystem::path& p) { return "'" + p.string() + "'"; }

// Runs a fixture-making command, discarding its chatter; true when it succeeded.
inline bool run_quietly(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

inline std::vector<std::string> lowercase_words(const std::string& text) {
  std::vector<std::string> words;
  std::string word;
  // Any character other than a letter, a digit or an apostrophe ends a word, so "Don't, stop"
  // gives "don't" and "stop"; the space added at the end flushes the last word.
  for (char ch : text + " ") {
    const auto c = static_cast<unsigned char>(ch);
    if (std::isalnum(c) || c == '\'') {
      word.push_back(static_cast<char>(std::tolower(c)));
    } else if (!word.empty()) {
      words.push_back(word);
      word.clear();
    }
  }
  return words;
}

// Word error rate: word-level edit distance over the reference length.
inline double word_error_rate(const std::string& reference, const std::string& hypothesis) {
  const auto ref = lowercase_words(reference);
  const auto hyp = lowercase_words(hypothesis);
  // Only two rows of the edit-distance table are kept; prev ends as the last row.
  std::vector<std::size_t> prev(hyp.size() + 1), cur(hyp.size() + 1);
  for (std::size_t j = 0; j <= hyp.size(); ++j) prev[j] = j;
  for (std::size_t i = 1; i <= ref.size(); ++i) {
    cur[0] = i;
    for (std::size_t j = 1; j <= hyp.size(); ++j) {
      // The three terms are deletion, insertion and substitution or match: for the reference "a b
      // c" and the hypothesis "a c", the distance is 1 and the rate is 1/3.
      cur[j] = std::min({prev[j] + 1, cur[j - 1] + 1, prev[j - 1] + (ref[i - 1] == hyp[j - 1] ? 0 : 1)});
    }
    std::swap(prev, cur);
  }
  // An empty reference scores 0 against an empty hypothesis and 1 against any other.
  return ref.empty() ? (hyp.empty() ? 0.0 : 1.0)
                     : static_cast<double>(prev[hyp.size()]) / static_cast<double>(ref.size());
}

// Synthesises `text` with flite's rms voice, then converts it to 16 kHz mono WAV with sox.
inline bool synthesize(const std::string& text, const std::filesystem::path& wav16k) {
  // The flite output is written next to the target under a "-voice" name, and text.txt in that
  // folder is overwritten on each call.
  const auto raw = wav16k.parent_path() / (wav16k.stem().string() + "-voice.wav");
  std::ofstream(wav16k.parent_path() / "text.txt") << text;
  return run_quietly("flite -voice rms -f " + quoted(wav16k.parent_path() / "text.txt") + " -o " + quoted(raw)) &&
         run_quietly("sox " + quoted(raw) + " -r 16000 -c 1 -b 16 " + quoted(wav16k));
}

}  // namespace quorvel::testing
