// GIMP palette files (.gpl): "GIMP Palette", optional Name and Columns lines, then one
// "red green blue [name]" line per colour; '#' starts a comment line.
#pragma once

#include <string>
#include <vector>

#include "tools/encode/png_file.h"

namespace rks {

bool ReadGimpPalette(const std::string& path, std::vector<RgbColour>& colours, std::string& error);

bool WriteGimpPalette(const std::string& path, const std::string& name,
                      const std::vector<RgbColour>& colours, int firstIndex, std::string& error);

}  // namespace rks
