#include "player/scenario_loader.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string_view>

#include "platform/byte_reader.h"
#include "player/image_bank.h"
#include "player/load_report.h"
#include "player/player.h"
#include "player/scenario_format.h"
#include "player/script/scan_cache.h"
#include "player/section_list.h"
#include "player/sound_bank.h"

namespace rkora {

// The file's layout is in scenario_format.h: the header, the script text (its head as
// section_list.h describes), then the sections that the script's section list names.

using namespace scenario_format;

namespace {

constexpr std::string_view kNoFile = "Specified file is not exist.";
constexpr std::string_view kNotRks = "This is not RKS file.";
constexpr std::string_view kNotKora = "This file is not for R-KORA!";
constexpr std::string_view kErrorCaption = "Error";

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

// Reads the banks of the listed sections from the file, in list order. False after a bank that
// failed (it has shown its messages), with the cursor left on that entry.
bool LoadSections(Player& player, const std::vector<ListedSection>& entries, ByteReader& file,
                  uint64_t fileSize, ScenarioReport* report, PendingClips* pending) {
  for (int section = 0; section < static_cast<int>(entries.size()); ++section) {
    const ListedSection& listed = entries[static_cast<size_t>(section)];
    SectionEntry entry;
    entry.line = listed.line;
    entry.kind = listed.kind;
    if (listed.kind == SectionKind::kIgnored) {
      if (report != nullptr) report->sections.push_back(entry);
      continue;
    }
    player.cursor = static_cast<uint32_t>(listed.extension);
    entry.offset = fileSize - file.Remaining();
    // A file that ends before (or inside) the size field has no such section. The bank reader
    // is still called, on nothing, so that the load fails with that bank's own messages.
    entry.sizeRead = file.ReadU32(entry.size);
    const uint32_t size = entry.sizeRead ? entry.size : 0;
    if (report != nullptr) report->sections.push_back(entry);
    // Notes of this section: the bank readers' offsets count from the section's first byte.
    std::vector<LoadNote>& notes = player.loadReport.notes;
    const size_t firstNote = notes.size();
    if (size > file.Remaining()) {
      LoadNote note;
      note.repair = LoadRepair::kSectionPastEnd;
      note.offset = entry.offset;
      note.declared = size;
      note.lost = size - file.Remaining();
      notes.push_back(note);
    }
    const size_t firstBankNote = notes.size();
    const uint64_t data = fileSize - file.Remaining();
    bool loaded;
    if (listed.kind == SectionKind::kImageBank) {
      loaded = LoadImageBank(player, size, file);
    } else if (pending != nullptr) {
      loaded = LoadSoundBankLeavingClips(player, size, file, *pending);
    } else {
      loaded = LoadSoundBank(player, size, file);
    }
    for (size_t i = firstNote; i < notes.size(); ++i) {
      if (i >= firstBankNote) notes[i].offset += data;
      notes[i].section = section;
      notes[i].sectionLine = listed.line;
    }
    if (!loaded) {
      // The sound bank has shown its own message; the image bank's is followed by the loader's.
      if (listed.kind == SectionKind::kImageBank) ShowError(player, "NAK Load Failure", "load");
      return false;
    }
  }
  return true;
}

// Blanks the body's comments for the interpreter: from a ';' up to the next CR LF everything
// becomes a space (a '\' inside a comment too), every ':' becomes a space. It stops at the first
// '\' outside a comment, the end mark, and leaves everything behind it as it is. A body without
// '\' is accepted: the pass stops at the end of the text, and so does the run; the load report
// says so.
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
  if (p >= length) {
    LoadNote note;
    note.repair = LoadRepair::kNoEndMark;
    note.offset = uint64_t{kScriptTextOffset} + length;
    player.loadReport.notes.push_back(note);
  }
}

bool LoadOpened(Player& player, ByteReader* file, ScenarioReport* report,
                PendingClips* pending = nullptr) {
  if (report != nullptr) *report = ScenarioReport{};
  player.loadReport = LoadReport{};
  if (file == nullptr) return Fail(player, kNoFile);
  const uint64_t fileSize = file->Remaining();

  uint8_t header[kFileHeaderSize];
  if (file->Read(header, sizeof header) != sizeof header ||
      std::memcmp(header, kFileTag.data(), kFileTag.size()) != 0) {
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

  // The head of the script. The entries read before a part that is missing still have their
  // banks loaded; a script that runs out before its body has no playable body and fails like a
  // wrong magic.
  using Outcome = SectionList::Outcome;
  const SectionList list = ReadSectionList(
      std::string_view(reinterpret_cast<const char*>(player.text()), player.scriptLength));
  const auto notKora = [&player, &list] {
    player.cursor = static_cast<uint32_t>(list.end);
    return Fail(player, kNotKora);
  };
  if (list.outcome == Outcome::kNoMagic) return notKora();
  if (report != nullptr) report->headerNumbers = list.headerNumbers;
  player.tickRate = kDefaultTickRate;
  if (list.outcome == Outcome::kNoListHeader || list.outcome == Outcome::kListHeaderUnended) {
    return notKora();
  }
  if (!LoadSections(player, list.entries, *file, fileSize, report, pending)) return false;
  if (list.outcome != Outcome::kRead) return notKora();
  player.scriptBody = static_cast<uint32_t>(list.end);

  player.scriptSource.assign(player.text(), player.text() + player.scriptLength);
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

bool LoadScenarioFrom(Player& player, ByteReader* file, PendingClips& pending) {
  ReleaseAndReopen(player);
  return LoadOpened(player, file, nullptr, &pending);
}

}  // namespace rkora
