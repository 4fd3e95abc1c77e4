#include "player/scenario_loader.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string_view>

#include "platform/byte_reader.h"
#include "player/image_bank.h"
#include "player/player.h"
#include "player/script/scan_cache.h"
#include "player/sound_bank.h"

namespace rkora {

// Scenario file, little-endian:
//   0   8  "RKS", a zero byte, 4 bytes not examined
//   8   2  script length L
//  10   L  script text (CR LF lines)
//  10+L    the sections the script's section list names, in list order, each a 4-byte size
//          followed by its data
//
// Script text:
//   RKORA n n          header line: the magic and two numbers that are read and ignored
//   ...                free lines
//   .                  list header (a number may follow the '.', it is read and ignored)
//   pictures.nak       section list: ".nak"/".NAK" an image bank, ".pkn"/".PKN" a sound bank,
//   sounds.pkn           anything else names nothing
//   .                  closing lines: the '.' line that ends the list and one more line that
//   .                    ends with '.'
//   body ... \         the script body, up to the end mark '\'

namespace {

constexpr std::string_view kNoFile = "Specified file is not exist.";
constexpr std::string_view kNotRks = "This is not RKS file.";
constexpr std::string_view kNotKora = "This file is not for R-KORA!";
constexpr std::string_view kErrorCaption = "Error";

// Cursor scans over the script text. Every test is bounded by scriptLength: characters before
// the start or at or past the end never match.
class TextScan {
 public:
  explicit TextScan(Player& player)
      : player_(player), text_(player.text()), length_(player.scriptLength) {}

  uint32_t& cursor() { return player_.cursor; }
  bool AtEnd() const { return player_.cursor >= length_; }
  bool CharIs(uint32_t at, char c) const {
    return at < length_ && text_[at] == static_cast<uint8_t>(c);
  }
  // The two characters before `at` are CR LF.
  bool LineStartAt(uint32_t at) const {
    return at >= 2 && CharIs(at - 2, '\r') && CharIs(at - 1, '\n');
  }
  // The three characters before `at` are '.', CR, LF.
  bool DotLineEndBefore(uint32_t at) const {
    return at >= 3 && CharIs(at - 3, '.') && LineStartAt(at);
  }

  // Unless `holds` is true at the cursor, moves the cursor forward one character at a time until
  // it is. The scan stops at the end of the text: false when the test never held.
  template <typename Test>
  bool AdvanceUntil(Test holds) {
    while (!holds(player_.cursor)) {
      if (AtEnd()) return false;
      ++player_.cursor;
    }
    return true;
  }
  bool ToNextLineStart() {
    return AdvanceUntil([this](uint32_t at) { return LineStartAt(at); });
  }

  // The three characters after the cursor are `lower` or its upper-case form.
  bool ExtensionIs(std::string_view lower, std::string_view upper) const {
    const uint32_t at = player_.cursor + 1;
    if (at + 3 > length_) return false;
    const auto* ext = reinterpret_cast<const char*>(text_ + at);
    return std::string_view(ext, 3) == lower || std::string_view(ext, 3) == upper;
  }

  // The interpreter's number reading (ParseNumber), the same algorithm written out here for the
  // lines at the head of the script: search forward for '-' or a digit, take an optional '-',
  // then digits in 32-bit arithmetic that wraps. Each step stops at the end of the text; with no
  // '-' or digit left the cursor ends at the end of the text and the value is 0.
  int32_t ParseNumber() {
    uint32_t& at = player_.cursor;
    while (at < length_ && text_[at] != '-' && !IsDigit(text_[at])) ++at;
    bool negative = false;
    if (at < length_ && text_[at] == '-') {
      negative = true;
      ++at;
    }
    uint32_t value = 0;
    while (at < length_ && IsDigit(text_[at])) {
      value = value * 10u + static_cast<uint32_t>(text_[at] - '0');
      ++at;
    }
    return static_cast<int32_t>(negative ? 0u - value : value);
  }

