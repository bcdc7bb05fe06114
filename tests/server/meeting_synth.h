#pragma once

// Builds meetings of known turns from the speech synthesiser's voices, at run time.

#include <unistd.h>
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <numeric>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "speakers/diarize.h"

namespace quorvel::testing {

inline const std::vector<std::string> kVoices{"rms", "slt", "awb", "kal16"};

// A voice named "espeak-ng:<voice>" is spoken by espeak-ng, any other by flite.
inline constexpr std::string_view kEspeakPrefix = "espeak-ng:";

inline const std::vector<std::string> kSentences{
    "The committee will now come to order, and the clerk will call the roll.",
    "I move that we approve the minutes of the previous meeting as distributed.",
    "The budget for next year includes new funds for roads, parks and the library.",
    "Could the staff explain why the repair of the bridge was delayed again?",
    "We received eleven letters from residents about the noise near the station.",
    "I would like to thank everyone who came out on such a cold evening.",
    "The planning board recommends that the zoning change be approved with conditions.",
    "Is there any further discussion on the motion before we take a vote?",
    "The water department reports that the new treatment plant is ahead of schedule.",
    "Our next item is the public hearing on the proposed sidewalk ordinance.",
    "Several members asked for a second opinion on the cost of the new fire truck.",
    "Please state your name and address for the record before you begin.",
    "The school district has asked the council to share the cost of the crossing guards.",
    "I am concerned that the parking study did not count the evening traffic.",
    "Let the record show that the motion carried by a vote of five to two.",
    "The library will extend its hours on weekends starting in the spring.",
    "We should hold a workshop on the housing plan before the next regular meeting.",
    "The auditor found no material weaknesses in the accounts of the last fiscal year.",
    "Residents on the north side have waited three years for the drainage project.",
    "I second the motion, and I ask that we vote on it tonight.",
    "The recreation center will open its new pool at the beginning of June.",
    "Staff will bring back a revised contract with the waste hauler next month.",
    "We have heard from the police chief about the staffing shortage this summer.",
    "Without objection, the meeting is adjourned until next Tuesday at seven.",
};

struct Utterance {
  int voice = 0;  // index into kVoices
  std::string text;
};

struct Meeting {
  std::vector<std::int16_t> pcm;
  std::vector<TimeSpan> spans;  // one per utterance, where its audio lies
  std::vector<int> speakers;    // voice of each span
};

inline std::vector<std::int16_t> read_raw(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::int16_t> pcm(bytes.size() / 2);
  for (std::size_t i = 0; i < pcm.size(); ++i) {
    pcm[i] = static_cast<std::int16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                       (static_cast<unsigned>(static_cast<unsigned char>(bytes[2 * i + 1])) << 8));
  }
  return pcm;
}

// One utterance as 16 kHz mono samples, cached in `dir` by voice, text and gain.
inline std::vector<std::int16_t> synthesise(const std::filesystem::path& dir, const std::string& voice,
                                            const std::string& text, int gain_db) {
  const std::size_t key = std::hash<std::string>{}(voice + "|" + text + "|" + std::to_string(gain_db));
  const auto raw = dir / (voice + "-" + std::to_string(key) + ".raw");
  if (!std::filesystem::exists(raw)) {
    // Private scratch names: several test processes may fill the cache at once.
    const std::string scratch = std::to_string(key) + "-" + std::to_string(::getpid());
    const auto txt = dir / (scratch + ".txt");
    const auto wav = dir / (scratch + ".wav");
    const auto part = dir / (scratch + ".part");
    std::ofstream(txt) << text;
    const std::string speak = voice.starts_with(kEspeakPrefix)
                                  ? "espeak-ng -v '" + voice.substr(kEspeakPrefix.size()) + "' -f '" + txt.string() +
                                        "' -w '" + wav.string() + "'"
                                  : "flite -voice " + voice + " -f '" + txt.string() + "' -o '" + wav.string() + "'";
    const std::string cmd = speak + " && sox '" + wav.string() + "' -r 16000 -c 1 -b 16 -e signed-integer -t raw '" +
                            part.string() + "' gain " + std::to_string(gain_db) + " && mv '" + part.string() + "' '" +
                            raw.string() + "'";
    const int rc = std::system((cmd + " >/dev/null 2>&1").c_str());
    std::error_code ec;
    std::filesystem::remove(txt, ec);
    std::filesystem::remove(wav, ec);
    if (rc != 0) return {};
  }
  return read_raw(raw);
}

