// The section list at the head of a script, read the way the loader reads it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace rks {

enum class BankKind { kImage, kSound };

struct SectionList {
  std::vector<BankKind> banks;  // the banks the loader will read, in order
  size_t bodyOffset = 0;        // where the script body begins
};

// Follows the loader over the header line, the free lines, the list and its two closing lines.
// Entries whose extension is not "nak"/"NAK" or "pkn"/"PKN" read nothing and are left out.
// Returns false with a message when the text is not a script or the list or its closing lines
// run into the end of the text.
bool ReadSectionList(std::string_view script, SectionList& list, std::string& error);

}  // namespace rks