  // The text of the line that starts at `at`, up to its CR or LF.
  std::string LineFrom(uint32_t at) const {
    uint32_t end = at;
    while (end < length_ && text_[end] != '\r' && text_[end] != '\n') ++end;
    return std::string(reinterpret_cast<const char*>(text_ + at), end - at);
  }

 private:
  static bool IsDigit(uint8_t c) { return c >= '0' && c <= '9'; }

  Player& player_;
  const uint8_t* text_;
  uint32_t length_;
};

// The start of every load, before the file is opened: the previous scenario goes (its clips
// stop the device) and the device is reopened at the default rate, which also undoes a rate that
// a script set.
void ReleaseAndReopen(Player& player) {
  ReleaseScenario(player);
  if (player.host.wave != nullptr) {
    player.host.wave->Close();
    player.host.wave->Open(kDefaultSampleRate);
  }
}

bool Fail(Player& player, std::string_view text) {
  ShowError(player, text, kErrorCaption);
  return false;
}

// How the walk of the section list ended: at the line that closes it, at a bank that failed (it
// has shown its messages), or at the end of the text (the caller reports that).
enum class WalkResult { kDone, kBankFailed, kRanOff };

WalkResult WalkSections(Player& player, TextScan& scan, ByteReader& file, uint64_t fileSize,
                        ScenarioReport* report) {
  while (true) {
    // A list that is never closed by a line beginning with '.' runs off the end of the text.
    if (scan.AtEnd()) return WalkResult::kRanOff;
    if (scan.CharIs(scan.cursor(), '.')) return WalkResult::kDone;
    SectionEntry entry;
    entry.line = scan.LineFrom(scan.cursor());
    if (!scan.AdvanceUntil([&scan](uint32_t at) { return scan.CharIs(at, '.'); })) {
      return WalkResult::kRanOff;
    }
    const bool imageBank = scan.ExtensionIs("nak", "NAK");
    const bool soundBank = !imageBank && scan.ExtensionIs("pkn", "PKN");
    if (imageBank || soundBank) {
      entry.kind = imageBank ? SectionEntry::Kind::kImageBank : SectionEntry::Kind::kSoundBank;
      entry.offset = fileSize - file.Remaining();
      // A file that ends before (or inside) the size field has no such section. The bank reader
      // is still called, on nothing, so that the load fails with that bank's own messages.
      entry.sizeRead = file.ReadU32(entry.size);
      const uint32_t size = entry.sizeRead ? entry.size : 0;
      if (report != nullptr) report->sections.push_back(entry);
      if (imageBank && !LoadImageBank(player, size, file)) {
        ShowError(player, "NAK Load Failure", "load");
        return WalkResult::kBankFailed;
      }
      if (soundBank && !LoadSoundBank(player, size, file)) {
        return WalkResult::kBankFailed;  // the sound bank has shown its own message
      }
    } else if (report != nullptr) {
      report->sections.push_back(entry);
    }
    if (!scan.ToNextLineStart()) return WalkResult::kRanOff;
  }
}

// Blanks the body's comments for the interpreter: from a ';' up to the next CR LF everything
// becomes a space (a '\' inside a comment too), every ':' becomes a space. It stops at the first
// '\' outside a comment, the end mark, and leaves everything behind it as it is. A body without
// '\' is accepted: the pass stops at the end of the text, and so does the run.
void BlankComments(Player& player) {
  uint8_t* text = player.scriptText.get();
  const uint32_t length = player.scriptLength;
  uint32_t p = player.scriptBody;
  while (p < length && text[p] != '\\') {
    if (text[p] == ';') {
      while (p < length && !(text[p] == '\r' && p + 1 < length && text[p + 1] == '\n')) {
        text[p++] = ' ';
      }
    } else {
      if (text[p] == ':') text[p] = ' ';
      ++p;
    }
  }
}

bool LoadOpened(Player& player, ByteReader* file, ScenarioReport* report) {
  if (report != nullptr) *report = ScenarioReport{};
  if (file == nullptr) return Fail(player, kNoFile);
  const uint64_t fileSize = file->Remaining();

  uint8_t header[8];
  if (file->Read(header, sizeof header) != sizeof header || std::memcmp(header, "RKS\0", 4) != 0) {
    return Fail(player, kNotRks);
  }

  // A file that ends before its script length or inside its script text is no complete RKS
  // file: it fails like a wrong header. What did arrive of the text is kept (and only that:
  // scriptLength counts the bytes actually read), as a text with a wrong magic is.
  uint16_t declaredLength = 0;
  if (!file->ReadU16(declaredLength)) return Fail(player, kNotRks);
  const auto available =
      static_cast<uint16_t>(std::min<uint64_t>(declaredLength, file->Remaining()));
  player.scriptText = std::make_unique_for_overwrite<uint8_t[]>(available);
  player.scriptLength = static_cast<uint16_t>(file->Read(player.scriptText.get(), available));
  player.scanCache.reset();
  if (player.scriptLength != declaredLength) return Fail(player, kNotRks);

  TextScan scan(player);
  player.cursor = 0;
  if (player.scriptLength < 5 || std::memcmp(player.text(), "RKORA", 5) != 0) {
    return Fail(player, kNotKora);
  }
  player.cursor += 5;
  const int32_t first = scan.ParseNumber();
  const int32_t second = scan.ParseNumber();
  if (report != nullptr) report->headerNumbers = {first, second};
  player.tickRate = kDefaultTickRate;

  // The scans at the head of the script and those that find the body stop at the end of the
  // text. A script that runs out before them (no line beginning with '.', a list that is never
  // closed, missing closing lines) has no playable body: it fails like a wrong magic.
  if (!scan.ToNextLineStart()) return Fail(player, kNotKora);
  if (!scan.AdvanceUntil(
          [&scan](uint32_t at) { return scan.LineStartAt(at) && scan.CharIs(at, '.'); })) {
    return Fail(player, kNotKora);
  }
  if (scan.CharIs(player.cursor + 1, '\r')) {
    player.cursor += 1;
  } else {
    scan.ParseNumber();
  }
  if (!scan.ToNextLineStart()) return Fail(player, kNotKora);

  switch (WalkSections(player, scan, *file, fileSize, report)) {
    case WalkResult::kDone:
      break;
    case WalkResult::kBankFailed:
      return false;
    case WalkResult::kRanOff:
      return Fail(player, kNotKora);
  }

  // The closing lines: twice, one step and then on to just behind the next ".", CR, LF. The
  // body may be empty: its start can be the end of the text.
  for (int i = 0; i < 2; ++i) {
    if (scan.AtEnd()) return Fail(player, kNotKora);
    player.cursor += 1;
    if (!scan.AdvanceUntil([&scan](uint32_t at) { return scan.DotLineEndBefore(at); })) {
      return Fail(player, kNotKora);
    }
  }
  player.scriptBody = player.cursor;

  BlankComments(player);
  player.scanCache.reset();
  player.cursor = player.scriptBody;
  return true;
}

}  // namespace

bool LoadScenario(Player& player, const std::string& path) {
  return LoadScenario(player, path, nullptr);
}

bool LoadScenarioFrom(Player& player, ByteReader* file) {
  return LoadScenarioFrom(player, file, nullptr);
}

bool LoadScenario(Player& player, const std::string& path, ScenarioReport* report) {
  ReleaseAndReopen(player);
  const std::unique_ptr<FileReader> file = FileReader::Open(path);
  return LoadOpened(player, file.get(), report);
}

bool LoadScenarioFrom(Player& player, ByteReader* file, ScenarioReport* report) {
  ReleaseAndReopen(player);
  return LoadOpened(player, file, report);
}

}  // namespace rkora
