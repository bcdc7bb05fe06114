/*
 * Serves transcript search over HTTP through four routes, each bound to a member of one
 * SearchHandlers object that owns a SearchStore over the shared database. find_lines first turns
 * the query string into a SearchFilter, so a bad date or paging value is refused with 400 before
 * the store is touched, and only then builds a match expression from the q text. suggest completes
 * the last word of q from the store's indexed words. reindex rebuilds the index and reports how
 * many lines it covered and how long that took.
 */
#include <chrono>
#include <iostream>
#include <memory>

#include "api/member_routes.h"
#include "api/request_body.h"
#include "api/respond.h"
#include "api/routes.h"
#include "api/search_json.h"
#include "api/search_params.h"
#include "search/query.h"
#include "store/search_store.h"

namespace quorvel {
namespace {

using json = nlohmann::json;
using http::Request;
using http::Response;

// Upper bound for limit, so a single page never asks the store for more than 500 hits.
constexpr int kMaxPage = 500;
constexpr int kSuggestions = 10;

// Checks run in order and the first failure is returned as is; absent values take defaults, limit
// 50 and offset 0. For example, limit=0 yields 400 "limit must be a whole number from 1 to 500".
Result<SearchFilter> search_filter(const Request& r) {
  SearchFilter f;
  f.speaker = query_text(r, "speaker");
  f.document_id = query_text(r, "document_id");
  f.category = query_text(r, "category");
  auto from = query_date(r, "date_from");
  if (!from) return from.error();
  auto to = query_date(r, "date_to");
  if (!to) return to.error();
  f.date_from = *from;
  f.date_to = *to;
  auto limit = query_int(r, "limit", 1, kMaxPage, 50);
  if (!limit) return limit.error();
  auto offset = query_int(r, "offset", 0, 1'000'000'000, 0);
  if (!offset) return offset.error();
  f.limit = *limit;
  f.offset = *offset;
  return f;
}

class SearchHandlers {
 public:
  explicit SearchHandlers(Database& db) : store_(db) {}

  Response find_lines(const Request& r) {
    auto filter = search_filter(r);
    if (!filter) return respond(filter.error());
    // A missing q is read as empty text before it is split into terms and turned into the store's
    // match expression.
    const std::string match = search::match_expression(search::query_terms(query_value(r, "q").value_or("")));
    const auto page = store_.search(match, *filter);
    return Response::json(200, {{"results", list_json(page.hits)}, {"total", page.total}});
  }

  Response speakers(const Request& r) {
    return Response::json(200, {{"speakers", store_.speakers(query_text(r, "document_id"))}});
  }

  Response suggest(const Request& r) {
    json out = json::array();
    // Without q, or when completion_of finds nothing to complete, the answer is an empty
    // suggestions array rather than an error.
    if (const auto q = query_value(r, "q")) {
      // Each suggestion is c->head followed by a stored word that starts with c->prefix, at most
      // kSuggestions of them.
      if (const auto c = search::completion_of(*q))
        for (const auto& word : store_.words_starting(c->prefix, kSuggestions)) out.push_back(c->head + word);
    }
    return Response::json(200, {{"suggestions", out}});
  }

  Response reindex(const Request&) {
    // steady_clock measures elapsed time and does not move with changes to the wall clock.
    const auto started = std::chrono::steady_clock::now();
    const auto lines = store_.reindex();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::cerr << "search: reindexed " << lines << " line(s) in " << seconds << " s\n";
    return Response::json(200, {{"indexed_lines", lines}, {"seconds", seconds}});
  }

 private:
  SearchStore store_;
};

}  // namespace

void register_search_routes(http::Router& router, Services& services) {
  // All four routes share this one handler object, and with it one SearchStore.
  auto on = member_routes(router, std::make_shared<SearchHandlers>(services.db));
  on("GET", "/api/search", &SearchHandlers::find_lines);
  on("GET", "/api/search/speakers", &SearchHandlers::speakers);
  on("GET", "/api/search/suggest", &SearchHandlers::suggest);
  on("POST", "/api/search/reindex", &SearchHandlers::reindex);
}

}  // namespace quorvel
