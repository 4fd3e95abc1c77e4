/*
 * Plain byte scans find labels and bracket partners in the script text, and ScanCache keeps their
 * results. The first Label call walks the whole text once and files every label; the three bracket
 * queries share Cached, which runs a scan only for a position not asked about before. ScanCacheFor
 * supplies the cache that matches the player's current text.
 */
#include "player/script/scan_cache.h"

#include <cstring>
#include <memory>

#include "player/player.h"
#include "player/script/scanner.h"

namespace rkora {

namespace {

// Calls visit(value, end) for every label in text order, exactly as the label search meets
// them: the search resumes after each label's number, so a "#" that such a number's search
// passed over is never looked at. visit returns false to stop.
template <typename Visit>
void WalkLabels(const uint8_t* text, uint32_t length, Visit visit) {
  uint32_t pos = 0;
  while (pos < length) {
    const void* hash = std::memchr(text + pos, '#', length - pos);
    if (hash == nullptr) return;
    pos = static_cast<uint32_t>(static_cast<const uint8_t*>(hash) - text) + 1;
    // The number may lie well past the "#": "#a #7" is one label, 7, with end 5, and its second
    // "#" is skipped. pos always moves past the "#" just found, so the walk ends.
    const NumberRead read = ReadNumber(text, length, pos);
    // A "#" with no number left before the end is no label: the search has run out.
    if (!read.found) return;
    if (!visit(read.value, pos)) return;
  }
}

}  // namespace

std::vector<std::pair<int32_t, uint32_t>> LabelsInTextOrder(const uint8_t* text, uint32_t length) {
  std::vector<std::pair<int32_t, uint32_t>> labels;
  WalkLabels(text, length, [&](int32_t value, uint32_t end) {
    labels.emplace_back(value, end);
    return true;
  });
  return labels;
}

std::optional<uint32_t> SearchLabel(const uint8_t* text, uint32_t length, int32_t label) {
  std::optional<uint32_t> found;
  WalkLabels(text, length, [&](int32_t value, uint32_t end) {
    if (value != label) return true;
    found = end;
    return false;
  });
  return found;
}

std::optional<uint32_t> ScanForward(const uint8_t* text, uint32_t length, uint32_t from,
                                    uint8_t open, uint8_t close) {
  int64_t depth = 0;
  // The closing byte is tested before the depth drops, so one at depth 0 is the partner. From 0 in
  // "a[b]c]", the "[" at 1 raises the depth, the "]" at 3 lowers it again, and the result is 5.
  for (uint32_t pos = from; pos < length; ++pos) {
    const uint8_t c = text[pos];
    if (c == close) {
      if (depth == 0) return pos;
      --depth;
    } else if (c == open) {
      ++depth;
    }
  }
  return std::nullopt;
}

std::optional<uint32_t> ScanBackToOpenBracket(const uint8_t* text, uint32_t length,
                                              uint32_t close) {
  if (close > length) close = length;
  int64_t depth = 0;
  // The decrement in the condition makes close - 1 the first byte read and ends the loop after
  // byte 0 without wrapping the unsigned pos. A close of 0 finds nothing.
  for (uint32_t pos = close; pos-- > 0;) {
    const uint8_t c = text[pos];
    if (c == '[') {
      if (depth == 0) return pos;
      --depth;
    } else if (c == ']') {
      ++depth;
    }
  }
  return std::nullopt;
}

// Only the pointer is kept, so the text must outlive the cache.
ScanCache::ScanCache(const uint8_t* textIn, uint32_t lengthIn) : text(textIn), length(lengthIn) {}

std::optional<uint32_t> ScanCache::Label(int32_t label) {
  constexpr int32_t kSmall = 65536;
  if (!labelsBuilt_) {
    // A flag, not the tables' emptiness, marks the walk as done, so a text without labels is
    // walked only once.
    labelsBuilt_ = true;
    WalkLabels(text, length, [&](int32_t value, uint32_t end) {
      // The first occurrence wins.
      if (value >= 0 && value < kSmall) {
        if (static_cast<size_t>(value) >= smallLabels_.size()) {
          // The table grows only as far as the largest small label met: a first label 300 makes
          // 301 entries, the other 300 holding kNone. Lookups must therefore check the size before
          // indexing.
          smallLabels_.resize(static_cast<size_t>(value) + 1, kNone);
        }
        if (smallLabels_[value] == kNone) smallLabels_[value] = static_cast<int32_t>(end);
      } else {
        labels_.try_emplace(value, end);
      }
      return true;
    });
  }
  if (label >= 0 && label < kSmall) {
    if (static_cast<size_t>(label) >= smallLabels_.size() || smallLabels_[label] == kNone) {
      return std::nullopt;
    }
    return static_cast<uint32_t>(smallLabels_[label]);
  }
  const auto it = labels_.find(label);
  if (it == labels_.end()) return std::nullopt;
  return it->second;
}

std::optional<uint32_t> ScanCache::Cached(std::vector<int32_t>& table, uint32_t at, Scan scan) {
  // at == length is valid, since a backward scan may start at the end of the text; hence the one
  // extra entry in each table. That entry also keeps a table from being empty once assigned, so it
  // is never reset.
  if (at > length) return std::nullopt;
  if (table.empty()) table.assign(size_t{length} + 1, kUnknown);
  int32_t& entry = table[at];
  if (entry == kUnknown) {
    std::optional<uint32_t> found;
    switch (scan) {
      case Scan::kCloseBracket:
        found = ScanForward(text, length, at, '[', ']');
        break;
      case Scan::kOpenBracket:
        found = ScanBackToOpenBracket(text, length, at);
        break;
      case Scan::kCloseBrace:
        found = ScanForward(text, length, at, '{', '}');
        break;
    }
    // A failed scan is stored as kNone, distinct from kUnknown, so it is not repeated either.
    entry = found ? static_cast<int32_t>(*found) : kNone;
  }
  if (entry == kNone) return std::nullopt;
  return static_cast<uint32_t>(entry);
}

std::optional<uint32_t> ScanCache::CloseBracket(uint32_t from) {
  return Cached(closeBracket_, from, Scan::kCloseBracket);
}
std::optional<uint32_t> ScanCache::OpenBracket(uint32_t close) {
  return Cached(openBracket_, close, Scan::kOpenBracket);
}
std::optional<uint32_t> ScanCache::CloseBrace(uint32_t from) {
  return Cached(closeBrace_, from, Scan::kCloseBrace);
}

ScanCache& ScanCacheFor(Player& player) {
  // Only address and length are compared. Text changed in place, or a new text of equal length at
  // the same address, goes unnoticed unless scanCache is reset. A rebuild destroys the old cache
  // and ends references to it.
  if (player.scanCache == nullptr || player.scanCache->text != player.text() ||
      player.scanCache->length != player.scriptLength) {
    player.scanCache = std::make_unique<ScanCache>(player.text(), player.scriptLength);
  }
  return *player.scanCache;
}

}  // namespace rkora
