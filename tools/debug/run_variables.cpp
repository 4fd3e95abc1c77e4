/*
 * Turns a run's live state into the protocol's JSON and writes edited values back into it.
 * ScopesJson hands out fixed reference numbers, VariablesJson picks the builder for the number a
 * client sends back, and SetVariableValue accepts the same numbers for script variables and view
 * fields. Nothing is cached: each request reads the player and devices as they stand, so the
 * numbers stay valid from one stop to the next.
 */
#include "tools/debug/run_variables.h"

#include <array>
#include <charconv>
#include <limits>

#include "driver/script_text.h"
#include "player/script/script_views.h"

namespace rks::debug {

using Json = nlohmann::json;

namespace {

// The order must match the pointers in ViewField, since listing and setting both pair a name with
// its field by index.
constexpr std::array<const char*, 6> kViewFieldNames = {"dstX",   "dstY", "width",
                                                        "height", "srcX", "srcY"};

// Returns a reference into the view itself, so the one lookup serves reading and writing. `field`
// must be below 6.
uint16_t& ViewField(rkora::View& view, size_t field) {
  std::array<uint16_t*, 6> fields = {&view.dstX,   &view.dstY, &view.width,
                                     &view.height, &view.srcX, &view.srcY};
  return *fields[field];
}

// A reference of 0 tells the client that there is nothing to expand. The evaluateName is left out
// when empty, so only entries that can be typed as an expression carry one.
Json Variable(const std::string& name, const std::string& value, int reference = 0,
              const std::string& evaluateName = {}) {
  Json variable = {{"name", name}, {"value", value}, {"variablesReference", reference}};
  if (!evaluateName.empty()) variable["evaluateName"] = evaluateName;
  return variable;
}

Json Number(const std::string& name, int64_t value, const std::string& evaluateName = {}) {
  return Variable(name, std::to_string(value), 0, evaluateName);
}

std::string ViewSummary(const rkora::View& view) {
  return std::to_string(view.width) + " x " + std::to_string(view.height) + " at (" +
         std::to_string(view.dstX) + ", " + std::to_string(view.dstY) + ") from (" +
         std::to_string(view.srcX) + ", " + std::to_string(view.srcY) + ")";
}

Json ScriptVariables(const rkora::Player& player, uint32_t start, uint32_t count) {
  Json list = Json::array();
  // The sum is taken in 64 bits so that a huge `count` cannot wrap round to a small end. With 1024
  // variables, start 1000 and count 100 end at 1024 and give 24 entries; a start past the end
  // gives an empty list.
  const uint32_t end = count == 0 ? rkora::kVariableCount
                                  : static_cast<uint32_t>(std::min<uint64_t>(
                                        rkora::kVariableCount, uint64_t{start} + count));
  for (uint32_t i = start; i < end; ++i) {
    const std::string name = "@" + std::to_string(i);
    list.push_back(Number(name, player.variables[i], name));
  }
  return list;
}

Json Loops(const rkora::Player& player, const ScriptLines& lines, uint32_t lineBase) {
  Json list = Json::array();
  const std::vector<rkora::OpenLoop> loops = rkora::OpenLoops(player);
  for (size_t i = 0; i < loops.size(); ++i) {
    // Passes left are counted in 16 bits: 0 stands for 65536.
    const uint32_t left = static_cast<uint16_t>(loops[i].remaining);
    list.push_back(Variable("loop " + std::to_string(i + 1),
                            std::to_string(left == 0 ? 65536 : left) + " passes left, [l on line " +
                                std::to_string(lines.LineOf(loops[i].start) + lineBase)));
  }
  return list;
}

Json Clock(DebugRun& run) {
  rkora::Player& player = run.player();
  // T goes through the script's own expression evaluator rather than being worked out again here,
  // so the value shown is the one an expression would yield.
  const rkora::TextValue ticks = rkora::EvaluateExpressionText(player, "T");
  return Json::array({
      Number("clock (ms)", run.devices().clock.Milliseconds()),
      Number("T", ticks.value, "T"),
      Number("elapsedTicks", player.elapsedTicks),
      Number("tickRate", player.tickRate),
      Number("startTime", player.startTime),
      Number("frameWaited", player.frameWaited),
      Number("waitPending", player.waitPending),
      Number("ticks run", static_cast<int64_t>(run.ticks())),
  });
}

Json Sound(DebugRun& run) {
  rkora::Player& player = run.player();
  rkora::VirtualWaveDevice& wave = run.devices().wave;
  // The device may have no position to give; that shows as "unknown", which keeps it apart from a
  // real position of 0.
  const std::optional<uint64_t> position = wave.PositionBytes();
  return Json::array({
      Number("currentSound", player.currentSound),
      Number("clips loaded", player.soundCount),
      Number("P", rkora::EvaluateExpressionText(player, "P").value, "P"),
      Variable("device", wave.isOpen() ? "open" : "closed"),
      Number("sample rate", wave.rate()),
      Variable("position (bytes)", position ? std::to_string(*position) : "unknown"),
  });
}

Json Views(const rkora::Player& player) {
  Json list = Json::array({Number("screenMode", player.screenMode)});
  for (size_t i = 0; i < player.views.size(); ++i) {
    // The summary is readable without expanding, and the reference leads to the fields: view 2
    // gets 102, which VariablesJson turns back into index 2.
    list.push_back(Variable("view " + std::to_string(i), ViewSummary(player.views[i]),
                            kViewFields + static_cast<int>(i)));
  }
  return list;
}

Json ViewFields(rkora::Player& player, size_t view) {
  Json list = Json::array();
  for (size_t field = 0; field < kViewFieldNames.size(); ++field) {
    list.push_back(Number(kViewFieldNames[field], ViewField(player.views[view], field)));
  }
  return list;
}

}  // namespace

std::optional<uint16_t> VariableNumber(std::string_view name) {
  // The length limit allows one to four digits after the "@". Leading zeros pass, so "@0003" is 3,
  // while "@1024" fails the range check and "@12x" fails because parsing stops before the end.
  if (name.size() < 2 || name.size() > 5 || name.front() != '@') return std::nullopt;
  uint16_t number = 0;
  const auto [end, ec] = std::from_chars(name.data() + 1, name.data() + name.size(), number);
  if (ec != std::errc() || end != name.data() + name.size() || number >= rkora::kVariableCount) {
    return std::nullopt;
  }
  return number;
}

Json ScopesJson() {
  auto scope = [](const char* name, int reference, const char* hint = nullptr) {
    Json scope = {{"name", name}, {"variablesReference", reference}, {"expensive", false}};
    if (hint != nullptr) scope["presentationHint"] = hint;
    return scope;
  };
  Json variables = scope("Variables", kScriptVariables, "locals");
  // Gives the client the total in advance, so that it can ask for the variables in pages through
  // `start` and `count`.
  variables["indexedVariables"] = rkora::kVariableCount;
  return Json::array({variables, scope("Loops", kLoops), scope("Clock", kClock),
                      scope("Sound", kSound), scope("Views", kViews)});
}

Json VariablesJson(DebugRun& run, const ScriptLines& lines, uint32_t lineBase, int reference,
                   uint32_t start, uint32_t count) {
  rkora::Player& player = run.player();
  switch (reference) {
    case kScriptVariables:
      return ScriptVariables(player, start, count);
    case kLoops:
      return Loops(player, lines, lineBase);
    case kClock:
      return Clock(run);
    case kSound:
      return Sound(run);
    case kViews:
      return Views(player);
    default:
      break;
  }
  // View references are a range, not single values, so they are tested here after the switch; the
  // upper bound keeps the index within the player's views.
  if (reference >= kViewFields && reference < kViewFields + static_cast<int>(rkora::kViewCount)) {
    return ViewFields(player, static_cast<size_t>(reference - kViewFields));
  }
  return Json::array();
}

// Works in three steps: find the target, check the text, then evaluate and store. Every error
// returns before the store, so a refused request leaves the target as it was.
SetOutcome SetVariableValue(DebugRun& run, int reference, const std::string& name,
                            const std::string& value) {
  rkora::Player& player = run.player();
  uint16_t* target16 = nullptr;
  int16_t* variable = nullptr;
  if (reference == kScriptVariables) {
    const std::optional<uint16_t> number = VariableNumber(name);
    if (!number) return {{}, "\"" + name + "\" is no script variable"};
    variable = &player.variables[*number];
  } else if (reference >= kViewFields &&
             reference < kViewFields + static_cast<int>(rkora::kViewCount)) {
    rkora::View& view = player.views[static_cast<size_t>(reference - kViewFields)];
    for (size_t field = 0; field < kViewFieldNames.size(); ++field) {
      if (name == kViewFieldNames[field]) target16 = &ViewField(view, field);
    }
    if (target16 == nullptr) return {{}, "\"" + name + "\" is no field of a view"};
  } else {
    return {{}, "\"" + name + "\" cannot be set"};
  }
  // The text is checked as a value, not a condition, before it is evaluated, so the client gets
  // the reason instead of a meaningless number.
  const std::string problem = rkora::ScriptTextError(player, value, /*condition=*/false);
  if (!problem.empty()) return {{}, "\"" + value + "\" is no value: " + problem};
  // Stored in 16 bits, as the variable statements store them.
  const auto low16 = static_cast<uint16_t>(
      static_cast<uint32_t>(rkora::EvaluateExpressionText(player, value).value));
  // The same 16 bits read differently by target. A script variable is signed, so 40000 becomes
  // -25536; a view field is unsigned, so -1 becomes 65535. In both, 70000 becomes 4464.
  if (variable != nullptr) {
    *variable = static_cast<int16_t>(low16);
    // The answer is read back from the target, so the client shows what was stored and not what
    // was typed.
    return {std::to_string(*variable), {}};
  }
  *target16 = low16;
  return {std::to_string(*target16), {}};
}

}  // namespace rks::debug
