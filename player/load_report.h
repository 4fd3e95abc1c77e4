// What a load repaired: the list of every place where the file was damaged or out of bounds and
// the loader went on anyway. A scenario that loads with notes still plays; hosts show the notes
// once after the load (the desktop in a notice, `rks info` and `rks check` as lines of text).
//
// Plain data, so that every host can show it in its own way; DescribeLoadNote gives the one
// sentence that says what happened.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace rkora {

enum class LoadRepair : uint8_t {
  kBankHeaderCutOff,  // the file ends inside a bank's header or comment: the bank is empty
  kRecordCutOff,      // the file ends inside a record: the record is dropped
  kTableFull,         // records past a full table are dropped (read past, the file stays in step)
  kSectionPastEnd,    // a section size reaches past the end of the file: read up to the end
  kPaletteOverflow,   // a palette runs past entry 255: the colours beyond are never applied
  kNoEndMark,         // the body has no end mark '\': the run ends at the end of the text
};

// What a note is about inside its section.
enum class LoadRecord : uint8_t { kNone, kPicture, kPalette, kSound };

struct LoadNote {
  LoadRepair repair = LoadRepair::kRecordCutOff;
  LoadRecord record = LoadRecord::kNone;
  int section = -1;         // the entry of the section list (0 = the first); -1: the script
  std::string sectionLine;  // that entry's line as written ("pictures.nak"); empty for the script
  uint64_t offset = 0;      // file offset of what the note is about (the record's type byte, ...)
  // What was lost, by repair: kRecordCutOff the bytes of the record that the file still held,
  // kTableFull the records dropped, kSectionPastEnd the bytes the size claims beyond the end of
  // the file, kPaletteOverflow the colours past entry 255; 0 for the others.
  uint64_t lost = 0;
  // kRecordCutOff: the bytes the record's fields declare (0 when the file ends inside them);
  // kTableFull: the size of the table; kSectionPastEnd: the section size.
  uint64_t declared = 0;
  int item = -1;  // kPaletteOverflow: the palette's number
};

struct LoadReport {
  std::vector<LoadNote> notes;  // in the order the load met them
  bool empty() const { return notes.empty(); }
};

// One sentence for the note, without its section ("the file ends inside a palette record: ...").
std::string DescribeLoadRepair(const LoadNote& note);
// The whole line: "section 1 (sounds.pkn), offset 4711: " and the sentence.
std::string DescribeLoadNote(const LoadNote& note);

}  // namespace rkora
