// Workloads timed both in the native build and in WebAssembly, for the browser build's speed
// figures (engine_speed.mjs runs both in one go and gives the ratios).
#pragma once

#include <cstdint>
#include <span>

namespace rkora::bench {

// Loads the scenario from memory and draws each of its pictures `rounds` times into a frame
// buffer; gives the number of pixels the draws cover (0 when the file does not load).
uint64_t DrawPictures(std::span<const uint8_t> scenario, int rounds);

// Runs `statements` statements of a loop of variable statements in one RunTick; gives a value
// the run computed, so that nothing can be left out.
uint64_t RunStatements(uint64_t statements);

}  // namespace rkora::bench
