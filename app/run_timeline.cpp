#include "app/run_timeline.h"

#include <algorithm>

#include "codecs/presentation.h"
#include "platform/byte_reader.h"

namespace rkora::app {

namespace {

// As `rks trace` and `rks render` run: the random generator's state before the load and the clock
// at the start.
constexpr uint32_t kSeed = 1;
constexpr uint32_t kStartMs = 1000;

// Whether the driver's window shows what a repaint from its frame buffer would show.
bool ShowsItsFrameBuffer(const RunDriver& driver) {
  const WindowSurface& shown = driver.surface();
  WindowSurface repainted(shown.width(), shown.height(), shown.pixels());
  const Player& p = driver.player();
  repainted.Draw(p.frameBits.get(), p.colours.Entries(),
                 ComputeTransfers(p.views, p.screenMode, p.options));
  return repainted.rgb() == shown.rgb() && repainted.xrgb() == shown.xrgb();
}

}  // namespace

RunTimeline::Lane::Lane(uint16_t options, SurfacePixels pixels)
    : devices(kStartMs), driver(devices.host(), options, nullptr) {
  driver.set_surface_pixels(pixels);
}

RunTimeline::RunTimeline(std::vector<uint8_t> file, const std::string& name, uint16_t options,
                         std::vector<std::string> switches, SurfacePixels pixels)
    : background_(options, pixels), scratch_(options, pixels) {
  for (Lane* lane : {&background_, &scratch_}) {
    Player& player = lane->driver.player();
    player.random.Seed(kSeed);
    player.arguments = {name};
    player.arguments.insert(player.arguments.end(), switches.begin(), switches.end());
    MemoryReader reader(std::span<const uint8_t>(file.data(), file.size()));
    loaded_ = lane->driver.LoadFrom(&reader);
    if (!loaded_) return;
  }
  background_.driver.Start();
  background_.driver.RepaintPending();
  Keep();  // the start, which every rewind can go back to
}

std::optional<uint32_t> RunTimeline::endMs() const {
  if (!ended_) return std::nullopt;
  return reachedMs();
}

SliceEnd RunTimeline::Call(Lane& lane) {
  const uint64_t at = uint64_t{startMs_} + kTickMs * (lane.calls + 1);
  lane.devices.clock.Set(static_cast<uint32_t>(at));
  while (lane.nextKey < keys_.size() && startMs_ + uint64_t{keys_[lane.nextKey].runMs} <= at) {
    lane.devices.keys.SetDown(keys_[lane.nextKey].code, keys_[lane.nextKey].down);
    ++lane.nextKey;
  }
  ++lane.calls;
  // A host's slice, so that the window keeps its turns; a call that does not fit in one would
  // part from what `rks render` (whose calls run on) shows, and ends the timeline.
  return lane.driver.RunHostSlice();
}

bool RunTimeline::Step() {
  if (!loaded_ || done()) return false;
  if (Call(background_) == SliceEnd::kEnded) {
    ended_ = true;
    Keep();
    return false;
  }
  if (background_.driver.player().runEnd == RunEnd::kLimit) {
    capped_ = busy_ = true;
    return false;
  }
  if (reachedMs() >= kCapMs) {
    capped_ = true;
    return false;
  }
  if (kept_.Due(reachedMs())) Keep();
  return true;
}

void RunTimeline::Keep() {
  KeptSnapshot kept;
  kept.runMs = reachedMs();
  kept.snapshot = std::make_shared<const RunSnapshot>(background_.driver.TakeSnapshot());
  if (!ShowsItsFrameBuffer(background_.driver)) {
    kept.surface = std::make_shared<const WindowSurface>(background_.driver.surface());
  }
  kept_.Keep(std::move(kept));
}

bool RunTimeline::Advance(std::chrono::microseconds budget) {
  const auto until = std::chrono::steady_clock::now() + budget;
  while (Step()) {
    if (std::chrono::steady_clock::now() >= until) return true;
  }
  return false;
}

void RunTimeline::Restore(Lane& lane, const KeptSnapshot& kept) {
  const RunSnapshot& snapshot = *kept.snapshot;
  lane.devices.clock.Set(snapshot.clockMs);
  for (int code = 0; code < 256; ++code) lane.devices.keys.SetDown(code, snapshot.keysDown[code]);
  std::string error;
  lane.driver.RestoreSnapshot(snapshot, error);  // its own scenario's: not refused
  if (kept.surface != nullptr) lane.driver.ShowSurface(*kept.surface);
  lane.calls = kept.calls();
  const uint64_t at = uint64_t{startMs_} + kTickMs * lane.calls;
  lane.nextKey = 0;
  while (lane.nextKey < keys_.size() && startMs_ + uint64_t{keys_[lane.nextKey].runMs} <= at) {
    ++lane.nextKey;
  }
}

void RunTimeline::KeyChanged(uint32_t runMs, uint8_t code, bool down) {
  if (!loaded_) return;
  std::erase_if(keys_, [&](const TimelineKey& key) { return key.runMs > runMs; });
  keys_.push_back({runMs, code, down});
  // The key takes effect at the first call at or after its time; the calls before it stand.
  const uint64_t before = runMs == 0 ? 0 : (runMs - 1) / kTickMs;
  if (background_.calls <= before) return;
  kept_.DropAfter(before);
  Restore(background_, *kept_.AtOrBefore(before));
  ended_ = capped_ = busy_ = false;
}

std::optional<TimelinePosition> RunTimeline::At(uint32_t runMs) {
  if (!loaded_ || busy_) return std::nullopt;
  // What `rks render --max-ms P` shows last: the state after the first call at or after P.
  const uint64_t target = std::max<uint64_t>(1, (uint64_t{runMs} + kTickMs - 1) / kTickMs);
  while (background_.calls < target && Step()) {
  }
  const uint64_t last = std::min(target, background_.calls);
  Restore(scratch_, *kept_.AtOrBefore(last));
  bool ended = false;
  while (scratch_.calls < last && !ended) ended = Call(scratch_) == SliceEnd::kEnded;
  TimelinePosition position;
  position.runMs = static_cast<uint32_t>(kTickMs * scratch_.calls);
  position.snapshot = std::make_shared<const RunSnapshot>(scratch_.driver.TakeSnapshot());
  position.surface = scratch_.driver.surface();
  position.ended = ended || (ended_ && last == background_.calls);
  return position;
}

std::shared_ptr<const RunRecording> RunTimeline::recording() const {
  return std::make_shared<const RunRecording>(background_.driver.recording());
}

}  // namespace rkora::app
