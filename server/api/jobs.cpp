#include <cctype>
#include <iostream>
#include <variant>

#include "api/job_queue.h"
#include "api/model_catalog.h"
#include "api/routes.h"
#include "http/range.h"
#include "jobs/options.h"
#include "jobs/worker_pool.h"
#include "store/clock.h"

namespace quorvel {
namespace {

using http::Request;
using http::Response;

// The stored input keeps a harmless form of the original extension, so that
// decoders that look at it still can; the rest of the name is the server's own.
std::string input_name_for(const std::string& original) {
  std::string ext;
  auto dot = original.rfind('.');
  if (dot != std::string::npos && original.size() - dot <= 9) {
    for (char c : original.substr(dot + 1))
      if (std::isalnum(static_cast<unsigned char>(c))) ext += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return ext.empty() ? "input" : "input." + ext;
}

Response submit(Services& s, Request& req) {
  const auto* file = req.file("file");
  if (!file) return Response::error(400, "No file was uploaded (form field \"file\")");
  if (file->size == 0) return Response::error(400, "The uploaded file is empty");
  auto parsed = parse_job_form(req.form);
  if (auto* why = std::get_if<std::string>(&parsed)) return Response::error(400, *why);
  auto options = std::get<TranscriptionOptions>(std::move(parsed));

  if (options.language && !s.workers.supports_language(*options.language))
    return Response::error(400, "Language \"" + *options.language + "\" is not available: the installed engine " +
                                    s.workers.engine_name() + " recognises only US English (\"en\")");

  const auto created = queue_job(s, file->path, file->filename.empty() ? "upload" : file->filename,
                                 static_cast<std::int64_t>(file->size), options);
  return Response::json(200, job_to_json(created));
}

Response list(Services& s) {
  auto out = nlohmann::json::array();
  for (const auto& j : s.jobs.list()) out.push_back(job_to_json(j));
  return Response::json(200, out);
}

Response not_found() { return Response::error(404, "Job not found"); }

Response get_one(Services& s, Request& req) {
  auto job = s.jobs.get(*req.param("job_id"));
  return job ? Response::json(200, job_to_json(*job)) : not_found();
}

Response result(Services& s, Request& req) {
  const auto& id = *req.param("job_id");
  auto job = s.jobs.get(id);
  if (!job) return not_found();
  if (job->status == "failed") return Response::error(409, "The job failed: " + job->error.value_or("unknown reason"));
  if (job->status != "complete") return Response::error(409, "The job is not complete yet (" + job->status + ")");
  auto r = s.jobs.result(id);
  if (!r) return Response::error(500, "The job's result is missing");
  return Response::json(200, *r);
}

Response remove(Services& s, Request& req) {
  const auto& id = *req.param("job_id");
  if (!s.jobs.remove(id)) return not_found();
  s.workers.cancel(id);
  s.hub.forget(id);
  s.blobs.remove_job(id);
  std::cerr << "job " << id << ": deleted\n";
  return Response::no_content();
}

Response download(Services& s, Request& req) {
  const auto& id = *req.param("job_id");
  const auto& name = *req.param("filename");
  if (!s.jobs.get(id)) return not_found();
  if (!s.jobs.file_format(id, name)) return Response::error(404, "File not found");
  return http::file_response(req, s.blobs.job_outputs(id) / name, name);
}

http::SocketAccept progress(Services& s, const Request& req) {
  const std::string id = *req.param("job_id");
  auto job = s.jobs.get(id);
  if (!job) return {not_found(), {}};
  double p = job->progress;
  std::string message = job->progress_message.value_or("");
  bool final = false;
  if (job->status == "complete") {
    p = 1;
    message = "Complete";
    final = true;
  } else if (job->status == "failed") {
    p = -1;
    message = job->error.value_or("Failed");
    final = true;
  } else if (job->status == "queued") {
    p = 0;
    message = "Queued";
  }
  return {std::nullopt, [&s, id, p, message, final](std::shared_ptr<http::SocketChannel> channel) {
            s.hub.subscribe(id, std::move(channel), p, message, final);
          }};
}

}  // namespace

JobRecord queue_job(Services& s, const std::filesystem::path& staged, const std::string& original_name,
                    std::int64_t file_size, const TranscriptionOptions& options) {
  NewJob job;
  job.id = new_id();
  job.original_filename = original_name;
  job.file_size = file_size;
  job.requested_model = options.model;
  job.model = s.models.engine_for(options.model);
  job.options_json = options_to_json(options).dump();
  job.input_blob = input_name_for(job.original_filename);
  s.blobs.adopt_upload(staged, job.id, job.input_blob);
  JobRecord created;
  try {
    created = s.jobs.create(job);
  } catch (...) {
    s.blobs.remove_job(job.id);
    throw;
  }
  s.workers.wake();
  std::cerr << "job " << created.id << ": queued (" << created.file_size << " bytes)\n";
  return created;
}

void register_job_routes(http::Router& router, Services& s) {
  http::RouteOptions upload{http::BodyKind::Multipart, s.settings.max_upload_bytes};
  router.add("POST", "/api/jobs", [&s](Request& r) { return submit(s, r); }, upload);
  http::RouteOptions listed;
  listed.version = [&s] { return s.db.change_count(); };  // polled by every client; rebuilt only after a write
  router.add("GET", "/api/jobs", [&s](Request&) { return list(s); }, listed);
  router.add("GET", "/api/jobs/{job_id}", [&s](Request& r) { return get_one(s, r); });
  router.add("GET", "/api/jobs/{job_id}/result", [&s](Request& r) { return result(s, r); });
  router.add("DELETE", "/api/jobs/{job_id}", [&s](Request& r) { return remove(s, r); });
  router.add("GET", "/api/jobs/{job_id}/download/{filename}", [&s](Request& r) { return download(s, r); });
  router.add_socket("/api/jobs/{job_id}/progress", [&s](const Request& r) { return progress(s, r); });
}

}  // namespace quorvel
