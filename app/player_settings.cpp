/*
 * Reads the player's settings from an INI file and writes them back. The reads answer from file_,
 * the copy taken by the last Reload, and each key falls back to its default separately. Writing
 * takes another path: Keys turns the values into a list of changes, Write drops those that do not
 * belong in the file, and WriteChanges applies the rest to a newly loaded copy and saves it. file_
 * is not updated by a write, so the reads give the new values only after another Reload.
 */
#include "app/player_settings.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QStandardPaths>
#include <cstdio>
#include <limits>

namespace rkora::app {

namespace {

constexpr char kOptions[] = "OPTIONS";
constexpr char kWindow[] = "WINDOW";
constexpr char kDesktop[] = "RKORA";

// Keys count from 1 while indexes count from 0: index 0 is "RECENT1".
std::string RecentKey(int index) {
  return "RECENT" + std::to_string(index + 1);
}

// The longest result, "-2147483648", takes 12 bytes with its terminator, so the buffer cannot
// overflow.
std::string Decimal(int32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "%d", static_cast<int>(value));
  return text;
}

}  // namespace

// Text after the digits is ignored: " 12px" gives 12 and "-5" gives 0, while "abc" and a lone "+"
// give the fallback.
int32_t ProfileInt(const std::optional<std::string>& text, int32_t fallback) {
  if (!text) return fallback;
  size_t i = 0;
  const std::string& s = *text;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) negative = s[i++] == '-';
  if (i >= s.size() || s[i] < '0' || s[i] > '9') return fallback;
  // As the system's integer profile read did: a value below zero reads as 0, however large.
  if (negative) return 0;
  int64_t value = 0;
  for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
    value = value * 10 + (s[i] - '0');
    // Checked after every digit, so value is at most 2147483647 before the next multiplication and
    // the 64-bit sum cannot overflow. "2147483648" gives the fallback.
    if (value > std::numeric_limits<int32_t>::max()) return fallback;
  }
  return static_cast<int32_t>(value);
}

PlayerSettings::PlayerSettings(QString path) : path_(std::move(path)) {
  Reload();
}

QString PlayerSettings::DefaultPath() {
  return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
         QStringLiteral("/rkora/") + QLatin1String(kIniFileName);
}

void PlayerSettings::Reload() {
  IniFile::LoadStatus status;
  file_ = IniFile::Load(path_, status);
}

int32_t PlayerSettings::Read(const char* section, const char* key, int32_t fallback) const {
  return ProfileInt(file_.Value(section, key), fallback);
}

StoredOptions PlayerSettings::ReadOptions() const {
  StoredOptions options;
  options.stretch = Read(kOptions, "STRETCH", 0);
  options.skipFrame = Read(kOptions, "SKIPFRAME", 0);
  options.multiTask = Read(kOptions, "RK_MULTITASK", 1);
  return options;
}

// LEFT and TOP fall back independently. A stored negative coordinate reads as 0, because both go
// through ProfileInt.
QPoint PlayerSettings::ReadPosition(QPoint fallback) const {
  const int32_t left = Read(kWindow, "LEFT", fallback.x());
  const int32_t top = Read(kWindow, "TOP", fallback.y());
  return QPoint(left, top);
}

DesktopOptions PlayerSettings::ReadDesktop() const {
  DesktopOptions desktop;
  const int32_t scale = Read(kDesktop, "SCALE", desktop.scale);
  // Only the upper bound needs a test here, since ProfileInt turns stored negatives into 0. A
  // larger value leaves the default in place instead of being clamped; VOLUME works the same way.
  if (scale <= kMaxScale) desktop.scale = scale;
  desktop.fullscreen = Read(kDesktop, "FULLSCREEN", 0) != 0;
  const int32_t volume = Read(kDesktop, "VOLUME", desktop.volume);
  if (volume <= kFullVolume) desktop.volume = volume;
  desktop.muted = Read(kDesktop, "MUTE", 0) != 0;
  for (int i = 0; i < kMaxRecentFiles; ++i) {
    const std::optional<std::string> path = file_.Value(kDesktop, RecentKey(i));
    // Gaps close up: with only RECENT1 and RECENT3 stored, the list has two entries.
    if (path && !path->empty()) desktop.recentFiles << QString::fromStdString(*path);
  }
  if (const std::optional<std::string> place = file_.Value(kDesktop, "DEBUGGER")) {
    const QStringList parts = QString::fromStdString(*place).split(QLatin1Char(','));
    bool ok = parts.size() == 4;
    int numbers[4] = {};
    // The first part that is not a number clears ok and stops the loop, so the rectangle is taken
    // whole or not at all. "10, 20,640,480" is accepted because each part is trimmed. Unlike the
    // other numbers, x and y may be negative here, since toInt does the parsing.
    for (int i = 0; ok && i < 4; ++i) numbers[i] = parts[i].trimmed().toInt(&ok);
    if (ok && numbers[2] > 0 && numbers[3] > 0) {
      desktop.debugger = QRect(numbers[0], numbers[1], numbers[2], numbers[3]);
    }
  }
  return desktop;
}

