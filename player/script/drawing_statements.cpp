// Drawing into the frame buffer: picture draws and the rectangle statements. Drawing never
// presents; the frame becomes visible at a display statement, a view change or a window repaint
// (view_statements.cpp).
#include "codecs/picture.h"
#include "codecs/presentation.h"
#include "codecs/transfers.h"
#include "player/player.h"
#include "player/script/cursor.h"
#include "player/script/diagnostics.h"
#include "player/script/expression.h"
#include "player/script/statements.h"

namespace rkora {

namespace {

// A width x height rectangle at (x, y) reaches outside the frame buffer: its first or its last
// byte lies outside, linearly addressed as the transfers address it. Nothing at all for an empty
// rectangle.
bool ReachesOutside(int32_t x, int32_t y, int32_t width, int32_t height) {
  if (width <= 0 || height <= 0) return false;
  const int64_t first =
      static_cast<int32_t>(static_cast<uint32_t>(y) * kFrameWidth + static_cast<uint32_t>(x));
  const int64_t last = first + (int64_t{height} - 1) * kFrameWidth + width - 1;
  return first < 0 || last >= int64_t{kFrameBytes};
}

void NoteRectangle(Player& player, uint32_t start, int32_t sx, int32_t sy, int32_t dx, int32_t dy,
                   int32_t w, int32_t h) {
  if (ReachesOutside(sx, sy, w, h) || ReachesOutside(dx, dy, w, h)) {
    NoteDiagnostic(player, Diagnostic::kRectangleOutside, start);
  }
}

}  // namespace

Flow PictureDraw(Player& player) {
  const uint32_t at = player.cursor;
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
    const Picture& picture = *player.pictures[number];
    if (picture.Draw(offset, player.frameBits.get())) {
      NoteDiagnostic(player, Diagnostic::kDrawOutside, at);
    }
    if (player.frameWrites != nullptr) [[unlikely]] {
      player.frameWrites->Wrote(player, {FrameWrite::Kind::kPicture, at, number, x, y});
    }
    // A draw reads its data and writes no more than the frame buffer.
    AddBulkWork(player, picture.size() + kFrameBytes);
    return AfterBulkWork(player);
  }
  NoteDiagnostic(player, Diagnostic::kMissingPicture, at);
  return Flow::kNext;
}

Flow RectangleCopy(Player& player) {
  const uint32_t at = player.cursor;
  const int32_t sx = EvaluateExpression(player);
  const int32_t sy = NextArgument(player);
  const int32_t dx = NextArgument(player);
  const int32_t dy = NextArgument(player);
  const int32_t w = NextArgument(player);
  const int32_t h = NextArgument(player);
  NoteRectangle(player, at, sx, sy, dx, dy, w, h);
  CopyBlock(player.frameBits.get(), sx, sy, dx, dy, w, h);
  if (player.frameWrites != nullptr) [[unlikely]] {
    player.frameWrites->Wrote(player, {FrameWrite::Kind::kCopy, at, 0, dx, dy, w, h, sx, sy});
  }
  AddBulkWork(player, BlockWorkBytes(w, h));
  return AfterBulkWork(player);
}

Flow RectangleOr(Player& player) {
  const uint32_t at = player.cursor;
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
  NoteRectangle(player, at, sx, sy, dx, dy, w, h);
  OrBlock(player.frameBits.get(), sx, sy, dx, dy, w, h);
  if (player.frameWrites != nullptr) [[unlikely]] {
    player.frameWrites->Wrote(player, {FrameWrite::Kind::kOr, at, 0, dx, dy, w, h, sx, sy});
  }
  AddBulkWork(player, BlockWorkBytes(w, h));
  return AfterBulkWork(player);
}

Flow RectangleFill(Player& player) {
  const uint32_t at = player.cursor;
  const int32_t x = EvaluateExpression(player);
  const int32_t y = NextArgument(player);
  const int32_t w = NextArgument(player);
  const int32_t h = NextArgument(player);
  const int32_t colour = NextArgument(player);
  if (ReachesOutside(x, y, w, h)) NoteDiagnostic(player, Diagnostic::kRectangleOutside, at);
  FillBlock(player.frameBits.get(), x, y, w, h, colour);
  if (player.frameWrites != nullptr) [[unlikely]] {
    player.frameWrites->Wrote(player, {FrameWrite::Kind::kFill, at, colour, x, y, w, h});
  }
  AddBulkWork(player, BlockWorkBytes(w, h));
  return AfterBulkWork(player);
}

}  // namespace rkora
