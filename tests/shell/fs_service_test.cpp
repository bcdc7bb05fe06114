// write_file: every refusal text, truncation, and the save dialog's grant.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>

#include "bridge/dispatcher.h"
#include "bridge/path_scope.h"
#include "fakes.h"
#include "services/dialog_service.h"
#include "services/fs_service.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using testing::Answer;

// Reads in binary mode so zero bytes and high bytes come back exactly.
std::string read_all(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Percent-encodes everything but letters, digits, '-', '_' and '.', so a path fits in a header;
// '/tmp/a b' becomes '%2Ftmp%2Fa%20b'. Looping over unsigned char keeps bytes above 127 as two hex
// digits.
std::string encode(const std::string& path) {
  std::string out;
  for (unsigned char c : path) {
    if (isalnum(c) || c == '-' || c == '_' || c == '.')
      out += char(c);
    else {
      // Four bytes hold '%', two hex digits and the terminator.
      char buf[4];
      snprintf(buf, sizeof buf, "%%%02X", c);
      out += buf;
    }
  }
  return out;
}

class WriteFile : public ::testing::Test {
 protected:
  // Each test gets its own folder named after the process id and test name, removed first in case
  // an earlier run left it; both services share one path scope so a save grant is visible to
  // write_file.
  void SetUp() override {
    dir = fs::temp_directory_path() / ("velmora-fs-" + std::to_string(::getpid()) + "-" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
    dispatcher.register_service(services::make_dialog_service(dialogs, scope, ""));
    dispatcher.register_service(services::make_fs_service(scope, runner));
  }
  void TearDown() override { fs::remove_all(dir); }

  // The page's road: the save dialog answers `chosen` (or is cancelled), then the write.
  Answer save(std::optional<std::string> chosen) {
    // Requests the save dialog, then at once fires the fake's pending callback with chosen, or
    // with nullopt for a cancel.
    Answer a;
    dispatcher.dispatch(testing::json_call("plugin:dialog|save", R"({"options":{}})"), testing::own_page(), a.fn());
    dialogs.pending_save(chosen);
    return a;
  }
  Answer write(bridge::IpcRequest request) {
    Answer a;
    dispatcher.dispatch(request, testing::own_page(), a.fn());
    return a;
  }
  // Sends data as a raw octet-stream body with the target path percent-encoded in the path header.
  bridge::IpcRequest bytes_to(const std::string& path, std::string data) {
    return testing::bytes_call("plugin:fs|write_file", {data.begin(), data.end()}, {{"path", encode(path)}});
  }

  fs::path dir;
  testing::FakeDialogs dialogs;
  testing::InlineRunner runner;
  bridge::PathScope scope;
  bridge::Dispatcher dispatcher{testing::granted_four()};
};

TEST_F(WriteFile, WritesExactBytesToTheChosenPathAndTruncates) {
  fs::path target = dir / "transcript.txt";
  { std::ofstream(target) << "an older and much longer content"; }
  // A save answers with the chosen path string, which also grants it.
  ASSERT_EQ(save(target.string()).result->value(), target.string());

  // The explicit length 5 keeps the embedded zero byte, where the C-string constructor would stop.
  std::string data(
      "A\0\xfe\xff"
      "z",
      5);
  Answer a = write(bytes_to(target.string(), data));
  ASSERT_TRUE(a.ok()) << a.error();
  EXPECT_TRUE(a.result->value().is_null());
  EXPECT_EQ(read_all(target), data);
}

TEST_F(WriteFile, AcceptsAListOfByteValues) {
  fs::path target = dir / "list.bin";
  (void)save(target.string());
  // A JSON array of numbers is taken as the byte list, each value from 0 to 255 written as one
  // byte, so 104 and 105 give 'h' and 'i'.
  Answer a = write(testing::json_call("plugin:fs|write_file", "[104,105,0,255]",
                                      {{"path", encode(target.string())}, {"options", "{}"}}));
  ASSERT_TRUE(a.ok()) << a.error();
  EXPECT_EQ(read_all(target), std::string("hi\0\xff", 4));
}

TEST_F(WriteFile, IgnoresAnUnusableOptionsHeader) {
  fs::path target = dir / "opts.txt";
  (void)save(target.string());
  // Unparsable text, control bytes, truncated JSON and null in the options header must all leave
  // the write working.
  for (const char* options : {"not json", "\x01\x02", "{\"append\":", "null"}) {
    auto request = bytes_to(target.string(), "x");
    request.headers["options"] = options;
    EXPECT_TRUE(write(request).ok()) << options;
  }
}

// One path is granted, then a cancel; the scope must still hold just that one entry.
TEST_F(WriteFile, AChosenPathGrantsNoSiblingAndACancelGrantsNothing) {
  fs::path chosen = dir / "a.txt";
  (void)save(chosen.string());
  Answer cancelled = save(std::nullopt);
  ASSERT_TRUE(cancelled.ok());
  EXPECT_TRUE(cancelled.result->value().is_null());
  EXPECT_EQ(scope.size(), 1u);

  // A different name, a longer name, and two spellings that reach the granted file through '.' or
  // '..' are all refused, so paths are compared as given; the refusal text repeats the path
  // exactly.
  for (fs::path other : {dir / "b.txt", dir / "a.txt.bak", dir / "." / "a.txt", dir / "sub" / ".." / "a.txt"}) {
    Answer a = write(bytes_to(other.string(), "x"));
    EXPECT_EQ(a.error(), "forbidden path: " + other.string());
    EXPECT_FALSE(fs::exists(dir / "b.txt"));
  }
  // Nothing was written at all, not even to the granted path.
  EXPECT_FALSE(fs::exists(chosen));
}

TEST_F(WriteFile, NothingIsWritableBeforeAnySave) {
  fs::path target = dir / "x.txt";
  EXPECT_EQ(write(bytes_to(target.string(), "x")).error(), "forbidden path: " + target.string());
  EXPECT_FALSE(fs::exists(target));
}

// A raw request and the exact error text write_file must reply with.
struct RefusalCase {
  const char* what;
  std::map<std::string, std::string> headers;
  std::string content_type;
  std::string body;
  std::string error;
};

void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.what; }

class WriteRefusals : public WriteFile, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(WriteRefusals, ReadAsTheShellSaysThem) {
  const RefusalCase& c = GetParam();
  (void)save("/tmp/velmora-granted");
  // Headers come from the case, with content-type set afterwards so the case's own value wins.
  bridge::IpcRequest request{"plugin:fs|write_file", c.headers, {c.body.begin(), c.body.end()}};
  request.headers["content-type"] = c.content_type;
  EXPECT_EQ(write(request).error(), c.error);
}

// The path cases cover a missing header and two invalid UTF-8 forms; body refusals cover a JSON
// object, values outside 0 to 255 and a string; the last case shows the path is percent-decoded
// before the scope check, since the error holds the decoded form.
INSTANTIATE_TEST_SUITE_P(
    Errors, WriteRefusals,
    ::testing::Values(
        RefusalCase{"no path header", {}, "application/octet-stream", "x", "missing file path"},
        RefusalCase{
            "not UTF-8", {{"path", "%2Ftmp%2F%FF.txt"}}, "application/octet-stream", "x", "path is not a valid UTF-8"},
        RefusalCase{
            "overlong UTF-8", {{"path", "%C0%AF"}}, "application/octet-stream", "x", "path is not a valid UTF-8"},
        RefusalCase{"object body",
                    {{"path", "%2Ftmp%2Fvelmora-granted"}},
                    "application/json",
                    R"({"data":[1]})",
                    "unexpected invoke body"},
        RefusalCase{"byte out of range",
                    {{"path", "%2Ftmp%2Fvelmora-granted"}},
                    "application/json",
                    "[1,256]",
                    "unexpected invoke body"},
        RefusalCase{"negative byte",
                    {{"path", "%2Ftmp%2Fvelmora-granted"}},
                    "application/json",
                    "[-1]",
                    "unexpected invoke body"},
        RefusalCase{"text body",
                    {{"path", "%2Ftmp%2Fvelmora-granted"}},
                    "application/json",
                    "\"hello\"",
                    "unexpected invoke body"},
        RefusalCase{"decoded, not chosen",
                    {{"path", "%2Ftmp%2Fother%20file.txt"}},
                    "application/octet-stream",
                    "x",
                    "forbidden path: /tmp/other file.txt"}),
    testing::case_name);

// The parent folder does not exist, so the write fails; the expected text pairs the system message
// with its error number after the path.
TEST_F(WriteFile, AFailedWriteNamesThePathAndTheSystemError) {
  fs::path target = dir / "missing-folder" / "out.txt";
  (void)save(target.string());
  Answer a = write(bytes_to(target.string(), "x"));
  EXPECT_EQ(a.error(), "failed to write bytes to file at path: " + target.string() +
                           " with error: No such file or directory (os error 2)");
}

// Uses a real two-thread pool and its own scope, granting the target directly instead of through a
// save.
TEST_F(WriteFile, RunsOnTheWorkerPool) {
  services::ThreadPool pool(2);
  bridge::PathScope pool_scope;
  bridge::Dispatcher d(testing::granted_four());
  d.register_service(services::make_fs_service(pool_scope, pool));
  fs::path target = dir / "pooled.bin";
  pool_scope.allow(target.string());

  // The promise hands the result and the replying thread back to the test thread, which blocks on
  // the future.
  std::promise<std::pair<bool, std::thread::id>> done;
  // 3 << 20 is 3 MiB of one repeated byte; the reply must come from a pool thread, not the
  // dispatching one.
  std::string data(3 << 20, '\x5a');
  d.dispatch(bytes_to(target.string(), data), testing::own_page(), [&](bridge::CommandResult r) {
    done.set_value({r.ok(), std::this_thread::get_id()});
  });
  auto [ok, thread] = done.get_future().get();
  EXPECT_TRUE(ok);
  EXPECT_NE(thread, std::this_thread::get_id());
  EXPECT_EQ(fs::file_size(target), data.size());
}

}  // namespace
}  // namespace velmora
