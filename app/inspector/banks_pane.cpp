/*
 * Lists the pictures, palettes and sounds that the driver's player holds, on three tabs, and lets
 * a sound be played. Follow compares the driver's load count with the one last listed and calls
 * Rebuild when they differ; the redraw button calls Rebuild directly. Rebuild reads the player's
 * arrays afresh and fills the three lists, using PictureThumbnail for the icons. The rows keep
 * indices rather than pointers, so PlaySound looks its clip up again when the button is clicked.
 */
#include "app/inspector/banks_pane.h"

#include <QtGui/QPainter>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSplitter>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QVBoxLayout>
#include <memory>

#include "codecs/palette_data.h"
#include "codecs/picture.h"
#include "codecs/sound_clip.h"

namespace rkora::app {

namespace {

constexpr int kThumbnail = 96;  // pixels on the longer side
const QColor kSkippedColour(128, 128, 128);

}  // namespace

// Returns the written part of the picture, cropped to its bounding box and coloured through
// `colours`; a null image when no pixel was written.
QImage PictureThumbnail(const Picture& picture, const ColourModel& colours) {
  // Drawn twice, over two different backgrounds: the pixels that come out the same were written.
  auto first = std::make_unique<uint8_t[]>(kFrameBytes);
  auto second = std::make_unique<uint8_t[]>(kFrameBytes);
  // The two fills must differ: an untouched pixel stays 0 here and 255 there, while one drawn with
  // index 7 is 7 in both. Indices 0 and 255 are recognised too, since each matches only one of the
  // fills.
  std::fill_n(first.get(), kFrameBytes, uint8_t{0});
  std::fill_n(second.get(), kFrameBytes, uint8_t{255});
  picture.Draw(0, first.get());
  picture.Draw(0, second.get());
  // The box starts inside out, so the first written pixel sets all four edges, and `right` stays
  // -1 if there is none.
  int left = kFrameWidth, top = kFrameHeight, right = -1, bottom = -1;
  for (int y = 0; y < kFrameHeight; ++y) {
    const size_t row = static_cast<size_t>(y) * kFrameWidth;
    for (int x = 0; x < kFrameWidth; ++x) {
      if (first[row + x] != second[row + x]) continue;
      left = std::min(left, x);
      right = std::max(right, x);
      top = std::min(top, y);
      bottom = std::max(bottom, y);
    }
  }
  if (right < 0) return QImage();
  // The edges are inclusive, hence the + 1: columns 10 to 19 give a width of 10.
  QImage image(right - left + 1, bottom - top + 1, QImage::Format_RGB32);
  for (int y = top; y <= bottom; ++y) {
    const size_t row = static_cast<size_t>(y) * kFrameWidth;
    for (int x = left; x <= right; ++x) {
      // Grey marks the gaps inside the box that the picture left alone.
      QRgb rgb = kSkippedColour.rgb();
      if (first[row + x] == second[row + x]) {
        const PaletteEntry& c = colours[first[row + x]];
        rgb = qRgb(c.red, c.green, c.blue);
      }
      image.setPixel(x - left, y - top, rgb);
    }
  }
  return image;
}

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
  auto* tabs = new QTabWidget(this);
  tabs->addTab(pictures_, tr("Pictures"));
  tabs->addTab(palettes_, tr("Palettes"));
  tabs->addTab(sounds_, tr("Sounds"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(redraw, 0, Qt::AlignLeft);
  layout->addWidget(tabs, 1);
}

void BanksPane::Follow() {
  // A colour change alone does not alter the load count, so thumbnails keep their old colours
  // until the redraw button is pressed.
  if (driver_.loads() == listedLoad_) return;
  Rebuild();
}

void BanksPane::Rebuild() {
  const Player& player = driver_.player();
  listedLoad_ = driver_.loads();

  pictures_->clear();
  // Bounded by the array's size as well as by the count. An empty slot still gets its item, so
  // list positions match picture numbers.
  for (int i = 0; i < player.pictureCount && i < kMaxPictures; ++i) {
    auto* item = new QListWidgetItem(QStringLiteral("d%1").arg(i));
    if (player.pictures[i] != nullptr) {
      const QImage thumbnail = PictureThumbnail(*player.pictures[i], player.colours);
      if (!thumbnail.isNull()) {
        // The longer side becomes 96 and the shape is kept: 200 x 100 turns into 96 x 48, and 8 x
        // 8 grows to 96 x 96. The fast transformation blends no colours.
        item->setIcon(QIcon(QPixmap::fromImage(thumbnail.scaled(
            kThumbnail, kThumbnail, Qt::KeepAspectRatio, Qt::FastTransformation))));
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
    // Constructing the item with the tree as parent already adds it, so an empty slot keeps its
    // named row despite the `continue` below.
    auto* item = new QTreeWidgetItem(palettes_);
    item->setText(0, QStringLiteral("pal%1").arg(i));
    if (palette == nullptr) continue;
    item->setText(1, QString::number(palette->firstIndex));
    item->setText(2, QString::number(palette->colourCount));
    // Its colours in a strip, as stored (the reds as the last application left them).
    QImage strip(std::max<int>(1, palette->colourCount), 1, QImage::Format_RGB32);
    for (int c = 0; c < palette->colourCount; ++c) {
      // Three bytes per colour, in the order red, green, blue: colour 2 starts at byte 6.
      const uint8_t* rgb = palette->colours.get() + 3 * c;
      strip.setPixel(c, 0, qRgb(rgb[0], rgb[1], rgb[2]));
    }
    item->setIcon(3, QIcon(QPixmap::fromImage(strip.scaled(128, 12))));
  }

  // Dropping the rows also drops the Play buttons set in them.
  sounds_->setRowCount(0);
  // An unset callback counts as rate 0, which is shown as "(no device)" and never divided by.
  const uint32_t rate = sampleRate_ ? sampleRate_() : 0;
  for (int i = 0; i < player.soundCount && i < kMaxSounds; ++i) {
    const SoundClip* clip = player.sounds[i].get();
    sounds_->insertRow(i);
    sounds_->setItem(i, 0, new QTableWidgetItem(QStringLiteral("pcm%1").arg(i)));
    if (clip == nullptr) continue;
    sounds_->setItem(i, 1,
                     new QTableWidgetItem(clip->adpcm() ? tr("4-bit ADPCM") : tr("8-bit PCM")));
    sounds_->setItem(i, 2, new QTableWidgetItem(QString::number(clip->byteLength)));
    const QString length = rate == 0 ? tr("(no device)")
                                     : QStringLiteral("%1 s at %2 Hz")
                                           .arg(clip->byteLength / double(rate), 0, 'f', 2)
                                           .arg(rate);
    sounds_->setItem(i, 3, new QTableWidgetItem(length));
    auto* play = new QPushButton(tr("Play"), sounds_);
    play->setObjectName(QStringLiteral("play%1").arg(i));
    // Captures the index, not the clip, which a later load may replace.
    connect(play, &QPushButton::clicked, this, [this, i] { PlaySound(i); });
    sounds_->setCellWidget(i, 4, play);
  }
  sounds_->resizeColumnsToContents();
}

void BanksPane::PlaySound(int index) {
  Player& player = driver_.player();
  // Checked at click time, because the bank may have changed since the row was made.
  if (index < 0 || index >= player.soundCount || player.sounds[index] == nullptr) return;
  // On the run's device, as the script's own play statement would, but without making it the
  // current sound.
  player.sounds[index]->Play(false);
}

}  // namespace rkora::app
