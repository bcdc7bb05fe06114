#include <iostream>
#include <optional>
#include <variant>

#include "api/respond.h"
#include "api/routes.h"
#include "http/range.h"
#include "jobs/options.h"
#include "jobs/worker_pool.h"
#include "services/job_queue.h"

namespace quorvel {
namespace {

using http::Request;
using http::Response;

nlohmann::json nullable(const std::optional<std::string>& v) {
  return v ? nlohmann::json(*v) : nlohmann::json(nullptr);
}

// The `Job` record as the client reads it.
nlohmann::json job_to_json(const JobRecord& j) {
  return {
      {"id", j.id},
      {"status", to_text(j.status)},
      {"original_filename", j.original_filename},
      {"file_size", j.file_size},
      {"model", j.model},
      {"requested_model", j.requested_model},
      {"created_at", j.created_at},
      {"updated_at", j.updated_at},
      {"completed_at", nullable(j.completed_at)},
      {"progress", j.progress},
      {"progress_message", nullable(j.progress_message)},
      {"error", nullable(j.error)},
  };
}

Error job_not_found() { return not_found("Job not found"); }

Result<JobRecord> find_job(Services& s, const Request& req) {
  auto job = s.jobs.get(*req.param("job_id"));
  if (!job) return job_not_found();
  return std::move(*job);
}

Response submit(Services& s, Request& req) {
  const auto* file = req.file("file");
  if (!file) return respond(bad_request("No file was uploaded (form field \"file\")"));
  if (file->size == 0) return respond(bad_request("The uploaded file is empty"));
  auto parsed = parse_job_form(req.form);
  if (!parsed) return respond(parsed.error());
  const auto& options = *parsed;

  if (options.language && !s.workers.supports_language(*options.language))
    return respond(bad_request("Language \"" + *options.language + "\" is not available: the installed engine " +
                               s.workers.engine_name() + " recognises only US English (\"en\")"));

  const auto created = queue_job(s, file->path, file->filename.empty() ? "upload" : file->filename,
                                 static_cast<std::int64_t>(file->size), options);
  return Response::json(200, job_to_json(created));
}

Response list(Services& s) {
  auto out = nlohmann::json::array();
  for (const auto& j : s.jobs.list()) out.push_back(job_to_json(j));
  return Response::json(200, out);
}

Response get_one(Services& s, Request& req) { return respond(find_job(s, req), job_to_json); }

Result<nlohmann::json> job_result(Services& s, const Request& req) {
  auto job = find_job(s, req);
  if (!job) return job.error();
  if (job->status == JobStatus::Failed) return conflict("The job failed: " + job->error.value_or("unknown reason"));
  if (job->status != JobStatus::Complete)
    return conflict("The job is not complete yet (" + std::string(to_text(job->status)) + ")");
  auto r = s.jobs.result(job->id);
  if (!r) return Error{500, "The job's result is missing"};
  return std::move(*r);
}

Response remove(Services& s, Request& req) {
  const auto& id = *req.param("job_id");
  if (!s.jobs.remove(id)) return respond(job_not_found());
  s.workers.cancel(id);
  s.hub.forget(id);
  s.blobs.remove_job(id);
  std::cerr << "job " << id << ": deleted\n";
  return Response::no_content();
}

Response download(Services& s, Request& req) {
  const auto& id = *req.param("job_id");
  const auto& name = *req.param("filename");
  if (!s.jobs.get(id)) return respond(job_not_found());
  if (!s.jobs.file_format(id, name)) return respond(not_found("File not found"));
  return http::file_response(req, s.blobs.job_outputs(id) / name, name);
}

http::SocketAccept progress(Services& s, const Request& req) {
  const std::string id = *req.param("job_id");
  auto job = s.jobs.get(id);
  if (!job) return {respond(job_not_found()), {}};
  double p = job->progress;
  std::string message = job->progress_message.value_or("");
  bool final = false;
  if (job->status == JobStatus::Complete) {
    p = 1;
    message = "Complete";
    final = true;
  } else if (job->status == JobStatus::Failed) {
    p = -1;
    message = job->error.value_or("Failed");
    final = true;
  } else if (job->status == JobStatus::Queued) {
    p = 0;
    message = "Queued";
  }
  return {std::nullopt, [&s, id, p, message, final](std::shared_ptr<http::SocketChannel> channel) {
            s.hub.subscribe(id, std::move(channel), p, message, final);
          }};
}

}  // namespace

void register_job_routes(http::Router& router, Services& s) {
  http::RouteOptions upload{http::BodyKind::Multipart, s.settings.max_upload_bytes};
  router.add(
      "POST", "/api/jobs", [&s](Request& r) { return submit(s, r); }, upload);
  http::RouteOptions listed;
  listed.version = [&s] { return s.db.change_count(); };  // polled by every client; rebuilt only after a write
  router.add(
      "GET", "/api/jobs", [&s](Request&) { return list(s); }, listed);
  router.add("GET", "/api/jobs/{job_id}", [&s](Request& r) { return get_one(s, r); });
  router.add("GET", "/api/jobs/{job_id}/result", [&s](Request& r) { return respond(job_result(s, r)); });
  router.add("DELETE", "/api/jobs/{job_id}", [&s](Request& r) { return remove(s, r); });
  router.add("GET", "/api/jobs/{job_id}/download/{filename}", [&s](Request& r) { return download(s, r); });
  router.add_socket("/api/jobs/{job_id}/progress", [&s](const Request& r) { return progress(s, r); });
}

}  // namespace quorvel
