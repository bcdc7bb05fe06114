// Real-time factor of the transcription pipeline (decode, speech detection, recognition per
// chunk, output files) against the decoder's stock command-line tool on the same 16 kHz
// WAV. Both use the same packaged model. CPU seconds are measured with getrusage, the
// tool's as a child process. Usage: asr_pipeline_bench [repeats]
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "asr/sphinx_recognizer.h"
#include "jobs/pipeline.h"
#include "wer.h"

namespace fs = std::filesystem;
using namespace quorvel;
using quorvel::bench::wer;

namespace {

// Twelve turns read by four voices.
const std::vector<std::pair<const char*, const char*>> kTurns{
    {"rms", "good evening and welcome to the regular meeting of the city council"},
    {"slt", "thank you mister chair the clerk will now call the roll"},
    {"awb", "council member jones is present and council member smith is absent"},
    {"kal16", "we have a quorum so we can move on to the first item on the agenda"},
    {"rms", "the first item is the approval of the minutes from the last meeting"},
    {"slt", "i move that we approve the minutes as they were written"},
    {"awb", "i second the motion"},
    {"kal16", "all those in favor please say aye and those opposed say no"},
    {"rms", "the motion carries and the minutes are approved"},
    {"slt", "the next item is the budget for the public library and the parks"},
    {"awb", "we received many letters from residents about the new bridge over the river"},
    {"kal16", "thank you everyone the meeting is now adjourned"},
};

// Seconds and microseconds of user and system time are summed apart, then joined: 1 s 600000 µs
// user plus 2 s 500000 µs system gives 3 + 1100000 / 1e6 = 4.1 s, so a microsecond sum past one
// million needs no carry.
double cpu_seconds(const rusage& r) {
  return static_cast<double>(r.ru_utime.tv_sec + r.ru_stime.tv_sec) +
         static_cast<double>(r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e6;
}

// CPU time of this process, all threads, but not of waited-for children, so the stock tool's time
// has to come from wait4 instead; the difference of two calls brackets one step.
double self_cpu() {
  rusage r{};
  getrusage(RUSAGE_SELF, &r);
  return cpu_seconds(r);
}

// True only when the shell command exits 0; its output is discarded so the bench's report stays
// readable.
bool sh(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

// Runs the stock tool on the WAV; returns its transcript and CPU seconds.
std::pair<std::string, double> run_stock_tool(const fs::path& wav, const SphinxModelPaths& model, const fs::path& out) {
  // The child sends its standard output to the out file, so the transcript the tool prints is
  // captured there while the parent waits.
  const pid_t pid = fork();
  if (pid == 0) {
    // O_TRUNC empties the file, so each repeat reads back only its own transcript.
    const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(fd, 1);
    execlp("pocketsphinx_continuous", "pocketsphinx_continuous", "-infile", wav.c_str(), "-hmm",
           model.acoustic_model.c_str(), "-lm", model.language_model.c_str(), "-dict", model.dictionary.c_str(),
           "-logfn", "/dev/null", static_cast<char*>(nullptr));
    // Reached only when exec fails; _exit keeps the forked copy from running this process's exit
    // handlers or flushing its copied stdio buffers, and the non-zero code sends the parent into
    // its failure branch.
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  // wait4 both reaps the child and fills usage with the child's own CPU time, which includes the
  // tool's model load and nothing of this process.
  wait4(pid, &status, 0, &usage);
  // Death by a signal counts as failure as well as a non-zero exit, and either ends the whole
  // bench.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "pocketsphinx_continuous failed (install the Debian package pocketsphinx)\n");
    std::exit(1);
  }
  std::ifstream in(out);
  std::stringstream text;
  text << in.rdbuf();
  return {text.str(), cpu_seconds(usage)};
}

}  // namespace

int main(int argc, char** argv) {
  // atoi gives 0 for text that is not a number, which max raises to one run.
  const int repeats = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  // The process id in the name keeps concurrent runs from sharing files.
  const fs::path dir = fs::temp_directory_path() / ("quorvel-asr-bench-" + std::to_string(getpid()));
  fs::create_directories(dir);

  // The meeting: each turn synthesised, converted to 16 kHz mono and followed by 0.6 s of silence.
  std::string reference, parts;
  for (std::size_t i = 0; i < kTurns.size(); ++i) {
    const auto raw = dir / ("turn" + std::to_string(i) + "-raw.wav");
    const auto wav = dir / ("turn" + std::to_string(i) + ".wav");
    if (!sh(std::string("flite -voice ") + kTurns[i].first + " -t '" + kTurns[i].second + "' -o '" + raw.string() +
            "'") ||
        !sh("sox '" + raw.string() + "' -r 16000 -c 1 -b 16 '" + wav.string() + "' pad 0 0.6")) {
      std::fprintf(stderr, "could not synthesise the meeting (needs flite and sox)\n");
      return 1;
    }
    reference += std::string(kTurns[i].second) + " ";
    parts += " '" + wav.string() + "'";
  }
  const fs::path meeting = dir / "meeting.wav";
  // Given several inputs, sox joins them in order into the single meeting file.
  if (!sh("sox" + parts + " '" + meeting.string() + "'")) return 1;

  // The recogniser's construction is timed apart, so the report can give the figure both with and
  // without model loading.
  const auto load_start = self_cpu();
  SphinxRecognizer recognizer;
  const double load_cpu = self_cpu() - load_start;

  TranscriptionOptions options;
  options.original_name = "meeting.wav";
  options.output_formats = {"json", "txt", "srt", "docx"};
  // The 1e9 starting values are replaced by the first run's figures, since repeats is at least
  // one.
  double best_pipeline = 1e9, best_wall = 1e9, duration = 0;
  std::size_t lines = 0;
  std::string hypothesis;
  for (int i = 0; i < repeats; ++i) {
    const auto wall_start = std::chrono::steady_clock::now();
    const double cpu_start = self_cpu();
    const auto outcome = run_transcription(meeting, dir / "work", dir / "out", options, recognizer, {}, {});
    const double cpu = self_cpu() - cpu_start;
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall_start).count();
    if (!outcome.ok) {
      std::fprintf(stderr, "pipeline failed: %s\n", outcome.error.c_str());
      return 1;
    }
    duration = outcome.duration;
    lines = outcome.segments.size();
    best_pipeline = std::min(best_pipeline, cpu);
    best_wall = std::min(best_wall, wall);
    // Rebuilt on every run, so only the last run's text is scored.
    hypothesis.clear();
    for (const auto& line : outcome.segments) hypothesis += line.text + " ";
  }

  double best_stock = 1e9;
  std::string stock_text;
  for (int i = 0; i < repeats; ++i) {
    auto [text, cpu] = run_stock_tool(meeting, default_sphinx_model_paths(), dir / "stock.txt");
    best_stock = std::min(best_stock, cpu);
    stock_text = text;
  }

  std::printf("audio: %.1f s, 12 turns, 4 synthetic voices, 16 kHz mono WAV; best of %d runs, one thread\n", duration,
              repeats);
  // RTF is CPU seconds per second of audio: 6 CPU s for 60 s of audio prints 0.100.
  std::printf("pipeline (warm decoder):   %.3f CPU s  RTF %.3f  (wall %.3f s)  WER %.1f %%  %zu lines for %zu turns\n",
              best_pipeline, best_pipeline / duration, best_wall, 100 * wer(reference, hypothesis), lines,
              kTurns.size());
  std::printf("pipeline + model load:     %.3f CPU s  RTF %.3f  (load %.3f s)\n", best_pipeline + load_cpu,
              (best_pipeline + load_cpu) / duration, load_cpu);
  std::printf("pocketsphinx_continuous:   %.3f CPU s  RTF %.3f  (includes its model load)  WER %.1f %%\n", best_stock,
              best_stock / duration, 100 * wer(reference, stock_text));
  // A ratio below 1 means the pipeline used less CPU than the stock tool.
  std::printf("ratio pipeline/stock: %.2f warm, %.2f including model load\n", best_pipeline / best_stock,
              (best_pipeline + load_cpu) / best_stock);
  fs::remove_all(dir);
  return 0;
}
