// The picture loader on files of each kind, and the picture dialog.
#include "shell/picturedlg_qt.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTest>
#include <string>
#include <vector>

#include "support/qt_app.h"
#include "support/tempdir.h"

namespace {

// Checks that pictures load from files and memory, that failures are reported, that drawing
// follows resolution and scale, and that the dialog stretches its bitmap to the window. The
// fixture diverts the loader's error box into a vector, so a failing load leaves a caption and
// text to compare instead of opening a window. Test pictures are built in code with two flat
// colour halves and a chosen resolution, which lets each expected size and edge pixel be worked
// out by hand.
struct Box {
  QString caption;
  QString text;
};

class PictureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    qvtest::app();
    // The callback holds this fixture's address, so TearDown has to take it out again before the
    // fixture and its vector are destroyed.
    SetPictureErrorBox([this](const QString& caption, const QString& text) { boxes.push_back({caption, text}); });
  }
  void TearDown() override { SetPictureErrorBox(nullptr); }

  // A 96 x 48 picture, red on the left half, at the resolution given.
  QByteArray encoded(const char* format, int dpi) {
    QImage image(96, 48, QImage::Format_RGB32);
    image.fill(Qt::blue);
    for (int y = 0; y < 48; ++y)
      for (int x = 0; x < 48; ++x) image.setPixel(x, y, qRgb(255, 0, 0));
    // QImage keeps whole dots per metre and an inch is 0.0254 m: 96 dpi gives 3779.53, stored as
    // 3780.
    image.setDotsPerMeterX(qRound(dpi / 0.0254));
    image.setDotsPerMeterY(qRound(dpi / 0.0254));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(image.save(&buffer, format)) << format;
    return bytes;
  }

  qvtest::TempDir dir;
  std::vector<Box> boxes;
};

// A 2 x 1 GIF (Qt writes none): a red and a blue pixel.
const unsigned char kGif[] = {'G',  'I', 'F', '8', '9', 'a', 2, 0, 1, 0, 0x80, 0, 0, 0xFF, 0,    0, 0,  0,
                              0xFF, ',', 0,   0,   0,   0,   2, 0, 1, 0, 0,    2, 2, 0x44, 0x0A, 0, ';'};

TEST_F(PictureTest, LoadsEachKindOfFile) {
  struct Case {
    const char* format;
    int dpi;
    // 96 pixels at 96 dpi are one inch, 2540 units; at 192 dpi the same pixels cover half an inch,
    // 1270.
    long width;  // 0.01 mm
    long height;
  } cases[] = {
      {"jpg", 96, 2540, 1270},
      {"png", 96, 2540, 1270},
      {"png", 192, 1270, 635},
      {"bmp", 96, 2540, 1270},
  };
  for (const Case& c : cases) {
    const std::string path = dir.file(std::string("logo.") + c.format);
    const QByteArray bytes = encoded(c.format, c.dpi);
    QFile file(QString::fromStdString(path));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    // Closing flushes the buffered bytes; otherwise LoadFile could find a short or empty file.
    file.close();

    CPicture picture;
    ASSERT_TRUE(picture.LoadFile(QString::fromStdString(path))) << c.format;
    EXPECT_TRUE(picture.IsLoaded());
    // The size counted is that of the encoded file, not of the decoded pixels.
    EXPECT_EQ(picture.DataSize(), static_cast<size_t>(bytes.size()));
    // The margin covers the rounded resolution: 96 pixels at 3780 dots per metre come to 2539.68
    // units, not 2540.
    EXPECT_NEAR(picture.Width(), c.width, 2) << c.format << " " << c.dpi;
    EXPECT_NEAR(picture.Height(), c.height, 2) << c.format << " " << c.dpi;
  }
  CPicture gif;
  ASSERT_TRUE(gif.LoadFromMemory(kGif, sizeof kGif));
  EXPECT_EQ(gif.Image().size(), QSize(2, 1));
  EXPECT_EQ(gif.Width(), 53);  // 2 pixels at 96 per inch
  EXPECT_TRUE(boxes.empty());
}

