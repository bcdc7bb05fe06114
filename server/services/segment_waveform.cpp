/*
 * Builds a segment's waveform from the first of its server-side audio files that exists and
 * decodes, then stores it. make_segment_waveform looks up the segment and passes its candidate
 * files to the file-taking overload. That overload tries them in order and hands the first decoded
 * peaks to the storing overload, which saves them as JSON pairs.
 */
#include "services/segment_waveform.h"

#include <nlohmann/json.hpp>

#include "media/decode.h"
#include "store/editor_store.h"

namespace quorvel {

namespace fs = std::filesystem;

std::vector<fs::path> segment_audio_files(const EditorialSegmentRecord& segment, JobStore& jobs,
                                          const BlobStore& blobs) {
  std::vector<fs::path> files;
  if (segment.job_id) {
    // A job id whose job is no longer found adds nothing; push order sets the try order.
    if (const auto job = jobs.get(*segment.job_id)) files.push_back(blobs.job_dir(job->id) / job->input_blob);
  }
  if (segment.video_path) files.emplace_back(*segment.video_path);
  if (!segment.source_path.empty()) files.emplace_back(segment.source_path);
  return files;
}

std::vector<PeakPair> segment_peaks(const PcmReader& pcm16k) { return waveform_peaks(pcm16k, kPcmSampleRate); }

Result<std::size_t> keep_segment_waveform(Database& db, const std::string& segment_id,
                                          const std::vector<PeakPair>& peaks) {
  nlohmann::json pairs = nlohmann::json::array();
  // Each pair becomes a two-element array, so peaks {(-3,5)} dump as [[-3,5]].
  for (const auto& [lo, hi] : peaks) pairs.push_back({lo, hi});
  if (!EditorStore(db).put_waveform(segment_id, pairs.dump(), peaks.size())) return not_found("Segment not found");
  return peaks.size();
}

Result<std::size_t> keep_segment_waveform(Database& db, const BlobStore& blobs, const std::string& segment_id,
                                          const std::vector<fs::path>& sources) {
  // Replaced only when a file exists but fails to decode, so the last decode error wins.
  std::string why = "The segment's audio is no longer on the server";
  for (const auto& file : sources) {
    std::error_code ec;
    // The error_code overload makes a missing or unreadable path a skip instead of a throw.
    if (!fs::is_regular_file(file, ec)) continue;
    const auto peaks = waveform_of_file(file, blobs.uploads());
    if (!peaks) {
      why = "The segment's audio could not be decoded: " + peaks.error().detail;
      continue;
    }
    return keep_segment_waveform(db, segment_id, *peaks);
  }
  return not_found(why);
}

Result<std::size_t> make_segment_waveform(Services& s, const std::string& segment_id) {
  const auto segment = EditorialStore(s.db).segment(segment_id);
  if (!segment) return not_found("Segment not found");
  return keep_segment_waveform(s.db, s.blobs, segment->id, segment_audio_files(*segment, s.jobs, s.blobs));
}

}  // namespace quorvel
