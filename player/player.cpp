/*
 * Sets up, empties, rewinds and presents the one record that the loader and the interpreter share.
 * ReleaseScenario drops the script and the banks but leaves variables, stacks and frame buffer
 * alone; ResetPlayer clears those and keeps the banks, so a loaded scenario can run again.
 */
#include "player/player.h"

#include <algorithm>
#include <cstring>

#include "codecs/palette_data.h"
#include "codecs/picture.h"
#include "codecs/sound_clip.h"
#include "player/script/scan_cache.h"

namespace rkora {

Player::Player(const Host& hostIn, uint16_t optionsIn) : host(hostIn), options(optionsIn) {
  frameBits = std::make_unique<uint8_t[]>(kFrameBytes);  // zero-initialised
  if (host.wave != nullptr) host.wave->Open(kDefaultSampleRate);
  colours = ColourModel::Initial();
}

Player::~Player() {
  // The clips go while the wave device is still open, since each stops it on its way out.
  ReleaseScenario(*this);
  if (host.wave != nullptr) host.wave->Close();
}

void ReleaseScenario(Player& player) {
  player.scriptText.reset();
  player.scriptSource.clear();
  // With the text gone its length and positions mean nothing; zero keeps every bounded scan
  // of the text inside it.
  player.scriptLength = 0;
  player.cursor = 0;
  player.scriptBody = 0;
  player.scanCache.reset();
  for (int i = 0; i < player.pictureCount; ++i) player.pictures[i].reset();
  for (int i = 0; i < player.paletteCount; ++i) player.palettes[i].reset();
  // Each clip stops the device as it goes.
  for (int i = 0; i < player.soundCount; ++i) player.sounds[i].reset();
  // The counts bound the loops above, so they are zeroed only after them; earlier, the old entries
  // would stay filled.
  player.pictureCount = 0;
  player.paletteCount = 0;
  player.soundCount = 0;
}

void PresentFrame(Player& player) {
  if (player.host.window == nullptr) return;
  const std::vector<Transfer> transfers =
      ComputeTransfers(player.views, player.screenMode, player.options);
  player.host.window->Present(
      std::span<const uint8_t, kFrameBytes>(player.frameBits.get(), kFrameBytes),
      player.colours.Entries(), transfers);
  // Reached only with a window: a host without one is charged nothing.
  AddBulkWork(player, kPresentationBulkBytes);
}

void AddBulkWork(Player& player, uint64_t bytes) {
  // Compares before adding, as the sum itself could wrap: at UINT64_MAX - 10, adding 20 gives
  // UINT64_MAX instead of 9.
  player.bulkWork = bytes > UINT64_MAX - player.bulkWork ? UINT64_MAX : player.bulkWork + bytes;
}

void ShowError(Player& player, std::string_view text, std::string_view caption) {
  if (player.host.messages != nullptr) player.host.messages->ShowError(text, caption);
}

void ResetPlayer(Player& player) {
  // The colours, the current palette and sound, the tick rate and the random generator carry over
  // from the run before.
  player.screenMode = 0;
  player.cursor = player.scriptBody;
  player.callDepth = 0;
  player.loopDepth = 0;
  player.elapsedTicks = 0;
  player.startTime = 0;
  player.clockStarted = false;
  player.waitPending = 0;
  player.clockWaitTick.reset();
  player.frameWaited = 0;
  player.runEnd = RunEnd::kNone;
  player.diagnostics = RunDiagnostics{};
  std::memset(player.frameBits.get(), 0, kFrameBytes);
  if (player.frameWrites != nullptr) player.frameWrites->Wrote(player, FrameWrite{});
  player.variables.fill(0);
  player.views.fill(View{});
  if (player.host.window != nullptr) player.host.window->Invalidate(/*eraseBackground=*/false);
}

}  // namespace rkora
