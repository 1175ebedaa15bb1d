// The link label and the opening of field texts.
#include "forms/linklabel_qt.h"

#include <QDesktopServices>
#include <QHelpEvent>
#include <QStyle>
#include <QToolTip>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QTimerEvent>
#include <QUrl>
#include <cmath>

#include "data/qvdata.h"
#include "engine/file4.h"
#include "forms/fieldedit_qt.h"

namespace {

// Opens addresses and documents with the desktop's opener and draws two kinds of label. Field
// texts and label clicks are first reduced to an address or path by the link rules, and an empty
// address opens nothing. The link label keeps its look in its own fields: setters store a value
// and ask for a repaint, and paintEvent combines them. Font setters go through one font record,
// from which MakeFont builds the real font. Both kinds of flashing share one timer and one on/off
// state. The value label shortens text that does not fit and offers the whole text as a tooltip.
bool OpenAddress(const std::string& address) {
  if (address.empty()) return false;
  return QDesktopServices::openUrl(QUrl(EditTextToQString(address), QUrl::TolerantMode));
}

struct Preset {
  // In tenths of a point, as SetFontName takes it: 120 is 12 points.
  int size;
  QColor background;  // invalid: the button face
  QColor text;
  int frame;  // 0 none, 1 border, 2 frame value 1
};

const Preset kPresets[4] = {
    {120, QColor(254, 226, 188), QColor(200, 2, 22), 0},
    {100, QColor(255, 255, 180), QColor(0, 0, 0), 1},
    {90, QColor(), QColor(0, 0, 0), 2},
    {120, QColor(163, 34, 12), QColor(255, 255, 255), 2},
};

}  // namespace

// The result tells how the text was classed, not whether anything opened: a missing file still
// returns File. Only a file found to be a program changes the answer, to Refused.
LaunchKind LaunchFieldText(const std::string& text) {
  // The program's folder is the one the program started in; relative
  // paths are taken from it, never from whatever folder is current now.
  const LaunchTarget target = ResolveLaunchText(text, ".");
  switch (target.kind) {
    case LaunchKind::Url: OpenAddress(target.target); break;
    case LaunchKind::File: {
      QString given = EditTextToQString(target.target);
      // The "./" comes from the work folder "." passed above and is exchanged for the program's
      // folder, so "./dat/a.pdf" becomes dat/a.pdf below prog_path.
      if (given.startsWith(QLatin1String("./")))
        given = QDir(QFile::decodeName(prog_path)).absoluteFilePath(given.mid(2));
      given = QDir::cleanPath(QDir::current().absoluteFilePath(given));
      const std::string path = xb::resolvePath(QFile::encodeName(given).toStdString());
      // Tested on the resolved path, the very one opened below; the earlier check saw only the
      // name.
      if (IsProgramFile(path)) return LaunchKind::Refused;
      // A missing file is not handed on: the desktop would complain of it,
      // where a failed open is silent here.
      if (!QFileInfo::exists(QFile::decodeName(QByteArray::fromStdString(path)))) break;
      QDesktopServices::openUrl(QUrl::fromLocalFile(QFile::decodeName(QByteArray::fromStdString(path))));
      break;
    }
    default: break;
  }
  return target.kind;
}

// Turns a label's alignment into drawText flags, with left as the default. Vertical centring holds
// only for text without a line break, which is then drawn as a single line even if word wrap is
// on; other text starts at the top.
int LinkLabelTextFlags(Qt::Alignment alignment, bool wordWrap, const QString& text) {
  int flags = static_cast<int>(alignment & (Qt::AlignHCenter | Qt::AlignRight));
  if (flags == 0) flags = Qt::AlignLeft;
  if (text.contains(QLatin1Char('\t'))) flags |= Qt::TextExpandTabs;
  const bool oneLine = !text.contains(QLatin1Char('\n'));
  if ((alignment & Qt::AlignVCenter) != 0 && oneLine) return flags | Qt::AlignVCenter | Qt::TextSingleLine;
  flags |= Qt::AlignTop;
  return flags | (wordWrap ? Qt::TextWordWrap : 0);
}

CLinkLabel::CLinkLabel(QWidget* parent) : QLabel(parent) {
  text_colour_ = palette().color(QPalette::WindowText);
  // Fills the font record from the inherited font, so that a setter changing one field does not
  // lose the face and size when MakeFont rebuilds the font.
  TakeFont(font());
  UpdateMouse();
}

void CLinkLabel::TakeFont(const QFont& given) {
  double points = given.pointSizeF();
  // A font set in pixels has no point size, so it is derived from the screen: 16 pixels at 96 dpi
  // are 16 * 72 / 96 = 12 points, stored as -120.
  if (points <= 0) points = given.pixelSize() * 72.0 / std::max(1, logicalDpiY());
  font_.height = -static_cast<int>(std::lround(points * 10));
  font_.width = 0;
  font_.weight = given.weight();
  font_.italic = given.italic();
  font_.underline = given.underline();
  font_.face = given.family().toStdString();
}

