// `rks trace` in WebAssembly (web/rks.mjs): the virtual run of tools/run with its trace lines,
// written to standard output in the order the events happen. The script parses the command line
// and reads the file; frame hashes come from the host's SHA-256 (sha256_hex import), and a frame
// that equals the previous one reuses its hash, as the native writer does.
#include <cstdio>
#include <cstring>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "headless/trace_lines.h"
#include "headless/virtual_run.h"
#include "platform/byte_reader.h"
#include "web/engine/browser_imports.h"

namespace {

namespace headless = rkora::headless;

std::string HostSha256(const uint8_t* data, size_t size) {
  std::string hex(64, '0');
  rkora_sha256_hex(data, size, hex.data());
  return hex;
}

void Write(const headless::TraceJson& line) {
  const std::string text = line.dump() + "\n";
  std::fwrite(text.data(), 1, text.size(), stdout);
}

class TraceLinesOut final : public headless::VirtualRunObserver {
 public:
  void OnLoad(const rkora::Player& player, bool ok,
              const std::vector<std::pair<std::string, std::string>>& messages) override {
    messages_ = messages;
    if (ok) headless::AddLoadFindings(player, findings_);
    Write(headless::LoadLine(player, ok, messages, HostSha256));
  }
  void OnPresent(uint32_t t, const rkora::Player& player, const rkora::WindowSurface&) override {
    headless::TraceJson line = headless::PresentLine(t, player, colours_.Of(player, HostSha256));
    line["frame"] = FrameHash(player);
    Write(line);
  }
  void OnSoundPlay(uint32_t t, int clip, bool loop) override {
    Write(headless::SoundPlayLine(t, clip, loop));
  }
  void OnSoundStop(uint32_t t) override { Write(headless::SoundStopLine(t)); }
  void OnSoundRate(uint32_t t, int32_t rate) override { Write(headless::SoundRateLine(t, rate)); }
  void OnSoundReset(uint32_t t) override { Write(headless::SoundResetLine(t)); }
  void OnBeep(uint32_t t) override { Write(headless::BeepLine(t)); }
  void OnEnd(uint32_t t, rkora::RunEnd reason, const rkora::Player& player,
             const rkora::VirtualWaveDevice&) override {
    headless::AddRunFindings(player, findings_);
    headless::TraceJson line = headless::EndLine(t, reason, player, HostSha256);
    line["frame"] = FrameHash(player);
    Write(line);
  }
  const std::vector<std::pair<std::string, std::string>>& messages() const { return messages_; }
  const headless::TraceFindings& findings() const { return findings_; }

 private:
  const std::string& FrameHash(const rkora::Player& player) {
    const uint8_t* frame = player.frameBits.get();
    if (lastFrame_.empty() || std::memcmp(lastFrame_.data(), frame, rkora::kFrameBytes) != 0) {
      lastFrame_.assign(frame, frame + rkora::kFrameBytes);
      frameHash_ = HostSha256(frame, rkora::kFrameBytes);
    }
    return frameHash_;
  }

  headless::ColoursHash colours_;
  std::vector<uint8_t> lastFrame_;
  std::string frameHash_;
  std::vector<std::pair<std::string, std::string>> messages_;
  headless::TraceFindings findings_;
};

// The window at a moment of the run: the surface after the last presentation at or before it.
class SurfaceAt final : public headless::VirtualRunObserver {
 public:
  explicit SurfaceAt(uint32_t at) : at_(at) {}
  void OnPresent(uint32_t t, const rkora::Player&, const rkora::WindowSurface& surface) override {
    if (t > at_) return;
    width_ = surface.width();
    height_ = surface.height();
    rgb_ = surface.rgb();
  }
  int32_t width_ = 0;
  int32_t height_ = 0;
  std::vector<uint8_t> rgb_;

 private:
  uint32_t at_;
};

headless::VirtualRunOptions& Options() {
  static headless::VirtualRunOptions options;
  return options;
}

bool printFindings = false;  // --diagnostics

SurfaceAt* lastSurface = nullptr;

}  // namespace

RKORA_EXPORT(rks_alloc) uint8_t* rks_alloc(size_t size) {
  return new uint8_t[size == 0 ? 1 : size];
}
RKORA_EXPORT(rks_free) void rks_free(uint8_t* block) {
  delete[] block;
}

