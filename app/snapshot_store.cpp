/*
 * Keeps a run's snapshots in one vector, ordered by call count because the lookup is a binary
 * search. Keep appends without checking that order, so after going back in a run, DropAfter must
 * come before the next Keep.
 */
#include "app/snapshot_store.h"

#include <algorithm>

namespace rkora::app {

size_t KeptSnapshot::bytes() const {
  size_t total = sizeof(RunSnapshot) + snapshot->frame.capacity();
  for (const std::string& text : snapshot->switches) total += text.capacity();
  // The sizeof operand is never evaluated, so an empty vector is fine here.
  total += snapshot->paletteApplications.capacity() * sizeof(snapshot->paletteApplications[0]);
  if (surface != nullptr) {
    total += sizeof(WindowSurface) + surface->rgb().capacity() +
             surface->xrgb().capacity() * sizeof(uint32_t);
  }
  return total;
}

bool SnapshotStore::Due(uint32_t runMs) const {
  // Compares spacing slots, not elapsed time: at spacing 1000 with the last at 1900, 1999 is not
  // due but 2000 is.
  return kept_.empty() || runMs / spacingMs_ > kept_.back().runMs / spacingMs_;
}

void SnapshotStore::Keep(KeptSnapshot kept) {
  kept_.push_back(std::move(kept));
  // The first one (the start) stays, and so does the last; every other one between goes.
  while (bytes() > limitBytes_ && kept_.size() > 2) {
    std::vector<KeptSnapshot> thinned;
    for (size_t i = 0; i < kept_.size(); ++i) {
      // Of four, indexes 0, 2 and 3 stay; of three, 0 and 2, so each pass shrinks the list.
      if (i == 0 || i % 2 == 0 || i + 1 == kept_.size()) thinned.push_back(std::move(kept_[i]));
    }
    kept_ = std::move(thinned);
    spacingMs_ *= 2;
  }
}

const KeptSnapshot* SnapshotStore::AtOrBefore(uint64_t calls) const {
  const auto after = std::upper_bound(
      kept_.begin(), kept_.end(), calls,
      [](uint64_t wanted, const KeptSnapshot& kept) { return wanted < kept.calls(); });
  // The pointer holds only until the list next changes.
  return after == kept_.begin() ? nullptr : &*(after - 1);
}

void SnapshotStore::DropAfter(uint64_t calls) {
  kept_.erase(std::remove_if(kept_.begin(), kept_.end(),
                             [&](const KeptSnapshot& kept) { return kept.calls() > calls; }),
              kept_.end());
}

size_t SnapshotStore::bytes() const {
  size_t total = 0;
  for (const KeptSnapshot& kept : kept_) total += kept.bytes();
  return total;
}

}  // namespace rkora::app
