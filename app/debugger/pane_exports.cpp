/*
 * Builds indexed images, palette text and sound bytes in memory, and writes them out in a separate
 * step. Pixels stay colour indices and the colours travel beside them in a table, the form
 * ColourTable returns and IndexedImage, PaletteStrip and GimpPalette take. A picture goes through
 * DrawAtOrigin, which finds the pixels it touches, and then PictureImage, which crops them and
 * picks an index for the gaps. WritePng and WriteBytes report failure through a bool and an error
 * text, which ExportNotice turns into a sentence for the user. No state is kept between calls.
 */
#include "app/debugger/pane_exports.h"

#include <QtCore/QDir>
#include <QtCore/QtEndian>
#include <QtGui/QImageWriter>
#include <QtWidgets/QFileDialog>
#include <algorithm>
#include <array>
#include <memory>

#include "app/atomic_file.h"
#include "codecs/picture.h"
#include "platform/frame_geometry.h"

namespace rkora::app {

QList<QRgb> ColourTable(const ColourModel& colours) {
  QList<QRgb> table(ColourModel::kSize);
  for (int i = 0; i < ColourModel::kSize; ++i) {
    const PaletteEntry& c = colours[i];
    // qRgb sets alpha to 255, so every entry starts opaque; PictureImage builds on that when it
    // makes a single one transparent.
    table[i] = qRgb(c.red, c.green, c.blue);
  }
  return table;
}

QImage IndexedImage(const uint8_t* pixels, int width, int height, const QList<QRgb>& table) {
  QImage image(width, height, QImage::Format_Indexed8);
  image.setColorTable(table);
  for (int y = 0; y < height; ++y) {
    // Copied row by row because QImage pads scan lines to a multiple of 4 bytes while `pixels` is
    // packed: at width 10 the source advances 10 bytes a row and the image 12.
    std::copy_n(pixels + static_cast<size_t>(y) * width, width, image.scanLine(y));
  }
  return image;
}

DrawnPicture DrawAtOrigin(const Picture& picture) {
  DrawnPicture drawn{std::make_unique<uint8_t[]>(kFrameBytes),
                     std::make_unique<uint8_t[]>(kFrameBytes), QRect()};
  // One background would not be enough: over 0 alone, a written 0 looks like a skipped pixel. With
  // two, a written 0 reads 0 and 0, a skipped pixel 0 and 255.
  std::fill_n(drawn.overBlack.get(), kFrameBytes, uint8_t{0});
  std::fill_n(drawn.overWhite.get(), kFrameBytes, uint8_t{255});
  picture.Draw(0, drawn.overBlack.get());
  picture.Draw(0, drawn.overWhite.get());
  // The bounds start inside out, so the first written pixel sets all four. If `right` is still -1
  // after the loops, nothing was written and the rectangle stays null.
  int left = kFrameWidth, top = kFrameHeight, right = -1, bottom = -1;
  for (int y = 0; y < kFrameHeight; ++y) {
    const size_t row = static_cast<size_t>(y) * kFrameWidth;
    for (int x = 0; x < kFrameWidth; ++x) {
      if (!drawn.Writes(row + x)) continue;
      left = std::min(left, x);
      right = std::max(right, x);
      top = std::min(top, y);
      bottom = std::max(bottom, y);
    }
  }
  // A QRect made from two points includes both corners, so a lone pixel at (5, 7) gives a width
  // and height of 1. That is why loops over this box run up to and including right() and bottom().
  if (right >= 0) drawn.written = QRect(QPoint(left, top), QPoint(right, bottom));
  return drawn;
}

QImage PictureImage(const Picture& picture, const ColourModel& colours) {
  const DrawnPicture drawn = DrawAtOrigin(picture);
  const QRect box = drawn.written;
  if (box.isNull()) return QImage();
  std::array<bool, 256> used{};
  for (int y = box.top(); y <= box.bottom(); ++y) {
    const size_t row = static_cast<size_t>(y) * kFrameWidth;
    for (int x = box.left(); x <= box.right(); ++x) {
      if (drawn.Writes(row + x)) used[drawn.overBlack[row + x]] = true;
    }
  }
  // The gaps need an index of their own, since a transparent table entry affects every pixel that
  // uses it. If the picture writes indices 0 to 4 only, `skipped` is 5.
  const auto unused = std::find(used.begin(), used.end(), false);
  const int skipped = unused == used.end() ? 0 : static_cast<int>(unused - used.begin());
  QList<QRgb> table = ColourTable(colours);
  if (unused != used.end()) table[skipped] = qRgba(0, 0, 0, 0);
  QImage image(box.width(), box.height(), QImage::Format_Indexed8);
  image.setColorTable(table);
  for (int y = box.top(); y <= box.bottom(); ++y) {
    const size_t row = static_cast<size_t>(y) * kFrameWidth;
    uchar* out = image.scanLine(y - box.top());
    for (int x = box.left(); x <= box.right(); ++x) {
      out[x - box.left()] =
          drawn.Writes(row + x) ? drawn.overBlack[row + x] : static_cast<uint8_t>(skipped);
    }
  }
  return image;
}

QImage PaletteStrip(const QList<QRgb>& colours) {
  // A one-byte pixel can name only 256 colours, so further ones are left off. An empty list gives
  // a single black pixel, because a QImage of width 0 would be null and could not be saved.
  const int count = static_cast<int>(std::min<qsizetype>(colours.size(), 256));
  QImage image(std::max(1, count), 1, QImage::Format_Indexed8);
  image.setColorTable(count > 0 ? colours.mid(0, count) : QList<QRgb>{qRgb(0, 0, 0)});
  for (int i = 0; i < count; ++i) image.scanLine(0)[i] = static_cast<uchar>(i);
  if (count == 0) image.scanLine(0)[0] = 0;
  return image;
}

QByteArray GimpPalette(const QList<QRgb>& colours, const QString& name, int firstIndex) {
  QByteArray text = "GIMP Palette\nName: " + name.toUtf8() + "\nColumns: 16\n#\n";
  for (qsizetype i = 0; i < colours.size(); ++i) {
    // Components are padded to three characters so that the columns line up: (255, 0, 8) at index
    // 3 becomes "255   0   8", a tab and "Index 3".
    text += QStringLiteral("%1 %2 %3\tIndex %4\n")
                .arg(qRed(colours[i]), 3)
                .arg(qGreen(colours[i]), 3)
                .arg(qBlue(colours[i]), 3)
                .arg(firstIndex + i)
                .toUtf8();
  }
  return text;
}

QByteArray WaveFile(const uint8_t* samples, uint32_t length, uint32_t rate) {
  // The canonical 44-byte header: RIFF, a "fmt " chunk of 16 bytes (PCM, one channel, 8 bits),
  // then the "data" chunk; a chunk of odd length is padded to an even one.
  constexpr uint32_t kHeader = 44;
  // With 5 samples `padded` is 6, the file has 50 bytes, the RIFF size is 42 and the data size
  // stays 5. The zero fill below supplies the pad byte.
  const uint32_t padded = length + (length & 1);
  QByteArray file(static_cast<qsizetype>(kHeader + padded), '\0');
  uchar* out = reinterpret_cast<uchar*>(file.data());
  // RIFF numbers are little-endian whatever the host's byte order, hence the conversion on every
  // field.
  const auto put32 = [&](int at, uint32_t value) { qToLittleEndian<quint32>(value, out + at); };
  const auto put16 = [&](int at, uint16_t value) { qToLittleEndian<quint16>(value, out + at); };
  std::copy_n("RIFF", 4, file.data());
  put32(4, kHeader - 8 + padded);
  std::copy_n("WAVEfmt ", 8, file.data() + 8);
  put32(16, 16);
  put16(20, 1);     // PCM
  put16(22, 1);     // mono
  put32(24, rate);  // samples a second
  put32(28, rate);  // bytes a second
  put16(32, 1);     // bytes a frame
  put16(34, 8);     // bits a sample
  std::copy_n("data", 4, file.data() + 36);
  put32(40, length);
  if (length > 0) std::copy_n(samples, length, out + kHeader);
  return file;
}

bool WritePng(const QString& path, const QImage& image, QString* error) {
  QImageWriter writer(path, "png");
  if (writer.write(image)) return true;
  if (error != nullptr) *error = writer.errorString();
  return false;
}

bool WriteBytes(const QString& path, std::string_view bytes, QString* error) {
  return WriteFileAtomically(path, bytes, error);
}

QString AskExportPath(QWidget* parent, const QString& title, const QString& suggested,
                      const QString& filter) {
  return QFileDialog::getSaveFileName(parent, title, QDir::home().filePath(suggested), filter);
}

QString ExportNotice(bool written, const QString& path, const QString& error) {
  if (written) return QObject::tr("Exported to %1").arg(QDir::toNativeSeparators(path));
  return QObject::tr("Could not export to %1: %2").arg(QDir::toNativeSeparators(path), error);
}

}  // namespace rkora::app
