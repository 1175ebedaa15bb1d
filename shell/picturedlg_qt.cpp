// The picture loader and the picture dialog (see picturedlg_qt.h).
#include "shell/picturedlg_qt.h"

#include <fcntl.h>
#include <unistd.h>

#include <QApplication>
#include <QFile>
#include <QMessageBox>
#include <QPaintDevice>
#include <QPainter>
#include <QPixmap>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

constexpr char kErrorCaption[] = "CPicture Error";
// One inch is 25.4 millimetres, so 2540 units of 0.01 millimetre.
constexpr double kHimetricPerInch = 2540.0;
constexpr double kDefaultDpi = 96.0;

// The static is made on the first call, so a box can be set even before this file's own globals
// would be ready. The reference lets SetPictureErrorBox write the same object that ShowError
// reads.
PictureErrorBox& ErrorBox() {
  static PictureErrorBox box;
  return box;
}

void ShowError(const QString& text) {
  if (ErrorBox()) {
    ErrorBox()(QString::fromLatin1(kErrorCaption), text);
    return;
  }
  QMessageBox::critical(nullptr, QString::fromLatin1(kErrorCaption), text);
}

// Image formats give the resolution in dots per metre; times 0.0254 makes it dots per inch. 300
// pixels at 11811 dots per metre (about 300 per inch) give 2540, one inch. Without a resolution 96
// per inch holds, so 192 pixels give 5080.
long ToHimetric(int pixels, int dotsPerMeter) {
  const double dpi = dotsPerMeter > 0 ? dotsPerMeter * 0.0254 : kDefaultDpi;
  return std::lround(pixels * kHimetricPerInch / dpi);
}

}  // namespace

void SetPictureErrorBox(PictureErrorBox show) { ErrorBox() = std::move(show); }

// Collects the bytes and leaves the decoding to LoadFromMemory. When the open fails, the picture
// loaded before stays; a failure while reading releases it.
bool CPicture::LoadFile(const QString& fileName) {
  const QByteArray path = QFile::encodeName(fileName);
  const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    ShowError(QString::fromLocal8Bit(std::strerror(errno)));
    return false;
  }
  std::vector<unsigned char> bytes;
  unsigned char chunk[65536];
  ssize_t n;
  // A read may return less than a full chunk, so only 0 ends the loop. A call interrupted by a
  // signal is tried again.
  while ((n = ::read(fd, chunk, sizeof chunk)) != 0) {
    if (n < 0) {
      if (errno == EINTR) continue;
      // close may change errno, so the read's error is kept first.
      const int error = errno;
      ::close(fd);
      Release();
      ShowError(QString::fromLocal8Bit(std::strerror(error)));
      return false;
    }
    bytes.insert(bytes.end(), chunk, chunk + n);
  }
  ::close(fd);
  // An empty file arrives here with size 0 and is refused there with the decoder's message.
  return LoadFromMemory(bytes.data(), bytes.size());
}

bool CPicture::LoadFromMemory(const unsigned char* bytes, size_t size) {
  Release();
  QImage image;
  // fromRawData does not copy: the bytes must stay valid until loadFromData returns. The image is
  // decoded into a local one, so the members are filled only on success.
  if (bytes == nullptr || size == 0 ||
      !image.loadFromData(
          QByteArray::fromRawData(reinterpret_cast<const char*>(bytes), static_cast<qsizetype>(size)))) {
    ShowError(QStringLiteral("IPicture interface is not supported\t"));
    return false;
  }
  image_ = image;
  size_ = size;
  width_ = ToHimetric(image_.width(), image_.dotsPerMeterX());
  height_ = ToHimetric(image_.height(), image_.dotsPerMeterY());
  return true;
}

