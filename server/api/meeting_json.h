#pragma once
// The wire form of meeting records.

#include <nlohmann/json.hpp>

#include "api/list_json.h"
#include "meetings/minutes.h"
#include "meetings/records.h"
#include "store/meeting_store.h"

// In the records' namespace, so that list_json finds them.
namespace quorvel::meetings {

nlohmann::json to_json(const Meeting& m);
nlohmann::json to_json(const Attendee& a);
nlohmann::json to_json(const AgendaItem& i);
nlohmann::json to_json(const Motion& m);
nlohmann::json to_json(const Vote& v);
nlohmann::json to_json(const MinutesTemplate& t);
nlohmann::json to_json(const Minutes& m);

}  // namespace quorvel::meetings
