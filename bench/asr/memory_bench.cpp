// Resident memory (VmRSS, and its peak VmHWM, from /proc) of the server and of each child
// it starts: with 4 workers idle, just started and again after one job each; then one long
// recording on one worker (ten minutes, or three hours with --long), sampled every second,
// against the goal that neither the server nor the child grows more than 300 MB over its
// start. The built-in engine's figures come first, as today's.
//
//   asr_memory_bench [--long] [options]   (bench/asr/run.sh memory)

#include <cstdio>
#include <exception>

#include "asr_bench.h"
#include "process_figures.h"

using namespace quorvel::bench;

namespace {

long mb(long kb) { return kb < 0 ? -1 : kb / 1024; }

// Waits until the server's children stop growing: an engine loads its model after start.
// Children that have not come within 30 s are not waited for (an engine may start its
// child with the first job).
void settle(const ServerProcess& s, int expected_children) {
  long last = -1;
  for (int i = 0; i < 240; ++i) {
    long total = status_kb(s.pid, "VmRSS");
    const auto kids = s.children();
    for (pid_t c : kids) total += status_kb(c, "VmRSS");
    const bool all_there = static_cast<int>(kids.size()) >= expected_children || i >= 60;
    if (all_there && std::labs(total - last) < 1024) return;
    last = total;
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
  }
}

void print_idle(const ServerProcess& s, const std::string& engine, const std::string& when) {
  const auto kids = s.children();
  long total = status_kb(s.pid, "VmRSS");
  std::printf("%-12s %-26s server %5ld MB (peak %5ld)", engine.c_str(), when.c_str(), mb(status_kb(s.pid, "VmRSS")),
              mb(status_kb(s.pid, "VmHWM")));
  if (kids.empty()) std::printf("  no children");
  for (pid_t c : kids) {
    std::printf("  child %5ld MB (peak %5ld)", mb(status_kb(c, "VmRSS")), mb(status_kb(c, "VmHWM")));
    total += status_kb(c, "VmRSS");
  }
  std::printf("  total %5ld MB\n", mb(total));
}

void idle(const Options& o, const std::string& model, const fs::path& warmup, bool whisper) {
  ServerProcess server(o, o.work / ("idle-" + model), 4);
  const std::string name = model == o.builtin ? "built-in" : model;
  settle(server, whisper ? 4 : 0);
  print_idle(server, name, "4 workers, started");
  std::vector<std::string> ids;
  const auto t0 = Clock::now();
  try {
    for (int i = 0; i < 4; ++i) ids.push_back(submit(server, warmup, model));
  } catch (const std::runtime_error&) {
    ids.clear();  // refused at upload: not installed there
  }
  bool ran = false;
  for (const auto& id : ids) ran = ran_on(wait_for(server, id, t0), model) || ran;
  if (!ran) {
    std::printf("%-12s %s\n", name.c_str(), why_missing(o, model).c_str());
    return;
  }
  settle(server, whisper ? 4 : 0);
  print_idle(server, name, "4 workers, after a job each");
}

struct Sample {
  long server = 0, child = 0;  // kB resident
};

Sample sample(const ServerProcess& s) {
  Sample out{status_kb(s.pid, "VmRSS"), 0};
  for (pid_t c : s.children()) out.child = std::max(out.child, status_kb(c, "VmRSS"));
  return out;
}

void long_job(const Options& o, const std::string& model, const fs::path& recording, double minutes,
              const fs::path& warmup) {
  ServerProcess server(o, o.work / ("long-" + model), 1);
  const std::string name = model == o.builtin ? "built-in" : model;
  if (!runs_model(server, model, warmup)) {
    std::printf("%-12s %s\n", name.c_str(), why_missing(o, model).c_str());
    return;
  }
  const Sample start = sample(server);
  Sample peak = start, end;
  const auto t0 = Clock::now();
  const std::string id = submit(server, recording, model);
  std::string status;
  for (;;) {
    const Sample now = sample(server);
    peak.server = std::max(peak.server, now.server);
    peak.child = std::max(peak.child, now.child);
    const json job = server.get("/api/jobs/" + id);
    status = job.is_object() ? job.value("status", "") : "";
    if (status == "complete" || status == "failed") break;
    std::this_thread::sleep_for(std::chrono::seconds(1));
  }
  end = sample(server);
  const double wall = seconds_since(t0);
  const bool held = peak.server - start.server < 300 * 1024 && peak.child - start.child < 300 * 1024;
  std::printf("%-12s %3.0f min: %s in %.0f s (RTF %.3f); server %ld MB at start, peak %ld (+%ld), end %ld",
              name.c_str(), minutes, status.c_str(), wall, wall / (minutes * 60), mb(start.server), mb(peak.server),
              mb(peak.server - start.server), mb(end.server));
  if (model != o.builtin)
    std::printf("; child %ld MB at start, peak %ld (+%ld), end %ld", mb(start.child), mb(peak.child),
                mb(peak.child - start.child), mb(end.child));
  std::printf("  %s\n", held ? "within 300 MB" : "OVER 300 MB");
}

}  // namespace

int main(int argc, char** argv) try {
  const Options o = parse_options(argc, argv, "asr_memory_bench: resident memory of the server and its children");
  const fs::path audio_dir = o.work / "audio";
  fs::create_directories(audio_dir);
  const AudioSet meeting = synthetic_meeting(audio_dir, 1);
  const fs::path warmup = audio_dir / "warmup.wav";
  run_or_throw("sox " + shell_quoted(meeting.file.string()) + " " + shell_quoted(warmup.string()) + " trim 0 5");
  const std::string load_before = load_average();

  std::printf("resident memory (VmRSS; peak = VmHWM) of the server and of each child process it started\n");
  idle(o, o.builtin, warmup, false);
  for (const auto& m : o.whisper) idle(o, m, warmup, true);

  const double minutes = o.long_run ? 180 : 10;
  const fs::path recording = long_recording(meeting, audio_dir, minutes);
  std::printf("\none recording of %.0f min (a minute of speech and 20 s of silence, repeated; Opus) on one worker,\n"
              "sampled every second (goal: server and child each within 300 MB of their start)\n",
              minutes);
  // Three hours on the built-in engine are bench/server/run.sh memory's; here they would only
  // double the run.
  if (o.long_run)
    std::printf("%-12s see bench/server/run.sh memory for three hours on the built-in engine\n", "built-in");
  else
    long_job(o, o.builtin, recording, minutes, warmup);
  for (const auto& m : o.whisper) long_job(o, m, recording, minutes, warmup);
  if (!o.long_run) std::printf("(--long for the three-hour recording)\n");
  std::printf("load: %s before, %s after\n", load_before.c_str(), load_average().c_str());
  return 0;
} catch (const std::exception& e) {
  std::fprintf(stderr, "asr_memory_bench: %s\n", e.what());
  return 1;
}
