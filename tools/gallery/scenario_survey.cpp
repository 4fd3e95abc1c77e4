#include "tools/gallery/scenario_survey.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "headless/virtual_run.h"
#include "player/load_report.h"

namespace rks {

using rkora::headless::RunVirtual;
using rkora::headless::VirtualRunObserver;
using rkora::headless::VirtualRunOptions;

namespace {

// A chosen frame is looked for at most this often of run time: the colours of every frame of
// a minute would cost more than the rest of the gallery.
constexpr uint32_t kChoiceStepMs = 100;

// Whether the script tests a key: a key list ("=K...") somewhere in its text. A run that goes on
// to the cap and tests keys is one that waits for them.
bool TestsKeys(const rkora::Player& player) {
  const uint8_t* text = player.text();
  if (text == nullptr) return false;
  for (size_t i = 1; i < player.scriptLength; ++i) {
    if (text[i] == 'K' && text[i - 1] == '=') return true;
  }
  return false;
}

// The window to show: after the last presentation at frameAtMs, or the one with the most
// colours among the presentation times a choice step apart.
class FrameChooser final : public VirtualRunObserver {
 public:
  FrameChooser(const SurveyOptions& options, ScenarioSurvey& out) : options_(options), out_(out) {}

  void OnLoad(const rkora::Player& player, bool ok,
              const std::vector<std::pair<std::string, std::string>>& messages) override {
    out_.messages = messages;
    for (const rkora::LoadNote& note : player.loadReport.notes) {
      out_.loadNotes.push_back(rkora::DescribeLoadNote(note));
    }
    out_.state = !ok                      ? LoadState::kDoesNotLoad
                 : out_.loadNotes.empty() ? LoadState::kPlays
                                          : LoadState::kPlaysWithRepairs;
    testsKeys_ = ok && TestsKeys(player);
    // Until the first presentation the window is black, at the size it opens with.
    out_.frame.rgb.assign(size_t(out_.frame.width) * size_t(out_.frame.height) * 3, 0);
  }

  void OnPresent(uint32_t t, const rkora::Player&, const rkora::WindowSurface& surface) override {
    const uint32_t at = t - options_.startMs;
    if (options_.frameAtGivenTime) {
      if (at <= options_.frameAtMs) Keep(at, surface, out_.frame);
      return;
    }
    if (at > options_.chooseWithinMs) return;
    if (pending_ && pending_->runMs != at) Settle();
    if (!pending_) {
      if (looked_ && at < lastLookedAt_ + kChoiceStepMs) return;
      pending_ = &spare_;
    }
    Keep(at, surface, *pending_);
  }

  void OnEnd(uint32_t t, rkora::RunEnd reason, const rkora::Player&,
             const rkora::VirtualWaveDevice&) override {
    if (pending_) Settle();
    out_.endReason = rkora::headless::RunEndName(reason);
    out_.ended = reason != rkora::RunEnd::kLimit;
    out_.lengthMs = t - options_.startMs;
  }

  bool testsKeys() const { return testsKeys_; }

 private:
  static void Keep(uint32_t at, const rkora::WindowSurface& surface, SurveyFrame& frame) {
    frame.runMs = at;
    frame.width = surface.width();
    frame.height = surface.height();
    frame.rgb = surface.rgb();
  }

  // The frame of the pending moment is complete: it is the one shown if it has more colours.
  void Settle() {
    SurveyFrame& candidate = *pending_;
    pending_ = nullptr;
    looked_ = true;
    lastLookedAt_ = candidate.runMs;
    candidate.colours = CountColours(candidate.rgb.data(), candidate.rgb.size() / 3);
    if (!chosen_ || candidate.colours > out_.frame.colours) {
      std::swap(out_.frame, candidate);
      chosen_ = true;
    }
  }

  const SurveyOptions& options_;
  ScenarioSurvey& out_;
  SurveyFrame spare_;
  SurveyFrame* pending_ = nullptr;  // the moment whose last presentation may still come
  uint32_t lastLookedAt_ = 0;
  bool looked_ = false;
  bool chosen_ = false;
  bool testsKeys_ = false;
};

class LengthOnly final : public VirtualRunObserver {
 public:
  explicit LengthOnly(ScenarioSurvey& out, uint32_t startMs) : out_(out), startMs_(startMs) {}
  void OnEnd(uint32_t t, rkora::RunEnd reason, const rkora::Player&,
             const rkora::VirtualWaveDevice&) override {
    out_.endReason = rkora::headless::RunEndName(reason);
    out_.ended = reason != rkora::RunEnd::kLimit;
    out_.lengthMs = t - startMs_;
  }

 private:
  ScenarioSurvey& out_;
  uint32_t startMs_;
};

}  // namespace

size_t CountColours(const uint8_t* rgb, size_t pixels) {
  // Open addressing over a table twice the size of the most it counts; 0 marks a free slot, so
  // colours are kept plus one.
  constexpr size_t kSlots = 2 * kMostColoursCounted;
  std::array<uint32_t, kSlots> slots{};
  size_t count = 0;
  uint32_t last = 0;
  for (size_t i = 0; i < pixels; ++i) {
    const uint8_t* p = rgb + 3 * i;
    const uint32_t key = ((uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2]) + 1;
    if (key == last) continue;  // runs of one colour are the common case
    last = key;
    size_t slot = (key * 2654435761u) % kSlots;
    while (slots[slot] != 0 && slots[slot] != key) slot = (slot + 1) % kSlots;
    if (slots[slot] == key) continue;
    slots[slot] = key;
    if (++count == kMostColoursCounted) break;
  }
  return count;
}

void SurveyScenario(const std::string& path, const SurveyOptions& options, ScenarioSurvey& out) {
  out = ScenarioSurvey{};
  VirtualRunOptions run;
  run.startMs = options.startMs;
  run.maxMs =
      options.frameAtGivenTime ? std::max<uint32_t>(options.frameAtMs, 10) : options.chooseWithinMs;
  run.maxMs = std::min(run.maxMs, options.maxMs);
  FrameChooser chooser(options, out);
  if (RunVirtual(path, run, chooser) != 0) return;
  if (out.ended) return;
  VirtualRunOptions whole = run;
  whole.maxMs = options.maxMs;
  whole.drawSurface = false;
  LengthOnly length(out, options.startMs);
  RunVirtual(path, whole, length);
  out.waitsForKeys = !out.ended && chooser.testsKeys();
}

}  // namespace rks
