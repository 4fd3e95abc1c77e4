/*
 * Reads and writes palettes as text, one colour per line, where a colour's place among the colour
 * lines is its place in the list. Reading checks the file's type and size first and stops at the
 * first malformed line. Writing goes through a ReplacingFile, whose Commit decides success.
 */
#include "tools/encode/gimp_palette.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "tools/encode/input_file.h"
#include "tools/encode/replacing_file.h"

namespace rks {

// After a malformed line, `colours` holds the entries read before it, so use it only when this
// returns true.
bool ReadGimpPalette(const std::string& path, std::vector<RgbColour>& colours, std::string& error) {
  if (!CheckInputFile(path, kLargestInput, error)) return false;
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = std::string("cannot open: ") + std::strerror(errno);
    return false;
  }
  std::string line;
  int lineNumber = 0;
  colours.clear();
  while (std::getline(in, line)) {
    ++lineNumber;
    // The file is opened in binary and getline removes only the newline, so CRLF files leave a
    // carriage return.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (lineNumber == 1) {
      if (line.rfind("GIMP Palette", 0) != 0) {
        error = "not a GIMP palette (the first line must be \"GIMP Palette\")";
        return false;
      }
      continue;
    }
    const size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos || line[start] == '#') continue;
    // Since `start` is the first non-blank character, rfind can match only there, making this a
    // prefix test.
    if (line.rfind("Name:", start) == start || line.rfind("Columns:", start) == start) continue;
    std::istringstream fields(line);
    int red = -1, green = -1, blue = -1;
    // Text after the third number is ignored: "255 128 0 Orange" gives 255, 128, 0, while "12 300
    // 5" is refused.
    if (!(fields >> red >> green >> blue) || red < 0 || red > 255 || green < 0 || green > 255 ||
        blue < 0 || blue > 255) {
      error = "line " + std::to_string(lineNumber) + ": expected \"red green blue\" from 0 to 255";
      return false;
    }
    colours.push_back({uint8_t(red), uint8_t(green), uint8_t(blue)});
  }
  // A file with just the header line passes and gives an empty list.
  if (lineNumber == 0) {
    error = "empty file";
    return false;
  }
  return true;
}

bool WriteGimpPalette(const std::string& path, const std::string& name,
                      const std::vector<RgbColour>& colours, int firstIndex, std::string& error) {
  ReplacingFile out;
  if (!out.Open(path, error)) return false;
  std::fprintf(out.stream(), "GIMP Palette\nName: %s\nColumns: 16\n#\n", name.c_str());
  for (size_t i = 0; i < colours.size(); ++i) {
    // With firstIndex 16 the third colour is labelled "Index 18". ReadGimpPalette skips the label,
    // so firstIndex does not survive a round trip.
    std::fprintf(out.stream(), "%3d %3d %3d\tIndex %zu\n", colours[i].red, colours[i].green,
                 colours[i].blue, size_t(firstIndex) + i);
  }
  return out.Commit(error);
}

}  // namespace rks
