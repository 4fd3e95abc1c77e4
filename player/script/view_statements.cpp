// What the window shows: the display statements that present the frame on time, the screen
// mode, and the views that map rectangles of the frame buffer into the window.
#include "codecs/presentation.h"
#include "player/player.h"
#include "player/script/cursor.h"
#include "player/script/diagnostics.h"
#include "player/script/expression.h"
#include "player/script/statements.h"
#include "player/script/tick_clock.h"

namespace rkora {

namespace {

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

}  // namespace

Flow DisplayStatement(Player& player, uint32_t start, bool onlyOnTime) {
  const WaitTick wait = ReadWaitTick(player);
  const int32_t tick = wait.tick;
  if (!WaitIsDue(player, tick)) {
    player.frameWaited = 1;
    return WaitAgain(player, start, wait);
  }
  // A frame that is due as soon as it is reached is late; "cdisp" always, and "disp" with the
  // skip option, leave it out so that the animation keeps pace with the clock.
  const bool late = player.frameWaited == 0 && tick != 0;
  const bool skip = late && (onlyOnTime || (player.options & kOptionSkipFrames) != 0);
  if (!skip) {
    PresentFrame(player);
    player.frameWaited = 0;
  }
  return AfterBulkWork(player);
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