std::vector<SettingsChange> PlayerSettings::Keys(const StoredOptions& options,
                                                 std::optional<QPoint> position,
                                                 const DesktopOptions& desktop) {
  std::vector<SettingsChange> keys = {
      {kOptions, "STRETCH", Decimal(options.stretch)},
      {kOptions, "SKIPFRAME", Decimal(options.skipFrame)},
      {kOptions, "RK_MULTITASK", Decimal(options.multiTask)},
  };
  if (position) {
    keys.push_back({kWindow, "LEFT", Decimal(position->x())});
    keys.push_back({kWindow, "TOP", Decimal(position->y())});
  }
  keys.push_back({kDesktop, "SCALE", Decimal(desktop.scale)});
  keys.push_back({kDesktop, "FULLSCREEN", Decimal(desktop.fullscreen ? 1 : 0)});
  keys.push_back({kDesktop, "VOLUME", Decimal(desktop.volume)});
  keys.push_back({kDesktop, "MUTE", Decimal(desktop.muted ? 1 : 0)});
  // Every slot gets an entry, and the unused ones carry nullopt, which removes the key. With two
  // recent files, RECENT3 and later are deleted, so a shortened list leaves no old paths behind.
  for (int i = 0; i < kMaxRecentFiles; ++i) {
    keys.push_back({kDesktop, RecentKey(i),
                    i < desktop.recentFiles.size()
                        ? std::optional<std::string>(desktop.recentFiles[i].toStdString())
                        : std::nullopt});
  }
  // An invalid rectangle adds no entry at all, so a DEBUGGER place already in the file stays.
  if (desktop.debugger.isValid()) {
    const QRect& r = desktop.debugger;
    keys.push_back({kDesktop, "DEBUGGER",
                    Decimal(r.x()) + "," + Decimal(r.y()) + "," + Decimal(r.width()) + "," +
                        Decimal(r.height())});
  }
  return keys;
}

bool PlayerSettings::WriteChanges(const std::vector<SettingsChange>& changes,
                                  QString* error) const {
  // Start from the file as it is now, so that whatever changed in it since we read it stays.
  IniFile::LoadStatus status;
  IniFile file = IniFile::Load(path_, status);
  if (status == IniFile::LoadStatus::kTooLarge ||
      (status == IniFile::LoadStatus::kUnreadable && QFileInfo(path_).isFile())) {
    // Rewriting it would lose what could not be read: it goes aside whole, a fresh file follows.
    QFile::remove(SetAsidePath());
    // QFile::rename does not overwrite, so an earlier set-aside file had to be removed first; only
    // the latest one is kept.
    if (!QFile::rename(path_, SetAsidePath())) {
      if (error != nullptr) *error = QStringLiteral("it cannot be read, nor moved aside");
      return false;
    }
    std::fprintf(stderr, "rkora: %s could not be kept; moved to %s\n", qPrintable(path_),
                 qPrintable(SetAsidePath()));
    file = IniFile();
  } else if (status == IniFile::LoadStatus::kUnreadable) {
    // No plain file stands at the path, for example a directory does; it is left alone and nothing
    // is written.
    if (error != nullptr) *error = QStringLiteral("something other than a file stands there");
    return false;
  }
  for (const SettingsChange& change : changes) {
    // The test looks at the copy just loaded, not at file_, so a value that reached the file after
    // the last Reload is kept.
    if (change.ifMissing && file.Value(change.section, change.key)) continue;
    if (change.value) {
      file.SetValue(change.section, change.key, *change.value);
    } else {
      file.RemoveKey(change.section, change.key);
    }
  }
  return file.Save(path_, error);
}

bool PlayerSettings::Write(const StoredOptions& options, std::optional<QPoint> position,
                           const std::optional<DesktopOptions>& desktop) const {
  // Without desktop settings the defaults only fill the list; their entries are erased again below
  // and never reach the file.
  std::vector<SettingsChange> changes = Keys(options, position, desktop.value_or(DesktopOptions()));
  // The section appears once something differs from the defaults, so that a file of someone who
  // never used the desktop's own settings holds the classic sections only.
  IniFile::LoadStatus status;
  const bool hasSection = IniFile::Load(path_, status).HasSection(kDesktop);
  // Once the section exists, defaults are written too. Otherwise going back from MUTE 1 to 0, with
  // all else at its default, would leave the old 1 in the file.
  if (!desktop || (*desktop == DesktopOptions() && !hasSection)) {
    std::erase_if(changes, [](const SettingsChange& c) { return c.section == kDesktop; });
  }
  return WriteChanges(changes);
}

}  // namespace rkora::app
