/*
 * Fills a scenario's metadata in two stages: defaults first, then whatever usable fields the JSON
 * file beside the scenario holds.
 */
#include "tools/gallery/sidecar.h"

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

namespace rks {

namespace {

// A field that is a string, or a number (a year written as one), as text; empty otherwise.
std::string Text(const nlohmann::json& object, const char* key) {
  // A missing key and a value of another type, such as a fraction, both give empty text.
  const auto it = object.find(key);
  if (it == object.end()) return {};
  if (it->is_string()) return it->get<std::string>();
  if (it->is_number_integer()) return std::to_string(it->get<long long>());
  return {};
}

}  // namespace

bool ReadSidecar(const std::string& scenarioPath, ScenarioInfo& info, std::string& error) {
  const std::filesystem::path path(scenarioPath);
  info = ScenarioInfo{};
  info.title = path.filename().string();
  std::filesystem::path sidecar = path;
  sidecar.replace_extension(".json");
  std::ifstream in(sidecar, std::ios::binary);
  if (!in) return true;  // none: the defaults
  // The false turns off exceptions: malformed text comes back as a discarded value, which the next
  // check catches together with valid JSON that is not an object.
  const nlohmann::json json = nlohmann::json::parse(in, nullptr, false);
  if (json.is_discarded() || !json.is_object()) {
    error = sidecar.string() + ": not a JSON object; the file's name stands for its title";
    return false;
  }
  if (const std::string title = Text(json, "title"); !title.empty()) info.title = title;
  info.author = Text(json, "author");
  info.year = Text(json, "year");
  info.description = Text(json, "description");
  info.language = Text(json, "language");
  if (const auto tags = json.find("tags"); tags != json.end() && tags->is_array()) {
    for (const nlohmann::json& tag : *tags) {
      // Unlike a numeric year, a numeric tag is not turned into text but skipped, as is an empty
      // one.
      if (tag.is_string() && !tag.get<std::string>().empty()) info.tags.push_back(tag);
    }
  }
  return true;
}

}  // namespace rks
