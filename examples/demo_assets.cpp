// Draws the demo scenario's pictures, palettes and sounds into a folder, for `rks pack` to build
// examples/demo.rks from (see demo.json beside this file).
//
// One colour layout serves every picture, so that the fades are simply the master colours at
// nine brightness steps (palettes 0 to 8):
//     0        black                     96-111   the flying saucer
//     1-15     greys                     112-127  stars and moon
//     16-47    day sky, top to horizon   128-159  cloud sky and clouds
//     48-63    mountains                 160-191  hills
//     64-79    gold letters              192-207  text
//     80-95    night sky                 254      transparent in the PNGs (never drawn)
// Index 255 is left unused: a palette that covers it always makes it white.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "tools/encode/gimp_palette.h"
#include "tools/encode/png_file.h"

namespace {

using rks::RgbColour;

constexpr int kTransparent = 254;

// A picture as palette indices, row after row. Set drops points outside the picture, and Fill goes
// through Set, so shapes may hang over an edge.
struct Image {
  int width, height;
  std::vector<uint8_t> pixels;
  Image(int w, int h, uint8_t fill = 0) : width(w), height(h), pixels(size_t(w) * h, fill) {}
  void Set(int x, int y, int v) {
    if (x >= 0 && y >= 0 && x < width && y < height) pixels[size_t(y) * width + x] = uint8_t(v);
  }
  int At(int x, int y) const { return pixels[size_t(y) * width + x]; }
  void Fill(int x0, int y0, int w, int h, int v) {
    for (int y = y0; y < y0 + h; ++y)
      for (int x = x0; x < x0 + w; ++x) Set(x, y, v);
  }
};

RgbColour Mix(RgbColour a, RgbColour b, double t) {
  // The bytes widen to int before the subtraction, so a channel may also fall from a to b. With t
  // from 0 to 1 the result stays in a byte.
  auto m = [t](uint8_t x, uint8_t y) { return uint8_t(std::lround(x + (y - x) * t)); };
  return {m(a.red, b.red), m(a.green, b.green), m(a.blue, b.blue)};
}

void Ramp(std::vector<RgbColour>& p, int first, int count, RgbColour from, RgbColour to) {
  // Both ends are included: for 15 entries the step is 1/14, and the last one is exactly `to`. A
  // single entry takes `from`, which avoids dividing 0 by 0.
  for (int i = 0; i < count; ++i)
    p[size_t(first + i)] = Mix(from, to, count > 1 ? double(i) / (count - 1) : 0);
}

std::vector<RgbColour> MasterColours() {
  // Entries that no ramp sets, 208 to 253 and 255, stay black.
  std::vector<RgbColour> p(256, RgbColour{0, 0, 0});
  Ramp(p, 1, 15, {24, 24, 28}, {236, 236, 240});
  Ramp(p, 16, 20, {18, 40, 112}, {120, 150, 220});
  Ramp(p, 36, 12, {150, 160, 220}, {255, 170, 90});
  Ramp(p, 48, 16, {40, 20, 60}, {120, 70, 110});
  Ramp(p, 64, 16, {110, 60, 10}, {255, 236, 140});
  Ramp(p, 80, 16, {2, 4, 20}, {30, 40, 90});
  Ramp(p, 96, 8, {60, 70, 80}, {200, 210, 220});
  Ramp(p, 104, 8, {40, 200, 90}, {200, 255, 200});
  Ramp(p, 112, 16, {90, 90, 120}, {255, 255, 230});
  Ramp(p, 128, 24, {70, 130, 210}, {170, 210, 250});
  Ramp(p, 152, 8, {200, 210, 225}, {255, 255, 255});
  Ramp(p, 160, 16, {20, 70, 30}, {90, 170, 60});
  Ramp(p, 176, 16, {60, 100, 40}, {150, 200, 90});
  Ramp(p, 192, 16, {40, 30, 20}, {255, 250, 235});
  p[kTransparent] = {255, 0, 255};
  return p;
}

// A 5 x 7 font for the letters the demo writes.
const char* Glyph(char c) {
  // Seven rows of five characters, run together without separators. A new letter needs exactly 35
  // characters, because Text finds a dot at row * 5 + column.
  switch (c) {
    case 'A':
      return " ### #   ##   #######   ##   ##   #";
    case 'C':
      return " #####    #    #    #    #     ####";
    case 'D':
      return "#### #   ##   ##   ##   ##   ##### ";
    case 'E':
      return "######    #    #### #    #    #####";
    case 'G':
      return " #####    #    #  ###   ##   # ### ";
    case 'H':
      return "#   ##   ##   #######   ##   ##   #";
    case 'I':
      return "#####  #    #    #    #    #  #####";
    case 'K':
      return "#   ##  # # #  ##   # #  #  # #   #";
    case 'L':
      return "#    #    #    #    #    #    #####";
    case 'M':
      return "#   ### ### # ##   ##   ##   ##   #";
    case 'N':
      return "#   ###  ## # ##  ###   ##   ##   #";
    case 'O':
      return " ### #   ##   ##   ##   ##   # ### ";
    case 'P':
      return "#### #   ##   ##### #    #    #    ";
    case 'R':
      return "#### #   ##   ##### # #  #  # #   #";
    case 'S':
      return " #####    #     ###     #    ##### ";
    case 'T':
      return "#####  #    #    #    #    #    #  ";
    case 'U':
      return "#   ##   ##   ##   ##   ##   # ### ";
    case 'W':
      return "#   ##   ##   ## # ## # ### ###   #";
    case 'Y':
      return "#   ##   # # #   #    #    #    #  ";
    case '-':
      return "                ###                ";
    // Any other character, the space included, is blank but still takes up a letter's width.
    default:
      return "                                   ";
  }
}

// Writes text with `scale`-pixel dots; colour(x, y) gives each dot's index; an outline of
// `outline` pixels in index `edge` goes around the letters when edge >= 0.
void Text(Image& im, int x0, int y0, const std::string& text, int scale,
          const std::function<int(int, int)>& colour, int edge = -1, int outline = 0) {
  auto dot = [&](char c, int gx, int gy) {
    const char* g = Glyph(c);
    return gx >= 0 && gy >= 0 && gx < 5 && gy < 7 && g[gy * 5 + gx] == '#';
  };
  // Pass 0 lays down the outline, which also covers the area of the letters; pass 1 then draws the
  // letters over it. Without an edge colour only pass 1 runs.
  for (int pass = edge >= 0 ? 0 : 1; pass < 2; ++pass) {
    for (size_t i = 0; i < text.size(); ++i) {
      // A letter's cell is six dots wide: five for the glyph and one for the gap.
      const int cx = x0 + int(i) * 6 * scale;
      for (int y = -outline; y < 7 * scale + outline; ++y) {
        for (int x = -outline; x < 5 * scale + outline; ++x) {
          bool on = false;
          if (pass == 1) {
            // The sign is tested before the division, which rounds towards zero: -1 / 16 is 0 and
            // would repeat the first column to the left of the letter. The outline search below
            // does the same.
            on = x >= 0 && y >= 0 && dot(text[i], x / scale, y / scale);
          } else {
            // A pixel belongs to the outline when a lit pixel lies within `outline` columns and
            // rows of it, so corners come out square.
            for (int dy = -outline; dy <= outline && !on; ++dy)
              for (int dx = -outline; dx <= outline && !on; ++dx) {
                const int sx = x + dx, sy = y + dy;
                on = sx >= 0 && sy >= 0 && dot(text[i], sx / scale, sy / scale);
              }
          }
          // The colour function gets coordinates within the letter, not the picture, so a gradient
          // does not depend on where the text stands.
          if (on) im.Set(cx + x, y0 + y, pass == 1 ? colour(x, y) : edge);
        }
      }
    }
  }
}

// The width of a text in pixels.
int TextWidth(const std::string& text, int scale) {
  // The gap after the last letter is taken off, which keeps centred text in the middle: RKORA at
  // scale 16 is 5 * 96 - 16 = 464 pixels wide and starts at x = 88.
  return int(text.size()) * 6 * scale - scale;
}

// Painted from back to front, each layer over the ones before: sky, sun, mountains, ground, then
// the two texts.
Image Title() {
  Image im(640, 480);
  for (int y = 0; y < 320; ++y) im.Fill(0, y, 640, 1, 16 + y * 32 / 320);  // bands of 10 rows
  for (int y = 0; y < 60; ++y)                                             // the sun
    for (int x = -60; x <= 60; ++x)
      if (x * x + y * y < 3600) im.Set(470 + x, 320 - y, 70 + (60 - y) / 8);
  for (int x = 0; x < 640; ++x) {  // mountains
    // The height lies between 5 and 135, so each column starts above row 320 and covers the part
    // that the sky left unpainted, along with the foot of the sun.
    const double h = 70 + 40 * std::sin(x / 53.0) + 25 * std::sin(x / 17.0 + 1.3);
    for (int y = int(320 - h); y < 480; ++y)
      im.Set(x, y, 48 + std::min(15, (y - int(320 - h)) / 12));
  }
  im.Fill(0, 400, 640, 80, 49);
  const std::string name = "RKORA";
  Text(
      im, (640 - TextWidth(name, 16)) / 2, 70, name, 16,
      [](int, int y) { return 79 - std::min(15, y / 8); }, 1, 4);
  const std::string line = "A SCENARIO PLAYER";
  Text(
      im, (640 - TextWidth(line, 4)) / 2, 220, line, 4, [](int, int) { return 206; }, 2, 2);
  return im;
}

// The sky runs through indices 80 to 95 in bands of 30 rows; stars, moon and skyline follow in
// that order, so the later ones hide stars behind them.
Image Night() {
  Image im(640, 480);
  for (int y = 0; y < 480; ++y) im.Fill(0, y, 640, 1, 80 + y * 16 / 480);
  // With a fixed seed and plain remainders the stars fall in the same places on every run and with
  // every standard library, which a distribution class would not promise.
  std::mt19937 rng(7);
  for (int i = 0; i < 140; ++i) {
    const int x = int(rng() % 640), y = int(rng() % 360);
    im.Set(x, y, 112 + int(rng() % 16));
  }
  // The disc has radius 40; a second one, about 33 in radius and centred 14 to the right and 6 up,
  // is left out of it. What remains is brightest at the left, from 127 down.
  for (int y = -40; y <= 40; ++y)  // the moon, with a darker crescent cut out
    for (int x = -40; x <= 40; ++x)
      if (x * x + y * y < 1600 && (x - 14) * (x - 14) + (y + 6) * (y + 6) > 1100)
        im.Set(520 + x, 90 + y, 127 - (x + 40) / 12);
  for (int x = 0; x < 640; ++x) {  // a dark skyline
    // Buildings are 48 pixels wide, and their heights repeat after six: 40, 77, 84, 55, 62, 99.
    const int h = 40 + ((x / 48) % 3) * 22 + ((x / 48) % 2) * 15;
    for (int y = 480 - h; y < 480; ++y) im.Set(x, y, 1);
    // Windows are 4 by 6 pixels, in two columns per building (8 and 32 pixels from its left side)
    // and 14 rows apart. The last test leaves one in four dark, shifted from building to building.
    for (int y = 480 - h + 8; y < 470; y += 14)  // lit windows
      if ((x / 8) % 3 == 1 && (x % 8) < 4 && ((x / 48 + y / 14) % 4) != 0) im.Fill(x, y, 1, 6, 76);
  }
  return im;
}

// Wide enough that the skip from one of its rows to the next fits the short skip opcode.
Image Saucer() {
  // Starts out transparent, so that only the saucer itself shows over a background.
  Image im(160, 56, kTransparent);
  for (int y = 0; y < 56; ++y)
    for (int x = 0; x < 160; ++x) {
      // The hull is an ellipse centred on row 36, half as wide as the picture to each side and 12
      // rows high each way, so it fills rows 25 to 47.
      const double dx = (x - 79.5) / 79.5, dy = (y - 36) / 12.0;
      if (dx * dx + dy * dy < 1.0) {
        // Panels of the hull, lighter towards the top, each seam a shade darker.
        const int shade = std::clamp(7 - (y - 24) / 3, 0, 7);
        // The max keeps the seams within the hull's ramp, 96 to 103, where the shade is already
        // near 0.
        im.Set(x, y, 96 + (x % 20 == 0 ? std::max(0, shade - 3) : shade));
      }
      // The dome comes after the hull and covers its top rows; it is cut off below row 28. Its
      // green lightens downwards, from 105 at row 4 to 111 at row 28.
      const double cx = (x - 79.5) / 34.0, cy = (y - 27) / 24.0;
      if (cx * cx + cy * cy < 1.0 && y < 29) im.Set(x, y, 104 + std::clamp(y / 4, 0, 7));
    }
  for (int i = 0; i < 7; ++i) {  // portholes and lights
    im.Fill(22 + i * 19, 35, 6, 4, i % 2 ? 79 : 76);
    im.Fill(23 + i * 19, 36, 4, 2, 72);
  }
  for (int x = 30; x < 130; x += 4) im.Set(x, 44, 97);  // rivets
  return im;
}

// Strips that tile from left to right, for the scrolling views.
Image Clouds() {
  Image im(640, 240);
  // The sky takes 128 to 151, ten rows to an index, which leaves 152 to 159 for the puffs.
  for (int y = 0; y < 240; ++y) im.Fill(0, y, 640, 1, 128 + y * 24 / 240);
  // Centre x, centre y and radius of each puff; it reaches twice the radius to either side.
  const std::array<std::array<int, 3>, 7> puffs = {{{60, 70, 34},
                                                    {110, 60, 42},
                                                    {160, 76, 30},
                                                    {330, 140, 26},
                                                    {380, 130, 36},
                                                    {430, 146, 24},
                                                    {560, 40, 28}}};
  for (const auto& [px, py, r] : puffs)
    for (int y = -r; y <= r; ++y)
      for (int x = -r * 2; x <= r * 2; ++x)
        if (x * x / 4 + y * y < r * r) {
          // Lightest at the top: 159 there, down to 152 at the bottom row.
          const int shade = 152 + std::clamp(7 - (y + r) * 8 / (2 * r), 0, 7);
          // Wrapping the column lets a puff cross the edge and still tile. The first puff reaches
          // x = 60 - 67 = -7, which lands on 633; adding 640 first keeps the remainder from going
          // negative.
          im.Set((px + x + 640) % 640, py + y, shade);
        }
  return im;
}

Image Hills() {
  Image im(640, 240);
  // Index 151 is also the bottom row of Clouds, so the two strips meet in one colour.
  for (int y = 0; y < 240; ++y) im.Fill(0, y, 640, 1, 128 + 23);
  // Every sine below has a whole multiple of k, and so a whole number of waves in 640 columns; the
  // right edge then runs on into the left one. A new wave has to keep to that.
  const double k = 2 * std::numbers::pi / 640;
  for (int x = 0; x < 640; ++x) {
    const int far = int(90 + 25 * std::sin(3 * k * x) + 12 * std::sin(5 * k * x + 2));
    for (int y = far; y < 240; ++y) im.Set(x, y, 176 + std::min(15, (y - far) / 10));
    // The far ridge lies between rows 53 and 127 and the near one between 130 and 190, so the near
    // hills, drawn second, never hide the far ridge line.
    const int near = int(160 + 20 * std::sin(2 * k * x + 1) + 10 * std::sin(7 * k * x));
    for (int y = near; y < 240; ++y) im.Set(x, y, 160 + std::min(15, (y - near) / 5));
  }
  return im;
}

// A banner across the whole width: full rows cost the picture codec no skips.
Image Banner(const std::string& text, int scale, int first) {
  // Eight rows of margin above and below the letters: 65 rows at scale 7, 72 at scale 8.
  const int height = 7 * scale + 16;
  Image im(640, height);
  for (int y = 0; y < height; ++y) {
    // Distance to the nearer long side, which makes the shading symmetrical: a border of two rows,
    // then the night colours growing lighter towards the middle.
    const int edge = std::min(y, height - 1 - y);
    im.Fill(0, y, 640, 1, edge < 2 ? 200 : 80 + std::min(15, 2 + edge / 3));
  }
  // The upper half of the letters takes first + 6 and the lower half first + 3, so `first` = 198
  // gives 204 and 201.
  Text(
      im, (640 - TextWidth(text, scale)) / 2, 8, text, scale,
      [&](int, int y) { return first + (y < 7 * scale / 2 ? 6 : 3); }, 193, 2);
  return im;
}

bool WritePicture(const std::string& folder, const std::string& name, const Image& im,
                  const std::vector<RgbColour>& colours) {
  // One alpha value per palette entry, all opaque but kTransparent.
  std::vector<uint8_t> alpha(256, 255);
  alpha[kTransparent] = 0;
  std::string error;
  if (!rks::WriteIndexedPng(folder + "/" + name, im.width, im.height, im.pixels, colours, alpha,
                            error)) {
    std::fprintf(stderr, "demo_assets: %s/%s: %s\n", folder.c_str(), name.c_str(), error.c_str());
    return false;
  }
  return true;
}

// 16-bit stereo WAV at 44100 Hz: the packer mixes and resamples it like any recording.
bool WriteWav(const std::string& path, const std::vector<float>& mono) {
  std::ofstream out(path, std::ios::binary);
  // Values go out as they lie in memory, which is the order a WAV file wants on a little-endian
  // host.
  auto u32 = [&](uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
  auto u16 = [&](uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
  // Each mono sample becomes two channels of two bytes.
  const uint32_t bytes = uint32_t(mono.size() * 4);
  // The RIFF size counts what follows it: 36 bytes of header and the samples.
  out.write("RIFF", 4), u32(36 + bytes), out.write("WAVEfmt ", 8);
  u32(16), u16(1), u16(2), u32(44100), u32(44100 * 4), u16(4), u16(16);
  out.write("data", 4), u32(bytes);
  for (float s : mono) {
    // Clamped first, since a sample beyond 1 would not fit 16 bits and would wrap around to the
    // other sign.
    const int16_t v = int16_t(std::lround(std::clamp(s, -1.0f, 1.0f) * 32767));
    u16(uint16_t(v)), u16(uint16_t(v));
  }
  // Flushed before the test, so that an error in writing the last buffered bytes is seen too. A
  // file that could not be opened also ends up here, as the stream stays failed.
  out.flush();
  if (!out) std::fprintf(stderr, "demo_assets: %s: cannot write\n", path.c_str());
  return bool(out);
}

// The synthesis rate has to agree with the 44100 written in WriteWav's header, or the sounds play
// at another pitch and length.
constexpr double kRate = 44100;

std::vector<float> Chime() {
  std::vector<float> s(size_t(kRate * 1.6));
  for (size_t i = 0; i < s.size(); ++i) {
    const double t = double(i) / kRate;
    double v = 0;
    // Frequency, loudness and decay of each partial. The higher ones die away sooner, and the
    // loudnesses add up to 0.73, so the sum stays clear of the clamp.
    for (auto [hz, amp, decay] : {std::array<double, 3>{880, 0.35, 2.5},
                                  {1320, 0.2, 3.5},
                                  {1760, 0.12, 5.0},
                                  {2637, 0.06, 7.0}})
      v += amp * std::exp(-decay * t) * std::sin(2 * std::numbers::pi * hz * t);
    // Fades in over the first 5 ms.
    s[i] = float(v * std::min(1.0, t * 200));
  }
  return s;
}

// A hum that loops without a click: a whole number of cycles of every partial.
std::vector<float> Hum() {
  // Half a second holds 55, 165 and 221 cycles of the three tones and 2 of the wobble. A partial
  // at an odd frequency, such as 441 Hz, would end on half a cycle and click at the loop.
  std::vector<float> s(size_t(kRate / 2));
  for (size_t i = 0; i < s.size(); ++i) {
    const double t = double(i) / kRate;
    const double wobble = 0.5 + 0.5 * std::sin(2 * std::numbers::pi * 4 * t);
    s[i] = float(0.25 * std::sin(2 * std::numbers::pi * 110 * t) +
                 0.12 * wobble * std::sin(2 * std::numbers::pi * 330 * t) +
                 0.05 * std::sin(2 * std::numbers::pi * 442 * t));
  }
  return s;
}

std::vector<float> Fanfare() {
  const std::array<double, 5> notes = {523.25, 659.25, 783.99, 1046.5, 783.99};
  const double noteLength = 0.16;
  std::vector<float> s(size_t(kRate * (noteLength * 4 + 1.0)));
  for (size_t i = 0; i < s.size(); ++i) {
    const double t = double(i) / kRate;
    // Capped at 3, so the fourth note is held from 0.48 s to the end at 1.64 s.
    const size_t n = std::min<size_t>(size_t(t / noteLength), 3);
    const double local = t - double(n) * noteLength;
    const double hz = notes[n];
    double v = 0;
    // Four harmonics, each weaker by the square of its number; they sum to at most 1.43, or 0.57
    // after the factor 0.4.
    for (int h = 1; h <= 4; ++h) v += std::sin(2 * std::numbers::pi * hz * h * t) / (h * h);
    // Each note starts from silence and rises in about 3 ms, which covers the jump in pitch. The
    // held note decays at a third of the others' rate.
    const double envelope = std::min(1.0, local * 300) * std::exp(-(n == 3 ? 2.0 : 6.0) * local);
    s[i] = float(0.4 * v * envelope);
  }
  return s;
}

}  // namespace

// Returns 2 for a wrong command line, 1 when a file could not be written and 0 otherwise. The
// folder must exist already: opening a WAV file for writing does not create it.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: demo_assets FOLDER\n");
    return 2;
  }
  const std::string folder = argv[1];
  const std::vector<RgbColour> master = MasterColours();
  bool ok = true;
  std::string error;
  for (int step = 0; step <= 8; ++step) {
    std::vector<RgbColour> faded;
    // Step 0 is all black, step 4 half brightness and step 8 the master colours unchanged.
    for (const RgbColour& c : master) faded.push_back(Mix({0, 0, 0}, c, step / 8.0));
    const std::string name = folder + "/fade_" + std::to_string(step) + ".gpl";
    if (!rks::WriteGimpPalette(name, "demo fade " + std::to_string(step), faded, 0, error)) {
      std::fprintf(stderr, "demo_assets: %s: %s\n", name.c_str(), error.c_str());
      ok = false;
    }
  }
  // The call stands before `&& ok`, so one failure does not keep the remaining files from being
  // written; the other way round, the rest would be skipped.
  ok = WritePicture(folder, "title.png", Title(), master) && ok;
  ok = WritePicture(folder, "night.png", Night(), master) && ok;
  ok = WritePicture(folder, "saucer.png", Saucer(), master) && ok;
  ok = WritePicture(folder, "clouds.png", Clouds(), master) && ok;
  ok = WritePicture(folder, "hills.png", Hills(), master) && ok;
  ok = WritePicture(folder, "press_space.png", Banner("PRESS SPACE", 7, 198), master) && ok;
  ok = WritePicture(folder, "thank_you.png", Banner("THANK YOU", 8, 64), master) && ok;
  ok = WriteWav(folder + "/chime.wav", Chime()) && ok;
  ok = WriteWav(folder + "/hum.wav", Hum()) && ok;
  ok = WriteWav(folder + "/fanfare.wav", Fanfare()) && ok;
  return ok ? 0 : 1;
}
