/*
 * Checks the HTTP front door's refusals. host_of must turn a Host header into a bare lowercase
 * name or address, or nothing. HostPolicy must then accept only loopback and the names and
 * addresses the server was given. The WebSocket handshake check must refuse bad version or key
 * headers with a JSON detail. connection_budget must keep open connections below the process's
 * descriptor limit.
 */
#include <gtest/gtest.h>

#include "http/handshake.h"
#include "http/host_check.h"
#include "http/open_files.h"

namespace quorvel::http {
namespace {

// The cases show how a header is normalised: it is lowercased, outer spaces are trimmed and a
// trailing dot is dropped. A valid port is removed and an IPv6 address loses its brackets. An
// empty header, an IPv6 address without brackets, a bad port, spaces inside, '@', '/' and
// comma-joined headers all give nullopt.
TEST(HostOf, SplitsHostAndPort) {
  struct Case {
    const char* header;
    std::optional<std::string> host;
  };
  const Case cases[] = {
      {"127.0.0.1:8765", "127.0.0.1"},
      {"LOCALHOST", "localhost"},
      {"localhost.:8765", "localhost"},
      {"[::1]:8765", "::1"},
      {"[::1]", "::1"},
      {" office.lan ", "office.lan"},
      {"", std::nullopt},
      {"::1", std::nullopt},  // an IPv6 address needs brackets
      {"[::1", std::nullopt},
      {"[::1]x", std::nullopt},
      {"[not-an-address]", std::nullopt},
      {"host:port", std::nullopt},
      {"host:123456", std::nullopt},
      {"a b", std::nullopt},
      {"user@host", std::nullopt},
      {"host/path", std::nullopt},
      {"a.example, b.example", std::nullopt},  // two Host headers joined
  };
  // The header is printed in quotes so the cases that differ only by spaces can be told apart.
  for (const auto& c : cases) EXPECT_EQ(host_of(c.header), c.host) << '"' << c.header << '"';
}

TEST(HostPolicy, AnswersOnlyNamesTheServerIsKnownBy) {
  const HostPolicy policy({"office.lan", "Archive.Example.", "192.168.1.20"}, {"10.0.0.5", "fe80::1"});
  struct Case {
    const char* host;
    bool allowed;
  };
  const Case cases[] = {
      {"localhost", true},
      {"app.localhost", true},
      {"127.0.0.1", true},
      {"127.8.9.10", true},
      {"::1", true},
      {"::ffff:127.0.0.1", true},
      {"office.lan", true},
      {"OFFICE.LAN", true},
      {"archive.example", true},
      {"192.168.1.20", true},
      {"10.0.0.5", true},
      {"::ffff:10.0.0.5", true},
      {"fe80:0:0::1", true},
      {"attacker.example", false},
      {"localhost.attacker.example", false},
      {"127.0.0.1.attacker.example", false},
      {"office.lan.attacker.example", false},
      {"lan", false},
      {"128.0.0.1", false},
      {"10.0.0.6", false},
      {"::2", false},
      {"0.0.0.0", false},
  };
  for (const auto& c : cases) EXPECT_EQ(policy.allows(c.host), c.allowed) << c.host;
}

// A wildcard listener expands to the machine's own interfaces, loopback included. A specific
// address is returned as it is, and an IPv6 address without its brackets.
TEST(HostPolicy, WildcardListenerKnowsItsInterfaces) {
  const auto own = listening_addresses("0.0.0.0");
  EXPECT_NE(std::find(own.begin(), own.end(), "127.0.0.1"), own.end());
  EXPECT_EQ(listening_addresses("192.168.1.20"), std::vector<std::string>{"192.168.1.20"});
  EXPECT_EQ(listening_addresses("[::1]"), std::vector<std::string>{"::1"});
}

// A null header pointer leaves the header absent. Version 12 gets 426 with a
// "sec-websocket-version: 13" header. Missing headers, keys of 16 or 28 characters instead of 24,
// and a '*' outside the base64 alphabet get 400.
TEST(WebSocketHandshake, RefusesWithDetail) {
  struct Case {
    const char* name;
    const char* version;
    const char* key;
    int status;  // 0: accepted
  };
  const Case cases[] = {
      {"good", "13", "dGhlIHNhbXBsZSBub25jZQ==", 0},
      {"version 12", "12", "dGhlIHNhbXBsZSBub25jZQ==", 426},
      {"no version", nullptr, "dGhlIHNhbXBsZSBub25jZQ==", 400},
      {"no key", "13", nullptr, 400},
      {"short key", "13", "dGhlIHNhbXBsZQ==", 400},
      {"long key", "13", "dGhlIHNhbXBsZSBub25jZQ==dGhl", 400},
      {"not base64", "13", "dGhlIHNhbXBsZSBub25j*Q==", 400},
  };
  for (const auto& c : cases) {
    Request req;
    if (c.version) req.headers["sec-websocket-version"] = c.version;
    if (c.key) req.headers["sec-websocket-key"] = c.key;
    const auto refusal = websocket_handshake_refusal(req);
    if (c.status == 0) {
      EXPECT_FALSE(refusal.has_value()) << c.name;
      continue;
    }
    ASSERT_TRUE(refusal.has_value()) << c.name;
    EXPECT_EQ(refusal->status, c.status) << c.name;
    // The parser is called with exceptions off, so a non-JSON body comes back discarded and fails
    // is_object() instead of throwing.
    const auto body = nlohmann::json::parse(refusal->body, nullptr, false);
    EXPECT_TRUE(body.is_object() && body.contains("detail") && body["detail"].is_string()) << c.name;
    if (c.status == 426) {
      EXPECT_EQ(refusal->headers.at("sec-websocket-version"), "13");
    }
  }
}

// Even a 64-descriptor limit leaves room for 8 connections. From 256 up, three descriptors per
// connection plus 64 in reserve must fit: for 1024 the budget is at most (1024 − 64) / 3 = 320.
TEST(ConnectionBudget, StaysWellBelowTheDescriptorLimit) {
  for (std::uint64_t limit : {64u, 256u, 1024u, 4096u, 65536u, 1048576u}) {
    const int budget = connection_budget(limit);
    EXPECT_GE(budget, 8) << limit;
    // Two descriptors per connection, one per progress socket and a reserve must fit.
    if (limit >= 256) {
      EXPECT_LE(static_cast<std::uint64_t>(budget) * 3 + 64, limit) << limit;
    }
  }
  EXPECT_LT(connection_budget(1024), connection_budget(4096));
}

}  // namespace
}  // namespace quorvel::http
