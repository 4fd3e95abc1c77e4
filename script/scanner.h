// The lexical layer of the scenario language: character classes, blanks and comments between
// statements, signed decimal numbers, and the command-line switches that the "O" terms test.
//
// Every operation works at the player's cursor and never reads past scriptLength: the script
// text has no terminator.
#pragma once

#include <cstdint>

namespace rkora {

struct Player;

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
  return c == ' ' || c == '\t' || c == ':' || c == '\r' || c == '\n' || c == ';';
}

struct NumberRead {
  int32_t value = 0;
  // False when no "-" or digit was left before the end: value is 0 and pos is at the end.
  bool found = false;
};

// Reads a number from bytes[pos, size) as ParseNumber does: passes over everything up to the
// first "-" or digit, an optional "-", then the digits (wrapping modulo 2^32). pos is left on the
// first byte after the digits.
NumberRead ReadNumber(const uint8_t* bytes, uint32_t size, uint32_t& pos);

// Moves the cursor over blanks and comments. 1 when script text is left at the cursor, else 0.
int SkipBlanks(Player& player);

// Reads the next number at or after the cursor. With no "-" or digit left before the end of the
// text it gives 0 and leaves the cursor at the end of the text.
int32_t ParseNumber(Player& player);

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
