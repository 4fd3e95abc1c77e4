// `rks extract`: the script, palettes, pictures and sounds of a scenario as ordinary files, with
// a manifest that `rks pack` builds the scenario again from.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace rks {

struct ExtractOptions {
  // Colours of the picture PNGs: the initial colours with this palette applied; without it,
  // every palette of the scenario applied in file order.
  std::optional<int> palette;
  // A folder that already holds files is refused, unless `force`: then the files that an earlier
  // extract wrote there (those its manifest.json names, and the manifest) are removed first, and
  // nothing else is touched.
  bool force = false;
};

struct ExtractReport {
  size_t pictures = 0, palettes = 0, sounds = 0;
  std::vector<std::string> notes;  // pictures that could not be written as indexed PNGs, ...
};

enum class ExtractResult { kDone, kBadFile, kBadArguments, kWriteFailed };

// Loads the scenario and writes into `folder` (created when missing, or empty; see `force`):
//   script.txt                the script text as stored in the file (comments included)
//   records.bin               every record the load keeps, as the file stores it, for pack to
//                             reuse while the files below are left as they are
//   palette_NNN.gpl / .png    each palette's stored colours, and a 16 x 16 swatch of the
//                             palette indices it sets
//   picture_NNNN.png          each picture drawn alone, cropped to the pixels it writes
//   sound_NNN.wav             each sound as the player decodes it: 8-bit mono at 16540 Hz
//   manifest.json             for `rks pack`, with the banks in file order and every byte of
//                             their headers and comments
// Every file that loads can be extracted; packing the manifest again gives a file that loads to
// the same script, pictures, palettes and sounds (for a well-formed file, the same bytes).
ExtractResult ExtractScenario(const std::string& file, const std::string& folder,
                              const ExtractOptions& options, ExtractReport& report,
                              std::string& error);

}  // namespace rks
