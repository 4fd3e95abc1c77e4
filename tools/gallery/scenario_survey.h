// What a gallery says of one scenario, from headless runs of it: whether it loads (and what the
// loader repaired or said), how long it runs, and the frame its thumbnail shows.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace rks {

struct SurveyOptions {
  bool frameAtGivenTime = false;    // show the window at frameAtMs; otherwise choose a frame
  uint32_t frameAtMs = 0;           // run time of the frame shown, with frameAtGivenTime
  uint32_t chooseWithinMs = 60000;  // a chosen frame comes from this much of the run
  uint32_t maxMs = 600000;          // the run's length is measured up to this
  uint32_t startMs = 1000;  // the clock at the load, as `rks render` and `rks trace` have it
};

enum class LoadState { kPlays, kPlaysWithRepairs, kDoesNotLoad };

// The window after the last presentation at one moment of the run.
struct SurveyFrame {
  uint32_t runMs = 0;  // run time of that moment (clock less the start)
  int32_t width = 320, height = 200;
  std::vector<uint8_t> rgb;  // width x height red, green, blue, top row first
  size_t colours = 0;        // distinct colours in it (counted up to kMostColoursCounted)
};

struct ScenarioSurvey {
  LoadState state = LoadState::kDoesNotLoad;
  std::vector<std::string> loadNotes;                         // what the loader repaired
  std::vector<std::pair<std::string, std::string>> messages;  // boxes shown: text, caption
  bool ended = false;         // the run ended by itself within maxMs
  uint32_t lengthMs = 0;      // the run's length when it ended
  std::string endReason;      // "end", "mark", "esc", "error" or "limit"
  bool waitsForKeys = false;  // it ran to maxMs, and its script tests keys
  SurveyFrame frame;
};

inline constexpr size_t kMostColoursCounted = 4096;

// Distinct colours among `pixels` red, green, blue triples, up to kMostColoursCounted.
size_t CountColours(const uint8_t* rgb, size_t pixels);

// Runs the scenario headless: once for the frame (on the clock of `rks render`, so that the frame
// equals the one it writes for that moment), and once more, without drawing, for its length when
// the first run did not reach its end.
void SurveyScenario(const std::string& path, const SurveyOptions& options, ScenarioSurvey& out);

}  // namespace rks
