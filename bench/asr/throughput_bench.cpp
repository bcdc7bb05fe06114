// Four jobs on four workers against the same four on one worker (done one after another),
// for each engine: wall times from the first upload to the last completion, and the
// speed-up (goal: >= 3x for Whisper).
//
//   asr_throughput_bench [options]    (bench/asr/run.sh throughput)

#include <cstdio>
#include <exception>

#include "asr_bench.h"

using namespace quorvel::bench;

namespace {

constexpr int kJobs = 4;

// The wall time of kJobs jobs on a server with that many workers; nullopt when it does not
// run the model or a job fails.
std::optional<double> four_jobs(const Options& o, const fs::path& data, int workers, const std::string& model,
                                const fs::path& warmup, const fs::path& audio) {
  ServerProcess server(o, data, workers);
  // One short job per worker first, so that every engine is loaded and has run once.
  if (!runs_model(server, model, warmup)) return std::nullopt;
  std::vector<std::string> ids;
  auto t0 = Clock::now();
  for (int i = 1; i < workers; ++i) ids.push_back(submit(server, warmup, model));
  for (const auto& id : ids) wait_for(server, id, t0);
  ids.clear();
  t0 = Clock::now();
  for (int i = 0; i < kJobs; ++i) ids.push_back(submit(server, audio, model));
  for (const auto& id : ids) {
    const JobOutcome job = wait_for(server, id, t0);
    if (!job.ok) {
      std::fprintf(stderr, "%s job failed: %s\n", model.c_str(), job.error.c_str());
      return std::nullopt;
    }
  }
  return seconds_since(t0);
}

}  // namespace

int main(int argc, char** argv) try {
  const Options o = parse_options(argc, argv, "asr_throughput_bench: 4 jobs on 4 workers against 1 worker");
  const fs::path audio_dir = o.work / "audio";
  fs::create_directories(audio_dir);
  const AudioSet meeting = synthetic_meeting(audio_dir, o.minutes);
  const fs::path warmup = audio_dir / "warmup.wav";
  run_or_throw("sox " + shell_quoted(meeting.file.string()) + " " + shell_quoted(warmup.string()) + " trim 0 5");

  const std::string load_before = load_average();
  std::vector<std::string> engines{o.builtin};
  engines.insert(engines.end(), o.whisper.begin(), o.whisper.end());
  std::printf("%d jobs of %.1f s synthetic meeting each, first upload to last completion\n", kJobs, meeting.seconds);
  std::printf("%-20s %14s %14s %10s\n", "engine", "1 worker s", "4 workers s", "speed-up");
  for (const auto& engine : engines) {
    const auto one = four_jobs(o, o.work / (engine + "-1"), 1, engine, warmup, meeting.file);
    const auto four = one ? four_jobs(o, o.work / (engine + "-4"), 4, engine, warmup, meeting.file) : std::nullopt;
    const std::string name = engine == o.builtin ? "built-in" : engine;
    if (!one || !four) {
      std::printf("%-20s %14s %14s %10s   (%s)\n", name.c_str(), "-", "-", "-", why_missing(o, engine).c_str());
      continue;
    }
    std::printf("%-20s %14.2f %14.2f %9.2fx\n", name.c_str(), *one, *four, *one / *four);
  }
  std::printf("goal: >= 3x for Whisper on 4 workers. load: %s before, %s after\n", load_before.c_str(),
              load_average().c_str());
  return 0;
} catch (const std::exception& e) {
  std::fprintf(stderr, "asr_throughput_bench: %s\n", e.what());
  return 1;
}
