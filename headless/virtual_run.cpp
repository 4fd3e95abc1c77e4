/*
 * Runs a file in virtual time and reports what happens to an observer; two parsers turn text lists
 * into the key events and option bits such a run takes. RunVirtualFrom builds the virtual devices,
 * loads the file, starts fresh, from a snapshot or as a replay, and then loops one slice per tick
 * or one recorded call per pass. The clock is moved only between slices, and the forwarder, the
 * screen and the beep hook read that same clock to stamp their events. Nothing waits for real
 * time.
 */
#include "headless/virtual_run.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <memory>

#include "player/scenario_loader.h"

namespace rkora::headless {

namespace {

std::string Lower(std::string_view text) {
  std::string lower(text);
  // The cast to unsigned char matters: std::tolower is undefined for negative values other than
  // EOF, which a plain char above 127 can be.
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

// The virtual-key code of a key name, or -1.
int KeyCode(std::string_view name) {
  const std::string key = Lower(name);
  if (key == "esc") return rkora::vk::kEscape;
  if (key == "space") return rkora::vk::kSpace;
  if (key == "enter") return rkora::vk::kEnter;
  if (key == "tab") return rkora::vk::kTab;
  if (key == "backspace") return rkora::vk::kBackspace;
  if (key.size() == 1 && key[0] >= 'a' && key[0] <= 'z') return rkora::vk::kLetterA + key[0] - 'a';
  if (key.size() == 3 && key.starts_with("kp") && key[2] >= '0' && key[2] <= '9') {
    return rkora::vk::kNumpad0 + key[2] - '0';
  }
  // A lone "f" was already taken as a letter above. For "f12" the parse must reach the end of the
  // name and gives kF1 + 11; "f1x" stops early, "f05" is turned away by its leading zero and "f13"
  // by the range.
  if (key.size() >= 2 && key.size() <= 3 && key[0] == 'f') {
    int n = 0;
    const auto [end, ec] = std::from_chars(key.data() + 1, key.data() + key.size(), n);
    if (ec == std::errc() && end == key.data() + key.size() && key[1] != '0' && n >= 1 && n <= 12) {
      return rkora::vk::kF1 + n - 1;
    }
  }
  return -1;
}

const char* EndName(rkora::RunEnd end) {
  switch (end) {
    case rkora::RunEnd::kMark:
      return "mark";
    case rkora::RunEnd::kEsc:
      return "esc";
    case rkora::RunEnd::kError:
      return "error";
    case rkora::RunEnd::kLimit:
      return "limit";
    // Every other value, kNone included, reads as "end".
    default:
      return "end";
  }
}

// Forwards the engine's statement-level events to the run's observer with the clock of the call.
class EventForwarder final : public rkora::RunObserver {
 public:
  EventForwarder(VirtualRunObserver& observer, rkora::VirtualClock& clock)
      : observer_(observer), clock_(clock) {}
  void SoundPlayed(int clip, bool loop) override {
    observer_.OnSoundPlay(clock_.Milliseconds(), clip, loop);
  }
  void SoundStopped() override { observer_.OnSoundStop(clock_.Milliseconds()); }
  void RateChanged(int32_t rate) override { observer_.OnSoundRate(clock_.Milliseconds(), rate); }
  void SoundReset() override { observer_.OnSoundReset(clock_.Milliseconds()); }

 private:
  VirtualRunObserver& observer_;
  rkora::VirtualClock& clock_;
};

}  // namespace

const char* RunEndName(rkora::RunEnd end) {
  return EndName(end);
}

// Reads a comma-separated list: "100+space,250-space" gives space down at 100 and up at 250. An
// empty spec is valid and yields no events, but an empty item, as after a trailing comma, is an
// error. On failure `out` still holds the events before the bad item, so use it only after true.
// The events stay in the order written; RunVirtualFrom sorts them.
bool ParseKeySpec(std::string_view spec, std::vector<KeyEvent>& out, std::string& error) {
  out.clear();
  if (spec.empty()) return true;
  size_t start = 0;
  for (;;) {
    const size_t comma = spec.find(',', start);
    const std::string_view item = spec.substr(
        start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
    const size_t sign = item.find_first_of("+-");
    if (sign == std::string_view::npos || sign == 0) {
      error = "key event \"" + std::string(item) + "\" is not MS+KEY or MS-KEY";
      return false;
    }
    uint32_t ms = 0;
    const auto [end, ec] = std::from_chars(item.data(), item.data() + sign, ms);
    // The number must fill everything before the sign: "12x+a" stops early, " 5+a" fails because
    // from_chars skips no spaces, and 4294967296 is out of range for 32 bits.
    if (ec != std::errc() || end != item.data() + sign) {
      error = "key event \"" + std::string(item) + "\" has no valid time in milliseconds";
      return false;
    }
    const int code = KeyCode(item.substr(sign + 1));
    if (code < 0) {
      error = "key event \"" + std::string(item) + "\" names an unknown key";
      return false;
    }
    out.push_back(KeyEvent{ms, code, item[sign] == '+'});
    if (comma == std::string_view::npos) return true;
    start = comma + 1;
  }
}

// Sets one bit per name, in any letter case, so repeating a name changes nothing. An empty list
// gives 0, while an empty item is reported as unknown. After a failure `out` keeps the bits of the
// names before the bad one.
bool ParseOptionList(std::string_view list, uint16_t& out, std::string& error) {
  out = 0;
  if (list.empty()) return true;
  size_t start = 0;
  for (;;) {
    const size_t comma = list.find(',', start);
    const std::string name = Lower(list.substr(
        start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
    if (name == "stretch") {
      out |= rkora::kOptionStretch;
    } else if (name == "skip") {
      out |= rkora::kOptionSkipFrames;
    } else if (name == "debug") {
      out |= rkora::kOptionDebug;
    } else {
      error = "unknown option \"" + name + "\" (stretch, skip, debug)";
      return false;
    }
    if (comma == std::string_view::npos) return true;
    start = comma + 1;
  }
}

namespace {

// The virtual run's window: presentations made inside a slice go to the observer with the clock.
class ObservedScreen final : public rkora::SurfaceScreen {
 public:
  ObservedScreen(VirtualRunObserver& observer, rkora::VirtualClock& clock)
      : observer_(observer), clock_(clock) {}
  // The driver takes the screen's address when it is constructed, so the screen has to exist first
  // and learns of the driver afterwards. This must come before any slice, as PresentedInSlice uses
  // driver_ unchecked.
  void Attach(const rkora::RunDriver& driver) { driver_ = &driver; }
  void PresentedInSlice() override {
    observer_.OnPresent(clock_.Milliseconds(), driver_->player(), driver_->surface());
  }

 private:
  VirtualRunObserver& observer_;
  rkora::VirtualClock& clock_;
  const rkora::RunDriver* driver_ = nullptr;
};

}  // namespace

int RunVirtual(const std::string& file, const VirtualRunOptions& options,
               VirtualRunObserver& observer) {
  const std::unique_ptr<rkora::FileReader> reader = rkora::FileReader::Open(file);
  return RunVirtualFrom(file, reader.get(), options, observer);
}

// Returns 1 after a failed load or a refused replay or snapshot, and then neither OnEnd nor
// OnFinished is called; otherwise returns 0, however the run ended. OnLoad is called in both
// cases.
int RunVirtualFrom(const std::string& file, rkora::ByteReader* reader,
                   const VirtualRunOptions& requested, VirtualRunObserver& observer) {
  // A replay runs as its recording was set up.
  VirtualRunOptions options = requested;
  if (options.replay != nullptr) {
    const rkora::RecordingHeader& header = options.replay->header;
    options.options = header.options;
    options.scriptArgs = header.switches;
    options.seed = header.randomState;
    options.startMs = header.startMs;
    // The requested keys are dropped so that none is delivered on top of the recorded calls.
    options.keys.clear();
  }
  // Declared ahead of the forwarder, the screen and the driver, which refer to it, and so
  // destroyed after them.
  rkora::VirtualHost devices(options.startMs);
  rkora::VirtualClock& clock = devices.clock;
  devices.wave.SetLogging(options.logWave);
  EventForwarder forwarder(observer, clock);
  devices.beeper.onBeep = [&] { observer.OnBeep(clock.Milliseconds()); };
  ObservedScreen screen(observer, clock);

  // The window opens at 320 x 200 (640 x 600 in the debug view); it changes size only when a
  // script selects a screen mode. Pending repaints are never carried out: there is no event loop.
  rkora::RunDriver driver(devices.host(&forwarder), options.options, &screen);
  screen.Attach(driver);
  driver.set_draw_surface(options.drawSurface);
  rkora::Player& player = driver.player();
  player.random.Seed(options.seed);  // --seed is the generator's state before the load
  player.arguments.push_back(file);
  player.arguments.insert(player.arguments.end(), options.scriptArgs.begin(),
                          options.scriptArgs.end());

  const bool loaded = driver.LoadFrom(reader);
  observer.OnLoad(player, loaded, devices.messages.shown);
  if (!loaded) return 1;

  std::vector<KeyEvent> events = options.keys;
  // Stable, so events of the same millisecond keep their written order: "100+a,100-a" must leave
  // the key up.
  std::stable_sort(events.begin(), events.end(),
                   [](const KeyEvent& a, const KeyEvent& b) { return a.ms < b.ms; });
  size_t nextEvent = 0;
  uint64_t firstTick = 1;

  std::string refusal;
  // A replay takes precedence when a snapshot is given too.
  if (options.replay != nullptr) {
    if (!driver.StartReplay(options.replay, /*anyScenario=*/true, refusal)) {
      observer.OnRefused(refusal);
      return 1;
    }
    // A replay can be accepted and still leave a message; it is reported and the run goes on.
    if (!refusal.empty()) observer.OnRefused(refusal);
    driver.RepaintPending();
  } else if (options.resume != nullptr) {
    // The clock at the snapshot's time, and the keys as they were held then.
    const rkora::RunSnapshot& snapshot = *options.resume;
    clock.Set(snapshot.clockMs);
    if (!driver.RestoreSnapshot(snapshot, refusal)) {
      observer.OnRefused(refusal);
      return 1;
    }
    // All 256 codes are set, up as well as down, so the key state is exactly the snapshot's.
    for (int code = 0; code < 256; ++code) devices.keys.SetDown(code, snapshot.keysDown[code]);
    // Whole ticks between the start and the snapshot. If that is 5, events up to startMs + 5 *
    // kTickMs are skipped, since the restored key state already reflects them, and the loop
    // resumes at tick 6.
    const uint64_t ticks = (snapshot.clockMs - options.startMs) / rkora::kTickMs;
    while (nextEvent < events.size() &&
           events[nextEvent].ms <= uint64_t{options.startMs} + rkora::kTickMs * ticks) {
      ++nextEvent;
    }
    firstTick = ticks + 1;
  } else {
    // The start of a run repaints the whole window, erasing it first; that presentation is not
    // one the script made, so it is not reported.
    driver.Start();
    driver.RepaintPending();
  }

  // This value stands when a replay runs out of recorded calls, so such a run is reported as ended
  // by the limit.
  rkora::RunEnd reason = rkora::RunEnd::kLimit;
  for (uint64_t k = firstTick;; ++k) {
    rkora::SliceEnd end;
    if (driver.replaying()) {
      // Each recorded call at the clock it read first.
      const std::optional<uint32_t> at = driver.NextReplayClock();
      if (at) clock.Set(*at);
      if (!at || !driver.ReplayCall(end)) break;
    } else {
      // Virtual time is counted in 64 bits so that the limits do not wrap; the clock the engine
      // sees wraps modulo 2^32 like the real one.
      const uint64_t at = uint64_t{options.startMs} + rkora::kTickMs * k;
      clock.Set(static_cast<uint32_t>(at));
      // Event times are on the clock's scale, not relative to startMs: with a start of 1000, an
      // event at 500 is delivered at the first tick. Everything due is delivered before the slice
      // runs, so the script sees it in that slice.
      while (nextEvent < events.size() && events[nextEvent].ms <= at) {
        devices.keys.SetDown(events[nextEvent].virtualKey, events[nextEvent].down);
        ++nextEvent;
      }
      end = driver.RunSlice(options.maxStatements);
    }
    if (end == rkora::SliceEnd::kEnded) {
      // A run that ended without giving a reason counts as a normal end.
      reason = player.runEnd == rkora::RunEnd::kNone ? rkora::RunEnd::kEnd : player.runEnd;
      break;
    }
    // The statement and time limits do not apply to a replay, but the observer can stop either
    // kind. maxMs is measured from startMs even after a resume, because k continues from the
    // snapshot's tick.
    if ((options.replay == nullptr &&
         (player.runEnd == rkora::RunEnd::kLimit || rkora::kTickMs * k >= options.maxMs)) ||
        !observer.KeepRunning(end == rkora::SliceEnd::kWaiting)) {
      reason = rkora::RunEnd::kLimit;
      break;
    }
    // Reached only when the run continues, so the last slice is followed by OnEnd rather than
    // OnTick.
    observer.OnTick(clock.Milliseconds(), driver);
  }
  observer.OnEnd(clock.Milliseconds(), reason, player, devices.wave);
  observer.OnFinished(driver);
  return 0;
}

}  // namespace rkora::headless
