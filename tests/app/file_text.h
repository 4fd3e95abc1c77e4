// Whole-file reads and writes for the settings tests.
#pragma once

#include <gtest/gtest.h>

#include <QtCore/QFile>
#include <QtCore/QString>
#include <string>

namespace rkora::app {

// Failure gives a marker, so an unreadable file cannot pass for an empty one.
inline std::string ReadAll(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return "<unreadable>";
  return file.readAll().toStdString();
}

// The assertion returns from this helper only; the calling test continues.
inline void WriteAll(const QString& path, const std::string& text) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(text.data(), static_cast<qint64>(text.size()));
}

}  // namespace rkora::app
