// The page's content security policy and the content filter that narrows it.
//
// A policy source cannot name an address range, and CSP source matching lets "http://h:*" admit
// https and "ws://h:*" admit wss as well. So the policy carries the broad plain schemes "http:" and
// "ws:" where the 192.168 network belongs, and a content filter in the web view admits only the
// loopback names and 192.168.N.N over plain HTTP and WebSocket, blocking every secure scheme.
#include "config/app_config.h"

namespace velmora::config {

std::string_view content_security_policy() {
  return "default-src 'self'; "
         "connect-src 'self' http://localhost:* http://127.0.0.1:* ws://localhost:* "
         "ws://127.0.0.1:* http: ws:; "
         "style-src 'self' 'unsafe-inline'; "
         "img-src 'self' data: blob:; "
         "media-src 'self' blob: http://localhost:* http://127.0.0.1:* http:; "
         "script-src 'self'";
}

// Content-blocker rules, applied in order. The regex dialect has no alternation, hence one rule
// per host form. A user-info part ("http://127.0.0.1@host/") would make a foreign host look local,
// so any authority carrying "@" is blocked again after the allowances.
std::string_view content_filter_rules() {
  return R"json([
  {"trigger": {"url-filter": "^https?://"}, "action": {"type": "block"}},
  {"trigger": {"url-filter": "^wss?://"}, "action": {"type": "block"}},
  {"trigger": {"url-filter": "^https?://localhost[:/]"}, "action": {"type": "ignore-previous-rules"}},
  {"trigger": {"url-filter": "^https?://127\\.0\\.0\\.1[:/]"}, "action": {"type": "ignore-previous-rules"}},
  {"trigger": {"url-filter": "^https?://192\\.168\\.[0-9]+\\.[0-9]+[:/]"}, "action": {"type": "ignore-previous-rules"}},
  {"trigger": {"url-filter": "^wss?://localhost[:/]"}, "action": {"type": "ignore-previous-rules"}},
  {"trigger": {"url-filter": "^wss?://127\\.0\\.0\\.1[:/]"}, "action": {"type": "ignore-previous-rules"}},
  {"trigger": {"url-filter": "^wss?://192\\.168\\.[0-9]+\\.[0-9]+[:/]"}, "action": {"type": "ignore-previous-rules"}},
  {"trigger": {"url-filter": "^https://"}, "action": {"type": "block"}},
  {"trigger": {"url-filter": "^wss://"}, "action": {"type": "block"}},
  {"trigger": {"url-filter": "^[a-z]+://[^/]*@"}, "action": {"type": "block"}}
])json";
}

}  // namespace velmora::config
