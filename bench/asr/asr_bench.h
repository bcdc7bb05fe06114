#pragma once
// What the recognition benchmarks share: the audio sets (real recorded speech with the
// transcripts a Debian package ships, synthetic meetings of several voices, the same with
// noise and through a telephone band), a server of a given build on loopback with its
// children, one job through it from upload to completion, and faster-whisper alone on the
// same audio for comparison.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace quorvel::bench {

namespace fs = std::filesystem;
using json = nlohmann::json;
using Clock = std::chrono::steady_clock;

inline double seconds_since(Clock::time_point t) {
  return std::chrono::duration<double>(Clock::now() - t).count();
}

inline std::string shell_quoted(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// The command's standard output (its errors go to ours).
inline std::string capture(const std::string& command) {
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return out;
  char buf[4096];
  while (std::size_t n = std::fread(buf, 1, sizeof buf, pipe)) out.append(buf, n);
  ::pclose(pipe);
  return out;
}

inline void run_or_throw(const std::string& command) {
  if (std::system((command + " >/dev/null 2>&1").c_str()) != 0) throw std::runtime_error("failed: " + command);
}

inline std::string read_text(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline double audio_seconds(const fs::path& f) { return std::stod(capture("soxi -D " + shell_quoted(f.string()))); }

inline std::string load_average() {
  std::istringstream in(read_text("/proc/loadavg"));
  std::string a, b, c;
  in >> a >> b >> c;
  return a + " " + b + " " + c + " on " + std::to_string(std::thread::hardware_concurrency()) + " cores";
}

// ---------------------------------------------------------------- options

// A temporary folder, removed with everything in it when the last copy goes (also when a
// bench stops on an error).
struct WorkFolder {
  fs::path path;
  explicit WorkFolder(fs::path p) : path(std::move(p)) { fs::create_directories(path); }
  WorkFolder(const WorkFolder&) = delete;
  WorkFolder& operator=(const WorkFolder&) = delete;
  ~WorkFolder() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

struct Options {
  std::string server;                     // the quorvel-server binary
  std::vector<std::string> server_args;   // passed to every server started
  std::string python;                     // the Whisper runtime's interpreter
  bool python_given = false;
  bool model_dirs_given = false;
  std::map<std::string, fs::path> model_dirs;  // Whisper model folders, by name
  std::string builtin = "pocketsphinx-en-us";  // the built-in engine's model name
  std::vector<std::string> whisper = {"base", "small"};
  double minutes = 3;                     // length of the synthetic meeting
  bool long_run = false;
  bool verbose = false;                   // print each transcript beside its reference
  int beam = 5;
  int repeats = 3;                        // timings: the best of this many
  fs::path work;
  std::shared_ptr<const WorkFolder> work_folder;  // removes `work`
  fs::path script_dir;
};

inline const char* kUsage =
    "  --server PATH            quorvel-server to measure (or QUORVEL_SERVER; default: this checkout's build)\n"
    "  --server-arg ARG         one more argument for every server started (repeatable; or QUORVEL_SERVER_ARGS)\n"
    "  --python PATH            the Whisper runtime's python (or QUORVEL_WHISPER_PYTHON; default .whisper/venv\n"
    "                           of this checkout, else of the server's)\n"
    "  --model-dir NAME=PATH    a Whisper model folder, e.g. small=/data/small (default .whisper/models/NAME\n"
    "                           of this checkout, else of the server's); given ones reach the server too\n"
    "  --models base,small      the Whisper models to measure\n"
    "  --builtin NAME           the built-in engine's model name (default pocketsphinx-en-us)\n"
    "  --minutes N              length of the synthetic recordings (default 3)\n"
    "  --long                   the long run (memory: a three-hour recording)\n"
    "  --repeats N              timings: the best of N runs (default 3)\n"
    "  --verbose                print each transcript beside its reference (accuracy)\n";

// Folders and runtime given on the command line reach the server too, where it has the
// options for them: the models as one folder with a link per model.
inline void tell_server_of_models(Options& o) {
  const std::string help = capture(shell_quoted(o.server) + " --help 2>&1");
  if (o.model_dirs_given && help.find("--whisper-models") != std::string::npos) {
    const fs::path folder = o.work / "models";
    fs::create_directories(folder);
    for (const auto& [name, dir] : o.model_dirs) fs::create_directory_symlink(dir, folder / name);
    o.server_args.insert(o.server_args.end(), {"--whisper-models", folder.string()});
  }
  if (o.python_given && help.find("--whisper-python") != std::string::npos)
    o.server_args.insert(o.server_args.end(), {"--whisper-python", o.python});
}

inline Options parse_options(int argc, char** argv, const char* usage) {
  Options o;
  const fs::path source = QUORVEL_SOURCE_DIR;
  o.script_dir = source / "bench" / "asr";
  o.server = std::getenv("QUORVEL_SERVER") ? std::getenv("QUORVEL_SERVER")
                                            : (source / "build" / "server" / "quorvel-server").string();
  o.python = std::getenv("QUORVEL_WHISPER_PYTHON") ? std::getenv("QUORVEL_WHISPER_PYTHON")
                                                   : (source / ".whisper" / "venv" / "bin" / "python").string();
  if (const char* extra = std::getenv("QUORVEL_SERVER_ARGS")) {
    std::istringstream in(extra);
    for (std::string a; in >> a;) o.server_args.push_back(a);
  }
  std::map<std::string, fs::path> given;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) throw std::runtime_error(a + " needs a value");
      return argv[++i];
    };
    if (a == "--server")
      o.server = value();
    else if (a == "--server-arg")
      o.server_args.push_back(value());
    else if (a == "--python") {
      o.python = value();
      o.python_given = true;
    }
    else if (a == "--model-dir") {
      const std::string v = value();
      const auto eq = v.find('=');
      if (eq == std::string::npos) throw std::runtime_error("--model-dir wants NAME=PATH");
      given[v.substr(0, eq)] = fs::absolute(v.substr(eq + 1));
    } else if (a == "--models") {
      o.whisper.clear();
      std::istringstream in(value());
      for (std::string m; std::getline(in, m, ',');)
        if (!m.empty()) o.whisper.push_back(m);
    } else if (a == "--builtin")
      o.builtin = value();
    else if (a == "--minutes")
      o.minutes = std::stod(value());
    else if (a == "--long")
      o.long_run = true;
    else if (a == "--repeats")
      o.repeats = std::max(1, std::stoi(value()));
    else if (a == "--verbose")
      o.verbose = true;
    else {
      std::fprintf(stderr, "%s\noptions:\n%s", usage, kUsage);
      std::exit(a == "--help" ? 0 : 2);
    }
  }
  // Set-up's runtime and models: this checkout's, else those of the server's checkout.
  const fs::path server_checkout = fs::weakly_canonical(fs::absolute(o.server)).parent_path().parent_path().parent_path();
  const fs::path python_there = server_checkout / ".whisper" / "venv" / "bin" / "python";
  if (!o.python_given && !fs::exists(o.python) && fs::exists(python_there)) o.python = python_there.string();
  for (const auto& name : o.whisper) {
    if (given.count(name))
      o.model_dirs[name] = given[name];
    else
      for (const auto& checkout : {source, server_checkout})
        if (!o.model_dirs.count(name) && fs::exists(checkout / ".whisper" / "models" / name / "model.bin"))
          o.model_dirs[name] = checkout / ".whisper" / "models" / name;
  }
  o.work_folder = std::make_shared<const WorkFolder>(fs::temp_directory_path() /
                                                     ("quorvel-asr-bench-" + std::to_string(::getpid())));
  o.work = o.work_folder->path;
  o.model_dirs_given = !given.empty();
  tell_server_of_models(o);
  return o;
}

