/*
 * Implements the job HTTP API: upload and queue a file, list and fetch jobs, read a finished
 * result, download output files, delete a job and stream progress over a socket. One JobHandlers
 * instance is shared by every route through member_routes. It holds a reference to the Services
 * bundle and reaches the job store, blob storage, worker pool and progress hub through it. Missing
 * jobs become 404 errors through find_job or job_not_found, and respond turns Result errors into
 * HTTP responses.
 */
#include <iostream>
#include <memory>
#include <optional>
#include <variant>

#include "api/job_json.h"
#include "api/member_routes.h"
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

Error job_not_found() { return not_found("Job not found"); }

class JobHandlers {
 public:
  explicit JobHandlers(Services& s) : s_(s) {}

  // A missing or zero-byte upload is refused before the form options are parsed, so an empty file
  // with a bad form reports the empty file.
  Response submit(const Request& req) {
    const auto* file = req.file("file");
    if (!file) return respond(bad_request("No file was uploaded (form field \"file\")"));
    if (file->size == 0) return respond(bad_request("The uploaded file is empty"));
    auto parsed = parse_job_form(req.form);
    if (!parsed) return respond(parsed.error());
    const auto& options = *parsed;

    // A blank client filename is stored as "upload"; the size is cast to the signed 64-bit width
    // the job record keeps.
    const auto created = queue_job(s_, file->path, file->filename.empty() ? "upload" : file->filename,
                                   static_cast<std::int64_t>(file->size), options);
    if (!created) return respond(created.error());
    return Response::json(200, to_json(*created));
  }

  Response list(const Request&) { return Response::json(200, list_json(s_.jobs.list())); }

  Response get(const Request& req) {
    return respond(find_job(req), [](const JobRecord& j) { return to_json(j); });
  }

  Response result(const Request& req) { return respond(job_result(req)); }

  Response remove(const Request& req) {
    // The router fills job_id from the route pattern, so the parameter is dereferenced without a
    // check.
    const auto& id = *req.param("job_id");
    if (!s_.jobs.get(id)) return respond(job_not_found());
    // The files go first: on a full disk, removing the row needs the room they leave.
    s_.blobs.remove_job(id);
    // A false return from the store is answered with 404, the same as a job never found.
    if (!s_.jobs.remove(id)) return respond(job_not_found());
    // These run only once the row is gone: any worker on this id is stopped, and the hub drops its
    // state for the id.
    s_.workers.cancel(id);
    s_.hub.forget(id);
    s_.blobs.remove_job(id);  // whatever a running worker wrote before it stopped
    std::cerr << "job " << id << ": deleted\n";
    return Response::no_content();
  }

  Response download(const Request& req) {
    const auto& id = *req.param("job_id");
    const auto& name = *req.param("filename");
    if (!s_.jobs.get(id)) return respond(job_not_found());
    // Only a file name the store records for this job is served, so any other name gets 404 before
    // a path is built from it.
    if (!s_.jobs.file_format(id, name)) return respond(not_found("File not found"));
    return http::file_response(req, s_.blobs.job_outputs(id) / name, name);
  }

  http::SocketAccept progress(const Request& req) {
    const std::string id = *req.param("job_id");
    auto job = s_.jobs.get(id);
    if (!job) return {respond(job_not_found()), {}};
    // The first message a new subscriber gets is taken from the stored row. A complete job reads 1
    // and "Complete", a failed one reads -1 with its error (or "Failed" when none is stored), and
    // a queued one reads 0 and "Queued". A running job keeps its stored progress and message. Only
    // the first two are marked final.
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
    // No error response, plus a callback that subscribes the opened channel. It captures the id
    // and the snapshot by copy, because it may run after this method has returned; Services is
    // captured by reference.
    return {std::nullopt, [&s = s_, id, p, message, final](const std::shared_ptr<http::SocketChannel>& channel) {
              s.hub.subscribe(id, channel, p, message, final);
            }};
  }

 private:
  Result<JobRecord> find_job(const Request& req) {
    auto job = s_.jobs.get(*req.param("job_id"));
    if (!job) return job_not_found();
    return std::move(*job);
  }

  // Maps the job's state to an answer. A failed job is a conflict error carrying its stored error
  // (or "unknown reason"). Any other unfinished state is a conflict naming that state. A complete
  // job whose stored result cannot be read is a 500.
  Result<nlohmann::json> job_result(const Request& req) {
    auto job = find_job(req);
    if (!job) return job.error();
    if (job->status == JobStatus::Failed) return conflict("The job failed: " + job->error.value_or("unknown reason"));
    if (job->status != JobStatus::Complete)
      return conflict("The job is not complete yet (" + std::string(to_text(job->status)) + ")");
    auto r = s_.jobs.result(job->id);
    if (!r) return Error{500, "The job's result is missing"};
    return std::move(*r);
  }

  Services& s_;
};

}  // namespace

void register_job_routes(http::Router& router, Services& s) {
  auto on = member_routes(router, std::make_shared<JobHandlers>(s));
  // Uploads are parsed as multipart and capped at the configured max_upload_bytes.
  on("POST", "/api/jobs", &JobHandlers::submit, {http::BodyKind::Multipart, s.settings.max_upload_bytes});
  http::RouteOptions listed;
  listed.version = [&s] { return s.db.change_count(); };  // polled by every client; rebuilt only after a write
  on("GET", "/api/jobs", &JobHandlers::list, listed);
  on("GET", "/api/jobs/{job_id}", &JobHandlers::get);
  on("GET", "/api/jobs/{job_id}/result", &JobHandlers::result);
  on("DELETE", "/api/jobs/{job_id}", &JobHandlers::remove);
  on("GET", "/api/jobs/{job_id}/download/{filename}", &JobHandlers::download);
  // A socket route: progress answers either with an error response or with the callback that
  // subscribes the open channel.
  on.socket("/api/jobs/{job_id}/progress", &JobHandlers::progress);
}

}  // namespace quorvel
