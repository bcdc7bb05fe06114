#pragma once
// The HTTP surface, one file per domain, each in the same shape:
//
//   api/<domain>.cpp       a `<Domain>Handlers` class (anonymous namespace) that holds what it
//                          needs from Services; one member `Response name(const Request&)` per
//                          route: parse, call one store or service method, respond. Bodies,
//                          fields and query values are read with api/request_body.h; every
//                          refusal goes out through respond() (api/respond.h).
//   api/<domain>_json.*    the wire form of the domain's records, `to_json(record)` beside the
//                          handlers (list_json() makes an array of them). JSON that a column
//                          stores or a progress socket sends stays with the code that writes it.
//   register_<domain>_routes(router, services)
//                          makes the handler object and binds each route to a member with
//                          member_routes (api/member_routes.h), route options and sockets
//                          included. It does nothing else: no start-up work (recovery, a
//                          first index build) and no second `add_` layer; tests register the
//                          same function over their own Services.
//
// Start-up work that must finish before the first request runs from main.cpp, before the
// routes are registered.

#include "http/router.h"
#include "services/services.h"

namespace quorvel {

void register_health_routes(http::Router& router, Services& services);
void register_job_routes(http::Router& router, Services& services);
void register_model_routes(http::Router& router, Services& services);
void register_speaker_routes(http::Router& router, Services& services);
void register_watch_routes(http::Router& router, Services& services);
void register_meeting_routes(http::Router& router, Services& services);
void register_minutes_routes(http::Router& router, Services& services);
void register_editorial_routes(http::Router& router, Services& services);
void register_marks_routes(http::Router& router, Services& services);
void register_editor_routes(http::Router& router, Services& services);
void register_search_routes(http::Router& router, Services& services);
void register_archive_routes(http::Router& router, Services& services);

inline void register_all_routes(http::Router& router, Services& services) {
  register_health_routes(router, services);
  register_job_routes(router, services);
  register_model_routes(router, services);
  register_speaker_routes(router, services);
  register_watch_routes(router, services);
  register_meeting_routes(router, services);
  register_minutes_routes(router, services);
  register_editorial_routes(router, services);
  register_marks_routes(router, services);
  register_editor_routes(router, services);
  register_search_routes(router, services);
  register_archive_routes(router, services);
}

}  // namespace quorvel
