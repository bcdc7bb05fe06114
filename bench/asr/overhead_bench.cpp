// What the server adds to Whisper: a job's wall time (upload to completed, one worker, the
// engine warm) beside faster-whisper alone on the same audio with the same model, int8,
// beam, thresholds and threads, measured one after the other in one run; and the real-time
// factor of each model and of the built-in engine on all cores and on two (taskset -c 0,1).
//
//   asr_overhead_bench [options]      (bench/asr/run.sh overhead)

#include <cstdio>
#include <exception>

#include "asr_bench.h"

using namespace quorvel::bench;

namespace {

struct Figures {
  std::optional<double> job, alone;  // seconds
};

// The fastest of o.repeats jobs after a short warm-up job, so the child has its model loaded
// and has run once. The best of several, as the machine may be busy with other work.
std::optional<double> job_seconds(const Options& o, const fs::path& data, const std::string& model,
                                  const fs::path& warmup, const fs::path& audio, const std::string& cpus) {
  ServerProcess server(o, data, 1, cpus);
  if (!runs_model(server, model, warmup)) return std::nullopt;
  double best = 1e18;
  for (int i = 0; i < o.repeats; ++i) {
    const JobOutcome job = run_job(server, audio, model);
    if (!job.ok) {
      std::fprintf(stderr, "%s job failed: %s\n", model.c_str(), job.error.c_str());
      return std::nullopt;
    }
    best = std::min(best, job.seconds);
  }
  return best;
}

std::string ratio_text(const std::optional<double>& a, const std::optional<double>& b) {
  if (!a || !b) return "-";
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.2fx", *a / *b);
  return buf;
}

std::string seconds_text(const std::optional<double>& seconds) {
  if (!seconds) return "-";
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.2f", *seconds);
  return buf;
}

std::string rtf_text(const std::optional<double>& seconds, double audio) {
  if (!seconds) return "-";
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.3f", *seconds / audio);
  return buf;
}

}  // namespace

int main(int argc, char** argv) try {
  const Options o = parse_options(argc, argv, "asr_overhead_bench: server job against faster-whisper alone");
  const fs::path audio_dir = o.work / "audio";
  fs::create_directories(audio_dir);
  const AudioSet meeting = synthetic_meeting(audio_dir, o.minutes);
  const fs::path warmup = audio_dir / "warmup.wav";
  run_or_throw("sox " + shell_quoted(meeting.file.string()) + " " + shell_quoted(warmup.string()) + " trim 0 8");

  const int cores = static_cast<int>(std::thread::hardware_concurrency());
  const std::string load_before = load_average();
  std::vector<std::string> engines{o.builtin};
  engines.insert(engines.end(), o.whisper.begin(), o.whisper.end());
  std::map<std::string, std::map<std::string, Figures>> figures;  // engine -> cores -> figures
  for (const std::string cpus : {"", "0,1"}) {
    // As the server does: the cores it may use shared among its workers (one here).
    const int threads = threads_per_worker(1, cpus.empty() ? cores : 2);
    for (const auto& engine : engines) {
      Figures& f = figures[engine][cpus];
      f.job = job_seconds(o, o.work / ("server-" + engine + (cpus.empty() ? "-all" : "-two")), engine, warmup,
                          meeting.file, cpus);
      if (engine != o.builtin && o.model_dirs.count(engine) && fs::exists(o.python)) {
        const std::vector<fs::path> files(static_cast<std::size_t>(o.repeats), meeting.file);
        for (const auto& run : faster_whisper_alone(o, o.model_dirs.at(engine), files, threads, cpus))
          f.alone = std::min(f.alone.value_or(1e18), run.seconds);
      }
    }
  }

  std::printf("%.1f s synthetic meeting, one worker, best of %d; job = upload to completed through the server,\n"
              "alone = faster-whisper on the same file (model warm, int8, beam %d, same thresholds and threads:\n"
              "%d on all cores, 2 on two)\n",
              meeting.seconds, o.repeats, o.beam, threads_per_worker(1, cores));
  std::printf("%-20s %-10s %10s %10s %10s %10s %10s\n", "engine", "cores", "job s", "alone s", "job/alone",
              "RTF job", "RTF alone");
  for (const auto& engine : engines)
    for (const std::string cpus : {"", "0,1"}) {
      const Figures& f = figures[engine][cpus];
      const std::string cores_text = cpus.empty() ? "all " + std::to_string(cores) : "two (0,1)";
      std::printf("%-20s %-10s %10s %10s %10s %10s %10s\n",
                  (engine == o.builtin ? "built-in" : engine).c_str(), cores_text.c_str(),
                  seconds_text(f.job).c_str(), seconds_text(f.alone).c_str(), ratio_text(f.job, f.alone).c_str(),
                  rtf_text(f.job, meeting.seconds).c_str(), rtf_text(f.alone, meeting.seconds).c_str());
    }
  std::printf("goal: job/alone <= 1.15x. RTF = seconds of work per second of audio.\n");
  for (const auto& m : o.whisper)
    if (!figures[m][""].job) std::printf("%s: %s\n", m.c_str(), why_missing(o, m).c_str());
  std::printf("load: %s before, %s after\n", load_before.c_str(), load_average().c_str());
  return 0;
} catch (const std::exception& e) {
  std::fprintf(stderr, "asr_overhead_bench: %s\n", e.what());
  return 1;
}
