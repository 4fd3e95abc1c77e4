// Loading a scenario file (.rks): header, script text, section list, banks, script body.
#pragma once

#include <string>

namespace rkora {

struct Player;
class ByteReader;

// Releases the previous scenario, reopens the wave device and loads the named file. Returns 1
// when the scenario is ready to run from scriptBody; 0 after a failure that has been reported
// through the host's message boxes.
int LoadScenario(Player& player, const std::string& path);

// The same on an already opened source (nullptr stands for a file that could not be opened).
int LoadScenarioFrom(Player& player, ByteReader* file);

}  // namespace rkora
