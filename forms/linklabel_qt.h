// The link label of the forms (a label with colours, fonts and frames of its
// own that can open a web or mail address), and the opening of what a
// field holds. Everything opens through the desktop's opener
// (QDesktopServices), never through a shell.
#pragma once

#include <QBasicTimer>
#include <QColor>
#include <QLabel>
#include <string>

#include "forms/linklabel.h"

// Opens a field's text as a link or a document (code page 874); what it was.
// Relative paths lie under the program's folder; a program or script on
// disk is refused, a missing file quietly not opened.
LaunchKind LaunchFieldText(const std::string& text);

// How a label draws its text: left unless centred or right-aligned; on one
// vertically centred line when the label is centred vertically and the text
// has no line break, else from the top, wrapped when the label wraps; tabs
// expanded.
int LinkLabelTextFlags(Qt::Alignment alignment, bool wordWrap, const QString& text);

// The description the label makes its font from; heights in tenths of a
// point, negative.
struct LinkLabelFont {
  int height = -90;
  int width = 0;
  int escapement = 0;  // tenths of a degree
  int orientation = 0;
  int weight = 400;
  bool italic = false;
  bool underline = false;
  int charset = 222;
  std::string face = "Tahoma";
};

class CLinkLabel : public QLabel {
  Q_OBJECT

 public:
  explicit CLinkLabel(QWidget* parent = nullptr);

  virtual void SetBkColor(QColor colour, QColor gradient = QColor(), bool useGradient = false);
  virtual void SetTextColor(QColor colour);
  virtual void SetText(const std::string& text);  // code page 874
  virtual void SetFontBold(bool bold);
  virtual void SetFontName(const std::string& face, int tenthsOfPoint);
  virtual void SetFontUnderline(bool on);
  virtual void SetFontItalic(bool on);
  virtual void SetFontSize(int points);
  virtual void SetSunken(bool on);
  virtual void SetBorder(bool on);
  virtual void SetTransparent(bool on);
  virtual void FlashText(bool on);
  virtual void FlashBackground(bool on);
  virtual void SetLink(bool on, bool notify);
  virtual void SetLinkCursor(const QCursor& cursor);
  virtual void SetTextAlign(int first, int second);
  virtual void SetRotation(int degrees, bool on);
  virtual void SetFlashColor(QColor colour);
  virtual void SetLogFont(const LinkLabelFont& font);
  virtual void SetMailLink(bool on, bool notify);
  virtual void SetLinkTarget(const std::string& target);
  virtual void SetFrame(int value);

  // Preset 1 to 4 with its size in tenths of a point (0 the preset's own);
  // 0 for another preset, which changes nothing.
  int ApplyStyle(int preset, int size = 0);

  int LinkKind() const { return link_kind_; }  // 0 none, 1 web, 2 mail
  bool Notifies() const { return notify_; }
  int Frame() const { return frame_; }
  int FlashMode() const { return flash_mode_; }
  bool Flashing() const { return timer_.isActive(); }
  QColor TextColor() const { return text_colour_; }
  QColor BackgroundColor() const { return background_; }
  const LinkLabelFont& FontDescription() const { return font_; }

 signals:
  // A click on a label that notifies its parent (code 0x8200).
  void Notify(int code);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void timerEvent(QTimerEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void MakeFont();
  // The description of a font given from outside, its height in tenths of
  // a point.
  void TakeFont(const QFont& given);
  void UpdateMouse();
  void UpdateFrame();

  QColor text_colour_;
  QColor flash_colour_{255, 255, 255};
  QColor background_;
  QColor gradient_;
  bool gradient_on_ = false;
  bool own_background_ = false;
  LinkLabelFont font_;
  bool flash_state_ = false;
  QBasicTimer timer_;
  int link_kind_ = 0;
  bool transparent_ = false;
  int align_first_ = 0;
  int align_second_ = 0;
  bool notify_ = false;
  bool rotated_ = false;
  int flash_mode_ = 0;
  std::string target_;
  int frame_ = 0;
  bool border_ = false;
  bool sunken_ = false;
  bool making_font_ = false;
};

constexpr int kLinkLabelNotifyCode = 0x8200;

// A static field's value: a value wider than the label shows its start and
// "…", and the whole value as the label's tip, where a cut-off end would
// pass unseen. Its text stays the whole value.
class CValueLabel : public QLabel {
  Q_OBJECT

 public:
  using QLabel::QLabel;
  // Whether the value is wider than the room the label gives it.
  bool Elided() const;

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
};
