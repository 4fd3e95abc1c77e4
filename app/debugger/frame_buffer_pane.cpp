/*
 * Shows the run's frame buffer enlarged, and explains single pixels of it. Refresh copies the
 * buffer into image_, which the canvas paints; the view outlines and the text under the mouse are
 * read from the player at the moment they are needed, so they can be newer than the picture until
 * the next Refresh. Showing the pane attaches the recorder of writes to the player and hiding it
 * detaches it, and a click turns what the recorder holds for a pixel into a sentence, with the
 * script pane supplying line, column and text of the statement.
 */
#include "app/debugger/frame_buffer_pane.h"

#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QSpinBox>
#include <QtWidgets/QVBoxLayout>

#include "app/debugger/flow_layout.h"
#include "app/debugger/pane_exports.h"
#include "app/debugger/script_pane.h"

namespace rkora::app {

namespace {

// Indexed by view number; the outline and its number tag share the colour.
const QColor kViewColours[kViewCount] = {
    QColor(255, 60, 60),  QColor(60, 220, 60), QColor(70, 140, 255), QColor(255, 220, 0),
    QColor(255, 80, 255), QColor(0, 230, 230), QColor(255, 150, 40), QColor(255, 255, 255)};

}  // namespace

QImage FrameBufferImage(const Player& player) {
  // This image only borrows the player's bytes, one per pixel with rows kFrameWidth bytes apart,
  // so it must not outlive this function.
  QImage image(player.frameBits.get(), kFrameWidth, kFrameHeight, kFrameWidth,
               QImage::Format_Indexed8);
  QList<QRgb> table(256);
  for (int i = 0; i < 256; ++i) {
    const PaletteEntry& c = player.colours[i];
    table[i] = qRgb(c.red, c.green, c.blue);
  }
  image.setColorTable(table);
  // A copy of its own: the run goes on drawing into its buffer.
  return image.convertToFormat(QImage::Format_RGB32);
}

// Paints the image at the zoom with the views on top, and reports the pixel under the mouse.
class FrameBufferPane::Canvas final : public QWidget {
 public:
  explicit Canvas(FrameBufferPane* pane) : QWidget(pane), pane_(pane) {
    setObjectName(QStringLiteral("frameCanvas"));
    // Without tracking, move events would come only while a button is held down.
    setMouseTracking(true);
  }
  QSize sizeHint() const override {
    return QSize(kFrameWidth * pane_->zoom_, kFrameHeight * pane_->zoom_);
  }

 protected:
  // The picture goes first and the views over it in order of number, so where two overlap the
  // higher number is on top.
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    const int zoom = pane_->zoom_;
    painter.drawImage(QRect(0, 0, kFrameWidth * zoom, kFrameHeight * zoom), pane_->image_);
    const Player& player = pane_->driver_.player();
    QFont font = painter.font();
    font.setBold(true);
    painter.setFont(font);
    for (int i = 0; i < kViewCount; ++i) {
      const View& v = player.views[i];
      // A view without an area has nothing to outline, and its tag would only mislead.
      if (v.width == 0 || v.height == 0) continue;
      const QRect box(v.srcX * zoom, v.srcY * zoom, v.width * zoom, v.height * zoom);
      painter.setPen(QPen(kViewColours[i], 1, Qt::DashLine));
      painter.setBrush(Qt::NoBrush);
      // An outline drawn with a pen one pixel wide covers one pixel more than its rectangle each
      // way; taking one off keeps it inside the view's last column and row.
      painter.drawRect(box.adjusted(0, 0, -1, -1));
      const QString number = QString::number(i);
      const QRect tag(box.topLeft(), QSize(painter.fontMetrics().horizontalAdvance(number) + 6,
                                           painter.fontMetrics().height()));
      painter.fillRect(tag, kViewColours[i]);
      painter.setPen(Qt::black);
      painter.drawText(tag, Qt::AlignCenter, number);
    }
  }
  void mouseMoveEvent(QMouseEvent* event) override {
    const QPoint at = event->position().toPoint() / pane_->zoom_;
    pane_->info_->setText(pane_->Describe(at.x(), at.y()));
  }
  void leaveEvent(QEvent*) override { pane_->info_->setText(QString()); }
  void mousePressEvent(QMouseEvent* event) override {
    const QPoint at = event->position().toPoint() / pane_->zoom_;
    pane_->ShowWriter(at.x(), at.y());
  }

 private:
  FrameBufferPane* pane_;
};

FrameBufferPane::FrameBufferPane(RunDriver& driver, const ScriptPane& script, QWidget* parent)
    : QWidget(parent),
      driver_(driver),
      script_(script),
      canvas_(new Canvas(this)),
      zoomBox_(new QSpinBox(this)),
      info_(new QLabel(this)),
      writer_(new QLabel(this)) {
  writer_->setObjectName(QStringLiteral("pixelWriter"));
  writer_->setWordWrap(true);
  writer_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  writer_->setText(tr("Click a pixel to see what last wrote it."));
  zoomBox_->setObjectName(QStringLiteral("zoom"));
  // The same limits as in SetZoom, so the box accepts every zoom that SetZoom can hand it.
  zoomBox_->setRange(1, 8);
  zoomBox_->setPrefix(tr("zoom "));
  zoomBox_->setSuffix(QStringLiteral(" x"));
  info_->setObjectName(QStringLiteral("pixelInfo"));
  // The label is empty while the mouse is elsewhere; the minimum keeps its room on the bar, since
  // FlowLayout makes no item narrower than that.
  info_->setMinimumWidth(260);
  auto* scroll = new QScrollArea(this);
  scroll->setWidget(canvas_);
  // The canvas keeps the size SetZoom gives it and the area scrolls over it, rather than squeezing
  // it to the space there is.
  scroll->setWidgetResizable(false);
  scroll->setBackgroundRole(QPalette::Dark);
  auto* bar = new FlowLayout;
  bar->addWidget(zoomBox_);
  bar->addWidget(info_, 1);
  auto* exportPng = new QPushButton(tr("Export PNG..."), this);
  exportPng->setObjectName(QStringLiteral("exportFrame"));
  exportPng->setToolTip(tr("The frame buffer as an indexed PNG with the current colours"));
  connect(exportPng, &QPushButton::clicked, this, [this] {
    const QString path = AskExportPath(this, tr("Export the frame buffer"),
                                       QStringLiteral("frame.png"), tr("PNG images (*.png)"));
    if (!path.isEmpty()) ExportPng(path);
  });
  bar->addWidget(exportPng);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addLayout(bar);
  layout->addWidget(scroll, 1);
  layout->addWidget(writer_);
  connect(zoomBox_, &QSpinBox::valueChanged, this, &FrameBufferPane::SetZoom);
  // The box went to 1 when its range was set, before the signal was connected, so SetZoom has not
  // run yet and the canvas gets its first size here.
  canvas_->resize(canvas_->sizeHint());
  Refresh();
}

