/*
 * Shows the pictures, palettes and sounds of the loaded scenario in three tabs and exports or
 * plays single ones. Rebuild reads the banks from the driver's player and makes one row per bank
 * number, so a row's position is also the index that the exports and PlaySound take. Follow calls
 * it when the driver's load count has moved on, and the Redraw button calls it directly. Exports
 * that reach an existing entry report their outcome through the Notice signal.
 */
#include "app/debugger/banks_pane.h"

#include <QtCore/QFileInfo>
#include <QtGui/QPainter>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSplitter>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QVBoxLayout>
#include <memory>

#include "app/debugger/flow_layout.h"
#include "app/debugger/pane_exports.h"
#include "codecs/palette_data.h"
#include "codecs/picture.h"
#include "codecs/sound_clip.h"

namespace rkora::app {

namespace {

constexpr int kThumbnail = 96;  // pixels on the longer side
const QColor kSkippedColour(128, 128, 128);

}  // namespace

// The picture is drawn once over a whole frame, and just the rectangle it wrote is copied out.
// Pixels in that rectangle which the picture left alone get the grey, so they can be told from
// pixels it painted black.
QImage PictureThumbnail(const Picture& picture, const ColourModel& colours) {
  const DrawnPicture drawn = DrawAtOrigin(picture);
  const QRect box = drawn.written;
  if (box.isNull()) return QImage();
  QImage image(box.width(), box.height(), QImage::Format_RGB32);
  for (int y = box.top(); y <= box.bottom(); ++y) {
    // The drawn buffers are indexed over the full frame width, while the image counts from the
    // rectangle's corner. With a left edge of 10, frame column 12 lands in image column 2.
    const size_t row = static_cast<size_t>(y) * kFrameWidth;
    for (int x = box.left(); x <= box.right(); ++x) {
      QRgb rgb = kSkippedColour.rgb();
      if (drawn.Writes(row + x)) {
        const PaletteEntry& c = colours[drawn.overBlack[row + x]];
        rgb = qRgb(c.red, c.green, c.blue);
      }
      image.setPixel(x - box.left(), y - box.top(), rgb);
    }
  }
  return image;
}

// The widgets have this pane as their parent and are freed with it. The tab widget takes the three
// lists over as its pages, and ExportSelected later compares its front page with those same
// pointers.
BanksPane::BanksPane(RunDriver& driver, std::function<uint32_t()> sampleRate, QWidget* parent)
    : QWidget(parent),
      driver_(driver),
      sampleRate_(std::move(sampleRate)),
      pictures_(new QListWidget(this)),
      palettes_(new QTreeWidget(this)),
      sounds_(new QTableWidget(0, 5, this)) {
  pictures_->setObjectName(QStringLiteral("pictures"));
  pictures_->setViewMode(QListView::IconMode);
  pictures_->setIconSize(QSize(kThumbnail, kThumbnail));
  pictures_->setResizeMode(QListView::Adjust);
  pictures_->setMovement(QListView::Static);
  pictures_->setSpacing(4);
  palettes_->setObjectName(QStringLiteral("paletteRecords"));
  palettes_->setHeaderLabels({tr("Palette"), tr("First index"), tr("Colours"), tr("")});
  palettes_->setRootIsDecorated(false);
  palettes_->setIconSize(QSize(128, 12));
  sounds_->setObjectName(QStringLiteral("sounds"));
  sounds_->setHorizontalHeaderLabels({tr("Sound"), tr("Kind"), tr("Bytes"), tr("Length"), tr("")});
  sounds_->verticalHeader()->hide();
  sounds_->setEditTriggers(QAbstractItemView::NoEditTriggers);

  auto* redraw = new QPushButton(tr("Redraw with the current colours"), this);
  redraw->setObjectName(QStringLiteral("redraw"));
  connect(redraw, &QPushButton::clicked, this, &BanksPane::Rebuild);
  auto* exportSelected = new QPushButton(tr("Export the selected one..."), this);
  exportSelected->setObjectName(QStringLiteral("exportSelected"));
  exportSelected->setToolTip(
      tr("A picture as an indexed PNG, a palette as a GIMP palette or a "
         "PNG strip, a sound as WAV"));
  connect(exportSelected, &QPushButton::clicked, this, &BanksPane::ExportSelected);
  kinds_ = new QTabWidget(this);
  kinds_->addTab(pictures_, tr("Pictures"));
  kinds_->addTab(palettes_, tr("Palettes"));
  kinds_->addTab(sounds_, tr("Sounds"));
  auto* bar = new FlowLayout;
  bar->addWidget(redraw);
  bar->addWidget(exportSelected);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addLayout(bar);
  layout->addWidget(kinds_, 1);
}

void BanksPane::Follow() {
  // The listed load starts at UINT64_MAX, which no real count reaches, so the first call fills the
  // lists.
  if (driver_.loads() == listedLoad_) return;
  Rebuild();
}

void BanksPane::Rebuild() {
  const Player& player = driver_.player();
  // Noted here rather than in Follow, so that a redraw by the button also counts as having listed
  // this load.
  listedLoad_ = driver_.loads();

  pictures_->clear();
  for (int i = 0; i < player.pictureCount && i < kMaxPictures; ++i) {
    // An empty slot still gets its item. Without it the later rows would move up and no longer
    // match their picture numbers.
    auto* item = new QListWidgetItem(QStringLiteral("d%1").arg(i));
    if (player.pictures[i] != nullptr) {
      const QImage thumbnail = PictureThumbnail(*player.pictures[i], player.colours);
      if (!thumbnail.isNull()) {
        // Fits the longer side to 96 pixels: 640 x 480 becomes 96 x 72, and a small picture is
        // enlarged. The fast transformation picks existing pixels and blends none, so no colour
        // appears that the picture lacks.
        item->setIcon(QIcon(QPixmap::fromImage(thumbnail.scaled(
            kThumbnail, kThumbnail, Qt::KeepAspectRatio, Qt::FastTransformation))));
        // These are the sizes before scaling, that is, of the rectangle the picture writes and not
        // of the icon.
        item->setToolTip(QStringLiteral("picture %1: %2 x %3 pixels written, %4 bytes")
                             .arg(i)
                             .arg(thumbnail.width())
                             .arg(thumbnail.height())
                             .arg(player.pictures[i]->size()));
      }
    }
    pictures_->addItem(item);
  }

  palettes_->clear();
  for (int i = 0; i < player.paletteCount && i < kMaxPalettes; ++i) {
    const PaletteData* palette = player.palettes[i].get();
    auto* item = new QTreeWidgetItem(palettes_);
    item->setText(0, QStringLiteral("pal%1").arg(i));
    // An empty slot keeps its named row, for the same numbering reason as the pictures.
    if (palette == nullptr) continue;
    item->setText(1, QString::number(palette->firstIndex));
    item->setText(2, QString::number(palette->colourCount));
    // Its colours in a strip, as stored (the reds as the last application left them).
    QImage strip(std::max<int>(1, palette->colourCount), 1, QImage::Format_RGB32);
    for (int c = 0; c < palette->colourCount; ++c) {
      // Three bytes per colour, in the order red, green, blue: colour 5 starts at byte 15.
      const uint8_t* rgb = palette->colours.get() + 3 * c;
      strip.setPixel(c, 0, qRgb(rgb[0], rgb[1], rgb[2]));
    }
    // The strip is one pixel high and is stretched to the icon size without regard to its
    // proportions. A palette of 16 colours gives bands 8 pixels wide.
    item->setIcon(3, QIcon(QPixmap::fromImage(strip.scaled(128, 12))));
  }

  // Dropping the rows also drops their Play buttons, so none is left holding a number from the
  // previous bank.
  sounds_->setRowCount(0);
  // Asked once, so that the rows of one listing agree. Zero stands for no device, also when no
  // function was given.
  const uint32_t rate = sampleRate_ ? sampleRate_() : 0;
  for (int i = 0; i < player.soundCount && i < kMaxSounds; ++i) {
    const SoundClip* clip = player.sounds[i].get();
    sounds_->insertRow(i);
    sounds_->setItem(i, 0, new QTableWidgetItem(QStringLiteral("pcm%1").arg(i)));
    if (clip == nullptr) continue;
    sounds_->setItem(i, 1,
                     new QTableWidgetItem(clip->adpcm() ? tr("4-bit ADPCM") : tr("8-bit PCM")));
    sounds_->setItem(i, 2, new QTableWidgetItem(QString::number(clip->byteLength)));
    // The seconds are bytes divided by rate: 22050 bytes at 11025 Hz read "2.00 s". The zero test
    // comes first and keeps the division from being done without a rate.
    const QString length = rate == 0 ? tr("(no device)")
                                     : QStringLiteral("%1 s at %2 Hz")
                                           .arg(clip->byteLength / double(rate), 0, 'f', 2)
                                           .arg(rate);
    sounds_->setItem(i, 3, new QTableWidgetItem(length));
    auto* play = new QPushButton(tr("Play"), sounds_);
    play->setObjectName(QStringLiteral("play%1").arg(i));
    // The number is captured by value, because the loop variable is gone by the time of the click.
    connect(play, &QPushButton::clicked, this, [this, i] { PlaySound(i); });
    sounds_->setCellWidget(i, 4, play);
  }
  sounds_->resizeColumnsToContents();
}

// A number without a picture returns false and sends no notice. Past that check exactly one notice
// goes out, for success or failure.
bool BanksPane::ExportPicture(int index, const QString& path) {
  const Player& player = driver_.player();
  if (index < 0 || index >= player.pictureCount || player.pictures[index] == nullptr) return false;
  const QImage image = PictureImage(*player.pictures[index], player.colours);
  // Set beforehand for the case of a null image, where WritePng is not called and could give no
  // reason.
  QString error = tr("picture %1 writes no pixel").arg(index);
  const bool written = !image.isNull() && WritePng(path, image, &error);
  Q_EMIT Notice(ExportNotice(written, path, error));
  return written;
}

bool BanksPane::ExportPalette(int index, const QString& path) {
  const Player& player = driver_.player();
  if (index < 0 || index >= player.paletteCount || player.palettes[index] == nullptr) return false;
  const PaletteData& palette = *player.palettes[index];
  QList<QRgb> colours;
  for (int c = 0; c < palette.colourCount; ++c) {
    const uint8_t* rgb = palette.colours.get() + 3 * c;
    colours << qRgb(rgb[0], rgb[1], rgb[2]);
  }
  QString error;
  bool written = false;
  // The path's ending chooses the format, in either letter case: "a.GPL" becomes a GIMP palette,
  // and a path with any other ending gets the PNG strip.
  if (path.endsWith(QLatin1String(".gpl"), Qt::CaseInsensitive)) {
    const QByteArray text =
        GimpPalette(colours, QStringLiteral("pal%1").arg(index), palette.firstIndex);
    written = WriteBytes(path, std::string_view(text.constData(), text.size()), &error);
  } else {
    written = WritePng(path, PaletteStrip(colours), &error);
  }
  Q_EMIT Notice(ExportNotice(written, path, error));
  return written;
}

bool BanksPane::ExportSound(int index, const QString& path) {
  const Player& player = driver_.player();
  if (index < 0 || index >= player.soundCount || player.sounds[index] == nullptr) return false;
  const SoundClip& clip = *player.sounds[index];
  const uint32_t rate = sampleRate_ ? sampleRate_() : 0;
  // Stands as the reason when the rate is zero and nothing is written. A WAV header has to state a
  // rate, so there is no file without one.
  QString error = tr("no sound device gives the rate");
  bool written = false;
  if (rate != 0) {
    const std::vector<uint8_t> samples = clip.Samples();
    const QByteArray wave = WaveFile(samples.data(), clip.byteLength, rate);
    written = WriteBytes(path, std::string_view(wave.constData(), wave.size()), &error);
  }
  Q_EMIT Notice(ExportNotice(written, path, error));
  return written;
}

// The front tab decides the kind, and a selection left in a tab behind it is ignored. The row
// serves directly as the bank number, which holds because Rebuild lists empty slots too. An empty
// path ends the export without a notice.
void BanksPane::ExportSelected() {
  QWidget* front = kinds_->currentWidget();
  if (front == pictures_ && pictures_->currentRow() >= 0) {
    const int index = pictures_->currentRow();
    const QString path =
        AskExportPath(this, tr("Export the picture"), QStringLiteral("d%1.png").arg(index),
                      tr("PNG images (*.png)"));
    if (!path.isEmpty()) ExportPicture(index, path);
  } else if (front == palettes_ && palettes_->currentItem() != nullptr) {
    const int index = palettes_->indexOfTopLevelItem(palettes_->currentItem());
    const QString path =
        AskExportPath(this, tr("Export the palette"), QStringLiteral("pal%1.gpl").arg(index),
                      tr("GIMP palettes (*.gpl);;PNG strips (*.png)"));
    if (!path.isEmpty()) ExportPalette(index, path);
  } else if (front == sounds_ && sounds_->currentRow() >= 0) {
    const int index = sounds_->currentRow();
    const QString path =
        AskExportPath(this, tr("Export the sound"), QStringLiteral("pcm%1.wav").arg(index),
                      tr("WAV files (*.wav)"));
    if (!path.isEmpty()) ExportSound(index, path);
  } else {
    Q_EMIT Notice(tr("Select a picture, a palette or a sound to export."));
  }
}

void BanksPane::PlaySound(int index) {
  Player& player = driver_.player();
  // Checked again at the click, since the player's banks may have changed after the row was
  // listed.
  if (index < 0 || index >= player.soundCount || player.sounds[index] == nullptr) return;
  // On the run's device, as the script's own play statement would, but without making it the
  // current sound.
  player.sounds[index]->Play(false);
}

}  // namespace rkora::app
