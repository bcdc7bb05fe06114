#pragma once

#include <filesystem>
#include <functional>
#include <string>

namespace quorvel {

struct WebVideoInfo {
  bool has_video = false;
  // Both the desktop shell's web view and a desktop browser play it as it is: WebM
  // with VP8/VP9 and Opus/Vorbis, or MP4 with H.264 and AAC.
  bool plays_everywhere = false;
  std::string container, video_codec, audio_codec;
};

// Reads the container only. Returns false with `error` set when the file is not media.
bool probe_web_video(const std::filesystem::path& input, WebVideoInfo& info, std::string& error);

// Converts any video to WebM (VP8 video, Opus audio) at `output`, written through a
// temporary file. Returns "" on success, else the reason; `cancelled` stops it early.
std::string transcode_to_webm(const std::filesystem::path& input, const std::filesystem::path& output,
                              const std::function<bool()>& cancelled = {});

}  // namespace quorvel
