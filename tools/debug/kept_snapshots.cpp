/*
 * Keeps a list of run snapshots ordered by call count, with a running byte total. Due tells when
 * one is wanted, Keep appends it and thins the list when it grows too heavy, and AtOrBefore
 * searches it by call.
 */
#include "tools/debug/kept_snapshots.h"

#include <algorithm>

namespace rks::debug {

namespace {

size_t BytesOf(const rkora::RunSnapshot& snapshot) {
  size_t total = sizeof snapshot + snapshot.frame.capacity();
  for (const std::string& text : snapshot.switches) total += text.capacity();
  total += snapshot.paletteApplications.capacity() * sizeof(snapshot.paletteApplications[0]);
  return total;
}

}  // namespace

bool KeptSnapshots::Due(uint32_t runMs) const {
  // Times compare by spacing slot, not by distance: at 1000 ms, 1999 then 2000 is due.
  return kept_.empty() || runMs / spacingMs_ > kept_.back().runMs / spacingMs_;
}

void KeptSnapshots::Keep(uint32_t runMs, rkora::RunSnapshot snapshot) {
  const size_t bytes = BytesOf(snapshot);
  kept_.push_back({runMs, std::move(snapshot), bytes});
  bytes_ += bytes;
  // Of six, indexes 0, 2, 4 and 5 stay. Two entries always remain, even over the bound.
  while (bytes_ > limitBytes_ && kept_.size() > 2) {
    std::vector<Kept> thinned;
    bytes_ = 0;
    for (size_t i = 0; i < kept_.size(); ++i) {
      if (i % 2 == 0 || i + 1 == kept_.size()) {
        bytes_ += kept_[i].bytes;
        thinned.push_back(std::move(kept_[i]));
      }
    }
    kept_ = std::move(thinned);
    spacingMs_ *= 2;
  }
}

const rkora::RunSnapshot* KeptSnapshots::AtOrBefore(uint64_t calls) const {
  const auto after = std::upper_bound(
      kept_.begin(), kept_.end(), calls,
      [](uint64_t wanted, const Kept& kept) { return wanted < kept.snapshot.recording.calls; });
  return after == kept_.begin() ? nullptr : &(after - 1)->snapshot;
}

// A widened spacing stays as it is.
void KeptSnapshots::DropAfter(uint64_t calls) {
  while (!kept_.empty() && kept_.back().snapshot.recording.calls > calls) {
    bytes_ -= kept_.back().bytes;
    kept_.pop_back();
  }
}

void KeptSnapshots::Clear() {
  kept_.clear();
  bytes_ = 0;
}

}  // namespace rks::debug