// The run's options, set one by one before rks_trace; rks_reset puts back the defaults.
RKORA_EXPORT(rks_reset) void rks_reset() {
  Options() = headless::VirtualRunOptions{};
  printFindings = false;
}
// --diagnostics: the load report and the run's diagnostics on stderr after the run.
RKORA_EXPORT(rks_set_diagnostics) void rks_set_diagnostics(int32_t on) {
  printFindings = on != 0;
}
RKORA_EXPORT(rks_set_seed) void rks_set_seed(uint32_t seed) {
  Options().seed = seed;
}
RKORA_EXPORT(rks_set_start_ms) void rks_set_start_ms(uint32_t ms) {
  Options().startMs = ms;
}
RKORA_EXPORT(rks_set_max_ms) void rks_set_max_ms(uint32_t ms) {
  Options().maxMs = ms;
}
RKORA_EXPORT(rks_set_max_statements) void rks_set_max_statements(uint64_t statements) {
  Options().maxStatements = statements;
}
RKORA_EXPORT(rks_add_script_argument)
void rks_add_script_argument(const char* text, size_t length) {
  Options().scriptArgs.emplace_back(text, length);
}
// --keys and --options; a bad one is reported on stderr as the native command reports it, and
// gives 0.
RKORA_EXPORT(rks_set_keys) int32_t rks_set_keys(const char* text, size_t length) {
  std::string error;
  if (headless::ParseKeySpec(std::string_view(text, length), Options().keys, error)) return 1;
  std::fprintf(stderr, "rks trace: --keys: %s\n", error.c_str());
  return 0;
}
RKORA_EXPORT(rks_set_options) int32_t rks_set_options(const char* text, size_t length) {
  std::string error;
  if (headless::ParseOptionList(std::string_view(text, length), Options().options, error)) return 1;
  std::fprintf(stderr, "rks trace: --options: %s\n", error.c_str());
  return 0;
}

// Traces the scenario named `name` whose bytes are given (`opened` 0: the file could not be
// read). Gives the exit status: 0 after a loaded run, 1 after a failed load.
RKORA_EXPORT(rks_trace)
int32_t rks_trace(const char* name, size_t nameLength, const uint8_t* bytes, size_t length,
                  int32_t opened) {
  const std::string file(name, nameLength);
  headless::VirtualRunOptions options = Options();
  options.drawSurface = false;  // the trace reports the frame buffer, not the window's pixels
  rkora::MemoryReader reader(std::span<const uint8_t>(bytes, length));
  TraceLinesOut out;
  const int status = headless::RunVirtualFrom(file, opened != 0 ? &reader : nullptr, options, out);
  std::fflush(stdout);
  if (printFindings) headless::PrintFindings(stderr, file, out.findings());
  if (status != 0) {
    if (out.messages().empty()) {
      std::fprintf(stderr, "rks trace: %s: the scenario could not be loaded\n", file.c_str());
    }
    for (const auto& [text, caption] : out.messages()) {
      std::fprintf(stderr, "rks trace: %s: %s (%s)\n", file.c_str(), text.c_str(), caption.c_str());
    }
  }
  std::fflush(stderr);
  return status;
}

// The same run, keeping the window as it was at clock `atMs`; then rks_surface_* read it.
RKORA_EXPORT(rks_surface)
int32_t rks_surface(const uint8_t* bytes, size_t length, const char* name, size_t nameLength,
                    uint32_t atMs) {
  delete lastSurface;
  lastSurface = new SurfaceAt(atMs);
  headless::VirtualRunOptions options = Options();
  rkora::MemoryReader reader(std::span<const uint8_t>(bytes, length));
  return headless::RunVirtualFrom(std::string(name, nameLength), &reader, options, *lastSurface);
}
RKORA_EXPORT(rks_surface_width) int32_t rks_surface_width() {
  return lastSurface == nullptr ? 0 : lastSurface->width_;
}
RKORA_EXPORT(rks_surface_height) int32_t rks_surface_height() {
  return lastSurface == nullptr ? 0 : lastSurface->height_;
}
RKORA_EXPORT(rks_surface_rgb) const uint8_t* rks_surface_rgb() {
  return lastSurface == nullptr ? nullptr : lastSurface->rgb_.data();
}
