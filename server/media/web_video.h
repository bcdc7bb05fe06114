#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include "core/result.h"

namespace quorvel {

struct WebVideoInfo {
  bool has_video = false;
  // Both the desktop shell's web view and a desktop browser play it as it is: WebM
  // with VP8/VP9 and Opus/Vorbis, or MP4 with H.264 and AAC.
  bool plays_everywhere = false;
  std::string container, video_codec, audio_codec;
};

// Reads the container only. 415 when the file is not media.
Result<WebVideoInfo> probe_web_video(const std::filesystem::path& input);

// Converts any video to WebM (VP8 video, Opus audio) at `output`, written through a
// temporary file. 500 with the reason when it cannot; `cancelled` stops it early.
Result<void> transcode_to_webm(const std::filesystem::path& input, const std::filesystem::path& output,
                              const std::function<bool()>& cancelled = {});

}  // namespace quorvel
