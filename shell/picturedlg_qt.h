// Pictures of the shell: the loader that decodes JPEG, GIF, PNG and bitmap
// files for drawing (the main frame's logo), and the dialog that shows the
// system overview picture stretched over its whole area (audit-mode login).
#pragma once

#include <QImage>
#include <QSize>
#include <QString>
#include <cstddef>
#include <functional>

#include "shell/resources_qt.h"

class QPainter;
class QPaintDevice;

constexpr int kPictureDialog = 28448;
constexpr int kSystemOverviewBitmap = 28433;

// Who shows the loader's error boxes (caption "CPicture Error"): a critical
// box unless replaced (tests record them). An empty function restores it.
using PictureErrorBox = std::function<void(const QString& caption, const QString& text)>;
void SetPictureErrorBox(PictureErrorBox show);

class CPicture {
 public:
  CPicture() = default;
  ~CPicture() { Release(); }
  CPicture(const CPicture&) = delete;
  CPicture& operator=(const CPicture&) = delete;

  // Reads the whole file and decodes it. A file that cannot be opened shows
  // the system's text of the error; false then and on a decoding failure.
  bool LoadFile(const QString& fileName);
  // Decodes a picture from memory; one that no decoder takes shows
  // "IPicture interface is not supported\t". false on failure, the
  // picture loaded before is gone either way.
  bool LoadFromMemory(const unsigned char* bytes, size_t size);
  // Draws the picture with its top-left corner at (left, top), its size
  // that of ComputeDeviceSize for the painter's device times the scales.
  // right and bottom are not used. false when nothing is loaded.
  bool Draw(QPainter* painter, int left, int top, int right, int bottom, double scaleX = 1.0,
            double scaleY = 1.0) const;
  // Width and height in pixels of the device (96 per inch on a printer).
  QSize ComputeDeviceSize(const QPaintDevice* device) const;
  void Release();

  bool IsLoaded() const { return !image_.isNull(); }
  // Bytes of the file or block it came from.
  size_t DataSize() const { return size_; }
  // In 0.01 millimetres, from the picture's resolution (96 per inch when it
  // has none).
  long Width() const { return width_; }
  long Height() const { return height_; }
  const QImage& Image() const { return image_; }

 private:
  QImage image_;
  size_t size_ = 0;
  long width_ = 0;
  long height_ = 0;
};

// The system overview picture (bitmap 28433).
QPixmap SystemOverviewPicture();

// Dialog 28448: the system overview picture stretched over the dialog.
class CPictureDlg : public CResourceDialog {
  Q_OBJECT

 public:
  explicit CPictureDlg(QWidget* parent = nullptr);
  QSize BitmapSize() const { return bitmap_.size(); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QPixmap bitmap_;
};
