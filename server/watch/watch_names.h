#pragma once

#include <string>

namespace quorvel {

// Names the watcher leaves alone: hidden files and the usual names of files still being written.
bool is_temporary_name(const std::string& name);
// Names of audio and video files the watcher takes.
bool is_media_name(const std::string& name);
}  // namespace quorvel