// ---------------------------------------------------------------- audio sets

struct AudioSet {
  std::string name;
  fs::path file;          // 16 kHz mono 16-bit WAV
  std::string reference;  // what is said, in words
  double seconds = 0;
  double speech_seconds = 0;  // without the pauses between sentences
};

// Pauses between sentences, as between turns in a meeting.
inline constexpr double kPause = 1.0;

// The sentences of a recorded public-domain audiobook and of a card-name test, with the
// transcripts pocketsphinx-testdata ships beside them.
inline AudioSet real_speech(const fs::path& dir) {
  const fs::path data = "/usr/share/pocketsphinx/test/data";
  if (!fs::exists(data / "librivox" / "transcription"))
    throw std::runtime_error("real speech needs the Debian package pocketsphinx-testdata (apt-get install it)");
  AudioSet set{"real speech", dir / "real.wav", "", 0, 0};
  std::string parts;
  int n = 0;
  for (const auto& [folder, list] : {std::pair{"librivox", "transcription"}, std::pair{"cards", "cards.transcription"}}) {
    std::istringstream lines(read_text(data / folder / list));
    const std::regex line(R"(^<s>\s*(.*?)\s*</s>\s*\((\S+)\)\s*$)");
    for (std::string l; std::getline(lines, l);) {
      std::smatch m;
      if (!std::regex_match(l, m, line)) continue;
      const fs::path wav = data / folder / (m[2].str() + ".wav");
      const fs::path padded = dir / ("real-" + std::to_string(n++) + ".wav");
      run_or_throw("sox " + shell_quoted(wav.string()) + " -r 16000 -c 1 -b 16 " + shell_quoted(padded.string()) + " pad 0 " +
                   std::to_string(kPause));
      set.reference += m[1].str() + " ";
      set.speech_seconds += audio_seconds(wav);
      parts += " " + shell_quoted(padded.string());
    }
  }
  run_or_throw("sox" + parts + " " + shell_quoted(set.file.string()));
  set.seconds = audio_seconds(set.file);
  return set;
}

