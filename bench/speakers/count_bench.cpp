// How well the automatic speaker count does on a set of two- and three-voice recordings
// of both synthesisers, with sentences of several lengths and pauses of several widths.
// Run by hand:
//   speakers_count_bench [voice-cache-folder [name-filter]]
// Prints one row per recording: the true and found counts, label purity (the share of
// each found label's audio that is its main voice's), coverage (the share of each
// voice's audio under its main label), and how many sentences carry a second label for
// half a second or more; then, with the true count given, the window accuracy and the
// split sentences again, which shows how far the voice features can tell the voices of a
// recording apart at all. Each recording is cut by the server's speech detector, as a
// job's audio is.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "media/vad.h"
#include "meeting_synth.h"
#include "speakers/diarize.h"

namespace {

using namespace quorvel;
using namespace quorvel::testing;

const std::vector<std::string> kShortPhrases{"Yes, I agree.",     "Second.",   "No objection.",
                                             "Thank you, chair.", "So moved.", "Could you repeat that?"};

enum class Script {
  alternating,         // one sentence each, turn about
  turns,               // turns of one to three sentences
  short_replies,       // voice 0 reads sentences, the others answer in a few words
  two_sentence_turns,  // each turn two sentences back to back
};

struct Recording {
  std::string name;
  std::vector<std::string> voices;
  Script script;
  int turns;
  double gap;
  unsigned seed;
};

std::vector<Utterance> script_of(const Recording& r) {
  const int voices = static_cast<int>(r.voices.size());
  std::vector<Utterance> out;
  std::size_t sentence = r.seed % kSentences.size();
  switch (r.script) {
    case Script::alternating:
      for (int t = 0; t < r.turns; ++t) out.push_back({t % voices, kSentences[sentence++ % kSentences.size()]});
      break;
    case Script::turns: return meeting_script(voices, r.turns, r.seed);
    case Script::short_replies:
      for (int t = 0; t < r.turns; ++t) {
        if (t % 2 == 0)
          out.push_back({0, kSentences[sentence++ % kSentences.size()]});
        else
          out.push_back({1 + (t / 2) % (voices - 1), kShortPhrases[(t + r.seed) % kShortPhrases.size()]});
      }
      break;
    case Script::two_sentence_turns:
      for (int t = 0; t < r.turns; ++t) {
        for (int s = 0; s < 2; ++s) out.push_back({t % voices, kSentences[sentence++ % kSentences.size()]});
      }
      break;
  }
  return out;
}

std::vector<Recording> recordings() {
  const std::string e1 = "espeak-ng:en-us+m3", e2 = "espeak-ng:en-gb+f2", e3 = "espeak-ng:en-gb-scotland+m7";
  return {
      {"awb_kal16_alternating_0.8", {"awb", "kal16"}, Script::alternating, 6, 0.8, 0},
      {"awb_kal16_alternating_0.3", {"awb", "kal16"}, Script::alternating, 8, 0.3, 3},
      {"rms_slt_alternating_0.8", {"rms", "slt"}, Script::alternating, 6, 0.8, 5},
      {"awb_rms_turns_0.5", {"awb", "rms"}, Script::turns, 8, 0.5, 7},
      {"slt_kal16_turns_1.2", {"slt", "kal16"}, Script::turns, 8, 1.2, 2},
      {"kal16_slt_short_replies_0.5", {"kal16", "slt"}, Script::short_replies, 10, 0.5, 4},
      {"rms_awb_two_sentences_0.6", {"rms", "awb"}, Script::two_sentence_turns, 4, 0.6, 9},
      {"espeak_m3_f2_alternating_0.8", {e1, e2}, Script::alternating, 6, 0.8, 1},
      {"espeak_m3_m7_turns_0.5", {e1, e3}, Script::turns, 8, 0.5, 6},
      {"awb_espeak_f2_alternating_0.5", {"awb", e2}, Script::alternating, 8, 0.5, 8},
      {"awb_kal16_rms_alternating_0.8", {"awb", "kal16", "rms"}, Script::alternating, 9, 0.8, 0},
      {"rms_slt_awb_turns_0.5", {"rms", "slt", "awb"}, Script::turns, 10, 0.5, 11},
      {"slt_kal16_awb_short_replies_0.4", {"slt", "kal16", "awb"}, Script::short_replies, 12, 0.4, 13},
      {"espeak_three_turns_0.6", {e1, e2, e3}, Script::turns, 10, 0.6, 12},
      {"rms_espeak_m3_slt_alternating_1.0", {"rms", e1, "slt"}, Script::alternating, 9, 1.0, 10},
  };
}

struct Score {
  std::size_t found = 0;
  double purity = 0, coverage = 0;
  int split_sentences = 0;
};

int label_at(const DiarizationResult& d, double t) {
  for (const auto& turn : d.turns) {
    if (turn.start <= t && t < turn.end) return turn.speaker;
  }
  return -1;
}

Score score(const Meeting& m, const DiarizationResult& d) {
  Score s;
  s.found = d.labels.size();
  std::map<std::pair<int, int>, int> counts;  // (truth, label) -> steps
  int total = 0;
  for (std::size_t i = 0; i < m.spans.size(); ++i) {
    std::map<int, int> in_sentence;
    for (double t = m.spans[i].start + 0.05; t < m.spans[i].end; t += 0.1) {
      const int label = label_at(d, t);
      ++counts[{m.speakers[i], label}];
      ++in_sentence[label];
      ++total;
    }
    int most = 0, all = 0;
    for (const auto& [label, n] : in_sentence) most = std::max(most, n), all += n;
    if (all - most >= 5) ++s.split_sentences;
  }
  std::map<int, int> best_of_label, best_of_voice;
  for (const auto& [key, n] : counts) {
    best_of_label[key.second] = std::max(best_of_label[key.second], n);
    best_of_voice[key.first] = std::max(best_of_voice[key.first], n);
  }
  for (const auto& [label, n] : best_of_label) s.purity += n;
  for (const auto& [voice, n] : best_of_voice) s.coverage += n;
  if (total > 0) s.purity /= total, s.coverage /= total;
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  const std::filesystem::path cache = argc > 1 ? std::filesystem::path(argv[1]) : voice_cache();
  std::filesystem::create_directories(cache);
  std::printf("%-36s %5s %5s %7s %8s %6s | %5s %6s | %7s\n", "recording", "true", "found", "purity", "coverage",
              "split", "given", "split", "length");
  int right = 0, total = 0, splits = 0;
  double purity = 0, coverage = 0;
  const std::string filter = argc > 2 ? argv[2] : "";
  for (const Recording& r : recordings()) {
    if (r.name.find(filter) == std::string::npos) continue;
    const Meeting m = build_meeting(cache, script_of(r), r.gap, r.seed + 1, r.voices);
    if (m.pcm.empty()) {
      std::fprintf(stderr, "could not synthesise %s (flite, espeak-ng and sox needed)\n", r.name.c_str());
      return 1;
    }
    std::vector<TimeSpan> chunks;
    for (const auto& c : detect_speech(m.pcm, 16000)) {
      chunks.push_back({static_cast<double>(c.begin) / 16000, static_cast<double>(c.end) / 16000});
    }
    const Score s = score(m, diarize(m.pcm, chunks, {}));
    DiarizationOptions given;
    given.num_speakers = static_cast<int>(r.voices.size());
    const DiarizationResult known = diarize(m.pcm, chunks, given);
    std::printf("%-36s %5zu %5zu %7.3f %8.3f %3d/%-2zu | %5.3f %3d/%-2zu | %6.1fs\n", r.name.c_str(), r.voices.size(),
                s.found, s.purity, s.coverage, s.split_sentences, m.spans.size(), window_accuracy(m, known),
                score(m, known).split_sentences, m.spans.size(), static_cast<double>(m.pcm.size()) / 16000);
    ++total;
    right += s.found == r.voices.size() ? 1 : 0;
    splits += s.split_sentences;
    purity += s.purity, coverage += s.coverage;
  }
  std::printf("count right on %d of %d; mean purity %.3f, mean coverage %.3f; %d sentences split\n", right, total,
              purity / total, coverage / total, splits);
  return right == total ? 0 : 3;
}
