// What the debugger's panes export, in forms ordinary tools read: indexed PNG images with their
// palettes (the frame buffer, a picture, a palette as a strip of its colours), GIMP palettes, WAV
// sounds, and the script's bytes as the file holds them.
#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QRect>
#include <QtCore/QString>
#include <QtGui/QImage>
#include <QtGui/QRgb>
#include <cstdint>
#include <memory>
#include <string_view>

#include "codecs/colour_model.h"

class QWidget;

namespace rkora {
class Picture;
}

namespace rkora::app {

// The 256 colours as an image's colour table.
QList<QRgb> ColourTable(const ColourModel& colours);

// An 8-bit indexed image of `pixels` (width x height colour indices) with `table`.
QImage IndexedImage(const uint8_t* pixels, int width, int height, const QList<QRgb>& table);
// A picture drawn at the frame buffer's top-left corner over two backgrounds (indices 0 and 255):
// the pixels that come out the same in both are the ones it writes.
struct DrawnPicture {
  std::unique_ptr<uint8_t[]> overBlack, overWhite;  // kFrameBytes each
  QRect written;                                    // around what it writes; null: nothing

  bool Writes(size_t offset) const { return overBlack[offset] == overWhite[offset]; }
};
DrawnPicture DrawAtOrigin(const Picture& picture);

// The pixels a picture writes when drawn at the frame buffer's top-left corner, cut to the
// rectangle around them, as an indexed image with `colours`; the pixels it skips inside that
// rectangle take an index the picture does not write, made transparent (when it writes all 256,
// they are index 0). Null when it writes nothing.
QImage PictureImage(const Picture& picture, const ColourModel& colours);
// A palette's colours as a strip of one pixel each, indexed.
QImage PaletteStrip(const QList<QRgb>& colours);

// A GIMP palette (.gpl) of `colours`, 16 to a row, each named by its index from `firstIndex`.
QByteArray GimpPalette(const QList<QRgb>& colours, const QString& name, int firstIndex = 0);
// A WAV file of 8-bit unsigned mono samples at `rate`.
QByteArray WaveFile(const uint8_t* samples, uint32_t length, uint32_t rate);

// Writes an image as PNG (an indexed image as an indexed PNG, with its palette and, where its
// table has transparent entries, their transparency); false with `error` saying why.
bool WritePng(const QString& path, const QImage& image, QString* error);
// Writes bytes whole, replacing the file atomically; false with `error` saying why.
bool WriteBytes(const QString& path, std::string_view bytes, QString* error);

// Asks where to export to, starting from `suggested` (a file name); empty when cancelled.
QString AskExportPath(QWidget* parent, const QString& title, const QString& suggested,
                      const QString& filter);
// What the panes say after an export: where it went, or why it did not.
QString ExportNotice(bool written, const QString& path, const QString& error);

}  // namespace rkora::app
