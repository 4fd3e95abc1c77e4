// The lexical layer of the scenario language: character classes, blanks and comments between
// statements, signed decimal numbers, and the command-line switches that the "O" terms test.
//
// Every operation works at the player's cursor and never reads past scriptLength: the script
// text has no terminator.
#pragma once

#include <cstdint>

#include "player/player.h"
#include "player/script/diagnostics.h"

namespace rkora {

inline bool IsDigit(int c) {
  return c >= '0' && c <= '9';
}
inline bool IsLowerLetter(int c) {
  return c >= 'a' && c <= 'z';
}
inline bool IsUpperLetter(int c) {
  return c >= 'A' && c <= 'Z';
}
// Case folding for comparisons that ignore case: only A-Z change.
inline int FoldCase(int c) {
  return IsUpperLetter(c) ? c + 32 : c;
}
// What SkipBlanks passes over; ";" opens a comment that runs to the next CR LF.
inline bool IsBlank(int c) {
  constexpr uint64_t kBlanks =
      1ull << ' ' | 1ull << '\t' | 1ull << ':' | 1ull << '\r' | 1ull << '\n' | 1ull << ';';
  return c >= 0 && c < 64 && ((kBlanks >> c) & 1) != 0;
}

struct NumberRead {
  int32_t value = 0;
  // False when no "-" or digit was left before the end: value is 0 and pos is at the end.
  bool found = false;
};

// Reads a number from bytes[pos, size) as ParseNumber does: passes over everything up to the
// first "-" or digit, an optional "-", then the digits (wrapping modulo 2^32). pos is left on the
// first byte after the digits. Inline: every number of every statement comes through here.
inline NumberRead ReadNumber(const uint8_t* bytes, uint32_t size, uint32_t& pos) {
  NumberRead read;
  uint32_t at = pos;
  while (at < size && bytes[at] != '-' && !IsDigit(bytes[at])) ++at;
  if (at >= size) {
    pos = at;
    return read;
  }
  read.found = true;
  const bool negative = bytes[at] == '-';
  if (negative) ++at;
  uint32_t value = 0;
  while (at < size && IsDigit(bytes[at])) {
    value = value * 10u + static_cast<uint32_t>(bytes[at] - '0');
    ++at;
  }
  pos = at;
  read.value = static_cast<int32_t>(negative ? 0u - value : value);
  return read;
}

// Where the blanks and comments from pos on end: SkipBlanks on the text alone.
uint32_t BlanksAndCommentsEnd(const uint8_t* text, uint32_t length, uint32_t pos);

// SkipBlanks from a comment's ";" on.
int SkipBlanksAndComments(Player& player);

// Moves the cursor over blanks and comments. 1 when script text is left at the cursor, else 0.
// Inline for the usual case of a few blanks between two statements.
inline int SkipBlanks(Player& player) {
  const uint8_t* text = player.scriptText.get();
  const uint32_t length = player.scriptLength;
  uint32_t pos = player.cursor;
  for (; pos < length; ++pos) {
    const uint8_t c = text[pos];
    if (!IsBlank(c)) {
      player.cursor = pos;
      return 1;
    }
    if (c == ';') {
      player.cursor = pos;
      return SkipBlanksAndComments(player);
    }
  }
  player.cursor = pos;
  return 0;
}

// ParseNumber with the cursor on a "-" or a digit: a number is there, so nothing can be cut off.
// The expressions' inline path for a literal number.
inline int32_t ParseNumberAtCursor(Player& player) {
  uint32_t pos = player.cursor;
  const NumberRead read = ReadNumber(player.scriptText.get(), player.scriptLength, pos);
  player.cursor = pos;
  return read.value;
}

// Reads the next number at or after the cursor. With no "-" or digit left before the end of the
// text it gives 0 and leaves the cursor at the end of the text (the run's diagnostics count the
// number as cut off).
inline int32_t ParseNumber(Player& player) {
  uint32_t pos = player.cursor;
  const NumberRead read = ReadNumber(player.scriptText.get(), player.scriptLength, pos);
  if (!read.found) [[unlikely]] {
    NoteDiagnostic(player, Diagnostic::kArgumentCutOff, player.cursor);
  }
  player.cursor = pos;
  return read.value;
}

// The switch queries over player.arguments. arguments[0] is the scenario file and never counts:
// on this platform an absolute path begins with "/" and would otherwise read as a switch.
// A switch is a later argument that begins with "/" or "-"; its letters follow that byte.
int HasSwitch(const Player& player, int letter);
int HasSwitchPair(const Player& player, int first, int second);
// The number in the first switch whose first letter is `letter`: read from the letter on as
// ParseNumber reads one, within the argument. 0 when there is no such switch, and also when that
// switch holds no "-" or digit after its letter.
int32_t SwitchNumber(const Player& player, int letter);

}  // namespace rkora