// What is said in the synthetic meetings: a council's business, numbers in words.
inline const std::vector<std::string> kSentences{
    "good evening and welcome to the regular meeting of the city council",
    "the clerk will now call the roll of the members present tonight",
    "council member jones is present and council member smith is absent",
    "we have a quorum so we can move on to the first item on the agenda",
    "the first item is the approval of the minutes from the last meeting",
    "i move that we approve the minutes as they were written",
    "i second the motion",
    "all those in favor please say aye and those opposed say no",
    "the motion carries and the minutes are approved",
    "the next item is the budget for the public library and the parks",
    "we received many letters from residents about the new bridge over the river",
    "the library asked for forty thousand dollars to repair the roof before winter",
    "the parks department wants to plant two hundred trees along the main road",
    "several neighbors complained about the noise from the construction site at night",
    "the contractor has agreed to stop work at seven in the evening",
    "our engineer says the bridge will be finished by the end of next summer",
    "the water rates will rise by three percent starting in january",
    "many families are worried about the cost of living in our town",
    "the school board would like to share the gymnasium with the community center",
    "we should ask the police chief to report on traffic near the school",
    "the fire station on elm street needs a new truck and more volunteers",
    "i would like to thank the volunteers who cleaned the park last weekend",
    "the farmers market will open again on the first saturday in may",
    "please keep your comments to three minutes so that everyone can speak",
    "the first speaker tonight is a teacher from the high school",
    "she asked the council to fund a summer reading program for children",
    "the next speaker owns a small bakery near the train station",
    "he said that parking downtown is hard to find during the holidays",
    "the planning committee will study the parking problem and report back",
    "we will vote on the budget at our next meeting in two weeks",
    "the mayor thanked the staff for preparing the report so quickly",
    "the audit found no problems with the accounts of the last year",
    "the treasurer expects the reserve fund to grow by the end of the year",
    "council member brown asked whether the bus service could run on sundays",
    "the transit authority will hold a public hearing on the new routes",
    "the city will replace the old street lights with brighter ones",
    "this change should save money on electricity over the next ten years",
    "is there any other business before we close the meeting",
    "seeing none i will entertain a motion to adjourn",
    "thank you everyone the meeting is now adjourned",
};