// Goes back from 0.01 millimetres to pixels: a width of 2540 is 120 pixels on a screen of 120 per
// inch. A printer, like a null device, counts as 96 per inch, not its own much finer resolution.
QSize CPicture::ComputeDeviceSize(const QPaintDevice* device) const {
  double dpi_x = kDefaultDpi;
  double dpi_y = kDefaultDpi;
  if (device && device->devType() != QInternal::Printer) {
    dpi_x = device->logicalDpiX();
    dpi_y = device->logicalDpiY();
  }
  return QSize(static_cast<int>(std::lround(width_ * dpi_x / kHimetricPerInch)),
               static_cast<int>(std::lround(height_ * dpi_y / kHimetricPerInch)));
}

bool CPicture::Draw(QPainter* painter, int left, int top, int, int, double scaleX, double scaleY) const {
  if (!painter || !IsLoaded()) return false;
  const QSize size = ComputeDeviceSize(painter->device());
  // The scales apply after rounding to device pixels: 200 pixels at scale 0.5 from left 10 reach
  // to 110.
  const QRectF target(left, top, size.width() * scaleX, size.height() * scaleY);
  painter->drawImage(target, image_);
  return true;
}

void CPicture::Release() {
  image_ = QImage();
  size_ = 0;
  width_ = 0;
  height_ = 0;
}

// ---------------------------------------------------------------------------
// The system overview picture: the modules around the general ledger, into
// which they post.

QPixmap SystemOverviewPicture() {
  struct Box {
    const char* thai;
    const char* english;
    QRectF rect;
  };
  // Asked once per call: a picture already made keeps its language when the user's language
  // changes later.
  const bool english = IsLanguageLibraryLoaded();
  const Box ledger = {"บัญชีแยกประเภท", "General Ledger", QRectF(230, 190, 180, 60)};
  const Box modules[] = {
      {"ซื้อและเจ้าหนี้", "Purchases and A/P", QRectF(30, 60, 170, 50)},
      {"ขายและลูกหนี้", "Sales and A/R", QRectF(440, 60, 170, 50)},
      {"สินค้าคงคลัง", "Inventory", QRectF(30, 330, 170, 50)},
      {"ธนาคาร ภาษี และทรัพย์สิน", "Bank, Tax and Assets", QRectF(440, 330, 170, 50)},
      {"รายงาน", "Reports", QRectF(235, 330, 170, 50)},
  };
  QPixmap picture(640, 440);
  picture.fill(QColor(174, 179, 234));
  QPainter p(&picture);
  p.setRenderHint(QPainter::Antialiasing);
  QFont font(QStringLiteral("Tahoma"), 11);
  font.setBold(true);
  p.setFont(font);
  p.drawText(QRectF(0, 10, 640, 30), Qt::AlignCenter, QStringLiteral("QV"));
  p.setPen(QPen(QColor(40, 50, 120), 2));
  // The lines run from centre to centre and must come before the boxes, whose filling covers their
  // inner ends.
  for (const Box& b : modules) p.drawLine(b.rect.center(), ledger.rect.center());
  auto draw = [&](const Box& b, const QColor& fill) {
    // Set for each box again, because the text of the previous one left the pen black.
    p.setPen(QPen(QColor(40, 50, 120), 2));
    p.setBrush(fill);
    p.drawRoundedRect(b.rect, 8, 8);
    p.setPen(Qt::black);
    p.drawText(b.rect, Qt::AlignCenter | Qt::TextWordWrap, QString::fromUtf8(english ? b.english : b.thai));
  };
  for (const Box& b : modules) draw(b, QColor(255, 255, 255));
  draw(ledger, QColor(254, 226, 188));
  return picture;
}

CPictureDlg::CPictureDlg(QWidget* parent)
    : CResourceDialog(
          UiResources().FindDialog(kPictureDialog) ? *UiResources().FindDialog(kPictureDialog) : DialogTemplate{},
          parent),
      bitmap_(SystemOverviewPicture()) {
  setWindowIcon(QApplication::windowIcon());
  // Without the template the base gets an empty one of width 0; the dialog then takes the
  // picture's own 640 by 440.
  if (Template().width == 0) resize(bitmap_.size());
}

void CPictureDlg::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // Scaled from the original at each paint, so repeated resizing does not blur it further; the
  // proportions follow the dialog.
  painter.drawPixmap(rect(), bitmap_);
}
