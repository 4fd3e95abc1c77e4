// The functions the page's script gives the WebAssembly engine (import module "rkora"). Strings
// and samples are passed as a pointer into the module's memory and a length; the script copies
// what it keeps.
#pragma once

#include <cstddef>
#include <cstdint>

#define RKORA_IMPORT(name) __attribute__((import_module("rkora"), import_name(#name)))

extern "C" {

// The host's millisecond clock, wrapping modulo 2^32 (real or, in tests, virtual).
RKORA_IMPORT(clock_ms) uint32_t rkora_clock_ms();
RKORA_IMPORT(beep) void rkora_beep();
// One of the loader's error boxes; the page shows them in order once the load returns.
RKORA_IMPORT(message_box)
void rkora_message_box(const char* text, size_t textLength, const char* caption,
                       size_t captionLength);

// The wave device, on WebAudio.
RKORA_IMPORT(wave_open) int32_t rkora_wave_open(uint32_t samplesPerSecond);
RKORA_IMPORT(wave_close) void rkora_wave_close();
RKORA_IMPORT(wave_stop) void rkora_wave_stop();
RKORA_IMPORT(wave_play) void rkora_wave_play(const uint8_t* samples, size_t length, uint32_t times);
// As wave_play, for a play that began `playedMs` ago (a run restored from a saved state).
RKORA_IMPORT(wave_play_from)
void rkora_wave_play_from(const uint8_t* samples, size_t length, uint32_t times, uint32_t playedMs);
// Bytes played since the last play, stop or open; negative when the device cannot tell.
RKORA_IMPORT(wave_position) double rkora_wave_position();

// The window surface's notices (see driver/run_driver.h, SurfaceScreen).
RKORA_IMPORT(surface_updated) void rkora_surface_updated();
RKORA_IMPORT(surface_repainted) void rkora_surface_repainted();
RKORA_IMPORT(surface_resized) void rkora_surface_resized(int32_t width, int32_t height);
RKORA_IMPORT(repaint_requested) void rkora_repaint_requested();

// Lower-case hex SHA-256 of `length` bytes, written as 64 characters to `hex` (the trace only).
RKORA_IMPORT(sha256_hex) void rkora_sha256_hex(const uint8_t* data, size_t length, char* hex);
}

#define RKORA_EXPORT(name) extern "C" __attribute__((export_name(#name)))
