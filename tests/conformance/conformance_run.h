// Runs a scenario built in code through the virtual run and records what a trace would report,
// with copies of the frame, the colours and the window surface at every presentation.
#pragma once

#include <unistd.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "headless/virtual_run.h"
#include "tests/support/scenario_writer.h"

namespace rkora::test {

struct Presented {
  uint32_t t = 0;
  std::vector<uint8_t> frame;
  ColourModel colours;
  int32_t surfaceWidth = 0;
  int32_t surfaceHeight = 0;
  std::vector<uint8_t> surface;
  int16_t mode = 0;
  std::array<View, kViewCount> views{};
};

struct RunRecord {
  bool loaded = false;
  std::vector<std::pair<std::string, std::string>> messages;
  uint32_t body = 0;
  // "T play N [loop]", "T stop", "T rate R", "T reset", "T beep", "T present", in order.
  std::vector<std::string> events;
  std::vector<Presented> presents;
  uint32_t endTime = 0;
  RunEnd end = RunEnd::kNone;
  uint32_t cursor = 0;
  uint32_t ticks = 0;
  std::array<int16_t, kVariableCount> variables{};
  std::vector<uint8_t> frame;
  ColourModel colours;
  int16_t currentSound = 0;
};

class RecordingRunObserver final : public rkora::headless::VirtualRunObserver {
 public:
  explicit RecordingRunObserver(RunRecord& record) : r_(record) {}
  void OnLoad(const Player& player, bool ok,
              const std::vector<std::pair<std::string, std::string>>& messages) override {
    r_.loaded = ok;
    r_.messages = messages;
    r_.body = player.scriptBody;
  }
  void OnPresent(uint32_t t, const Player& player, const WindowSurface& surface) override {
    Presented p;
    p.t = t;
    p.frame.assign(player.frameBits.get(), player.frameBits.get() + kFrameBytes);
    p.colours = player.colours;
    p.surfaceWidth = surface.width();
    p.surfaceHeight = surface.height();
    p.surface = surface.rgb();
    p.mode = player.screenMode;
    p.views = player.views;
    r_.presents.push_back(std::move(p));
    Event(t, "present");
  }
  void OnSoundPlay(uint32_t t, int clip, bool loop) override {
    Event(t, "play " + std::to_string(clip) + (loop ? " loop" : ""));
  }
  void OnSoundStop(uint32_t t) override { Event(t, "stop"); }
  void OnSoundRate(uint32_t t, int32_t rate) override { Event(t, "rate " + std::to_string(rate)); }
  void OnSoundReset(uint32_t t) override { Event(t, "reset"); }
  void OnBeep(uint32_t t) override { Event(t, "beep"); }
  void OnEnd(uint32_t t, RunEnd reason, const Player& player, const VirtualWaveDevice&) override {
    r_.endTime = t;
    r_.end = reason;
    r_.cursor = player.cursor;
    r_.ticks = player.elapsedTicks;
    r_.variables = player.variables;
    r_.frame.assign(player.frameBits.get(), player.frameBits.get() + kFrameBytes);
    r_.colours = player.colours;
    r_.currentSound = player.currentSound;
  }

 private:
  void Event(uint32_t t, const std::string& what) {
    r_.events.push_back(std::to_string(t) + " " + what);
  }
  RunRecord& r_;
};

// A folder for this process's scenario files, removed at exit.
// Where the cases' files are written: a temporary folder removed afterwards, or, when
// RKORA_KEEP_SCENARIOS names a folder, that folder, kept (the browser build's tests trace every
// case with both engines).
class ScenarioFolder {
 public:
  ScenarioFolder() {
    const char* keep = std::getenv("RKORA_KEEP_SCENARIOS");
    keep_ = keep != nullptr && *keep != '\0';
    path_ = keep_ ? std::filesystem::path(keep)
                  : std::filesystem::temp_directory_path() /
                        ("rkora_conformance_" + std::to_string(::getpid()));
    std::filesystem::create_directories(path_);
  }
  ~ScenarioFolder() {
    if (keep_) return;
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  std::string Write(const std::string& name, const Bytes& bytes) const {
    const std::filesystem::path file = path_ / (name + ".rks");
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    return file.string();
  }

 private:
  std::filesystem::path path_;
  bool keep_ = false;
};

inline RunRecord RunScenario(const std::string& file,
                             const rkora::headless::VirtualRunOptions& options) {
  RunRecord record;
  RecordingRunObserver observer(record);
  rkora::headless::RunVirtual(file, options, observer);
  return record;
}

}  // namespace rkora::test