TEST_F(PictureTest, FailuresShowTheirBox) {
  CPicture picture;
  // A good picture is loaded first, because the two failures below differ in what they do to it.
  ASSERT_TRUE(picture.LoadFromMemory(kGif, sizeof kGif));
  EXPECT_FALSE(picture.LoadFile(QString::fromStdString(dir.file("missing.jpg"))));
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, "CPicture Error");
  EXPECT_EQ(boxes[0].text, "No such file or directory");
  EXPECT_TRUE(picture.IsLoaded());  // a file that cannot be read changes nothing

  const unsigned char junk[] = "this is no picture";
  // Bytes that are read but cannot be decoded drop the earlier picture, unlike the missing file
  // above.
  EXPECT_FALSE(picture.LoadFromMemory(junk, sizeof junk));
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[1].caption, "CPicture Error");
  EXPECT_EQ(boxes[1].text, "IPicture interface is not supported\t");
  EXPECT_FALSE(picture.IsLoaded());
  EXPECT_EQ(picture.Width(), 0);
  EXPECT_EQ(picture.DataSize(), 0u);

  // The painter and the rectangle are usable, so the refusal can only come from the lack of a
  // picture.
  QImage target(10, 10, QImage::Format_RGB32);
  QPainter painter(&target);
  EXPECT_FALSE(picture.Draw(&painter, 0, 0, 10, 10));
}

TEST_F(PictureTest, DrawsAtItsSizeTimesTheScales) {
  CPicture picture;
  const QByteArray bytes = encoded("png", 192);  // 96 x 48 pixels = 12.7 x 6.35 mm
  ASSERT_TRUE(picture.LoadFromMemory(reinterpret_cast<const unsigned char*>(bytes.constData()), bytes.size()));

  QImage target(300, 200, QImage::Format_RGB32);
  target.setDotsPerMeterX(qRound(96 / 0.0254));
  target.setDotsPerMeterY(qRound(96 / 0.0254));
  // At 96 dpi the target has half the picture's 192, so 96 x 48 pixels shrink to 48 x 24.
  EXPECT_EQ(picture.ComputeDeviceSize(&target), QSize(48, 24));
  target.fill(Qt::white);
  {
    // The inner block ends the painter before the target's pixels are read.
    QPainter painter(&target);
    // Width and height of 0 select the computed size, 48 x 24, which the scales turn into 48 * 2 =
    // 96 by 24 * 3 = 72.
    ASSERT_TRUE(picture.Draw(&painter, 10, 20, 0, 0, 2.0, 3.0));  // 96 x 72 at (10, 20)
  }
  // The picture covers columns 10 to 105 and rows 20 to 91, with red ending at column 57. The
  // points sit on both sides of these edges, so an error of one pixel fails.
  EXPECT_EQ(target.pixel(10, 20), qRgb(255, 0, 0));
  EXPECT_EQ(target.pixel(57, 91), qRgb(255, 0, 0));
  EXPECT_EQ(target.pixel(58, 20), qRgb(0, 0, 255));
  EXPECT_EQ(target.pixel(105, 91), qRgb(0, 0, 255));
  EXPECT_EQ(target.pixel(106, 50), qRgb(255, 255, 255));
  EXPECT_EQ(target.pixel(50, 92), qRgb(255, 255, 255));
  EXPECT_EQ(target.pixel(9, 50), qRgb(255, 255, 255));

  picture.Release();
  EXPECT_FALSE(picture.IsLoaded());
  EXPECT_EQ(picture.ComputeDeviceSize(&target), QSize(0, 0));
}

TEST_F(PictureTest, DialogStretchesTheOverviewPicture) {
  CPictureDlg dlg;
  EXPECT_EQ(dlg.Template().id, kPictureDialog);
  EXPECT_EQ(dlg.windowTitle(), QString::fromUtf8("ภาพรวมของระบบ"));
  const QSize bitmap = dlg.BitmapSize();
  ASSERT_EQ(bitmap, SystemOverviewPicture().size());
  // Lifts the limits on the dialog's size, which could otherwise keep resize() from reaching the
  // sizes below.
  dlg.setMinimumSize(0, 0);
  dlg.setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  dlg.show();
  // One size shrinks the bitmap and the other enlarges it.
  for (const QSize size : {bitmap / 2, bitmap * 2}) {
    dlg.resize(size);
    const QImage shown = dlg.grab().toImage();
    // Fast scaling picks existing pixels and blends none, so colours can be compared exactly; a
    // smooth stretch in the dialog could differ at edges.
    const QImage expected =
        SystemOverviewPicture().toImage().scaled(size, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    ASSERT_EQ(shown.size(), size);
    // Corners and a point inside the ledger's box, in the stretched place.
    for (const QPoint at : {QPoint(1, 1), QPoint(size.width() - 2, size.height() - 2),
                            QPoint(size.width() * 250 / 640, size.height() * 240 / 440)}) {
      EXPECT_EQ(shown.pixelColor(at), expected.pixelColor(at)) << at.x() << "," << at.y();
    }
  }
  // The loop compares the picture with itself and would pass for any bitmap; this fixed colour
  // ties the test to the right one.
  EXPECT_EQ(SystemOverviewPicture().toImage().pixelColor(250, 240), QColor(254, 226, 188));
}

}  // namespace
