#include "app/ini_file.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <algorithm>

#include "app/atomic_file.h"

namespace rkora::app {

namespace {

constexpr size_t npos = std::string::npos;

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// Folds only a to z, by subtracting 32: "Scale" equals "SCALE", while bytes outside ASCII must
// match exactly.
bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    auto fold = [](char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; };
    if (fold(a[i]) != fold(b[i])) return false;
  }
  return true;
}

// The name of a "[name]" line, or nothing for any other line.
std::optional<std::string_view> SectionName(std::string_view line) {
  line = Trim(line);
  if (line.size() < 2 || line.front() != '[') return std::nullopt;
  // Text after the first closing bracket is ignored: "[ RKORA ] x" gives "RKORA". "[]" is still a
  // header, with an empty name.
  const size_t close = line.find(']');
  if (close == npos) return std::nullopt;
  return Trim(line.substr(1, close - 1));
}

bool IsComment(std::string_view line) {
  line = Trim(line);
  return !line.empty() && (line.front() == ';' || line.front() == '#');
}

// The key of a "key=value" line, or nothing.
std::optional<std::string_view> KeyName(std::string_view line) {
  // A line such as "[a=b" lacks the closing bracket, so it is no header and counts as a key named
  // "[a".
  if (IsComment(line) || SectionName(line)) return std::nullopt;
  const size_t eq = line.find('=');
  if (eq == npos) return std::nullopt;
  return Trim(line.substr(0, eq));
}

}  // namespace

IniFile::IniFile(std::string_view text) {
  bool sawNewline = false;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = start;
    while (end < text.size() && text[end] != '\n' && text[end] != '\r') ++end;
    Line line{std::string(text.substr(start, end - start)), ""};
    if (end < text.size()) {
      // "\r\n" is one line end of two bytes; taken singly, it would produce an extra blank line.
      const size_t width =
          (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ? 2 : 1;
      line.ending = std::string(text.substr(end, width));
      // In a text with mixed line ends, the first one found decides what added lines get.
      if (!sawNewline) newline_ = line.ending;
      sawNewline = true;
      end += width;
    }
    lines_.push_back(std::move(line));
    start = end;
  }
}

