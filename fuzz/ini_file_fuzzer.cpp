// The desktop's INI editor on arbitrary text: read then written back it gives the same bytes,
// and each edit (set or remove a value) changes only its own lines, every other line staying as
// it was, line end included. The input is the text, then a zero byte, then the edits: two bytes
// each (what to do and which value, and the value's text).
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/ini_file.h"

namespace {

using rkora::app::IniFile;

struct Line {
  std::string_view text, ending;
};

// The lines of a text as the editor splits them: each ends with "\r\n", "\n", "\r" or, the last
// one, with nothing.
std::vector<Line> Lines(std::string_view text) {
  std::vector<Line> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = start;
    while (end < text.size() && text[end] != '\n' && text[end] != '\r') ++end;
    size_t width = 0;
    if (end < text.size())
      width = text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? 2 : 1;
    lines.push_back({text.substr(start, end - start), text.substr(end, width)});
    start = end + width;
  }
  return lines;
}

// After an edit, the bytes of every line the edit did not touch are there as they were, in
// order: the text is the old one with at most `removed` whole lines (line end included) taken
// out at one place and at most `added` lines put in there (and the line end that a last line
// without one gains when a line follows it).
bool KeepsEveryOtherLine(std::string_view before, std::string_view after, size_t removed,
                         size_t added) {
  const std::vector<Line> lines = Lines(before);
  std::vector<size_t> starts{0};  // where each line starts, and the end
  for (const Line& line : lines)
    starts.push_back(starts.back() + line.text.size() + line.ending.size());
  for (size_t at = 0; at < starts.size(); ++at) {
    for (size_t gone = 0; gone <= removed && at + gone < starts.size(); ++gone) {
      const std::string_view head = before.substr(0, starts[at]);
      const std::string_view tail = before.substr(starts[at + gone]);
      if (head.size() + tail.size() > after.size() || !after.starts_with(head) ||
          !after.ends_with(tail)) {
        continue;
      }
      const std::string_view middle =
          after.substr(head.size(), after.size() - head.size() - tail.size());
      // A line end at the start of what was put in ends a last line that had none.
      const bool endsLastLine =
          tail.empty() && !head.empty() && head.back() != '\n' && head.back() != '\r';
      if (Lines(middle).size() <= added + (endsLastLine ? 1 : 0)) return true;
    }
  }
  return false;
}

// The names the desktop reads and writes, in other cases too, beside names of no meaning.
constexpr std::array<std::string_view, 4> kSections = {"OPTIONS", "RKORA", "window", "X"};
constexpr std::array<std::string_view, 4> kKeys = {"STRETCH", "RECENT1", "left", "K"};
constexpr std::array<std::string_view, 4> kValues = {"0", "1", "", "/home/a b/c.rks"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const size_t split = input.find('\0');
  const std::string_view text = input.substr(0, split);
  const std::string_view edits =
      split == std::string_view::npos ? std::string_view() : input.substr(split + 1);

  IniFile file(text);
  if (file.Text() != text) __builtin_trap();
  for (size_t i = 0; i + 1 < edits.size(); i += 2) {
    const uint8_t what = uint8_t(edits[i]), which = uint8_t(edits[i + 1]);
    const std::string_view section = kSections[what & 3], key = kKeys[(what >> 2) & 3];
    // Edits follow one another in one session, and what each leaves reads back as it is.
    const std::string before = file.Text();
    if (IniFile(before).Text() != before) __builtin_trap();
    if (what & 0x80) {
      file.RemoveKey(section, key);
      if (!KeepsEveryOtherLine(before, file.Text(), 1, 0)) __builtin_trap();
      continue;
    }
    const bool existed = file.Value(section, key).has_value();
    const std::string_view value = kValues[which & 3];
    file.SetValue(section, key, value);
    if (file.Value(section, key) != value) __builtin_trap();
    // A new key, and with it perhaps its section after a blank line; or one line rewritten.
    if (!KeepsEveryOtherLine(before, file.Text(), existed ? 1 : 0, existed ? 1 : 3)) {
      __builtin_trap();
    }
  }
  // What was written reads back the same.
  if (IniFile(file.Text()).Text() != file.Text()) __builtin_trap();
  return 0;
}