// One sentence spoken by a voice: flite's and espeak-ng's, in turn.
inline void speak(const std::string& text, int voice, const fs::path& raw) {
  static const char* flite_voices[] = {"rms", "slt", "awb", "kal16"};
  static const char* espeak_voices[] = {"en-us", "en-gb"};
  const int v = voice % 6;
  if (v < 4)
    run_or_throw(std::string("flite -voice ") + flite_voices[v] + " -t " + shell_quoted(text) + " -o " + shell_quoted(raw.string()));
  else
    run_or_throw(std::string("espeak-ng -v ") + espeak_voices[v - 4] + " -s 150 -w " + shell_quoted(raw.string()) + " " +
                 shell_quoted(text));
}

// A meeting of about the given length: the sentences in turn, each by the next of six
// synthetic voices, with a pause after each.
inline AudioSet synthetic_meeting(const fs::path& dir, double minutes) {
  AudioSet set{"synthetic meeting", dir / "synthetic.wav", "", 0, 0};
  const fs::path list = dir / "synthetic.list";
  std::ofstream names(list);
  double total = 0;
  for (int i = 0; total < minutes * 60; ++i) {
    const std::string& sentence = kSentences[static_cast<std::size_t>(i) % kSentences.size()];
    // A different voice for a sentence each time round the list.
    const int voice = i + i / static_cast<int>(kSentences.size());
    const fs::path raw = dir / ("s" + std::to_string(i) + "-raw.wav");
    const fs::path wav = dir / ("s" + std::to_string(i) + ".wav");
    speak(sentence, voice, raw);
    run_or_throw("sox " + shell_quoted(raw.string()) + " -r 16000 -c 1 -b 16 " + shell_quoted(wav.string()) + " pad 0 " +
                 std::to_string(kPause));
    const double s = audio_seconds(raw);
    set.speech_seconds += s;
    total += s + kPause;
    set.reference += sentence + " ";
    names << wav.string() << "\n";
  }
  names.close();
  run_or_throw("sox $(cat " + shell_quoted(list.string()) + ") " + shell_quoted(set.file.string()));
  set.seconds = audio_seconds(set.file);
  return set;
}

inline double rms_amplitude(const fs::path& f) {
  const std::string stat = capture("sox " + shell_quoted(f.string()) + " -n stat 2>&1");
  std::smatch m;
  if (!std::regex_search(stat, m, std::regex(R"(RMS\s+amplitude:\s+([0-9.eE+-]+))")))
    throw std::runtime_error("sox stat gave no RMS for " + f.string());
  return std::stod(m[1]);
}

// Pink noise mixed in at the signal-to-noise ratio over the speech (the pauses left out of
// the speech's power, so the ratio holds while someone talks). The same noise every run
// (sox -R), so that runs compare.
inline AudioSet with_noise(const AudioSet& clean, const fs::path& dir, double snr_db) {
  AudioSet noisy = clean;
  noisy.name = clean.name + " + noise " + std::to_string(static_cast<int>(snr_db)) + " dB";
  noisy.file = dir / (clean.file.stem().string() + "-noise.wav");
  const fs::path noise = dir / (clean.file.stem().string() + "-pink.wav");
  run_or_throw("sox -R -n -r 16000 -c 1 -b 16 " + shell_quoted(noise.string()) + " synth " + std::to_string(clean.seconds) +
               " pinknoise vol 0.3");
  const double speech_rms = rms_amplitude(clean.file) * std::sqrt(clean.seconds / clean.speech_seconds);
  const double gain = speech_rms / std::pow(10.0, snr_db / 20) / rms_amplitude(noise);
  // Both halved so that the sum does not clip; the ratio stays.
  run_or_throw("sox -m -v 0.5 " + shell_quoted(clean.file.string()) + " -v " + std::to_string(0.5 * gain) + " " +
               shell_quoted(noise.string()) + " -b 16 " + shell_quoted(noisy.file.string()));
  return noisy;
}

// Through a telephone line: 300-3400 Hz, 8 kHz mu-law, and back to 16 kHz.
inline AudioSet through_telephone(const AudioSet& clean, const fs::path& dir) {
  AudioSet phone = clean;
  phone.name = clean.name + " by telephone";
  phone.file = dir / (clean.file.stem().string() + "-phone.wav");
  const fs::path narrow = dir / (clean.file.stem().string() + "-8k.wav");
  run_or_throw("sox " + shell_quoted(clean.file.string()) + " -r 8000 -e u-law " + shell_quoted(narrow.string()) +
               " sinc 300-3400");
  run_or_throw("sox " + shell_quoted(narrow.string()) + " -r 16000 -e signed -b 16 " + shell_quoted(phone.file.string()));
  return phone;
}

