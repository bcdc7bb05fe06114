/*
 * Names a transcript's speakers by computing each label's mean voice embedding and pairing the
 * labels greedily with stored profiles; with no profiles or no lines it returns an empty map
 * without reading audio.
 */
#include "speakers/recognition.h"

#include "speakers/diarize.h"

namespace quorvel {

std::map<std::string, std::string> recognise_speakers(const PcmReader& pcm, const std::vector<TranscriptLine>& lines,
                                                      const std::vector<SpeakerProfile>& profiles,
                                                      const ProfileTuning& tuning) {
  if (profiles.empty() || lines.empty()) return {};
  return match_speakers(profiles, speaker_embeddings(pcm, lines), tuning);
}

}  // namespace quorvel
