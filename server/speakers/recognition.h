#pragma once

#include <map>
#include <string>
#include <vector>

#include "core/transcript_line.h"
#include "media/pcm_reader.h"
#include "speakers/profiles.h"

namespace quorvel {

// Names the speakers of a diarised transcript from the stored profiles:
// label -> profile name for every label whose voice reaches a profile's threshold,
// one label per profile at most.
std::map<std::string, std::string> recognise_speakers(const PcmReader& pcm, const std::vector<TranscriptLine>& lines,
                                                      const std::vector<SpeakerProfile>& profiles,
                                                      const ProfileTuning& tuning = {});

}  // namespace quorvel