void CLinkLabel::UpdateMouse() {
  // Like a static control without the notify style, a label that links
  // nowhere lets clicks and the cursor fall through to what lies beneath.
  setAttribute(Qt::WA_TransparentForMouseEvents, link_kind_ == 0);
}

void CLinkLabel::UpdateFrame() {
  // The border wins over the sunken and frame settings, which is why SetFrame clears border_.
  if (border_)
    setFrameStyle(QFrame::Box | QFrame::Plain);
  else if (sunken_ || frame_ != 0)
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
  else
    setFrameStyle(QFrame::NoFrame);
  setLineWidth(1);
  update();
}

void CLinkLabel::SetBkColor(QColor colour, QColor gradient, bool useGradient) {
  background_ = colour;
  gradient_ = gradient;
  gradient_on_ = useGradient;
  // An invalid colour gives the label back the palette's button face. A gradient call leaves this
  // choice as it was.
  if (!useGradient) own_background_ = colour.isValid();
  update();
}

void CLinkLabel::SetTextColor(QColor colour) {
  text_colour_ = colour;
  update();
}

void CLinkLabel::SetText(const std::string& text) {
  const QString shown = EditTextToQString(text);
  if (shown == QLabel::text()) return;
  setText(shown);
  update();
}

void CLinkLabel::SetFontBold(bool bold) { font_.weight = bold ? 700 : 400; }

void CLinkLabel::SetFontName(const std::string& face, int tenthsOfPoint) {
  // Starts from a fresh record, so italics, underline and rotation angle set earlier are dropped;
  // call this before the other font setters.
  font_ = LinkLabelFont();
  font_.height = -tenthsOfPoint;
  font_.charset = 222;
  font_.weight = 700;
  font_.face = face;
  MakeFont();
}

void CLinkLabel::SetFontUnderline(bool on) {
  font_.underline = on;
  MakeFont();
}

void CLinkLabel::SetFontItalic(bool on) {
  font_.italic = on;
  MakeFont();
}

void CLinkLabel::SetFontSize(int points) {
  font_.height = -(points * 10);
  font_.width = 0;
  MakeFont();
}

void CLinkLabel::SetSunken(bool on) {
  sunken_ = on;
  UpdateFrame();
}

void CLinkLabel::SetBorder(bool on) {
  border_ = on;
  UpdateFrame();
}

void CLinkLabel::SetTransparent(bool on) {
  transparent_ = on;
  update();
}

void CLinkLabel::FlashText(bool on) {
  timer_.stop();
  if (on) {
    // False is the flashing half of the cycle, so the effect shows at once and not after the first
    // 500 ms.
    flash_state_ = false;
    timer_.start(500, this);
    flash_mode_ = 1;
  } else {
    flash_mode_ = 0;
  }
  update();
}

// Takes over the timer from FlashText, so only one kind of flashing runs at a time. When switching
// off, stopping the timer is enough, since paintEvent flashes only while it is active.
void CLinkLabel::FlashBackground(bool on) {
  timer_.stop();
  if (on) {
    flash_state_ = false;
    timer_.start(500, this);
    flash_mode_ = 2;
  }
  update();
}

void CLinkLabel::SetLink(bool on, bool notify) {
  link_kind_ = on ? 1 : 0;
  notify_ = notify;
  UpdateMouse();
  update();
}

void CLinkLabel::SetLinkCursor(const QCursor& cursor) { setCursor(cursor); }

void CLinkLabel::SetTextAlign(int first, int second) {
  align_first_ = first;
  align_second_ = second;
  update();
}

void CLinkLabel::SetRotation(int degrees, bool on) {
  font_.escapement = font_.orientation = degrees * 10;
  rotated_ = on;
  MakeFont();
}

void CLinkLabel::SetFlashColor(QColor colour) {
  flash_colour_ = colour;
  update();
}

void CLinkLabel::SetLogFont(const LinkLabelFont& font) {
  font_ = font;
  MakeFont();
}

// Shares link_kind_ with SetLink, so the later call decides: 1 opens a link, 2 starts a mail, and
// 0 turns both off.
void CLinkLabel::SetMailLink(bool on, bool notify) {
  link_kind_ = on ? 2 : 0;
  notify_ = notify;
  UpdateMouse();
  update();
}

void CLinkLabel::SetLinkTarget(const std::string& target) { target_ = target; }

void CLinkLabel::SetFrame(int value) {
  frame_ = value;
  border_ = false;
  UpdateFrame();
}

// Returns 0 and changes nothing for a preset outside 1 to 4. A size of 0 takes the preset's own.
// Preset 1 has frame 0, so a frame set earlier stays.
int CLinkLabel::ApplyStyle(int preset, int size) {
  if (preset < 1 || preset > 4) return 0;
  const Preset& p = kPresets[preset - 1];
  SetFontName("Tahoma", size != 0 ? size : p.size);
  SetTextColor(p.text);
  SetBkColor(p.background.isValid() ? p.background : palette().color(QPalette::Button));
  if (p.frame == 1) SetBorder(true);
  if (p.frame == 2) SetFrame(1);
  return 1;
}

