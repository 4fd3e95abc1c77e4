// The palette statement: a palette of the bank applied to the frame buffer's colours.
#include "codecs/palette_data.h"
#include "player/player.h"
#include "player/script/cursor.h"
#include "player/script/diagnostics.h"
#include "player/script/expression.h"
#include "player/script/statements.h"

namespace rkora {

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

}  // namespace rkora
