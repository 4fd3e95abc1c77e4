#include "player/script/scanner.h"

#include <string>

#include "player/player.h"

namespace rkora {

uint32_t BlanksAndCommentsEnd(const uint8_t* text, uint32_t length, uint32_t pos) {
  while (pos < length && IsBlank(text[pos])) {
    if (text[pos] == ';') {
      // A comment ends once the two bytes behind the cursor are CR LF, whatever it holds
      // (double-byte characters included); a lone LF does not end it.
      ++pos;
      while (pos < length && !(pos >= 2 && text[pos - 2] == '\r' && text[pos - 1] == '\n')) {
        ++pos;
      }
    } else {
      ++pos;
    }
  }
  return pos;
}

int SkipBlanksAndComments(Player& player) {
  player.cursor = BlanksAndCommentsEnd(player.text(), player.scriptLength, player.cursor);
  return player.cursor < player.scriptLength ? 1 : 0;
}

namespace {

bool IsSwitch(const std::string& argument) {
  return !argument.empty() && (argument[0] == '/' || argument[0] == '-');
}

// The first switch (after the scenario file) whose first letter folds to `letter`, or null.
const std::string* FindSwitch(const Player& player, int letter) {
  for (size_t i = 1; i < player.arguments.size(); ++i) {
    const std::string& argument = player.arguments[i];
    if (IsSwitch(argument) && argument.size() >= 2 &&
        FoldCase(static_cast<uint8_t>(argument[1])) == FoldCase(letter)) {
      return &argument;
    }
  }
  return nullptr;
}

}  // namespace

int HasSwitch(const Player& player, int letter) {
  return FindSwitch(player, letter) != nullptr ? 1 : 0;
}

int HasSwitchPair(const Player& player, int first, int second) {
  for (size_t i = 1; i < player.arguments.size(); ++i) {
    const std::string& argument = player.arguments[i];
    if (IsSwitch(argument) && argument.size() >= 3 &&
        FoldCase(static_cast<uint8_t>(argument[1])) == FoldCase(first) &&
        FoldCase(static_cast<uint8_t>(argument[2])) == FoldCase(second)) {
      return 1;
    }
  }
  return 0;
}

int32_t SwitchNumber(const Player& player, int letter) {
  const std::string* argument = FindSwitch(player, letter);
  if (argument == nullptr) return 0;
  // The search starts at the letter, so the switch's own leading "-" is never a sign.
  uint32_t pos = 1;
  return ReadNumber(reinterpret_cast<const uint8_t*>(argument->data()),
                    static_cast<uint32_t>(argument->size()), pos)
      .value;
}

}  // namespace rkora
