#include "player/sound_bank.h"

#include <cstring>
#include <memory>
#include <utility>

#include "codecs/sound_clip.h"
#include "platform/byte_reader.h"
#include "player/player.h"

namespace rkora {

// Sound bank section, little-endian:
//   0   3  "PKN"
//   3   5  not used
//   8  32  not used
//  40      records back to back:
//            0   1  sampleType (1 or 3: 4-bit ADPCM, anything else: signed 8-bit PCM)
//            1  18  not used
//           19   4  data length n
//           23   n  sample data
bool LoadSoundBank(Player& player, uint32_t sectionSize, ByteReader& file) {
  constexpr uint32_t kBankHeaderSize = 40;
  constexpr uint32_t kRecordUnused = 18;
  if (sectionSize == 0) sectionSize = UINT32_MAX;  // no size given: to the end of the file

  uint8_t magic[8];
  if (file.Read(magic, sizeof magic) != sizeof magic || std::memcmp(magic, "PKN", 3) != 0) {
    ShowError(player, "Incorrect data format detected.", "PKN");
    return false;
  }
  if (file.Skip(32) != 32) return true;  // the file ends inside the bank header: no sounds
  uint32_t used = kBankHeaderSize;       // bytes of the section consumed, unsigned 32-bit
  if (sectionSize <= used) return true;

  do {
    // The end of the file ends the bank. A record that the file cuts off is dropped whole: its
    // length field may claim more than the file holds, and only bytes actually read are used.
    uint8_t sampleType = 0;
    uint32_t length = 0;
    if (!file.ReadU8(sampleType)) break;
    if (file.Skip(kRecordUnused) != kRecordUnused || !file.ReadU32(length)) break;
    if (length > file.Remaining()) {
      file.Skip(file.Remaining());
      break;
    }
    if (player.soundCount >= kMaxSounds) {
      // The table is full: further records are read past and dropped, so the file stays in step
      // for the sections behind this one.
      if (file.Skip(length) != length) break;
    } else {
      // Decoded as it is read: the record is never held twice.
      std::unique_ptr<SoundClip> clip;
      if (!SoundClip::Read(length, file, sampleType, player.host.wave, clip)) break;
      player.sounds[player.soundCount] = std::move(clip);
      ++player.soundCount;
    }
    used += 1 + kRecordUnused + 4 + length;
  } while (used < sectionSize);
  return true;
}

}  // namespace rkora
