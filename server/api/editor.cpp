// The segment editor's tools: a segment's waveform and the editors' hotkey maps.
#include <iostream>
#include <memory>

#include "api/member_routes.h"
#include "api/request_body.h"
#include "api/respond.h"
#include "api/routes.h"
#include "editorial/hotkeys.h"
#include "editorial/lifecycle.h"
#include "services/segment_waveform.h"
#include "store/editor_store.h"

namespace quorvel {
namespace {

using http::Request;
using http::Response;
using json = nlohmann::json;

// Sends a body that is already JSON text as it is, without building a json value.
Response json_text(int status, std::string body) {
  Response r;
  r.status = status;
  r.headers["content-type"] = "application/json";
  r.body = std::move(body);
  return r;
}

// Keeps the order the bindings are tried in, which a plain JSON object would sort away.
Response ordered(int status, const nlohmann::ordered_json& value) { return json_text(status, value.dump()); }

// Handlers for the segment editor. A single instance serves every route registered at the end, and
// the Services reference lets waveforms be made on demand.
class EditorHandlers {
 public:
  explicit EditorHandlers(Services& s) : s_(s), store_(s.db) {}

  // Served as kept; a segment kept before waveforms were made gets one on first ask.
  Response waveform(const Request& r) {
    const std::string& id = *r.param("segment_id");
    // A kept waveform is served at once; only a segment without one pays for making it.
    if (auto kept = store_.waveform(id)) return waveform_reply(id, *kept);
    auto made = make_segment_waveform(s_, id);
    if (!made) return respond(made.error());
    // The reply is read back from the store, so the first answer and every later one have the same
    // form.
    return stored_reply(id);
  }

  // Always makes the waveform again, replacing the kept one, and logs how many pairs it holds.
  Response regenerate(const Request& r) {
    const std::string& id = *r.param("segment_id");
    auto made = make_segment_waveform(s_, id);
    if (!made) return respond(made.error());
    std::cerr << "editor: waveform of segment " << id << " made again (" << *made << " pairs)\n";
    return stored_reply(id);
  }

  Response hotkeys(const Request& r) {
    auto editor = editor_name(r);
    if (!editor) return respond(editor.error());
    // An editor with no saved map gets whatever store_.hotkeys returns for that name.
    return ordered(200, {{"editor_name", *editor}, {"config", editorial::to_json(store_.hotkeys(*editor))}});
  }

  Response put_hotkeys(const Request& r) {
    auto editor = editor_name(r);
    if (!editor) return respond(editor.error());
    // Reading accepts any name that passes editor_name, but a map is only saved under a non-empty
    // one.
    if (editor->empty())
      return respond(bad_request("editor_name is required: set your name on the Editorial dashboard"));
    auto body = json_body(r);
    if (!body) return respond(body.error());
    if (!body->contains("config")) return respond(bad_request("config is required"));
    // The reply echoes the checked map, not the body as sent.
    auto map = editorial::checked_hotkey_map((*body)["config"]);
    if (!map) return respond(map.error());
    store_.put_hotkeys(*editor, *map);
    return ordered(200, {{"editor_name", *editor}, {"config", editorial::to_json(*map)}});
  }

  Response default_hotkeys(const Request&) {
    return ordered(200, {{"config", editorial::to_json(editorial::default_hotkeys())}});
  }

 private:
  static Result<std::string> editor_name(const Request& r) {
    auto name = query_value(r, "editor_name");
    // A missing parameter is refused; an empty one is let through to check_editor_name.
    if (!name) return bad_request("editor_name is required");
    // The name keys the stored map; one with control characters is never an editor's.
    if (auto named = editorial::check_editor_name(*name); !named) return named.error();
    return std::move(*name);
  }

  Response stored_reply(const std::string& id) {
    auto kept = store_.waveform(id);
    // Making the waveform can succeed and still leave nothing under this id; the reply is then a
    // plain not-found.
    if (!kept) return respond(not_found("Segment not found"));
    return waveform_reply(id, *kept);
  }

  // The kept peaks go out as stored, without being parsed again.
  static Response waveform_reply(const std::string& id, const std::string& peaks_json) {
    // The id is escaped through json's dump, while the peaks are spliced in raw, so the kept text
    // must already be valid JSON.
    return json_text(200, "{\"segment_id\":" + json(id).dump() + ",\"peaks\":" + peaks_json + "}");
  }

  Services& s_;
  EditorStore store_;
};

}  // namespace

void register_editor_routes(http::Router& router, Services& services) {
  auto h = std::make_shared<EditorHandlers>(services);
  auto on = member_routes(router, h);
  on("GET", "/api/editor/waveform/{segment_id}", &EditorHandlers::waveform);
  on("POST", "/api/editor/waveform/{segment_id}", &EditorHandlers::regenerate);
  on("GET", "/api/editor/hotkeys", &EditorHandlers::hotkeys);
  on("PUT", "/api/editor/hotkeys", &EditorHandlers::put_hotkeys);
  on("GET", "/api/editor/hotkeys/defaults", &EditorHandlers::default_hotkeys);
}

}  // namespace quorvel
