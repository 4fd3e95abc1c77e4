#include "player/sound_bank.h"

#include <cstring>
#include <memory>
#include <utility>

#include "codecs/sound_clip.h"
#include "platform/byte_reader.h"
#include "player/bank_notes.h"
#include "player/pending_clips.h"
#include "player/player.h"
#include "player/scenario_format.h"

namespace rkora {

using namespace scenario_format;

// Sound bank section: a header with the tag "PKN", then sound records back to back
// (scenario_format.h has the layout).
//
// A record that the file cuts off and records past the full table of 256 clips are dropped, and
// noted in the player's load report.
namespace {

bool ReadSoundBank(Player& player, uint32_t sectionSize, ByteReader& file, PendingClips* pending) {
  constexpr LoadRecord kKind = LoadRecord::kSound;
  // No size given: to the end of the file.
  if (sectionSize == kSectionToEnd) sectionSize = UINT32_MAX;
  BankNotes notes(player, file);

  // A tag that the file cuts off fails like a wrong one; behind a whole and right tag, a file
  // that ends anywhere in the header leaves a bank without sounds.
  uint8_t magic[kBankTagFieldSize];
  const size_t got = file.Read(magic, sizeof magic);
  if (got < kBankTagSize || std::memcmp(magic, kSoundBankTag.data(), kBankTagSize) != 0) {
    ShowError(player, "Incorrect data format detected.", "PKN");
    return false;
  }
  if (got != sizeof magic || file.Skip(kBankReservedSize) != kBankReservedSize) {
    notes.Add(LoadRepair::kBankHeaderCutOff, LoadRecord::kNone, 0);
    return true;
  }
  uint32_t used = kSoundRecordsOffset;  // bytes of the section consumed, unsigned 32-bit
  if (sectionSize <= used) return true;

  do {
    // The end of the file ends the bank. A record that the file cuts off is dropped whole: its
    // length field may claim more than the file holds, and only bytes actually read are used.
    const uint64_t record = notes.At();
    uint8_t sampleType = 0;
    uint32_t length = 0;
    if (!file.ReadU8(sampleType)) break;
    if (file.Skip(kSoundSpareSize) != kSoundSpareSize || !file.ReadU32(length)) {
      file.Skip(file.Remaining());
      notes.CutOff(kKind, record);
      break;
    }
    const uint64_t declared = uint64_t{kSoundHeaderSize} + length;
    if (length > file.Remaining()) {
      file.Skip(file.Remaining());
      notes.CutOff(kKind, record, declared);
      break;
    }
    if (player.soundCount >= kMaxSounds) {
      // The table is full: further records are read past and dropped, so the file stays in step
      // for the sections behind this one.
      if (file.Skip(length) != length) {
        notes.CutOff(kKind, record, declared);
        break;
      }
      notes.Dropped(kKind, record, kMaxSounds);
    } else if (pending != nullptr) {
      // The file is known to hold the data (length <= Remaining): filled in later from it.
      pending->Add(player.soundCount, sampleType, length, file);
      file.Skip(length);
      ++player.soundCount;
    } else {
      // Read straight into the clip, ADPCM left to decode when it plays.
      std::unique_ptr<SoundClip> clip;
      if (!SoundClip::Read(length, file, sampleType, player.host.wave, clip)) {
        notes.CutOff(kKind, record, declared);
        break;
      }
      player.sounds[player.soundCount] = std::move(clip);
      ++player.soundCount;
    }
    used += kSoundHeaderSize + length;
  } while (used < sectionSize);
  return true;
}

}  // namespace

bool LoadSoundBank(Player& player, uint32_t sectionSize, ByteReader& file) {
  return ReadSoundBank(player, sectionSize, file, nullptr);
}

bool LoadSoundBankLeavingClips(Player& player, uint32_t sectionSize, ByteReader& file,
                               PendingClips& pending) {
  return ReadSoundBank(player, sectionSize, file, &pending);
}

}  // namespace rkora
