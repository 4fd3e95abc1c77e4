/*
 * Both entry points return 0 and leave the player untouched.
 */
#include "core/scenario_loader.h"

namespace rkora {
int LoadScenario(Player&, const std::string&) { return 0; }
int LoadScenarioFrom(Player&, ByteReader*) { return 0; }
}  // namespace rkora
