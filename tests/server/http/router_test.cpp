/*
 * Tests the router's path matching and parameter decoding, the JSON error replies it makes from
 * handler exceptions, query-string parsing, and the CORS policy. answer_of_failing_write registers
 * one POST route whose handler runs a given failure, matches it and calls Router::invoke, so each
 * exception is seen as the client would see it. The disk-full and database cases use real errors.
 * These come from a SQLite database capped at its current page count, a write to /dev/full, and a
 * connection blocked by another's open transaction.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

#include <SQLiteCpp/Database.h>

#include "core/database_fault.h"
#include "core/out_of_space.h"
#include "http/cors.h"
#include "http/router.h"

namespace quorvel::http {
namespace {

// What a POST route answers when its handler fails as `fail` does.
Response answer_of_failing_write(const std::function<void()>& fail) {
  Router router;
  // fail is captured by reference and only called within this function, while the caller's
  // function object is alive.
  router.add("POST", "/api/write", [&](Request&) -> Response {
    fail();
    return Response::no_content();
  });
  auto m = router.match("POST", "/api/write");
  EXPECT_EQ(m.kind, RouteMatch::Found);
  if (m.kind != RouteMatch::Found) return Response::error(404, "no route");
  Request req;
  req.method = "POST";
  req.path = "/api/write";
  return Router::invoke(*m.route, req);
}

Router make_router() {
  Router r;
  r.add("GET", "/api/jobs", [](Request&) { return Response::json(200, nlohmann::json::array()); });
  r.add("GET", "/api/jobs/{job_id}", [](Request& q) { return Response::json(200, {{"id", *q.param("job_id")}}); });
  r.add("DELETE", "/api/jobs/{job_id}", [](Request&) { return Response::no_content(); });
  r.add("GET", "/api/jobs/{job_id}/download/{filename}", [](Request& q) {
    return Response::json(200, {{"id", *q.param("job_id")}, {"filename", *q.param("filename")}});
  });
  // The exception text mentions the database, which lets the next test check that it is not
  // echoed.
  r.add("GET", "/api/boom", [](Request&) -> Response { throw std::runtime_error("database is locked"); });
  // A socket route only matches when match is asked for a socket, as the last checks of the next
  // test show.
  r.add_socket("/api/jobs/{job_id}/progress", [](const Request&) { return SocketAccept{}; });
  return r;
}

TEST(Router, MatchesAndDecodesParameters) {
  struct Case {
    const char* method;
    const char* path;
    RouteMatch::Kind kind;
    const char* job_id;
    const char* filename;
  };
  // Parameters are percent-decoded exactly once, and + stays a plus. A decoded value that is
  // empty, is two dots, or holds a slash, backslash or NUL is BadParameter, and so is a broken
  // escape. Literal ../ segments change the segment count, so no route matches and the result is
  // NotFound.
  const Case cases[] = {
      {"GET", "/api/jobs", RouteMatch::Found, nullptr, nullptr},
      {"GET", "/api/jobs/abc", RouteMatch::Found, "abc", nullptr},
      {"GET", "/api/jobs/abc/download/Sitzung%20M%C3%A4rz.srt", RouteMatch::Found, "abc", "Sitzung März.srt"},
      {"GET", "/api/jobs/abc/download/a+b.txt", RouteMatch::Found, "abc", "a+b.txt"},
      // What the client encodes so that the name is not cut short at "#" or "?".
      {"GET", "/api/jobs/ab%23c%3Fd", RouteMatch::Found, "ab#c?d", nullptr},
      {"GET", "/api/jobs/j%201/download/Council%20%231%3F.vtt", RouteMatch::Found, "j 1", "Council #1?.vtt"},
      {"GET", "/api/jobs/%E4%BC%9A/download/%E2%82%AC%2B%25.txt", RouteMatch::Found, "\xE4\xBC\x9A",
       "\xE2\x82\xAC+%.txt"},
      // Decoded once: an escaped escape stays text and names nothing outside.
      {"GET", "/api/jobs/abc/download/%252E%252E%252Fquorvel.db", RouteMatch::Found, "abc", "%2E%2E%2Fquorvel.db"},
      {"GET", "/api/jobs/abc/download/%2E%2E%2Fquorvel.db", RouteMatch::BadParameter, nullptr, nullptr},
      {"GET", "/api/jobs/%2E%2E/download/quorvel.db", RouteMatch::BadParameter, nullptr, nullptr},
      {"GET", "/api/jobs/abc/download/%2F", RouteMatch::BadParameter, nullptr, nullptr},
      {"GET", "/api/jobs/abc/download/..", RouteMatch::BadParameter, nullptr, nullptr},
      {"GET", "/api/jobs/abc/download/%2e%2e", RouteMatch::BadParameter, nullptr, nullptr},
      {"GET", "/api/jobs/abc/download/..%2Fquorvel.db", RouteMatch::BadParameter, nullptr, nullptr},
      {"GET", "/api/jobs/abc/download/..%5Cquorvel.db", RouteMatch::BadParameter, nullptr, nullptr},
      {"GET", "/api/jobs/abc/download/a%00.txt", RouteMatch::BadParameter, nullptr, nullptr},
      {"GET", "/api/jobs/abc/download/%zz", RouteMatch::BadParameter, nullptr, nullptr},
      {"GET", "/api/jobs/abc/download/../../etc/passwd", RouteMatch::NotFound, nullptr, nullptr},
      {"GET", "/api/jobs/abc/download/", RouteMatch::BadParameter, nullptr, nullptr},
      {"GET", "/api/jobs/", RouteMatch::BadParameter, nullptr, nullptr},
      {"PUT", "/api/jobs/abc", RouteMatch::MethodNotAllowed, nullptr, nullptr},
      {"GET", "/api/other", RouteMatch::NotFound, nullptr, nullptr},
      {"GET", "/api/jobs/abc/progress", RouteMatch::MethodNotAllowed, nullptr, nullptr},
  };
  const Router router = make_router();
  for (const auto& c : cases) {
    auto m = router.match(c.method, c.path);
    EXPECT_EQ(m.kind, c.kind) << c.method << ' ' << c.path;
    if (c.job_id) {
      EXPECT_EQ(m.params["job_id"], c.job_id) << c.path;
    }
    if (c.filename) {
      EXPECT_EQ(m.params["filename"], c.filename) << c.path;
    }
  }
  // The third argument asks for a socket route. The progress path is then found, while a plain
  // HTTP route answers MethodNotAllowed.
  EXPECT_EQ(router.match("GET", "/api/jobs/abc/progress", true).kind, RouteMatch::Found);
  EXPECT_EQ(router.match("GET", "/api/jobs/abc", true).kind, RouteMatch::MethodNotAllowed);
}

TEST(Router, HandlerExceptionBecomesJson500) {
  const Router router = make_router();
  auto m = router.match("GET", "/api/boom");
  ASSERT_EQ(m.kind, RouteMatch::Found);
  Request req;
  req.method = "GET";
  req.path = "/api/boom";
  auto res = Router::invoke(*m.route, req);
  EXPECT_EQ(res.status, 500);
  // The exception's text is not passed on; the reply holds only a generic detail.
  EXPECT_EQ(nlohmann::json::parse(res.body)["detail"], "Internal server error");
  EXPECT_EQ(res.headers["content-type"], "application/json");
}

// What a handler's exception answers: a full disk, from a file write or from SQLite,
// is 507 with a detail that says so; anything else stays a bare 500.
TEST(Router, AFullDiskFromAnyWriteBecomes507) {
  SQLite::Database db(":memory:", SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
  db.exec("CREATE TABLE t (data BLOB)");
  // Caps the database at its current page count, so inserting a blob of about 1 MB fails with
  // SQLite's full error.
  db.exec("PRAGMA max_page_count = " + std::to_string(db.execAndGet("PRAGMA page_count").getInt()));
  struct Case {
    const char* name;
    std::function<void()> fail;
    int status;
    std::string detail;
  };
  // ENOSPC, EDQUOT and SQLite's full error become 507 whether they arrive as system_error,
  // filesystem_error or a SQLite exception. Other I/O and SQLite errors stay a 500.
  const std::vector<Case> cases = {
      {"sqlite_full", [&] { db.exec("INSERT INTO t VALUES (zeroblob(1000000))"); }, 507, kDiskFullDetail},
      {"file_write_enospc",
       [] {
         const int fd = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
         // A write to /dev/full fails with ENOSPC, and that errno is wrapped the way a real file
         // write would report it.
         const int err = ::write(fd, "x", 1) < 0 ? errno : 0;
         ::close(fd);
         throw std::system_error(err, std::generic_category(), "cannot write Council.srt");
       },
       507, kDiskFullDetail},
      {"quota", [] { throw std::filesystem::filesystem_error("copy", std::error_code(EDQUOT, std::generic_category())); },
       507, kDiskFullDetail},
      {"other_io_error", [] { throw std::system_error(EIO, std::generic_category(), "cannot write"); }, 500,
       "Internal server error"},
      {"other_sqlite_error", [&] { db.exec("INSERT INTO missing VALUES (1)"); }, 500, "Internal server error"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto res = answer_of_failing_write(c.fail);
    EXPECT_EQ(res.status, c.status);
    EXPECT_EQ(nlohmann::json::parse(res.body)["detail"], c.detail);
  }
}

// A database another program holds locked answers 503 with a Retry-After; one that cannot
// be written says so; both come from real SQLite failures on a file.
TEST(Router, ALockedOrReadOnlyDatabaseSaysSo) {
  const auto path = std::filesystem::temp_directory_path() / ("router-db-" + std::to_string(::getpid()) + ".db");
  std::filesystem::remove(path);
  // Three connections to one file: owner takes the write lock, writer is then blocked by it, and
  // read_only cannot write at all.
  SQLite::Database owner(path.string(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
  owner.exec("CREATE TABLE t (x INTEGER)");
  SQLite::Database writer(path.string(), SQLite::OPEN_READWRITE);
  SQLite::Database read_only(path.string(), SQLite::OPEN_READONLY);
  struct Case {
    const char* name;
    std::function<void()> fail;
    int status;
    std::string detail;
    bool retry_after;
  };
  const std::vector<Case> cases = {
      {"busy",
       [&] {
         // BEGIN IMMEDIATE takes the write lock, so writer's insert fails as busy. The catch rolls
         // back to release the lock before rethrowing to the router, so later cases are not
         // blocked.
         owner.exec("BEGIN IMMEDIATE");
         try {
           writer.exec("INSERT INTO t VALUES (1)");
         } catch (...) {
           owner.exec("ROLLBACK");
           throw;
         }
       },
       503, kDatabaseBusyDetail, true},
      {"read_only", [&] { read_only.exec("INSERT INTO t VALUES (1)"); }, 500, kDatabaseReadOnlyDetail, false},
      {"other_sqlite_error", [&] { writer.exec("INSERT INTO missing VALUES (1)"); }, 500, "Internal server error",
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto res = answer_of_failing_write(c.fail);
    EXPECT_EQ(res.status, c.status);
    EXPECT_EQ(nlohmann::json::parse(res.body)["detail"], c.detail);
    // Only the busy case must tell the client when to try again.
    EXPECT_EQ(res.headers.count("Retry-After"), c.retry_after ? 1u : 0u);
  }
  std::filesystem::remove(path);
}

TEST(ParseQuery, DecodesEveryEncoding) {
  struct Case {
    const char* query;
    std::map<std::string, std::string> expected;
  };
  // In a query, + becomes a space, unlike in path parameters. A key without = gets an empty value.
  const Case cases[] = {
      {"", {}},
      {"name=Anna%20M%26M", {{"name", "Anna M&M"}}},
      {"q=budget+vote&limit=5", {{"q", "budget vote"}, {"limit", "5"}}},
      {"status=review", {{"status", "review"}}},
      {"flag", {{"flag", ""}}},
  };
  for (const auto& c : cases) {
    auto q = parse_query(c.query);
    ASSERT_TRUE(q) << c.query;
    EXPECT_EQ(*q, c.expected) << c.query;
  }
  // One broken escape fails the whole query instead of skipping that pair.
  EXPECT_FALSE(parse_query("a=%zz"));
}

// A decoded name or value that is not UTF-8 is a 400 naming it, before any handler stores or
// echoes it; the path's parameters the same.
TEST(ParseQuery, RefusesTextThatIsNotUtf8) {
  struct Case {
    const char* query;
    const char* detail;  // nullptr: accepted
  };
  // Each bad value is reported with its parameter's decoded name. A bad name is reported without
  // quoting it, and a broken escape keeps its own message. Valid multi-byte text passes.
  const Case cases[] = {
      {"editor_name=%ff", "The query parameter \"editor_name\" is not valid UTF-8"},
      {"q=b%C3ase", "The query parameter \"q\" is not valid UTF-8"},
      {"limit=5&q=%ED%A0%80", "The query parameter \"q\" is not valid UTF-8"},
      {"%C0%AF=1", "A query parameter's name is not valid UTF-8"},
      {"a=%zz", "Malformed query string"},
      {"editor_name=J%C3%B6rg&q=%CE%B2%CE%AC%CF%83%CE%B7", nullptr},
  };
  for (const auto& c : cases) {
    const auto q = parse_query(c.query);
    ASSERT_EQ(q.ok(), c.detail == nullptr) << c.query;
    if (c.detail) {
      EXPECT_EQ(q.error().status, 400) << c.query;
      EXPECT_EQ(q.error().detail, c.detail) << c.query;
    }
  }

  Router router;
  router.add("GET", "/api/files/{filename}", [](Request&) { return Response::no_content(); });
  // Path parameters go through the same UTF-8 check and name the parameter in detail.
  const auto bad = router.match("GET", "/api/files/a%ffb.txt");
  EXPECT_EQ(bad.kind, RouteMatch::BadParameter);
  EXPECT_EQ(bad.detail, "The path parameter \"filename\" is not valid UTF-8");
  EXPECT_EQ(router.match("GET", "/api/files/M%C3%A4rz.txt").kind, RouteMatch::Found);
}

TEST(Cors, AllowsOnlyListedOriginsOnEveryStatus) {
  // The listed origin is written with a trailing slash yet matches without it. The app scheme and
  // loopback hosts on any port, or none, are allowed without being listed, but only over http.
  const CorsPolicy policy({"http://192.168.1.20:5173/"});
  struct Case {
    const char* origin;
    bool allowed;
  };
  const Case cases[] = {
      {"app://localhost", true},
      {"http://localhost:5173", true},
      {"http://127.0.0.1:8080", true},
      {"http://[::1]:3000", true},
      {"http://localhost", true},
      {"http://192.168.1.20:5173", true},
      {"http://192.168.1.21:5173", false},
      {"http://localhost.evil.example", false},
      {"http://localhost:80abc", false},
      {"https://localhost:5173", false},
      {"null", false},
      {"app://localhost.evil", false},
  };
  for (const auto& c : cases) {
    // Each origin is tried on a success and two error statuses, so error replies make the same
    // decision about the header.
    for (int status : {200, 404, 500}) {
      Request req;
      req.headers["origin"] = c.origin;
      Response res = status == 200 ? Response::json(200, {}) : Response::error(status, "x");
      policy.apply(req, res);
      if (c.allowed) {
        EXPECT_EQ(res.headers["access-control-allow-origin"], c.origin) << c.origin << ' ' << status;
      } else {
        EXPECT_EQ(res.headers.count("access-control-allow-origin"), 0u) << c.origin << ' ' << status;
      }
      // An allowed origin is echoed back exactly, and no case may get the wildcard.
      EXPECT_NE(res.headers["access-control-allow-origin"], "*");
    }
  }
}

TEST(Cors, Preflight) {
  const CorsPolicy policy;
  Request req;
  req.method = "OPTIONS";
  req.headers["origin"] = "app://localhost";
  // Asking for private network access must be answered with the matching allow header.
  req.headers["access-control-request-private-network"] = "true";
  auto res = policy.preflight(req);
  EXPECT_EQ(res.status, 204);
  EXPECT_EQ(res.headers["access-control-allow-methods"], "GET, POST, PUT, DELETE, OPTIONS");
  EXPECT_EQ(res.headers["access-control-allow-headers"], "Content-Type");
  EXPECT_FALSE(res.headers["access-control-max-age"].empty());
  EXPECT_EQ(res.headers["access-control-allow-private-network"], "true");

  // A refused origin gets neither the allow-origin header nor the method list.
  req.headers["origin"] = "http://evil.example";
  res = policy.preflight(req);
  EXPECT_EQ(res.headers.count("access-control-allow-origin"), 0u);
  EXPECT_EQ(res.headers.count("access-control-allow-methods"), 0u);
}

}  // namespace
}  // namespace quorvel::http
