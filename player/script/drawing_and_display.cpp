// Picture draws, the rectangle statements and the display statements. Drawing never presents;
// the frame becomes visible at a display statement, a view change or a window repaint.
#include "codecs/picture.h"
#include "codecs/presentation.h"
#include "codecs/transfers.h"
#include "player/player.h"
#include "player/script/cursor.h"
#include "player/script/expression.h"
#include "player/script/statements.h"
#include "player/script/tick_clock.h"

namespace rkora {

namespace {

// The next argument that is always present: one separator byte passed over, then the expression.
int32_t NextArgument(Player& player) {
  PassOne(player);
  return EvaluateExpression(player);
}

}  // namespace

Flow PictureDraw(Player& player) {
  const int32_t number = EvaluateExpression(player);
  int32_t x = 0;
  int32_t y = 0;
  if (At(player) == ',') {
    ++player.cursor;
    x = EvaluateExpression(player);
    if (At(player) == ',') {
      ++player.cursor;
      y = EvaluateExpression(player);
    }
  }
  const int32_t offset =
      static_cast<int32_t>(static_cast<uint32_t>(y) * kFrameWidth + static_cast<uint32_t>(x));
  // A number outside the bank draws nothing.
  if (number >= 0 && number < player.pictureCount && player.pictures[number] != nullptr) {
    player.pictures[number]->Draw(offset, player.frameBits.get());
  }
  return Flow::kNext;
}

Flow DisplayStatement(Player& player, uint32_t start, bool onlyOnTime) {
  const int32_t tick = EvaluateExpression(player);
  if (!WaitIsDue(player, tick)) {
    player.frameWaited = 1;
    player.cursor = start;
    return Flow::kYield;
  }
  // A frame that is due as soon as it is reached is late; "cdisp" always, and "disp" with the
  // skip option, leave it out so that the animation keeps pace with the clock.
  const bool late = player.frameWaited == 0 && tick != 0;
  const bool skip = late && (onlyOnTime || (player.options & kOptionSkipFrames) != 0);
  if (!skip) {
    PresentFrame(player);
    player.frameWaited = 0;
  }
  return Flow::kNext;
}

Flow RectangleCopy(Player& player) {
  const int32_t sx = EvaluateExpression(player);
  const int32_t sy = NextArgument(player);
  const int32_t dx = NextArgument(player);
  const int32_t dy = NextArgument(player);
  const int32_t w = NextArgument(player);
  const int32_t h = NextArgument(player);
  CopyBlock(player.frameBits.get(), sx, sy, dx, dy, w, h);
  return Flow::kNext;
}

Flow RectangleOr(Player& player) {
  const int32_t sx = EvaluateExpression(player);
  const int32_t sy = NextArgument(player);
  const int32_t dx = NextArgument(player);
  const int32_t dy = NextArgument(player);
  const int32_t w = NextArgument(player);
  const int32_t h = NextArgument(player);
  if (At(player) == ',') {
    ++player.cursor;
    EvaluateExpression(player);  // a seventh argument is read and has no effect
  }
  OrBlock(player.frameBits.get(), sx, sy, dx, dy, w, h);
  return Flow::kNext;
}

Flow RectangleFill(Player& player) {
  const int32_t x = EvaluateExpression(player);
  const int32_t y = NextArgument(player);
  const int32_t w = NextArgument(player);
  const int32_t h = NextArgument(player);
  const int32_t colour = NextArgument(player);
  FillBlock(player.frameBits.get(), x, y, w, h, colour);
  return Flow::kNext;
}

}  // namespace rkora
