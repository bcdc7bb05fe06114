#pragma once

#include <vector>

#include <nlohmann/json.hpp>

namespace quorvel {

// A JSON array of the records' wire forms; each domain's `to_json` is found beside its record.
template <class T>
nlohmann::json list_json(const std::vector<T>& items) {
  nlohmann::json out = nlohmann::json::array();
  for (const auto& i : items) out.push_back(to_json(i));
  return out;
}

}  // namespace quorvel