// The sentences again and again with silence between, to the given length, as Opus (a
// three-hour WAV would be 350 MB to upload).
inline fs::path long_recording(const AudioSet& speech, const fs::path& dir, double minutes) {
  const fs::path turn = dir / "turn.wav", out = dir / ("long-" + std::to_string(static_cast<int>(minutes)) + ".ogg");
  run_or_throw("sox " + shell_quoted(speech.file.string()) + " " + shell_quoted(turn.string()) + " pad 0 20");
  run_or_throw("ffmpeg -v error -y -stream_loop -1 -i " + shell_quoted(turn.string()) + " -t " +
               std::to_string(static_cast<int>(minutes * 60)) + " -c:a libopus -b:a 24k " + shell_quoted(out.string()));
  return out;
}

// ---------------------------------------------------------------- the server

// A server process on its own data folder and a free loopback port; stopped when this goes.
struct ServerProcess {
  pid_t pid = -1;
  unsigned short port = 0;
  fs::path log;

  // cpus: "0,1" runs it (and so its children) on those cores only.
  ServerProcess(const Options& o, const fs::path& data, int workers, const std::string& cpus = "") {
    fs::create_directories(data);
    log = data / "server.log";
    std::vector<std::string> args;
    if (!cpus.empty()) args = {"taskset", "-c", cpus};
    for (const std::string& a : {o.server, std::string("--host"), std::string("127.0.0.1"), std::string("--port"),
                                 std::string("0"), std::string("--data-dir"), data.string(), std::string("--workers"),
                                 std::to_string(workers)})
      args.push_back(a);
    args.insert(args.end(), o.server_args.begin(), o.server_args.end());
    std::fflush(nullptr);  // or the child writes what this process printed again
    pid = ::fork();
    if (pid == 0) {
      std::freopen(log.c_str(), "w", stderr);
      std::freopen("/dev/null", "w", stdout);
      std::vector<char*> argv;
      for (auto& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      ::execvp(argv[0], argv.data());
      ::_exit(127);
    }
    const std::regex listening(R"(listening on http://127\.0\.0\.1:(\d+))");
    for (int i = 0; i < 2400 && port == 0; ++i) {
      std::smatch m;
      const std::string text = read_text(log);
      if (std::regex_search(text, m, listening))
        port = static_cast<unsigned short>(std::stoi(m[1]));
      else if (::waitpid(pid, nullptr, WNOHANG) == pid)
        throw std::runtime_error("server exited: " + text);
      else
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (port == 0) throw std::runtime_error("server did not start: " + read_text(log));
  }
  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;
  ~ServerProcess() {
    ::kill(pid, SIGTERM);
    ::waitpid(pid, nullptr, 0);
  }

  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port) + path; }
  json get(const std::string& path) const {
    const std::string body = capture("curl -s " + shell_quoted(url(path)));
    return json::parse(body, nullptr, false);
  }

  // The processes the server started (the engines' children).
  std::vector<pid_t> children() const {
    std::vector<pid_t> out;
    for (const auto& e : fs::directory_iterator("/proc")) {
      const std::string name = e.path().filename().string();
      if (name.find_first_not_of("0123456789") != std::string::npos) continue;
      const std::string stat = read_text(e.path() / "stat");
      const auto close = stat.rfind(')');
      if (close == std::string::npos) continue;
      std::istringstream rest(stat.substr(close + 2));
      std::string state;
      pid_t parent = 0;
      rest >> state >> parent;
      if (parent == pid) out.push_back(static_cast<pid_t>(std::stoi(name)));
    }
    return out;
  }
};

struct JobOutcome {
  bool ok = false;
  std::string error;
  double seconds = 0;  // upload to completed, as a client sees it
  std::string text;
  std::string engine;
};

