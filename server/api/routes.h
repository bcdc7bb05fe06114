#pragma once

#include "http/router.h"
#include "services/services.h"

namespace quorvel {

// One registration function per domain; each adds its own routes.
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
