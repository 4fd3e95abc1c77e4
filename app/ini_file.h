// A small editor of INI text that changes only the values it is asked to set.
//
// Every other byte of the file (comments, blank lines, unknown sections and keys, odd lines, the
// line-end style) is kept exactly. Section and key names compare without regard to ASCII case;
// the first section of a name and its first key of a name are the ones read and written.
#pragma once

#include <QtCore/QString>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace rkora::app {

class IniFile {
 public:
  enum class LoadStatus {
    kRead,        // the file was read
    kMissing,     // there is no file: start empty
    kTooLarge,    // a file larger than kMaxBytes: its first lines were read, it cannot be kept
    kUnreadable,  // a file is there but cannot be used (unreadable, not a file)
  };
  // Files larger than this are not ours to rewrite; of such a file, the whole lines within this
  // many bytes are read.
  static constexpr qint64 kMaxBytes = 1 << 20;

  IniFile() = default;
  explicit IniFile(std::string_view text);

  // Reads the file at path; `status` says whether it may be written back.
  static IniFile Load(const QString& path, LoadStatus& status);
  // Writes the text atomically (WriteFileAtomically), creating the folder if needed. False when
  // the file could not be written, with what failed in `error`; the old file is then untouched.
  bool Save(const QString& path, QString* error = nullptr) const;

  std::optional<std::string> Value(std::string_view section, std::string_view key) const;
  bool HasSection(std::string_view section) const {
    return FindSection(section) != std::string::npos;
  }
  // Replaces the value of an existing key, or adds the key at the end of its section, or adds the
  // section at the end of the text.
  void SetValue(std::string_view section, std::string_view key, std::string_view value);
  // Removes the key's line, if the section has one.
  void RemoveKey(std::string_view section, std::string_view key);

  std::string Text() const;

 private:
  struct Line {
    std::string text;    // without its line end
    std::string ending;  // "\r\n", "\n", "\r" or "" (the last line of a file without one)
  };
  // Index of the section's header line, or npos.
  size_t FindSection(std::string_view section) const;
  // Index of the key's line inside the section that starts after `header`, or npos.
  size_t FindKey(size_t header, std::string_view key) const;
  // One past the last line that belongs to the section starting after `header`.
  size_t SectionEnd(size_t header) const;
  void InsertLine(size_t at, std::string text);

  std::vector<Line> lines_;
  std::string newline_ = "\n";  // the file's own line end, used for lines we add
};

}  // namespace rkora::app
