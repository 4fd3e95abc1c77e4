// The metadata a gallery shows for a scenario, from the sidecar NAME.json beside NAME.rks when
// there is one: title, author, year, description, tags and language. Without one, the title is
// the file's name.
#pragma once

#include <string>
#include <vector>

namespace rks {

struct ScenarioInfo {
  std::string title;
  std::string author;
  std::string year;  // as written ("1998", "1998-03"): sorted as text
  std::string description;
  std::vector<std::string> tags;
  std::string language;
};

// Reads the sidecar of the scenario at `scenarioPath` into `info` (the title defaults to the
// file's name). False with a message when a sidecar is there but cannot be used; `info` then
// holds the defaults.
bool ReadSidecar(const std::string& scenarioPath, ScenarioInfo& info, std::string& error);

}  // namespace rks
