#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "core/result.h"
#include "media/waveform.h"
#include "services/services.h"
#include "store/blob_store.h"
#include "store/database.h"
#include "store/editorial_store.h"
#include "store/job_store.h"

namespace quorvel {

// The server's own files a segment's audio can be read from, best first: the input of
// its transcription job, its kept video, the watched file it came from. Never a path
// a client sent.
std::vector<std::filesystem::path> segment_audio_files(const EditorialSegmentRecord& segment, JobStore& jobs,
                                                       const BlobStore& blobs);

// The peaks of a segment's decoded 16 kHz audio, as its waveform keeps them.
std::vector<PeakPair> segment_peaks(const PcmReader& pcm16k);

// Keeps `peaks` as the segment's waveform in place of any earlier one; answers the
// number of pairs kept. 404 when the segment is gone.
Result<std::size_t> keep_segment_waveform(Database& db, const std::string& segment_id,
                                          const std::vector<PeakPair>& peaks);

// Decodes the segment's audio from the first of `sources` that decodes, and keeps its
// waveform as above. 404 when the segment is gone or none of the files is there to read.
Result<std::size_t> keep_segment_waveform(Database& db, const BlobStore& blobs, const std::string& segment_id,
                                          const std::vector<std::filesystem::path>& sources);

// The same from the segment's own files, read from the store.
Result<std::size_t> make_segment_waveform(Services& services, const std::string& segment_id);

}  // namespace quorvel
