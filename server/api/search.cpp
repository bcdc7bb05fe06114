#include <chrono>
#include <iostream>

#include "api/respond.h"
#include "api/routes.h"
#include "api/search_params.h"
#include "search/query.h"
#include "store/search_store.h"

namespace quorvel {
namespace {

using json = nlohmann::json;
using http::Request;
using http::Response;

constexpr int kMaxPage = 500;
constexpr int kSuggestions = 10;

json hit_to_json(const SearchHitRecord& h) {
  json j = {{"document_id", h.document_id},
            {"document_name", h.document_name},
            {"segment_index", h.segment_index},
            {"text", h.text},
            {"speaker", h.speaker},
            {"start", h.start},
            {"end", h.end}};
  if (h.category) j["document_category"] = *h.category;
  return j;
}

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

Response find_lines(SearchStore& store, Request& r) {
  auto filter = search_filter(r);
  if (!filter) return respond(filter.error());
  const auto q = r.query.find("q");
  const std::string match = search::match_expression(search::query_terms(q == r.query.end() ? "" : q->second));
  const auto page = store.search(match, *filter);
  json results = json::array();
  for (const auto& h : page.hits) results.push_back(hit_to_json(h));
  return Response::json(200, {{"results", results}, {"total", page.total}});
}

Response speakers(SearchStore& store, Request& r) {
  return Response::json(200, {{"speakers", store.speakers(query_text(r, "document_id"))}});
}

Response suggest(SearchStore& store, Request& r) {
  json out = json::array();
  const auto q = r.query.find("q");
  if (q != r.query.end()) {
    if (const auto c = search::completion_of(q->second))
      for (const auto& word : store.words_starting(c->prefix, kSuggestions)) out.push_back(c->head + word);
  }
  return Response::json(200, {{"suggestions", out}});
}

Response reindex(SearchStore& store, Request&) {
  const auto started = std::chrono::steady_clock::now();
  const auto lines = store.reindex();
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  std::cerr << "search: reindexed " << lines << " line(s) in " << seconds << " s\n";
  return Response::json(200, {{"indexed_lines", lines}, {"seconds", seconds}});
}

}  // namespace

void register_search_routes(http::Router& router, Services& services) {
  auto store = std::make_shared<SearchStore>(services.db);
  // A database made before the index existed gets its index once, at start.
  if (store->needs_first_build()) std::cerr << "search: indexed " << store->reindex() << " transcript line(s)\n";
  auto on = [store](Response (*f)(SearchStore&, Request&)) { return [store, f](Request& r) { return f(*store, r); }; };
  router.add("GET", "/api/search", on(find_lines));
  router.add("GET", "/api/search/speakers", on(speakers));
  router.add("GET", "/api/search/suggest", on(suggest));
  router.add("POST", "/api/search/reindex", on(reindex));
}

}  // namespace quorvel
