#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel::http {

// The host part of a Host header, lower-cased, without port or IPv6 brackets;
// nullopt when the header is not a host with an optional numeric port.
std::optional<std::string> host_of(std::string_view header);

// localhost, *.localhost, 127.0.0.0/8, ::1 (and ::ffff:127.x.x.x).
bool is_loopback_host(std::string_view host);

// Which names a request may address. A browser tricked by a rebound DNS name sends
// that name as Host, so only names the server is known by are answered.
class HostPolicy {
 public:
  // `names`: extra host names (from --allowed-host); `addresses`: the server's own
  // addresses (the listening address, or every interface's when it listens on all).
  explicit HostPolicy(const std::vector<std::string>& names = {}, const std::vector<std::string>& addresses = {});

  bool allows(std::string_view host) const;

 private:
  std::vector<std::string> names_;
  std::vector<std::string> addresses_;  // in canonical text form
};

// The textual form of an IP address that compares equal for equal addresses, or
// nullopt when `text` is not an address.
std::optional<std::string> canonical_address(std::string_view text);

// The addresses `listen_host` answers on: itself, or with a wildcard every interface's.
std::vector<std::string> listening_addresses(const std::string& listen_host);

}  // namespace quorvel::http
