#include "app/player_settings.h"

#include <QtCore/QStandardPaths>
#include <cstdio>
#include <limits>

namespace rkora::app {

namespace {

constexpr char kOptions[] = "OPTIONS";
constexpr char kWindow[] = "WINDOW";

std::string Decimal(int32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "%d", static_cast<int>(value));
  return text;
}

}  // namespace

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

QPoint PlayerSettings::ReadPosition(QPoint fallback) const {
  const int32_t left = Read(kWindow, "LEFT", fallback.x());
  const int32_t top = Read(kWindow, "TOP", fallback.y());
  return QPoint(left, top);
}

bool PlayerSettings::Write(const StoredOptions& options, std::optional<QPoint> position) const {
  // Start from the file as it is now, so that whatever changed in it since we read it stays.
  IniFile::LoadStatus status;
  IniFile file = IniFile::Load(path_, status);
  if (status == IniFile::LoadStatus::kUnreadable) return false;
  file.SetValue(kOptions, "STRETCH", Decimal(options.stretch));
  file.SetValue(kOptions, "SKIPFRAME", Decimal(options.skipFrame));
  file.SetValue(kOptions, "RK_MULTITASK", Decimal(options.multiTask));
  if (position) {
    file.SetValue(kWindow, "LEFT", Decimal(position->x()));
    file.SetValue(kWindow, "TOP", Decimal(position->y()));
  }
  return file.Save(path_);
}

}  // namespace rkora::app