void CLinkLabel::MakeFont() {
  QFont made(QString::fromStdString(font_.face));
  if (font_.height != 0) made.setPointSizeF(std::abs(font_.height) / 10.0);
  made.setWeight(static_cast<QFont::Weight>(std::clamp(font_.weight, 100, 900)));
  made.setItalic(font_.italic);
  made.setUnderline(font_.underline);
  // setFont raises a FontChange at once. Without this flag changeEvent would take it for a font
  // from outside, read it back into the record and call MakeFont again.
  making_font_ = true;
  setFont(made);
  making_font_ = false;
  update();
}

void CLinkLabel::changeEvent(QEvent* event) {
  if (event->type() == QEvent::FontChange && !making_font_) {
    // A font given from outside: its size in tenths of a point.
    TakeFont(font());
    MakeFont();
  }
  QLabel::changeEvent(event);
}

void CLinkLabel::timerEvent(QTimerEvent* event) {
  // QLabel may run timers of its own, and they must still reach it.
  if (event->timerId() != timer_.timerId()) {
    QLabel::timerEvent(event);
    return;
  }
  flash_state_ = !flash_state_;
  update();
}

void CLinkLabel::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && link_kind_ != 0) {
    // With notify set the owner only gets the signal, and nothing is opened here. Otherwise a link
    // uses its target, or the shown text if that is empty, while a mail link always uses the shown
    // text.
    if (notify_) {
      emit Notify(kLinkLabelNotifyCode);
    } else if (link_kind_ == 1) {
      const std::string link = target_.empty() ? QStringToEditText(text()) : target_;
      OpenAddress(LinkAddress(link));
    } else if (link_kind_ == 2) {
      OpenAddress(LinkAddress("mailto:" + QStringToEditText(text())));
    }
    event->accept();  // the click was the label's, not its parent's
    return;
  }
  QLabel::mousePressEvent(event);
}

void CLinkLabel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // Both the plain fill and the colour that hides flashing text, so the two must stay the same.
  const QColor face = own_background_ ? background_ : palette().color(QPalette::Button);
  const bool flashing = timer_.isActive() && !flash_state_;
  if (!transparent_) {
    if (flash_mode_ == 2 && flashing) {
      painter.fillRect(rect(), flash_colour_);
    } else if (gradient_on_) {
      QLinearGradient gradient(rect().topLeft(), rect().topRight());
      gradient.setColorAt(0, gradient_);
      gradient.setColorAt(1, background_);
      painter.fillRect(rect(), gradient);
    } else {
      painter.fillRect(rect(), face);
    }
  }
  painter.setPen(flash_mode_ == 1 && flashing ? face : text_colour_);
  painter.setFont(font());
  const QString shown = text();
  const int flags = LinkLabelTextFlags(alignment(), wordWrap(), shown);
  const QRect area = contentsRect();
  if (rotated_ && font_.escapement != 0) {
    painter.translate(area.center());
    // Escapement is in tenths of a degree anticlockwise, while Qt turns clockwise, hence the
    // minus: 900 rotates by -90.
    painter.rotate(-font_.escapement / 10.0);
    // The origin now lies at the centre, so the rectangle is laid around it: 100 by 20 starts at
    // (-50, -10).
    painter.drawText(QRect(-area.width() / 2, -area.height() / 2, area.width(), area.height()), flags, shown);
    // Undone before drawFrame, or the frame would be turned along with the text.
    painter.resetTransform();
  } else {
    painter.drawText(area, flags, shown);
  }
  drawFrame(&painter);
}

// Blanks at the ends do not count. The room matches that in paintEvent: contents 100 wide with
// margin 2 leave 96, so text 97 wide is cut.
bool CValueLabel::Elided() const {
  return fontMetrics().horizontalAdvance(text().trimmed()) > contentsRect().width() - 2 * margin();
}

bool CValueLabel::event(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    const auto* help = static_cast<QHelpEvent*>(event);
    if (Elided())
      QToolTip::showText(help->globalPos(), text().trimmed(), this);
    else
      QToolTip::hideText();
    // Handled in both cases, so QLabel's own tooltip does not appear.
    return true;
  }
  return QLabel::event(event);
}

void CValueLabel::paintEvent(QPaintEvent* event) {
  // Text that fits is left to QLabel; only shortened text is drawn here, with the label's own
  // alignment and palette.
  if (!Elided()) {
    QLabel::paintEvent(event);
    return;
  }
  QPainter painter(this);
  const QRect room = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
  const QString shown = fontMetrics().elidedText(text().trimmed(), Qt::ElideRight, room.width());
  style()->drawItemText(&painter, room, static_cast<int>(alignment()), palette(), isEnabled(),
                        shown, foregroundRole());
}