inline std::string job_text(const json& result) {
  std::string text;
  if (result.contains("segments"))
    for (const auto& line : result["segments"]) text += line.value("text", "") + " ";
  return text;
}

// Uploads the recording for the model and waits for the job to finish.
inline std::string submit(const ServerProcess& s, const fs::path& file, const std::string& model) {
  const std::string reply = capture("curl -s -F " + shell_quoted("file=@" + file.string()) + " -F " + shell_quoted("model=" + model) +
                                    " -F language=en -F 'output_formats=[\"txt\"]' " + shell_quoted(s.url("/api/jobs")));
  const json j = json::parse(reply, nullptr, false);
  if (!j.is_object() || !j.contains("id")) throw std::runtime_error("upload refused: " + reply);
  return j["id"].get<std::string>();
}

inline JobOutcome wait_for(const ServerProcess& s, const std::string& id, Clock::time_point started) {
  JobOutcome out;
  for (;;) {
    const json job = s.get("/api/jobs/" + id);
    const std::string status = job.is_object() ? job.value("status", "") : "";
    if (status == "complete" || status == "failed") {
      out.seconds = seconds_since(started);
      out.ok = status == "complete";
      if (!out.ok) {
        out.error = job.value("error", "failed");
        return out;
      }
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  const json result = s.get("/api/jobs/" + id + "/result");
  out.text = job_text(result);
  out.engine = result.value("engine", "");
  return out;
}

inline JobOutcome run_job(const ServerProcess& s, const fs::path& file, const std::string& model) {
  const auto t0 = Clock::now();
  return wait_for(s, submit(s, file, model), t0);
}

// Why a model has no figure: nowhere to be found, or the server would not run it.
inline std::string why_missing(const Options& o, const std::string& model) {
  return o.model_dirs.count(model) ? "the server does not run it" : "not installed";
}

// Whether a job's result says that this model ran it ("whisper-base" for "base").
inline bool ran_on(const JobOutcome& job, const std::string& model) {
  return job.ok && job.engine.find(model) != std::string::npos;
}

// Whether the server runs the model itself: a short job on it (which also warms the engine
// up) is accepted and its result names the model. Why not, in `why` if given.
inline bool runs_model(const ServerProcess& s, const std::string& model, const fs::path& probe,
                       std::string* why = nullptr) {
  std::string reason;
  try {
    const JobOutcome job = run_job(s, probe, model);
    if (ran_on(job, model)) return true;
    reason = job.ok ? "it ran " + job.engine + " instead" : "the job failed: " + job.error;
  } catch (const std::runtime_error& e) {
    reason = e.what();  // refused at upload: not installed there
  }
  if (why) *why = reason;
  return false;
}

// ---------------------------------------------------------------- faster-whisper alone

struct AloneRun {
  std::string text;
  double seconds = 0;
};

// faster-whisper on its own, model loaded once and warm, on each file in turn.
inline std::vector<AloneRun> faster_whisper_alone(const Options& o, const fs::path& model_dir,
                                                  const std::vector<fs::path>& files, int threads,
                                                  const std::string& cpus = "") {
  std::string command = (cpus.empty() ? "" : "taskset -c " + cpus + " ") + shell_quoted(o.python) + " " +
                        shell_quoted((o.script_dir / "faster_whisper_alone.py").string()) + " --model " +
                        shell_quoted(model_dir.string()) + " --threads " + std::to_string(threads) + " --beam " +
                        std::to_string(o.beam);
  for (const auto& f : files) command += " " + shell_quoted(f.string());
  std::istringstream lines(capture(command));
  std::vector<AloneRun> out;
  for (std::string l; std::getline(lines, l);) {
    const json j = json::parse(l, nullptr, false);
    if (j.is_object()) out.push_back({j.value("text", ""), j.value("seconds", 0.0)});
  }
  if (out.size() != files.size()) throw std::runtime_error("faster-whisper alone failed: " + command);
  return out;
}

// CTranslate2 threads of one engine child: the cores shared among the workers.
inline int threads_per_worker(int workers, int cores = static_cast<int>(std::thread::hardware_concurrency())) {
  return std::max(1, cores / std::max(1, workers));
}

}  // namespace quorvel::bench
