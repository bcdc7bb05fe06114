/*
 * Reads the command line, then builds the server's parts in dependency order: the data folder
 * lock, database, job and blob stores, Whisper runtime, model catalog, worker pool, services, HTTP
 * server and folder watcher. The worker pool starts before any route exists, so jobs left behind
 * by an earlier run are recovered before clients can queue new ones. `server.run(true)` blocks
 * until the server ends, and then the parts are stopped explicitly. Every object lives in the
 * `try` block, so an exception anywhere tears them down in reverse order and exits with code 1.
 */
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "api/routes.h"
#include "asr/recognizer.h"
#include "asr/whisper_runtime.h"
#include "http/fetch.h"
#include "http/host_check.h"
#include "http/open_files.h"
#include "http/server.h"
#include "jobs/engine.h"
#include "jobs/worker_pool.h"
#include "models/model_catalog.h"
#include "services/start_up.h"
#include "speakers/recognition.h"
#include "store/data_folder_lock.h"
#include "store/editorial_store.h"
#include "watch/folder_watcher.h"

namespace {

// Printed on `--help` and after every argument error, so it should stay in step with the options
// that `parse` accepts.
constexpr const char* kUsage = R"(Usage: quorvel-server [options]

  --host ADDRESS          address to listen on (default 127.0.0.1; set a LAN
                          address only to serve other machines)
  --port PORT             port to listen on (default 8765; 0 picks a free one)
  --data-dir DIR          folder for the database and files
                          (default $XDG_DATA_HOME/quorvel-server or ~/.local/share/quorvel-server)
  --allowed-origin ORIGIN also allow this page origin (repeatable); the desktop
                          shell's origin and loopback http origins are always allowed
  --allowed-host NAME     also answer requests addressed to this host name
                          (repeatable); loopback names and the addresses the
                          server listens on are always answered
  --max-connections N     connections served at once, and progress sockets open
                          besides (default: 1000 each, or fewer when the
                          open-files limit is low)
  --workers N             transcription workers (default: half the cores, at least 1)
  --io-threads N          network threads (default 2)
  --job-attempts N        runs a job gets when the server crashes under it while it
                          runs, before it fails (default 3; a kill from outside
                          counts a third)
  --whisper-python PATH   the Python of the Whisper runtime (default: the one
                          scripts/setup installs, .whisper/venv/bin/python in the
                          checkout); without it only the built-in engine runs
  --whisper-models DIR    a folder of converted Whisper models, one subfolder per
                          name (DIR/base/model.bin, ...; default: .whisper/models
                          in the checkout, where scripts/setup puts "base");
                          models downloaded from the mirror go to the data
                          folder's models/ and are found there as well
  --model-mirror URL      http:// base URL that model downloads are fetched from:
                          URL/NAME/manifest.json lists the files of model NAME
                          with their sizes and sha256 sums (scripts/model-manifest
                          writes it), each file at URL/NAME/FILE
  --watch-root DIR        allow watch-folder paths inside DIR (repeatable; without
                          one, no client can turn the watch folder on)
  --help                  show this text
)";

// Each default here holds unless an option overrides it. `max_connections` stays 0 until `main`
// works it out from the open-files limit.
struct Options {
  std::string host = "127.0.0.1";
  int port = 8765;
  std::filesystem::path data_dir;
  std::vector<std::string> origins;
  std::vector<std::string> hosts;
  int max_connections = 0;  // 0: from the open-files limit
  // With 8 cores this gives 4 workers. If `hardware_concurrency()` reports 0, the division gives 0
  // and `std::max` raises it to 1.
  int workers = std::max(1u, std::thread::hardware_concurrency() / 2);
  int io_threads = 2;
  int job_attempts = quorvel::JobStore::kMaxAttempts;
  std::string mirror;
  // `QUORVEL_SOURCE_DIR` must expand to a string literal, because these paths are built by joining
  // adjacent literals.
  std::filesystem::path whisper_python = QUORVEL_SOURCE_DIR "/.whisper/venv/bin/python";
  std::filesystem::path whisper_models = QUORVEL_SOURCE_DIR "/.whisper/models";
  std::vector<std::filesystem::path> watch_roots;
};

// An unset or empty `XDG_DATA_HOME` falls through to `HOME`. If both are missing, the folder is
// relative to the working directory.
std::filesystem::path default_data_dir() {
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) return std::filesystem::path(xdg) / "quorvel-server";
  if (const char* home = std::getenv("HOME"); home && *home)
    return std::filesystem::path(home) / ".local" / "share" / "quorvel-server";
  return "quorvel-data";
}

