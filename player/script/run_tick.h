// The statement loop.
#pragma once

namespace rkora {

struct Player;

// Runs statements from the cursor. True: call again later, because a wait is not yet due, a pass
// of a conditional loop has ended, or the statement budget has run out (runEnd = kLimit). False:
// the run is over (the end of the text, the end mark, ESC, or a script error; runEnd says which).
bool RunTick(Player& player);

}  // namespace rkora
