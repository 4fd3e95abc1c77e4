// The sound statements, the palette statement and the window statements (screen mode, views).
#include "codecs/palette_data.h"
#include "codecs/presentation.h"
#include "codecs/sound_clip.h"
#include "player/player.h"
#include "player/script/cursor.h"
#include "player/script/diagnostics.h"
#include "player/script/expression.h"
#include "player/script/statements.h"
#include "player/sound_playback.h"

namespace rkora {

namespace {

int16_t Low16(int32_t value) {
  return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(value)));
}

SoundClip* Clip(Player& player, int index) {
  if (index < 0 || index >= player.soundCount) return nullptr;
  return player.sounds[index].get();
}

// Reads the optional view number ",k" (default 0). Gives null for a number outside 0-7: such a
// view does not exist, so the statement changes nothing and shows nothing.
View* OptionalView(Player& player) {
  int32_t k = 0;
  const uint32_t at = player.cursor;
  if (At(player) == ',') {
    ++player.cursor;
    k = EvaluateExpression(player);
  }
  if (k >= 0 && k < kViewCount) return &player.views[k];
  NoteDiagnostic(player, Diagnostic::kMissingView, at);
  return nullptr;
}

int32_t NextArgument(Player& player) {
  PassOne(player);
  return EvaluateExpression(player);
}

}  // namespace

Flow PlaySound(Player& player) {
  bool loop = false;
  if (At(player) == 'l') {
    loop = true;
    ++player.cursor;
  }
  const uint32_t at = player.cursor;
  player.currentSound = Low16(EvaluateExpression(player));
  if (SoundClip* clip = Clip(player, player.currentSound)) {
    clip->Play(loop);
  } else {
    NoteDiagnostic(player, Diagnostic::kMissingClip, at);
    // A number that names no loaded clip plays nothing. Like every play it still cuts off what
    // was playing, and the playing test and "pwt" then find nothing playing.
    StopSound(player);
  }
  if (player.host.observer != nullptr) {
    player.host.observer->SoundPlayed(player.currentSound, loop);
  }
  return Flow::kNext;
}

Flow StopSoundStatement(Player& player) {
  StopSound(player);
  player.currentSound = -1;
  if (player.host.observer != nullptr) player.host.observer->SoundStopped();
  EvaluateExpression(player);  // read and ignored
  return Flow::kNext;
}

Flow WaitForSound(Player& player, uint32_t start) {
  // The clip test of the playing term: a currentSound that names no loaded clip, and a device
  // that cannot tell its position, count as nothing playing, so the wait cannot hang on them.
  if (player.currentSound != -1 && Clip(player, player.currentSound) != nullptr &&
      CurrentSoundPlaying(player)) {
    player.cursor = start;
    return Flow::kYield;
  }
  ++player.cursor;             // the "t"
  EvaluateExpression(player);  // read and ignored
  return Flow::kNext;
}

Flow SampleRate(Player& player) {
  const int32_t rate = EvaluateExpression(player);
  for (int i = 0; i < player.soundCount; ++i) {
    if (player.sounds[i] != nullptr) player.sounds[i]->Detach();
  }
  if (player.host.wave != nullptr) {
    player.host.wave->Close();
    player.host.wave->Open(static_cast<uint32_t>(rate));  // the result is not looked at
  }
  for (int i = 0; i < player.soundCount; ++i) {
    if (player.sounds[i] != nullptr) player.sounds[i]->Attach(player.host.wave);
  }
  if (player.host.observer != nullptr) player.host.observer->RateChanged(rate);
  AddBulkWork(player, kDeviceReopenBulkBytes);
  return AfterBulkWork(player);
}

Flow PaletteStatement(Player& player) {
  const uint32_t at = player.cursor;
  if (At(player) == '_') {
    ++player.cursor;
  } else {
    player.currentPalette = Low16(EvaluateExpression(player));
  }
  // A number outside the bank applies nothing; currentPalette keeps the number all the same, as
  // a later "pal_" would find it.
  const int index = player.currentPalette;
  if (index >= 0 && index < player.paletteCount && player.palettes[index] != nullptr) {
    ApplyPalette(*player.palettes[index], player.colours);
  } else {
    NoteDiagnostic(player, Diagnostic::kMissingPalette, at);
  }
  return Flow::kNext;
}

Flow ScreenMode(Player& player) {
  const uint32_t at = player.cursor;
  const int32_t mode = EvaluateExpression(player);
  if (mode < 0 || mode > 3) {
    NoteDiagnostic(player, Diagnostic::kScreenMode, at);
    Beep(player);  // the run goes on
    return Flow::kNext;
  }
  player.screenMode = static_cast<int16_t>(mode);
  if (player.host.window != nullptr) player.host.window->ResizeWindow();
  return AfterBulkWork(player);
}

Flow ViewSize(Player& player) {
  const int32_t x = EvaluateExpression(player);
  const int32_t y = NextArgument(player);
  const int32_t w = NextArgument(player);
  const int32_t h = NextArgument(player);
  View* view = OptionalView(player);
  if (view == nullptr) return Flow::kNext;
  view->dstX = static_cast<uint16_t>(x);
  view->dstY = static_cast<uint16_t>(y);
  view->width = static_cast<uint16_t>(w);
  view->height = static_cast<uint16_t>(h);
  // Erase and repaint at once; the repaint presents through PresentFrame.
  if (player.host.window != nullptr) player.host.window->RepaintNow();
  return AfterBulkWork(player);
}

Flow ViewMove(Player& player) {
  const int32_t x = EvaluateExpression(player);
  const int32_t y = NextArgument(player);
  View* view = OptionalView(player);
  if (view == nullptr) return Flow::kNext;
  view->srcX = static_cast<uint16_t>(x);
  view->srcY = static_cast<uint16_t>(y);
  PresentFrame(player);
  return AfterBulkWork(player);
}

}  // namespace rkora
