// Serving the main script with decompression on every request, against Debian's `brotli -d`
// decompressing the same stored bytes. Prints requests/s, MB/s, the ratio and the entry sizes.
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "config/app_config.h"
#include "config/asset_table.h"

using namespace velmora::config;
using Clock = std::chrono::steady_clock;

// The main script is the largest stored entry whose key starts with /assets/index- and ends with
// .js. If no key matches, main_js stays empty and main_raw stays 0, and a null lookup also counts
// as 0 bytes.
int main() {
  const AssetTable& t = embedded_assets();
  std::string main_js, css;
  size_t main_stored = 0, main_raw = 0;
  for (const auto& e : t.entries()) {
    auto raw = t.lookup(e.key);
    // The precision argument takes the key's length, so the key's bytes are printed without
    // needing a terminating null.
    std::printf("%-40.*s stored %8zu  decompressed %8zu\n", int(e.key.size()), e.key.data(), e.data.size(),
                raw ? raw->size() : 0);
    if (e.key.starts_with("/assets/index-") && e.key.ends_with(".js") && e.data.size() > main_stored) {
      main_js = std::string(e.key);
      main_stored = e.data.size();
      main_raw = raw ? raw->size() : 0;
    }
  }
  const std::string policy(content_security_policy());

  size_t n = 0;
  const auto start = Clock::now();
  // Calls serve as many times as fit in three seconds. Any body whose length differs from the
  // decompressed size ends the run with status 1, so a wrong reply is never counted as a request.
  while (Clock::now() - start < std::chrono::seconds(3)) {
    auto r = t.serve(main_js, policy);
    if (r.body.size() != main_raw) return 1;
    ++n;
  }
  const double secs = std::chrono::duration<double>(Clock::now() - start).count();
  // For example, 6000 requests in 3 s of a 500,000-byte script give 2000 requests/s and 2000 ×
  // 500000 / 1e6 = 1000 MB/s.
  const double rps = n / secs, mbps = rps * main_raw / 1e6;
  std::printf("\nserve(%s): %.0f requests/s, %.1f MB/s decompressed\n", main_js.c_str(), rps, mbps);

  // The same stored bytes through the command-line decoder, one process per run.
  char path[] = "/tmp/serve-bench-XXXXXX";
  // mkstemp rewrites the trailing XXXXXX in place and opens the file, which is why path is a
  // writable array.
  const int fd = mkstemp(path);
  std::size_t size = 0;
  const std::uint8_t* stored = t.find_stored(main_js, &size);
  // Stops with status 1 if the temporary file could not be made or the stored bytes were not all
  // written.
  if (fd < 0 || write(fd, stored, size) != static_cast<ssize_t>(size)) return 1;
  close(fd);
  const int runs = 200;
  std::fflush(nullptr);  // children must not repeat buffered output
  const auto cli_start = Clock::now();
  for (int i = 0; i < runs; ++i) {
    const pid_t pid = fork();
    if (pid == 0) {
      // The child discards the decoded output, so each run times process start-up plus decoding,
      // not terminal writes.
      std::freopen("/dev/null", "w", stdout);
      execlp("brotli", "brotli", "-d", "-c", path, static_cast<char*>(nullptr));
      // Reached only when execlp fails, for instance with brotli not on PATH; exit code 127 makes
      // the parent report the failure.
      _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      std::fprintf(stderr, "brotli -d failed\n");
      return 1;
    }
  }
  const double cli_secs = std::chrono::duration<double>(Clock::now() - cli_start).count();
  unlink(path);
  // Each run includes a fork and exec, so this rate and the ratio below count process start-up,
  // not decoding alone.
  const double cli_rps = runs / cli_secs;
  std::printf("brotli -d (process per run): %.0f runs/s, %.1f MB/s\n", cli_rps, cli_rps * main_raw / 1e6);
  std::printf("ratio serve / brotli -d: %.2f\n", rps / cli_rps);
  return 0;
}
