// Word error rate of the built-in engine and of the Whisper models on the same audio, in
// one table: real recorded speech with its shipped transcripts, a synthetic meeting of
// several minutes, and both with noise mixed in and through a telephone band. Each engine
// runs through the server (upload to result); a Whisper model the server cannot run is
// measured with faster-whisper alone, and the table says so.
//
//   asr_accuracy_bench [options]      (bench/asr/run.sh accuracy)

#include <cstdio>
#include <exception>

#include "asr_bench.h"
#include "wer.h"

using namespace quorvel::bench;

namespace {

// One table column per engine. `how` decides whether its cells come through the server, from
// faster-whisper alone, or stay empty. A cell per audio set holds nullopt when that job failed,
// and `failure` keeps the last reason seen.
struct Column {
  std::string model;
  enum { Server, Alone, Missing } how = Missing;
  std::vector<std::optional<WordErrors>> cells;
  std::vector<std::string> texts;
  std::string failure;
};

// Returns "not installed" for a missing engine, "failed" for an empty cell, and otherwise the rate
// to three decimals, such as "0.087".
std::string cell(const Column& c, std::size_t row) {
  if (c.how == Column::Missing) return "not installed";
  if (!c.cells[row]) return "failed";
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.3f", c.cells[row]->rate());
  return buf;
}

}  // namespace

int main(int argc, char** argv) try {
  const Options o = parse_options(argc, argv, "asr_accuracy_bench: word error rates, built-in engine against Whisper");
  const fs::path audio = o.work / "audio";
  fs::create_directories(audio);

  // Throws when pocketsphinx-testdata is not installed. The handler at the end reports it and
  // returns 1.
  const AudioSet real = real_speech(audio);
  const AudioSet meeting = synthetic_meeting(audio, o.minutes);
  // Six rows in a fixed order: real speech, then its noisy and telephone forms, then the same
  // three for the synthetic meeting. The noise is at 10 dB.
  const std::vector<AudioSet> sets{real, with_noise(real, audio, 10), through_telephone(real, audio),
                                   meeting, with_noise(meeting, audio, 10), through_telephone(meeting, audio)};

  const fs::path probe = audio / "probe.wav";
  // The first 4 s of real speech make a short probe for checking each Whisper model.
  run_or_throw("sox " + shell_quoted(real.file.string()) + " " + shell_quoted(probe.string()) + " trim 0 4");
  ServerProcess server(o, o.work / "server", 2);
  // The built-in engine is assumed to run on the server and is never probed.
  std::vector<Column> columns{{o.builtin, Column::Server, {}, {}}};
  for (const auto& name : o.whisper) {
    Column c{name, Column::Missing, {}, {}};
    // The probe job also warms the engine up. If it fails, the reason lands in the column's
    // `failure`.
    if (runs_model(server, name, probe, &c.failure))
      c.how = Column::Server;
    else if (o.model_dirs.count(name) && fs::exists(o.python))
      c.how = Column::Alone;
    columns.push_back(c);
  }

  const std::string load_before = load_average();
  for (auto& c : columns) {
    // Sized for every column, including missing ones, so `cell` and the verbose print can index
    // any row.
    c.cells.assign(sets.size(), std::nullopt);
    c.texts.assign(sets.size(), "");
    if (c.how == Column::Server) {
      std::vector<std::string> ids;
      const auto t0 = Clock::now();
      // Every set is submitted before any wait, so the jobs queue on the server's two workers.
      for (const auto& s : sets) ids.push_back(submit(server, s.file, c.model));
      for (std::size_t i = 0; i < sets.size(); ++i) {
        const JobOutcome job = wait_for(server, ids[i], t0);
        c.texts[i] = job.text;
        if (job.ok)
          c.cells[i] = word_errors(sets[i].reference, job.text);
        else
          c.failure = job.error;
        // A completed job from another engine is still scored, but the note at the bottom says
        // which engine ran.
        if (job.ok && !job.engine.empty() && job.engine.find(c.model) == std::string::npos)
          c.failure = "the server ran " + job.engine + " for " + c.model;
      }
    } else if (c.how == Column::Alone) {
      std::vector<fs::path> files;
      for (const auto& s : sets) files.push_back(s.file);
      // With one worker, threads_per_worker gives the run every core.
      const auto runs = faster_whisper_alone(o, o.model_dirs.at(c.model), files, threads_per_worker(1));
      for (std::size_t i = 0; i < sets.size(); ++i) {
        c.texts[i] = runs[i].text;
        // Runs alone always get a score, because faster_whisper_alone throws unless it returns one
        // result per file.
        c.cells[i] = word_errors(sets[i].reference, runs[i].text);
      }
    }
  }

  if (o.verbose)
    for (std::size_t i = 0; i < sets.size(); ++i) {
      std::printf("%s\n  reference: %s\n", sets[i].name.c_str(), sets[i].reference.c_str());
      for (const auto& c : columns)
        if (c.how != Column::Missing) std::printf("  %s: %s\n", c.model.c_str(), c.texts[i].c_str());
    }
  std::printf("word error rate, lower is better (goals on real speech: base <= 0.12, small <= 0.08)\n");
  std::printf("%-40s %8s", "audio set", "seconds");
  for (const auto& c : columns) std::printf(" %14s", (c.model == o.builtin ? "built-in" : c.model).c_str());
  std::printf("\n");
  for (std::size_t i = 0; i < sets.size(); ++i) {
    std::printf("%-40s %8.1f", sets[i].name.c_str(), sets[i].seconds);
    for (const auto& c : columns) std::printf(" %14s", cell(c, i).c_str());
    std::printf("\n");
  }
  // Scoring against an empty text makes `.reference` the reference's word count. The six is the
  // number of synthetic voices the speakers cycle through.
  std::printf("\nreal speech: %zu words, 5 sentences of a public-domain audiobook reading and 5 spoken card names\n"
              "  (pocketsphinx-testdata); synthetic: %zu words, %zu voices of flite and espeak-ng, %.1f s pauses.\n"
              "  Synthetic speech is easier than real (clean, evenly paced, no room, no hesitation), though its\n"
              "  robotic voices trip the built-in engine: the goals are read on the real rows.\n"
              "  Noise: pink, 10 dB below the speech's power. Telephone: 300-3400 Hz, 8 kHz mu-law, back to 16 kHz.\n",
              word_errors(real.reference, "").reference, word_errors(meeting.reference, "").reference,
              std::size_t{6}, kPause);
  for (const auto& c : columns) {
    const char* how = c.how == Column::Server  ? "through the server (upload to result)"
                      : c.how == Column::Alone ? "faster-whisper alone, as the server did not run it"
                                               : "not installed";
    // A column's failure reason follows its method after "; ".
    std::printf("  %-20s %s%s%s\n", (c.model + ":").c_str(), how, c.failure.empty() ? "" : "; ", c.failure.c_str());
  }
  std::printf("  (a model folder for the server and for faster-whisper alone: --model-dir NAME=PATH)\n");
  std::printf("load: %s before, %s after\n", load_before.c_str(), load_average().c_str());
  return 0;
} catch (const std::exception& e) {
  std::fprintf(stderr, "asr_accuracy_bench: %s\n", e.what());
  return 1;
}
