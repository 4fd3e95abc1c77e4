// The statement loop.
#pragma once

namespace rkora {

struct Player;

// Runs statements from the cursor until a wait is not yet due (returns 1), a pass of a
// conditional loop ends (1), the statement budget runs out (1, runEnd = kLimit), or the run is
// over (0: end of the text, the end mark, ESC, or a script error; runEnd says which).
int RunTick(Player& player);

}  // namespace rkora
