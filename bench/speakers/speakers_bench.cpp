// Diarization cost and accuracy on a synthesised meeting. Run by hand:
//   speakers_bench make <minutes> <meeting-file> [voice-cache-folder]
//   speakers_bench run <meeting-file> [distance-threshold]
// "make" synthesises a four-voice meeting of about that length; "run" loads it and
// prints CPU seconds per hour of audio, peak memory and window accuracy, with the
// speaker count given and estimated, over the true utterances and (when the speech
// detector is built in) over the detector's chunks.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>

#include "media/vad.h"
#include "meeting_synth.h"
#include "speakers/diarize.h"

namespace {

using namespace quorvel;
using namespace quorvel::testing;

// CPU time of the whole process, all threads included, so it can exceed wall time when diarization
// is threaded.
double cpu_seconds() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// On Linux ru_maxrss is in KiB, so dividing by 1024 gives MiB. It is the peak over the whole
// process and never falls, hence "so far" in the output.
double peak_rss_mib() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_maxrss) / 1024.0;
}

// Appends whole meetings built from one script, each with the next seed from 11, until the audio
// reaches the asked length at 16 kHz; the file can therefore run longer by up to one meeting.
int make(double minutes, const std::filesystem::path& file, const std::filesystem::path& cache) {
  std::filesystem::create_directories(cache);
  const auto script = meeting_script(4, 24, 3);
  Meeting m;
  unsigned seed = 11;
  // For 10 minutes the loop stops at the first meeting that brings the total to 600 seconds or
  // more.
  while (static_cast<double>(m.pcm.size()) / 16000 < minutes * 60) {
    const Meeting part = build_meeting(cache, script, 0.5, seed++);
    // An empty meeting means synthesis failed; nothing is written to the file.
    if (part.pcm.empty()) {
      std::fprintf(stderr, "could not synthesise the meeting (flite and sox needed)\n");
      return 1;
    }
    // Offset in seconds of audio already held, so each later meeting's spans follow the earlier
    // ones in time.
    const double offset = static_cast<double>(m.pcm.size()) / 16000;
    m.pcm.insert(m.pcm.end(), part.pcm.begin(), part.pcm.end());
    for (std::size_t i = 0; i < part.spans.size(); ++i) {
      m.spans.push_back({part.spans[i].start + offset, part.spans[i].end + offset});
      m.speakers.push_back(part.speakers[i]);
    }
  }
  // Layout: sample count and span count as two uint64, then the spans and the speaker ints as raw
  // memory, then two bytes per sample. run() reads the same order, and the raw write ties the file
  // to this build's struct layout and byte order.
  std::ofstream out(file, std::ios::binary);
  const std::uint64_t samples = m.pcm.size(), spans = m.spans.size();
  out.write(reinterpret_cast<const char*>(&samples), sizeof samples);
  out.write(reinterpret_cast<const char*>(&spans), sizeof spans);
  out.write(reinterpret_cast<const char*>(m.spans.data()), static_cast<std::streamsize>(spans * sizeof(TimeSpan)));
  out.write(reinterpret_cast<const char*>(m.speakers.data()), static_cast<std::streamsize>(spans * sizeof(int)));
  out.write(reinterpret_cast<const char*>(m.pcm.data()), static_cast<std::streamsize>(samples * 2));
  // One check of the stream after every write; any failed write leaves it false.
  return out ? 0 : 1;
}

// Diarizes the same chunks twice: once with the speaker count forced to 4, once with base's own
// setting. CPU per hour is cpu * 3600 / audio seconds, so 30 s of CPU on 1800 s of audio prints 60
// s.
void measure(const char* what, const Meeting& m, const std::vector<TimeSpan>& chunks, const DiarizationOptions& base) {
  const double audio_s = static_cast<double>(m.pcm.size()) / 16000;
  for (const bool given : {true, false}) {
    DiarizationOptions options = base;
    if (given) options.num_speakers = 4;
    const double c0 = cpu_seconds();
    const auto wall0 = std::chrono::steady_clock::now();
    const DiarizationResult d = diarize(m.pcm, chunks, options);
    const double cpu = cpu_seconds() - c0;
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
    std::printf(
        "%s, %s: %zu chunks, %zu speakers found, CPU %.2f s = %.1f s per hour of audio (wall %.2f s), "
        "window accuracy %.3f, peak RSS so far %.1f MiB\n",
        what, given ? "count given (4)" : "count estimated", chunks.size(), d.labels.size(), cpu, cpu * 3600 / audio_s,
        wall, window_accuracy(m, d), peak_rss_mib());
  }
}

int run(const std::filesystem::path& file, int argc, char** argv) {
  std::ifstream in(file, std::ios::binary);
  std::uint64_t samples = 0, spans = 0;
  in.read(reinterpret_cast<char*>(&samples), sizeof samples);
  in.read(reinterpret_cast<char*>(&spans), sizeof spans);
  Meeting m;
  m.spans.resize(spans);
  m.speakers.resize(spans);
  m.pcm.resize(samples);
  in.read(reinterpret_cast<char*>(m.spans.data()), static_cast<std::streamsize>(spans * sizeof(TimeSpan)));
  in.read(reinterpret_cast<char*>(m.speakers.data()), static_cast<std::streamsize>(spans * sizeof(int)));
  in.read(reinterpret_cast<char*>(m.pcm.data()), static_cast<std::streamsize>(samples * 2));
  // One check after all reads: a missing or short file fails here before anything is measured.
  if (!in) {
    std::fprintf(stderr, "cannot read %s\n", file.c_str());
    return 1;
  }
  DiarizationOptions options;
  // The optional third argument overrides the distance threshold; text that is not a number makes
  // std::stod throw.
  if (argc > 3) options.distance_threshold = std::stod(argv[3]);
  std::printf("audio %.1f min in %zu utterances; peak RSS after loading %.1f MiB (the audio is %.1f MiB)\n",
              static_cast<double>(samples) / 16000 / 60, m.spans.size(), peak_rss_mib(),
              static_cast<double>(samples) * 2 / 1048576.0);
  measure("true utterances", m, m.spans, options);
  std::vector<TimeSpan> chunks;
  // The detector gives sample indices at 16 kHz, turned here into seconds to match the spans.
  for (const auto& c : detect_speech(m.pcm, 16000)) {
    chunks.push_back({static_cast<double>(c.begin) / 16000, static_cast<double>(c.end) / 16000});
  }
  measure("speech detector chunks", m, chunks, options);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Usage text and exit code 2 for an unknown mode or missing arguments.
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "make" && argc > 3) {
    return make(std::stod(argv[2]), argv[3],
                argc > 4 ? argv[4] : std::filesystem::temp_directory_path() / "quorvel-speakers-voices");
  }
  if (mode == "run" && argc > 2) return run(argv[2], argc, argv);
  std::fprintf(stderr,
               "usage: speakers_bench make <minutes> <meeting-file> [voice-cache]\n"
               "       speakers_bench run <meeting-file> [distance-threshold]\n");
  return 2;
}
