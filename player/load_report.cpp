/*
 * Turns a load note into the English line a host shows. DescribeLoadNote writes the place and
 * appends the sentence from DescribeLoadRepair, which picks its wording by the repair and reads
 * lost and declared in the sense that repair gives them. Both only read the note, so section,
 * sectionLine and the file offset must be filled in before the whole line is built.
 */
#include "player/load_report.h"

namespace rkora {

namespace {

const char* RecordName(LoadRecord record) {
  switch (record) {
    case LoadRecord::kPicture:
      return "picture";
    case LoadRecord::kPalette:
      return "palette";
    case LoadRecord::kSound:
      return "sound";
    case LoadRecord::kNone:
      break;
  }
  return "";
}

// Adds a bare "s" for every number but 1, so 0 gives "0 bytes"; `one` needs a regular plural.
std::string Count(uint64_t n, const char* one) {
  std::string text = std::to_string(n) + " " + one;
  if (n != 1) text += "s";
  return text;
}

}  // namespace

std::string DescribeLoadRepair(const LoadNote& note) {
  const std::string record = RecordName(note.record);
  switch (note.repair) {
    case LoadRepair::kBankHeaderCutOff:
      return "the file ends inside the bank header: the bank is read as empty";
    case LoadRepair::kRecordCutOff:
      // A palette record with readable lengths declares at least 7 bytes and a picture record 13,
      // so 0 is free to mean that the lengths were never read.
      if (note.declared == 0) {
        return "the file ends inside the fields of a " + record + " record: the record (" +
               Count(note.lost, "byte") + ") is dropped";
      }
      return "the file ends inside a " + record + " record: the record (" +
             std::to_string(note.lost) + " of " + Count(note.declared, "byte") + ") is dropped";
    case LoadRepair::kTableFull:
      return "the table holds " + std::to_string(note.declared) + " " + record +
             "s: " + Count(note.lost, "more record") + " dropped";
    // A size of 1000 with 400 bytes left gives declared 1000 and lost 600.
    case LoadRepair::kSectionPastEnd:
      return "the section size " + std::to_string(note.declared) + " reaches " +
             Count(note.lost, "byte") + " past the end of the file: read up to the end";
    case LoadRepair::kPaletteOverflow:
      return "palette " + std::to_string(note.item) +
             " runs past colour 255: " + Count(note.lost, "colour") + " beyond it never applied";
    case LoadRepair::kNoEndMark:
      return "the script body has no end mark '\\': the run ends at the end of the text";
  }
  return "";
}

std::string DescribeLoadNote(const LoadNote& note) {
  std::string where;
  // Sections count from 0 in the note but from 1 in the text.
  if (note.section >= 0) {
    where = "section " + std::to_string(note.section + 1) + " (" + note.sectionLine + "), ";
  } else {
    where = "script, ";
  }
  where += "offset " + std::to_string(note.offset) + ": ";
  return where + DescribeLoadRepair(note);
}

}  // namespace rkora
