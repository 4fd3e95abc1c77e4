// What the program's own command line may ask before any window opens: "--help" and
// "--version", as the first argument only. Everything else (and anything after a file name)
// belongs to the scenario.
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace rkora::app {

// Answers "--help" or "--version" in first place on `out` and gives the exit status (0); nothing
// for any other command line, which then starts the player.
std::optional<int> AnswerInformationRequest(const std::vector<std::string>& arguments,
                                            const char* programName, std::FILE* out);

}  // namespace rkora::app