IniFile IniFile::Load(const QString& path, LoadStatus& status) {
  const QFileInfo info(path);
  // Qt reports a link with a lost target as not existing. Something is there all the same, so it
  // goes on to kUnreadable instead of passing for a missing file.
  if (!info.exists() && !info.isSymLink()) {
    status = LoadStatus::kMissing;
    return IniFile();
  }
  QFile file(path);
  if (!info.isFile() || !file.open(QIODevice::ReadOnly)) {
    status = LoadStatus::kUnreadable;
    return IniFile();
  }
  // The one extra byte tells a file of exactly kMaxBytes, which is fine, from a larger one.
  QByteArray bytes = file.read(kMaxBytes + 1);
  if (file.error() != QFileDevice::NoError) {
    status = LoadStatus::kUnreadable;
    return IniFile();
  }
  status = LoadStatus::kRead;
  if (bytes.size() > kMaxBytes) {
    // What lies within the limit still counts, up to the last line that ends there: a key cut
    // in half would read as another value.
    status = LoadStatus::kTooLarge;
    bytes.truncate(kMaxBytes);
    // With no line end within the limit both searches give -1, so the truncation below goes to 0
    // and nothing is kept.
    const qsizetype lastEnd = std::max(bytes.lastIndexOf('\n'), bytes.lastIndexOf('\r'));
    bytes.truncate(lastEnd + 1);
  }
  return IniFile(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
}

bool IniFile::Save(const QString& path, QString* error) const {
  return WriteFileAtomically(path, Text(), error);
}

size_t IniFile::FindSection(std::string_view section) const {
  for (size_t i = 0; i < lines_.size(); ++i) {
    if (auto name = SectionName(lines_[i].text); name && SameName(*name, section)) return i;
  }
  return npos;
}

size_t IniFile::SectionEnd(size_t header) const {
  size_t i = header + 1;
  while (i < lines_.size() && !SectionName(lines_[i].text)) ++i;
  return i;
}

// The header must be a real index. npos + 1 wraps to 0, and the search would then cover the lines
// before the first section.
size_t IniFile::FindKey(size_t header, std::string_view key) const {
  const size_t end = SectionEnd(header);
  for (size_t i = header + 1; i < end; ++i) {
    if (auto name = KeyName(lines_[i].text); name && SameName(*name, key)) return i;
  }
  return npos;
}

std::optional<std::string> IniFile::Value(std::string_view section, std::string_view key) const {
  const size_t header = FindSection(section);
  if (header == npos) return std::nullopt;
  const size_t at = FindKey(header, key);
  if (at == npos) return std::nullopt;
  const std::string& text = lines_[at].text;
  // FindKey matches only lines with '=', so the find succeeds. Only the first '=' splits: "a =
  // b=c" gives "b=c", and a trailing ";note" stays part of the value.
  return std::string(Trim(std::string_view(text).substr(text.find('=') + 1)));
}

void IniFile::InsertLine(size_t at, std::string text) {
  // The line before the new one must end, or the two would run together.
  if (at > 0 && lines_[at - 1].ending.empty()) lines_[at - 1].ending = newline_;
  // The new line ends as the one before it does: after a lone "\r", a blank line ended by "\n"
  // would be read back as that line's "\r\n" and vanish.
  std::string ending = at > 0 ? lines_[at - 1].ending : newline_;
  // Nor may a lone "\r" of its own run into a following blank line ended by "\n".
  if (ending == "\r" && at < lines_.size() && lines_[at].text.empty() &&
      lines_[at].ending.starts_with('\n')) {
    ending = "\r\n";
  }
  lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(at),
                Line{std::move(text), std::move(ending)});
}

// The value must not contain a line end: it would sit inside one stored line here but split into
// two at the next load.
void IniFile::SetValue(std::string_view section, std::string_view key, std::string_view value) {
  size_t header = FindSection(section);
  if (header == npos) {
    // A blank line before a new section, unless the text is empty or already ends with one.
    if (!lines_.empty() && !Trim(lines_.back().text).empty()) InsertLine(lines_.size(), "");
    InsertLine(lines_.size(), "[" + std::string(section) + "]");
    header = lines_.size() - 1;
  }
  if (const size_t at = FindKey(header, key); at != npos) {
    std::string& text = lines_[at].text;
    // Everything after the first '=' goes, while the key's spelling and the blanks before the sign
    // stay: "Scale = 2" set to 3 becomes "Scale =3".
    text.replace(text.find('=') + 1, npos, value);
    return;
  }
  // After the section's last non-blank line, so blank lines between sections stay where they are.
  size_t at = SectionEnd(header);
  while (at > header + 1 && Trim(lines_[at - 1].text).empty()) --at;
  // The index stops at header + 1, so in a section without keys the new line lands right below the
  // header.
  InsertLine(at, std::string(key) + "=" + std::string(value));
}

void IniFile::RemoveKey(std::string_view section, std::string_view key) {
  const size_t header = FindSection(section);
  if (header == npos) return;
  if (const size_t at = FindKey(header, key); at != npos) {
    lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(at));
    // A lone "\r" before it and a blank line ended by "\n" after it now read as one "\r\n":
    // the lines are made to say so (the bytes stay), so that an edit there lands between lines
    // as they will be read back.
    Line& before = lines_[at - 1];
    if (at < lines_.size() && before.ending == "\r" && lines_[at].text.empty() &&
        lines_[at].ending == "\n") {
      before.ending = "\r\n";
      lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(at));
    }
  }
}

std::string IniFile::Text() const {
  std::string text;
  for (const Line& line : lines_) {
    text += line.text;
    text += line.ending;
  }
  return text;
}

}  // namespace rkora::app