QWidget* FrameBufferPane::canvas() const {
  return canvas_;
}

void FrameBufferPane::SetZoom(int zoom) {
  zoom_ = qBound(1, zoom, 8);
  // Setting the box emits valueChanged, which calls SetZoom once more; by then the two values
  // agree and it goes no deeper.
  if (zoomBox_->value() != zoom_) zoomBox_->setValue(zoom_);
  canvas_->resize(canvas_->sizeHint());
  canvas_->update();
}

void FrameBufferPane::Refresh() {
  image_ = FrameBufferImage(driver_.player());
  canvas_->update();
}

// Outside the frame the answer is empty, which clears the label. Inside, the byte at y * 640 + x
// is the colour index: pixel (10, 2) is byte 1290.
QString FrameBufferPane::Describe(int x, int y) const {
  if (x < 0 || y < 0 || x >= kFrameWidth || y >= kFrameHeight) return QString();
  const Player& player = driver_.player();
  const int index = player.frameBits[static_cast<size_t>(y) * kFrameWidth + x];
  const PaletteEntry& c = player.colours[index];
  return QStringLiteral("(%1, %2)  index %3  RGB %4, %5, %6")
      .arg(x)
      .arg(y)
      .arg(index)
      .arg(c.red)
      .arg(c.green)
      .arg(c.blue);
}

}  // namespace rkora::app

namespace rkora::app {

// Shown: the writes are recorded from now on. Hidden (another tab, or the window closed): the
// run goes on without a recorder.
void FrameBufferPane::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // An attachment that is already there is left as it is.
  if (!provenance_.attached()) provenance_.Attach(&driver_.player());
}

void FrameBufferPane::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  provenance_.Attach(nullptr);
}

// Writes the buffer as the player holds it now, at its own size whatever the zoom, and without the
// view outlines. Notice is emitted on success and on failure alike.
bool FrameBufferPane::ExportPng(const QString& path) {
  const Player& player = driver_.player();
  QString error;
  const bool written = WritePng(
      path,
      IndexedImage(player.frameBits.get(), kFrameWidth, kFrameHeight, ColourTable(player.colours)),
      &error);
  Q_EMIT Notice(ExportNotice(written, path, error));
  return written;
}

void FrameBufferPane::ShowWriter(int x, int y) {
  const QString said = DescribeWriter(x, y);
  // A click beyond the frame has no answer, and the last one stays on show.
  if (!said.isEmpty()) writer_->setText(said);
}

QString FrameBufferPane::DescribeWriter(int x, int y) const {
  if (x < 0 || y < 0 || x >= kFrameWidth || y >= kFrameHeight) return QString();
  const QString pixel = QStringLiteral("(%1, %2): ").arg(x).arg(y);
  const std::optional<PixelWriter> found = provenance_.At(x, y);
  if (!found) return pixel + tr("not written since this pane was opened");
  const FrameWrite& write = found->write;
  // Answered before the statement is looked up: the text for a clear names the tick and no script
  // line.
  if (write.kind == FrameWrite::Kind::kClear) {
    return pixel + tr("cleared at the start of the run, tick %1").arg(found->tick);
  }
  QString what;
  switch (write.kind) {
    case FrameWrite::Kind::kPicture:
      what = tr("picture %1 drawn at (%2, %3)").arg(write.number).arg(write.x).arg(write.y);
      break;
    case FrameWrite::Kind::kCopy:
    case FrameWrite::Kind::kOr:
      what = tr("rectangle %1 x %2 %3 from (%4, %5) to (%6, %7)")
                 .arg(write.width)
                 .arg(write.height)
                 .arg(write.kind == FrameWrite::Kind::kCopy ? tr("copied") : tr("ORed"))
                 .arg(write.srcX)
                 .arg(write.srcY)
                 .arg(write.x)
                 .arg(write.y);
      break;
    // Every kind not handled above is worded as a fill, with `number` as the value filled in.
    default:
      what = tr("rectangle %1 x %2 at (%3, %4) filled with %5")
                 .arg(write.width)
                 .arg(write.height)
                 .arg(write.x)
                 .arg(write.y)
                 .arg(write.number);
      break;
  }
  return pixel + tr("line %1:%2 \"%3\": %4, tick %5")
                     .arg(script_.LineOf(found->statement) + 1)
                     .arg(script_.ColumnOf(found->statement) + 1)
                     .arg(script_.StatementText(found->statement))
                     .arg(what)
                     .arg(found->tick);
}

}  // namespace rkora::app
