// The head of a script: the header line, the section list that says which banks follow the script
// in the file, and the closing lines that lead to the body. The loader reads it here, and so do
// the tools that build or take apart a scenario without loading it, so that they all see the
// same sections.
//
// Script text (lines end with CR LF; a line start is a position behind a CR LF):
//   RKORA n n          header line: the magic and two numbers, each found by skipping anything
//   ...                  up to the next '-' or digit; the rest of the line is ignored
//   ...                free lines, up to the first line that begins with '.'
//   .                  list header (a number may follow the '.', it is read and ignored)
//   pictures.nak       section list: the three characters after an entry's first '.' name what
//   sounds.pkn           it is, "nak"/"NAK" an image bank, "pkn"/"PKN" a sound bank, anything
//   readme.txt           else nothing; an entry that begins with '.' ends the list
//   .                  closing lines: the '.' line that ends the list and one more line that
//   .                    ends with '.'
//   body ... \         the script body, up to the end mark '\'
//
// Every scan stops at the end of the text; a script that runs out before the body is refused.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace rkora {

// What an entry of the section list names: a bank that follows in the file, or nothing.
enum class SectionKind : uint8_t { kImageBank, kSoundBank, kIgnored };

struct ListedSection {
  std::string line;  // the entry's line as written, without its line end
  SectionKind kind = SectionKind::kIgnored;
  size_t extension = 0;  // the offset of the entry's first '.', before its extension
};

struct SectionList {
  // How far the reading came: through to the body, or up to the first thing missing.
  enum class Outcome : uint8_t {
    kRead,
    kNoMagic,            // the text does not begin with "RKORA"
    kNoListHeader,       // no line end after the header line, or no line that begins with '.'
    kListHeaderUnended,  // the list header has no line end
    kListUnclosed,       // no line that begins with '.' ends the list
    kNoClosingLines,     // the closing lines run into the end of the text
  };
  Outcome outcome = Outcome::kNoMagic;
  std::array<int32_t, 2> headerNumbers{};  // the two numbers after "RKORA", when it is there
  // In list order: all of them, or, when the list is not closed, those whose '.' was reached.
  // The loader reads the banks of these even when the script fails after them.
  std::vector<ListedSection> entries;
  size_t end = 0;  // kRead: where the body begins; otherwise where the reading stopped
};

// Reads the head of the script text exactly as the loader does, the same scans stopping at the
// same places, and never past the end of the text.
SectionList ReadSectionList(std::string_view script);

}  // namespace rkora
