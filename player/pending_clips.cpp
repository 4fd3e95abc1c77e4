/*
 * Queues sound clips as positions in the file's bytes and later builds them in queue order, a
 * budget at a time, into the player's sound table.
 */
#include "player/pending_clips.h"

#include <memory>
#include <new>

#include "codecs/sound_clip.h"
#include "platform/byte_reader.h"
#include "player/player.h"

namespace rkora {

void PendingClips::Add(int16_t slot, uint8_t sampleType, uint32_t length,
                       const ByteReader& reader) {
  // The reader must still stand at the clip's data: with 1000 bytes in the file and 400 remaining,
  // the offset is 600.
  clips_.push_back({slot, sampleType, length, file_.size() - reader.Remaining()});
}

bool PendingClips::Fill(Player& player, uint64_t budgetBytes) {
  uint64_t done = 0;
  while (next_ < clips_.size() && (done == 0 || done < budgetBytes)) {
    const Clip& c = clips_[next_++];
    // An empty clip counts as 1, or a run of them would keep done at 0 and ignore the budget.
    done += c.length == 0 ? 1 : c.length;
    std::unique_ptr<SoundClip> clip(new (std::nothrow) SoundClip(c.length, file_.data() + c.offset,
                                                                 c.sampleType, player.host.wave));
    // Without memory for its data the entry stays null, as the load leaves it.
    if (clip != nullptr && clip->held().data() == nullptr && c.length > 0) clip.reset();
    player.sounds[static_cast<size_t>(c.slot)] = std::move(clip);
  }
  return empty();
}

}  // namespace rkora
