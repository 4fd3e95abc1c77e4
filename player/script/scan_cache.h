// Results of the interpreter's text scans, kept for one script text.
//
// Jumps search the text for their label and loop and block ends count brackets to find their
// partner. The text never changes while it is loaded, so each scan always finds the same thing
// from the same place; the cache remembers what it found (or that it found nothing) so that a
// jump or a loop pass costs a table lookup instead of a scan. The statement loop likewise keeps
// the decoded form of the statement at each position (decoded_statement.h). The tables hold
// exactly what the scans give, including for unbalanced brackets and repeated labels.
//
// Whoever replaces scriptText resets Player::scanCache (ReleaseScenario does); ScanCacheFor also
// rebuilds a cache that was made for another text.
#pragma once

#include <cstdint>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "player/script/decoded_statement.h"

namespace rkora {

struct Player;

// The scans themselves, on the raw text.
// Label search: from the first byte, find the next "#", read a number after it as ParseNumber
// does, and stop at the first one equal to `label`; gives the position right after its number.
// Nothing when the text runs out first.
std::optional<uint32_t> SearchLabel(const uint8_t* text, uint32_t length, int32_t label);
// One label as the label search meets it: its value, the position of its "#", and the position
// right after its number, where a jump to it goes on.
struct LabelMark {
  int32_t value = 0;
  uint32_t hash = 0;
  uint32_t end = 0;
};
// Every label in text order, repeated values included (the search stops at the first).
std::vector<LabelMark> ListLabels(const uint8_t* text, uint32_t length);
// Forward partner: from `from`, the first `close` at which the count of `open` minus `close`
// bytes passed over is 0 (a `close` right at `from` is the partner).
std::optional<uint32_t> ScanForward(const uint8_t* text, uint32_t length, uint32_t from,
                                    uint8_t open, uint8_t close);
// Backward partner of the "]" at `close`: from the byte before it toward the start, the first
// "[" at which the count of "]" minus "[" bytes passed over is 0.
std::optional<uint32_t> ScanBackToOpenBracket(const uint8_t* text, uint32_t length, uint32_t close);

struct ScanCache {
  ScanCache(const uint8_t* text, uint32_t length);

  // The decoded statements (decoded_statement.h): one entry per position and one for the end,
  // decoded when the statement loop first reaches a statement there. The table is made once and
  // never moves.
  DecodedStatement* DecodedStatements() {
    if (decodedStatements_.empty()) {
      decodedStatements_.resize(size_t{length} + 1);
      decodedStatements_[length].kind = DecodedKind::kEndOfText;
    }
    return decodedStatements_.data();
  }

  std::optional<uint32_t> Label(int32_t label);
  std::optional<uint32_t> CloseBracket(uint32_t from);  // forward to "]"
  std::optional<uint32_t> OpenBracket(uint32_t close);  // backward to "["
  std::optional<uint32_t> CloseBrace(uint32_t from);    // forward to "}"

  const uint8_t* text;
  uint32_t length;
  // False: every position decodes as the general statement, so that the loop reads each
  // statement from the text; what the decoded form is tested against.
  bool decodeStatements = true;

 private:
  static constexpr int32_t kUnknown = -2;
  static constexpr int32_t kNone = -1;
  enum class Scan : uint8_t { kCloseBracket, kOpenBracket, kCloseBrace };
  std::optional<uint32_t> Cached(std::vector<int32_t>& table, uint32_t at, Scan scan);

  bool labelsBuilt_ = false;
  // Every label value with the position after the number of its first occurrence: values from
  // 0 to 65535 in a table indexed by value (kNone where there is no such label), others in a map.
  std::vector<int32_t> smallLabels_;
  std::unordered_map<int32_t, uint32_t> labels_;
  // One entry per position (filled lazily): the partner found from there, kNone or kUnknown.
  std::vector<int32_t> closeBracket_;
  std::vector<int32_t> openBracket_;
  std::vector<int32_t> closeBrace_;
  std::vector<DecodedStatement> decodedStatements_;
};

// The player's cache for its current script text, created (or rebuilt) when needed.
ScanCache& ScanCacheFor(Player& player);

}  // namespace rkora
