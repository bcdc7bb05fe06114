/*
 * Parses Host headers and decides whether a request's host may be served. host_of trims and
 * lower-cases the header and strips the port and IPv6 brackets. canonical_address rewrites any
 * IPv4 or IPv6 text into one inet_ntop form, with IPv4-mapped addresses turned into plain IPv4, so
 * that addresses can be compared as strings. HostPolicy keeps configured names and canonical
 * addresses, and allows checks loopback first, then addresses, then names. listening_addresses
 * supplies the address list for HostPolicy, reading every interface when the server binds a
 * wildcard.
 */
#include "http/host_check.h"
#include "http/ascii.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>

#include <algorithm>
#include <cctype>
#include <cstring>

namespace quorvel::http {
namespace {

bool all_digits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isdigit(c); });
}

// Only the digit count is checked: one to five digits.
bool valid_port(std::string_view s) { return all_digits(s) && s.size() <= 5; }

// A DNS name as written in a Host header: letters, digits, '-', '_' and dots.
bool valid_name(std::string_view s) {
  // 253 characters is the cap on a DNS name's text length.
  if (s.empty() || s.size() > 253) return false;
  return std::all_of(s.begin(), s.end(),
                     [](unsigned char c) { return std::isalnum(c) || c == '-' || c == '.' || c == '_'; });
}

// "example." and "example" name the same host; the trailing dot is dropped.
std::string without_final_dot(std::string s) {
  // A lone "." is kept as it is, so the result is never empty.
  if (s.size() > 1 && s.back() == '.') s.pop_back();
  return s;
}

}  // namespace

std::optional<std::string> host_of(std::string_view header) {
  while (!header.empty() && (header.front() == ' ' || header.front() == '\t')) header.remove_prefix(1);
  while (!header.empty() && (header.back() == ' ' || header.back() == '\t')) header.remove_suffix(1);
  if (header.empty()) return std::nullopt;
  if (header.front() == '[') {
    const auto close = header.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    const auto rest = header.substr(close + 1);
    // After ']' only nothing or ":port" may follow. "[::1]:8080" passes; "[::1]x" and "[::1]:"
    // fail.
    if (!rest.empty() && !(rest.front() == ':' && valid_port(rest.substr(1)))) return std::nullopt;
    const std::string inside = lower_ascii(header.substr(1, close - 1));
    in6_addr a6{};
    // The text inside the brackets must be an IPv6 address. It is returned lower-cased but not
    // canonical, for example "0:0:0:0:0:0:0:1"; canonical_address later turns that into "::1".
    if (::inet_pton(AF_INET6, inside.c_str(), &a6) != 1) return std::nullopt;
    return inside;
  }
  std::string_view name = header;
  // The last colon is taken as the port separator. An unbracketed "::1" splits into port "1" and
  // name ":", and that name fails valid_name.
  if (const auto colon = header.rfind(':'); colon != std::string_view::npos) {
    if (!valid_port(header.substr(colon + 1))) return std::nullopt;
    name = header.substr(0, colon);
  }
  if (!valid_name(name)) return std::nullopt;
  return without_final_dot(lower_ascii(name));
}

std::optional<std::string> canonical_address(std::string_view text_in) {
  std::string text(text_in);
  // Brackets are stripped so that "[::1]" parses; "[]" is too short and stays as it is.
  if (text.size() > 2 && text.front() == '[' && text.back() == ']') text = text.substr(1, text.size() - 2);
  char out[INET6_ADDRSTRLEN] = {};
  in_addr a4{};
  // inet_pton for AF_INET accepts only four dotted decimal parts, so text such as "127.1" is not
  // an address here.
  if (::inet_pton(AF_INET, text.c_str(), &a4) == 1 && ::inet_ntop(AF_INET, &a4, out, sizeof out)) return out;
  in6_addr a6{};
  if (::inet_pton(AF_INET6, text.c_str(), &a6) == 1) {
    // An IPv4-mapped address is the IPv4 address itself.
    if (IN6_IS_ADDR_V4MAPPED(&a6)) {
      std::memcpy(&a4, a6.s6_addr + 12, 4);
      if (::inet_ntop(AF_INET, &a4, out, sizeof out)) return out;
    }
    // inet_ntop gives the compressed lower-case form, so different spellings of one address end as
    // one string.
    if (::inet_ntop(AF_INET6, &a6, out, sizeof out)) return out;
  }
  return std::nullopt;
}

bool is_loopback_host(std::string_view host_in) {
  const std::string host = lower_ascii(host_in);
  if (host == "localhost") return true;
  // Browsers resolve these to loopback themselves, without asking DNS.
  const std::string suffix = ".localhost";
  // "app.localhost" matches. ".localhost" alone has the same length as the suffix and does not.
  if (host.size() > suffix.size() && host.compare(host.size() - suffix.size(), suffix.size(), suffix) == 0) return true;
  const auto address = canonical_address(host);
  if (!address) return false;
  if (*address == "::1") return true;
  in_addr a4{};
  return ::inet_pton(AF_INET, address->c_str(), &a4) == 1 && (ntohl(a4.s_addr) >> 24) == 127;
}

HostPolicy::HostPolicy(const std::vector<std::string>& names, const std::vector<std::string>& addresses) {
  for (const auto& n : names) {
    if (auto address = canonical_address(n))
      addresses_.push_back(*address);
    else
      names_.push_back(without_final_dot(lower_ascii(n)));
  }
  // Entries that are not addresses are dropped without error.
  for (const auto& a : addresses)
    if (auto address = canonical_address(a)) addresses_.push_back(*address);
}

bool HostPolicy::allows(std::string_view host) const {
  if (is_loopback_host(host)) return true;
  // A host that is an address is only compared with addresses_, never with names_.
  if (auto address = canonical_address(host))
    return std::find(addresses_.begin(), addresses_.end(), *address) != addresses_.end();
  const std::string name = without_final_dot(lower_ascii(host));
  return std::find(names_.begin(), names_.end(), name) != names_.end();
}

std::vector<std::string> listening_addresses(const std::string& listen_host) {
  const auto own = canonical_address(listen_host);
  // A specific address answers only as itself. A wildcard, or a listen_host that is not an address
  // at all, falls through to listing every interface.
  if (own && *own != "0.0.0.0" && *own != "::") return {*own};
  std::vector<std::string> out;
  ifaddrs* list = nullptr;
  // If interfaces cannot be listed, the result is empty.
  if (::getifaddrs(&list) != 0) return out;
  for (ifaddrs* i = list; i; i = i->ifa_next) {
    // An interface entry can carry no address, and such entries are skipped.
    if (!i->ifa_addr) continue;
    char text[INET6_ADDRSTRLEN] = {};
    if (i->ifa_addr->sa_family == AF_INET) {
      ::inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(i->ifa_addr)->sin_addr, text, sizeof text);
    } else if (i->ifa_addr->sa_family == AF_INET6) {
      ::inet_ntop(AF_INET6, &reinterpret_cast<sockaddr_in6*>(i->ifa_addr)->sin6_addr, text, sizeof text);
    } else {
      continue;
    }
    // Canonicalized so the entries equal what HostPolicy::allows compares against.
    if (auto address = canonical_address(text)) out.push_back(*address);
  }
  ::freeifaddrs(list);
  return out;
}

}  // namespace quorvel::http