// The whole string must be a number in [low, high]: with `s` = "80x", `used` is 2, not 3, so it
// fails. `stoi` throws on text that is not a number or overflows `int`, and that also returns
// false. `out` is written only on success.
bool parse_int(const std::string& s, int low, int high, int& out) {
  try {
    std::size_t used = 0;
    int v = std::stoi(s, &used);
    if (used != s.size() || v < low || v > high) return false;
    out = v;
    return true;
  } catch (...) {
    return false;
  }
}

// Returns 0 to go on, otherwise the exit code.
int parse(int argc, char** argv, Options& o) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::cout << kUsage;
      return -1;
    }
    // Every option except help takes a value. A last argument with nothing after it gets "needs a
    // value" when it looks like an option, else "unknown argument".
    if (i + 1 >= argc) {
      std::cerr << "quorvel-server: " << arg << (arg.rfind("--", 0) == 0 ? " needs a value\n" : ": unknown argument\n")
                << kUsage;
      return 2;
    }
    // The value is consumed here, before the name is checked, so an unknown option also swallows
    // the word after it.
    const std::string value = argv[++i];
    bool ok = true;
    if (arg == "--host")
      o.host = value;
    else if (arg == "--port")
      ok = parse_int(value, 0, 65535, o.port);
    else if (arg == "--data-dir")
      o.data_dir = value;
    else if (arg == "--allowed-origin")
      o.origins.push_back(value);
    else if (arg == "--allowed-host") {
      ok = quorvel::http::host_of(value).has_value();
      if (ok) o.hosts.push_back(*quorvel::http::host_of(value));
    } else if (arg == "--max-connections")
      ok = parse_int(value, 1, 100000, o.max_connections);
    else if (arg == "--workers")
      ok = parse_int(value, 1, 64, o.workers);
    else if (arg == "--io-threads")
      ok = parse_int(value, 1, 64, o.io_threads);
    else if (arg == "--job-attempts")
      ok = parse_int(value, 1, 100, o.job_attempts);
    else if (arg == "--model-mirror")
      o.mirror = value;
    else if (arg == "--whisper-python")
      o.whisper_python = value;
    else if (arg == "--whisper-models")
      o.whisper_models = value;
    else if (arg == "--watch-root") {
      // Kept in resolved form: every watch path is compared with it after resolving.
      std::error_code ec;
      // `canonical` fails for a path that does not exist and resolves symlinks, so a root that is
      // a link to a folder is stored as its target.
      auto root = std::filesystem::canonical(value, ec);
      ok = !ec && std::filesystem::is_directory(root, ec);
      if (ok) o.watch_roots.push_back(root);
    } else {
      std::cerr << "quorvel-server: unknown option " << arg << "\n" << kUsage;
      return 2;
    }
    if (!ok) {
      std::cerr << "quorvel-server: invalid value for " << arg << ": " << value << '\n';
      return 2;
    }
  }
  // Filled in only after every argument is read, so `--data-dir` wins wherever it appears.
  if (o.data_dir.empty()) o.data_dir = default_data_dir();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  Options opts;
  if (int rc = parse(argc, argv, opts)) return rc < 0 ? 0 : rc;

  try {
    // The lock lives until the `try` block ends, covering the whole run. A second server on the
    // same folder exits here with code 1.
    const auto folder_lock = quorvel::DataFolderLock::take(opts.data_dir);
    if (!folder_lock) {
      std::cerr << "quorvel-server: " << folder_lock.error().detail << '\n';
      return 1;
    }

    quorvel::Database db((opts.data_dir / "quorvel.db").string());
    quorvel::JobStore jobs(db);
    quorvel::BlobStore blobs(opts.data_dir);
    // Runs before the workers start, given the ids of every job the database holds.
    blobs.sweep(jobs.ids());
    quorvel::ProgressHub hub;

    // An unusable runtime is only reported, and the server still starts. Its `problem` text is
    // passed on to the model catalog.
    const auto runtime = quorvel::find_whisper_runtime(opts.whisper_python,
                                                       QUORVEL_SOURCE_DIR "/server/asr/whisper_child.py");
    if (!runtime.usable()) std::cerr << "Whisper models cannot run: " << runtime.problem << '\n';
    // Adapts `fetch_to_file` to the callback shape the catalog takes: a byte cap and a cancel
    // check.
    const auto fetch = [](const std::string& url, const std::filesystem::path& destination, std::uint64_t max_bytes,
                          const std::function<bool()>& cancelled) {
      quorvel::http::fetch_to_file(url, destination, {max_bytes, cancelled});
    };
    quorvel::ModelCatalog models(
        db, blobs, {quorvel::default_recognizer_name(), opts.whisper_models, opts.mirror, runtime.problem}, fetch);

    quorvel::WorkerSettings ws;
    ws.workers = opts.workers;
    ws.max_attempts = opts.job_attempts;
    // Inside the data folder, so the next start on the same folder can tell a crash from a kill
    // from outside.
    ws.crash_marker = opts.data_dir / "crashed";
    quorvel::SpeakerStore speakers(db);
    // Each finished transcript is matched against the voice profiles as they are at that moment.
    auto matcher = [&speakers](const quorvel::PcmReader& pcm, const std::vector<quorvel::TranscriptLine>& lines) {
      return quorvel::recognise_speakers(pcm, lines, speakers.all());
    };
    // The pool's destructor calls `stop()`, so leaving this scope early by an exception still
    // joins its threads.
    quorvel::WorkerPool workers(jobs, blobs, hub, quorvel::default_engine_factory(matcher), ws);
    std::cerr << "loading " << opts.workers << " recognizer(s)\n";
    workers.start();

    quorvel::Services services{db, jobs, blobs, hub, workers, models, {}, speakers, {}};
    services.settings.watch_roots = opts.watch_roots;
    // Builds an `EditorialStore` over the shared database on each call rather than keeping one.
    services.meeting_transcripts = [&db](const std::string& document_id) {
      return quorvel::EditorialStore(db).transcript_lines(document_id);
    };
    quorvel::finish_interrupted_work(db);
    quorvel::http::Router router;
    quorvel::register_all_routes(router, services);

    quorvel::http::ServerConfig config;
    config.host = opts.host;
    config.port = static_cast<unsigned short>(opts.port);
    config.io_threads = opts.io_threads;
    config.upload_dir = blobs.uploads();
    config.cors = quorvel::http::CorsPolicy(opts.origins);
    // Requests naming the addresses the server listens on are answered besides the
    // `--allowed-host` names.
    config.hosts = quorvel::http::HostPolicy(opts.hosts, quorvel::http::listening_addresses(opts.host));
    const auto open_files = quorvel::http::raise_open_files_limit();
    const int budget = quorvel::http::connection_budget(open_files);
    // If the limit allows a budget of 400, this gives `min(1000, 400)` = 400. An explicit
    // `--max-connections` is used as given, even above the budget, which only draws the warning
    // below.
    config.max_connections = opts.max_connections > 0 ? opts.max_connections : std::min(1000, budget);
    config.max_sockets = config.max_connections;
    std::cerr << "serving at most " << config.max_connections << " connections and as many progress sockets (open-files limit "
              << open_files << ")\n";
    if (config.max_connections > budget)
      std::cerr << "warning: --max-connections " << config.max_connections << " may exceed the open-files limit of "
                << open_files << " (about " << budget << " connections fit)\n";
    quorvel::http::Server server(config, router);
    // Returns the port actually bound, which differs from `opts.port` when it was 0.
    const auto port = server.listen();
    // One write, so that the workers' lines cannot cut it in two for whoever waits for it.
    const std::string listening = "quorvel-server listening on http://" + opts.host + ":" + std::to_string(port) +
                                  " (data in " + opts.data_dir.string() + ", engine " + workers.engine_name() + ")\n";
    // Flushed at once, so a process waiting for this line can read the port without waiting for
    // more output.
    std::cerr << listening << std::flush;
    // The roots are printed in the resolved form `parse` stored them in.
    for (const auto& root : opts.watch_roots) std::cerr << "watch folders allowed inside " << root.string() << '\n';
    quorvel::FolderWatcher watcher(services);
    watcher.start();
    // Blocks until the server ends.
    server.run(true);
    models.stop();  // a fetch under way is cancelled, not waited for
    watcher.stop();
    // Last in the shutdown order. It marks each running job cancelled and joins every worker, so
    // it waits until each running job reaches its next cancellation check.
    workers.stop();
    std::cerr << "quorvel-server stopped\n";
  } catch (const std::exception& e) {
    // Any setup or run failure is printed and exits with 1, after the objects built so far are
    // destroyed.
    std::cerr << "quorvel-server: " << e.what() << '\n';
    return 1;
  }
  return 0;
}
