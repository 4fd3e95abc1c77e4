/*
 * Shows the run's 256 colours as a grid of swatches and exports them as a GIMP palette or a PNG
 * strip. No copy of the colours is kept: painting, describing and exporting each read the player
 * at that moment, so Refresh needs only to ask for a repaint. The grid turns the mouse position
 * into an index through IndexAt and gives it to Describe for the label, with -1 standing for no
 * swatch throughout.
 */
#include "app/debugger/palette_pane.h"

#include <QtCore/QFileInfo>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QVBoxLayout>

#include "app/debugger/flow_layout.h"
#include "app/debugger/pane_exports.h"

namespace rkora::app {

namespace {

constexpr int kSwatch = 22;  // pixels a side, with a gap of one
constexpr int kPerRow = 16;

}  // namespace

class PalettePane::Grid final : public QWidget {
 public:
  explicit Grid(PalettePane* pane) : QWidget(pane), pane_(pane) {
    setObjectName(QStringLiteral("paletteGrid"));
    setMouseTracking(true);
    // 16 columns and 256 / 16 = 16 rows of 22 pixels make a square of 352.
    setFixedSize(kSwatch * kPerRow, kSwatch * (256 / kPerRow));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    const Player& player = pane_->driver_.player();
    for (int i = 0; i < 256; ++i) {
      const PaletteEntry& c = player.colours[i];
      // Index 37 is column 5 of row 2, so its box starts at (110, 44) and is 21 pixels a side,
      // which leaves the gap.
      const QRect box((i % kPerRow) * kSwatch, (i / kPerRow) * kSwatch, kSwatch - 1, kSwatch - 1);
      painter.fillRect(box, QColor(c.red, c.green, c.blue));
      // At most one swatch gets the white frame, and none while hovered_ is -1.
      if (i == hovered_) {
        painter.setPen(Qt::white);
        painter.drawRect(box.adjusted(0, 0, -1, -1));
      }
    }
  }
  void mouseMoveEvent(QMouseEvent* event) override {
    // Off the swatches this is -1, for which Describe returns an empty text, and label and tooltip
    // go blank.
    hovered_ = pane_->IndexAt(event->position().toPoint());
    pane_->info_->setText(pane_->Describe(hovered_));
    setToolTip(pane_->Describe(hovered_));
    update();
  }
  void leaveEvent(QEvent*) override {
    hovered_ = -1;
    pane_->info_->setText(QString());
    update();
  }

 private:
  PalettePane* pane_;
  int hovered_ = -1;
};

PalettePane::PalettePane(RunDriver& driver, QWidget* parent)
    : QWidget(parent), driver_(driver), grid_(new Grid(this)), info_(new QLabel(this)) {
  info_->setObjectName(QStringLiteral("colourInfo"));
  // The swatches scroll where a narrow debugger has no room for all 16 of a row.
  auto* scroll = new QScrollArea(this);
  scroll->setWidget(grid_);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(scroll, 1);
  layout->addWidget(info_);
  auto* gpl = new QPushButton(tr("Export GIMP palette..."), this);
  gpl->setObjectName(QStringLiteral("exportGpl"));
  auto* strip = new QPushButton(tr("Export PNG strip..."), this);
  strip->setObjectName(QStringLiteral("exportStrip"));
  connect(gpl, &QPushButton::clicked, this, [this] {
    const QString path = AskExportPath(this, tr("Export the colours"),
                                       QStringLiteral("colours.gpl"), tr("GIMP palettes (*.gpl)"));
    if (!path.isEmpty()) ExportGimpPalette(path);
  });
  connect(strip, &QPushButton::clicked, this, [this] {
    const QString path = AskExportPath(this, tr("Export the colours"),
                                       QStringLiteral("colours.png"), tr("PNG images (*.png)"));
    if (!path.isEmpty()) ExportStrip(path);
  });
  auto* buttons = new FlowLayout;
  buttons->addWidget(gpl);
  buttons->addWidget(strip);
  layout->addLayout(buttons);
}

bool PalettePane::ExportGimpPalette(const QString& path) {
  const QByteArray text =
      GimpPalette(ColourTable(driver_.player().colours), QFileInfo(path).completeBaseName());
  QString error;
  const bool written = WriteBytes(path, std::string_view(text.constData(), text.size()), &error);
  Q_EMIT Notice(ExportNotice(written, path, error));
  return written;
}

bool PalettePane::ExportStrip(const QString& path) {
  QString error;
  const bool written = WritePng(path, PaletteStrip(ColourTable(driver_.player().colours)), &error);
  Q_EMIT Notice(ExportNotice(written, path, error));
  return written;
}

QWidget* PalettePane::grid() const {
  return grid_;
}

void PalettePane::Refresh() {
  grid_->update();
}

int PalettePane::IndexAt(QPoint at) const {
  // Has to come before the division, which rounds towards 0: -5 / 22 is 0 and would pass for the
  // first column.
  if (at.x() < 0 || at.y() < 0) return -1;
  const int column = at.x() / kSwatch;
  const int row = at.y() / kSwatch;
  if (column >= kPerRow || row >= 256 / kPerRow) return -1;
  // The inverse of the placing in paintEvent: (115, 50) is column 5, row 2, index 37. A point in
  // the gap counts for the swatch to its left or above it.
  return row * kPerRow + column;
}

QString PalettePane::Describe(int index) const {
  // Takes in the -1 of IndexAt and keeps the read inside the 256 colours.
  if (index < 0 || index > 255) return QString();
  const PaletteEntry& c = driver_.player().colours[index];
  // QColor::name gives "#rrggbb"; its "#" is cut off because the pattern has one already, so 255,
  // 128, 0 ends in #ff8000.
  return QStringLiteral("index %1  RGB %2, %3, %4  #%5")
      .arg(index)
      .arg(c.red)
      .arg(c.green)
      .arg(c.blue)
      .arg(QColor(c.red, c.green, c.blue).name().mid(1));
}

}  // namespace rkora::app
