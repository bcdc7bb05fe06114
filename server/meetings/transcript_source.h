#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "documents/transcript.h"

namespace quorvel::meetings {

// Finds the merged transcript of an editorial document by its id; nullopt when there is
// no such document or it has no transcript yet. An empty function finds nothing.
using TranscriptSource = std::function<std::optional<std::vector<TranscriptLine>>(const std::string& document_id)>;

}  // namespace quorvel::meetings
