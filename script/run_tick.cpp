#include "script/run_tick.h"

namespace rkora {
int RunTick(Player&) { return 0; }
}  // namespace rkora
