// Where a scenario file keeps what its load reads: the banks of its section list and every
// record in them, as byte ranges of the file. Found by the same walk the loader makes (sizes
// that do not add up, records that run past their section, records the file cuts off and
// records behind a full table included), so that `rks extract` can keep each record's bytes as
// they are stored.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "player/scenario_loader.h"

namespace rks {

struct LayoutRecord {
  enum class Kind : uint8_t { kPalette, kPicture, kSound, kOther };
  Kind kind = Kind::kOther;
  size_t offset = 0;  // in the file, at the record's type byte
  size_t length = 0;  // the whole record, type byte included; for kOther, the whole run of
                      // one-byte records of other types that stand back to back
};

struct LayoutBank {
  bool image = true;       // an image bank ("NAK"), or a sound bank ("PKN")
  std::string entry;       // the section list's line that names it
  uint32_t sizeField = 0;  // as stored (0: to the end of the file)
  std::string header;      // the bytes behind the tag that the readers do not examine
                           // (kBankSpareSize, or as far as the file holds them)
  std::string comment;     // image banks: the comment's bytes
  // The records the load keeps, in file order. Records the load drops (cut off by the end of
  // the file, or behind a full table) are not here.
  std::vector<LayoutRecord> records;
  size_t dataOffset = 0;  // in the file, where the bank's data begins (after its size field)
  size_t end = 0;         // where the load's reading of the bank ended
};

struct ScenarioLayout {
  std::string fileHeader;  // file bytes 4 to 7
  std::vector<LayoutBank> banks;
  // Where what the load keeps of the file ends (the last bank's last kept record): the bytes from
  // here on are kept by nobody. Zero when the banks do not follow one another or the last one is
  // cut off in its header (then nothing is said of what lies behind).
  size_t end = 0;
};

// Walks the banks the load found (`sections`, from LoadScenario's report) in the file's bytes.
ScenarioLayout ReadScenarioLayout(std::string_view file,
                                  const std::vector<rkora::SectionEntry>& sections);

}  // namespace rks
