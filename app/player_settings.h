// The options and the window position kept between runs in "KORA32.INI".
//
// The file lives in the user's configuration folder ($XDG_CONFIG_HOME/rkora/KORA32.INI). Reading
// never fails: whatever is missing or unusable reads as its default. Writing rewrites only the
// keys it is given, on top of the file as it is at that moment, and keeps every other line; the
// file is replaced atomically, so a failed write leaves it as it was. A file that cannot be kept
// (larger than IniFile::kMaxBytes, or a plain file that cannot be read) is moved aside as
// "KORA32.INI.bad" and a fresh one takes its place.
#pragma once

#include <QtCore/QPoint>
#include <QtCore/QString>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/desktop_options.h"
#include "app/ini_file.h"

namespace rkora::app {

inline constexpr char kIniFileName[] = "KORA32.INI";

// The integer a stored value gives: the number it starts with (after blanks), 0 for a negative
// one, and `fallback` when the key is missing, holds no number or a number beyond 32 bits.
int32_t ProfileInt(const std::optional<std::string>& text, int32_t fallback);

// One key to write: a value, or nullopt to remove the key. `ifMissing` writes it only when the
// file does not hold the key yet.
struct SettingsChange {
  std::string section;
  std::string key;
  std::optional<std::string> value;
  bool ifMissing = false;
  bool operator==(const SettingsChange&) const = default;
};

struct StoredOptions {
  int32_t stretch = 0;    // "OPTIONS" "STRETCH"
  int32_t skipFrame = 0;  // "OPTIONS" "SKIPFRAME"
  int32_t multiTask = 1;  // "OPTIONS" "RK_MULTITASK"
};

class PlayerSettings {
 public:
  explicit PlayerSettings(QString path = DefaultPath());
  // $XDG_CONFIG_HOME/rkora/KORA32.INI (or the platform's equivalent).
  static QString DefaultPath();

  // Reads the file as it is now; the reads below answer from that copy.
  void Reload();
  StoredOptions ReadOptions() const;
  // "WINDOW" "LEFT" and "TOP", with the given defaults.
  QPoint ReadPosition(QPoint fallback) const;
  // The section "RKORA"; values out of range read as their defaults.
  DesktopOptions ReadDesktop() const;

  // Writes the options and, when given, the position and the desktop settings, in the order of
  // the keys above. Returns false (and leaves the file as it was) when the folder or the file
  // cannot be written, or when something other than a plain file stands in its place.
  bool Write(const StoredOptions& options, std::optional<QPoint> position,
             const std::optional<DesktopOptions>& desktop = std::nullopt) const;
  // Writes `changes` over the file as it is now. False (the file untouched, `error` saying why)
  // when it cannot be written.
  bool WriteChanges(const std::vector<SettingsChange>& changes, QString* error = nullptr) const;
  // The keys Write writes, with these values: what a host compares to know what it changed.
  static std::vector<SettingsChange> Keys(const StoredOptions& options,
                                          std::optional<QPoint> position,
                                          const DesktopOptions& desktop);
  // Where a file that cannot be kept is moved.
  QString SetAsidePath() const { return path_ + QStringLiteral(".bad"); }

  const QString& path() const { return path_; }

 private:
  int32_t Read(const char* section, const char* key, int32_t fallback) const;

  QString path_;
  IniFile file_;  // the file as read by the last Reload
};

}  // namespace rkora::app