// Utterances one after the other with `gap` seconds of quiet between them; the quiet
// carries a faint noise floor so that nothing is digitally silent.
// `voices` names the voice of each Utterance::voice index.
inline Meeting build_meeting(const std::filesystem::path& dir, const std::vector<Utterance>& script, double gap,
                             unsigned seed = 7, const std::vector<std::string>& voices = kVoices) {
  Meeting m;
  std::mt19937 rng(seed);
  std::normal_distribution<double> noise(0.0, 20.0);
  std::uniform_int_distribution<int> gain(-6, 0);
  const auto pad = [&](double seconds) {
    for (int i = 0; i < static_cast<int>(seconds * 16000); ++i) m.pcm.push_back(static_cast<std::int16_t>(noise(rng)));
  };
  pad(0.3);
  for (const auto& u : script) {
    const auto samples = synthesise(dir, voices.at(u.voice), u.text, gain(rng));
    if (samples.empty()) return {};
    const double start = static_cast<double>(m.pcm.size()) / 16000;
    for (std::int16_t s : samples)
      m.pcm.push_back(static_cast<std::int16_t>(std::clamp(s + noise(rng), -32768.0, 32767.0)));
    m.spans.push_back({start, static_cast<double>(m.pcm.size()) / 16000});
    m.speakers.push_back(u.voice);
    pad(gap);
  }
  return m;
}

// A meeting of `voices` speakers taking turns of one to three sentences.
inline std::vector<Utterance> meeting_script(int voices, int turns, unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<Utterance> script;
  int previous = -1;
  std::size_t sentence = seed % kSentences.size();
  for (int t = 0; t < turns; ++t) {
    int v = static_cast<int>(rng() % voices);
    if (v == previous) v = (v + 1) % voices;
    previous = v;
    const int sentences = 1 + static_cast<int>(rng() % 2);
    for (int s = 0; s < sentences; ++s) script.push_back({v, kSentences[sentence++ % kSentences.size()]});
  }
  return script;
}

// The folder where synthesised utterances are kept between test processes.
inline std::filesystem::path voice_cache() {
  const auto dir = std::filesystem::temp_directory_path() / "quorvel-speakers-voices";
  std::filesystem::create_directories(dir);
  return dir;
}

// Lines of a transcript that follow the true utterances, all with one label (as a
// transcript without diarization has them).
inline std::vector<TranscriptLine> single_label_lines(const Meeting& m) {
  std::vector<TranscriptLine> lines;
  for (const auto& s : m.spans) lines.push_back({s.start, s.end, "SPEAKER_00", "words"});
  return lines;
}

// Share of 0.1 s steps inside the true spans whose diarised speaker is right, under
// the best one-to-one mapping of diarised labels to true voices.
inline double window_accuracy(const Meeting& m, const DiarizationResult& d) {
  std::vector<std::pair<int, int>> steps;  // (truth, predicted)
  int max_pred = 0, max_true = 0;
  for (std::size_t i = 0; i < m.spans.size(); ++i) {
    for (double t = m.spans[i].start + 0.05; t < m.spans[i].end; t += 0.1) {
      int pred = -1;
      for (const auto& turn : d.turns) {
        if (turn.start <= t && t < turn.end) pred = turn.speaker;
      }
      steps.push_back({m.speakers[i], pred});
      max_pred = std::max(max_pred, pred + 1);
      max_true = std::max(max_true, m.speakers[i] + 1);
    }
  }
  if (steps.empty()) return 0;
  std::map<std::pair<int, int>, int> counts;
  for (const auto& s : steps) ++counts[s];
  // Brute force over assignments of predicted labels to true voices (few of each).
  std::vector<int> perm(std::max(max_pred, max_true));
  std::iota(perm.begin(), perm.end(), 0);
  int best = 0;
  do {
    int correct = 0;
    for (const auto& [key, n] : counts) {
      if (key.second >= 0 && perm[key.second] == key.first) correct += n;
    }
    best = std::max(best, correct);
  } while (std::next_permutation(perm.begin(), perm.end()));
  return static_cast<double>(best) / static_cast<double>(steps.size());
}

}  // namespace quorvel::testing
