// The notes a bank reader adds to the player's load report while it reads one section.
#pragma once

#include <array>
#include <cstdint>

#include "platform/byte_reader.h"
#include "player/load_report.h"
#include "player/player.h"

namespace rkora {

// Offsets count from the first byte of the section: the scenario loader, which knows where the
// section lies and which entry of the list it is, completes each note after the bank.
class BankNotes {
 public:
  BankNotes(Player& player, const ByteReader& file)
      : notes_(player.loadReport.notes), file_(file), start_(file.Remaining()) {}

  // The offset in the section of the next byte to read.
  uint64_t At() const { return start_ - file_.Remaining(); }

  void Add(LoadRepair repair, LoadRecord record, uint64_t offset, uint64_t lost = 0,
           uint64_t declared = 0) {
    LoadNote note;
    note.repair = repair;
    note.record = record;
    note.offset = offset;
    note.lost = lost;
    note.declared = declared;
    notes_.push_back(note);
  }

  // The item number of the last note (a palette's number).
  void SetItem(int item) { notes_.back().item = item; }

  // The file ends inside the record that began at `offset`: what it held is dropped.
  void CutOff(LoadRecord record, uint64_t offset, uint64_t declared = 0) {
    Add(LoadRepair::kRecordCutOff, record, offset, At() - offset, declared);
  }

  // A record dropped because its table is full: one note per table, counting them.
  void Dropped(LoadRecord record, uint64_t offset, int tableSize) {
    size_t& note = tableFull_[static_cast<size_t>(record)];
    if (note != kNoNote) {
      ++notes_[note].lost;
      return;
    }
    note = notes_.size();
    Add(LoadRepair::kTableFull, record, offset, 1, static_cast<uint64_t>(tableSize));
  }

 private:
  static constexpr size_t kNoNote = SIZE_MAX;
  std::vector<LoadNote>& notes_;
  const ByteReader& file_;
  uint64_t start_;
  std::array<size_t, 4> tableFull_{kNoNote, kNoNote, kNoNote, kNoNote};
};

}  // namespace rkora
