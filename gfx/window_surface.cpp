/*
 * Resizing, clearing and drawing leave the surface as it was.
 */
#include "gfx/window_surface.h"

namespace rkora {
void WindowSurface::Resize(int32_t, int32_t) {}
void WindowSurface::Clear() {}
void WindowSurface::Draw(const uint8_t*, const ColourModel&, std::span<const Transfer>) {}
}  // namespace rkora
