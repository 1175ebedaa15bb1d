// The message box dialog and the Qt presenter (see msgbox_qt.h).
#include "shell/msgbox_qt.h"

#include <iconv.h>

#include <QApplication>
#include <QColor>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>

namespace {

// Spacings of the box in dialog units.
constexpr int kLeftMargin = 10;
constexpr int kRightMargin = 10;
constexpr int kTopMargin = 15;
constexpr int kBottomMargin = 7;
constexpr int kIconGap = 10;
constexpr int kTextToButtons = 7;
constexpr int kButtonInnerX = 7;
constexpr int kButtonInnerY = 4;
constexpr int kButtonGap = 3;
// This minimum applies to the caption's room before the inner padding is added, so the narrowest
// button is 40 + 2 * 7 = 54 units wide.
constexpr int kButtonMinWidth = 40;

// An icon code outside the switch gives a null pixmap; the constructor then makes no label and
// layOut reserves no room for one.
QPixmap IconPixmap(int icon, const QStyle* style) {
  const int size = style->pixelMetric(QStyle::PM_MessageBoxIconSize);
  QIcon picture;
  switch (icon) {
    case kIconError:
      picture = style->standardIcon(QStyle::SP_MessageBoxCritical);
      break;
    case kIconWarning:
      picture = style->standardIcon(QStyle::SP_MessageBoxWarning);
      break;
    case kIconInformation:
      picture = style->standardIcon(QStyle::SP_MessageBoxInformation);
      break;
    case kIconQuestion:
      picture = style->standardIcon(QStyle::SP_MessageBoxQuestion);
      break;
    case kIconAuthorization:
      // A desktop theme need not have this picture, so the style's warning sign stands in for it.
      picture = QIcon::fromTheme(QStringLiteral("dialog-password"), style->standardIcon(QStyle::SP_MessageBoxWarning));
      break;
    default:
      return QPixmap();
  }
  return picture.pixmap(size, size);
}

// An id without a caption string shows its number, so the button is never blank.
QString ButtonCaption(int id) {
  const char* caption = MessageBoxString(id);
  return caption != nullptr ? FromCp874(caption) : QString::number(id);
}

// Formatting of a run of rich text.
struct RichState {
  bool bold = false;
  bool italic = false;
  bool underline = false;
  // Index into the colour table; 0 or an index beyond the table leaves the text in the widget's
  // own colour.
  int color = 0;
  bool skip = false;         // a destination that shows nothing
  bool color_table = false;  // inside \colortbl
  bool operator==(const RichState&) const = default;
};

}  // namespace

// Without a converter the bytes are read as Latin-1: ASCII stays readable, Thai letters do not.
QString FromCp874(const std::string& text) {
  if (text.empty()) return QString();
  iconv_t cd = iconv_open("UTF-8", "CP874");
  if (cd == reinterpret_cast<iconv_t>(-1)) return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
  // A code page 874 character takes at most three bytes in UTF-8, so the output cannot run out of
  // room and each iconv error concerns the input.
  std::string out(text.size() * 3 + 4, '\0');
  char* in = const_cast<char*>(text.data());
  size_t in_left = text.size();
  char* to = out.data();
  size_t to_left = out.size();
  while (in_left > 0) {
    // On an error iconv leaves both pointers where it stopped: what was converted so far is kept,
    // and the next round goes on behind the offending byte.
    if (iconv(cd, &in, &in_left, &to, &to_left) != static_cast<size_t>(-1)) break;
    // A byte the code page leaves undefined is skipped, not the rest.
    ++in;
    --in_left;
  }
  iconv_close(cd);
  return QString::fromUtf8(out.data(), static_cast<qsizetype>(to - out.data()));
}

// Reads the text once, collecting bytes of equal formatting in run and saving the state at each
// opening brace. For example "{\b Hi} x" becomes a bold span around "Hi", written when the closing
// brace is met, followed by a plain " x".
QString RichTextToHtml(const std::string& rich) {
  std::vector<QColor> colors;
  int red = 0, green = 0, blue = 0;
  bool component = false;
  RichState state;
  std::vector<RichState> groups;
  QString html;
  std::string run;

  // Writes the pending run in the formatting of state, so it has to be called before state
  // changes; otherwise text already read would take the new style.
  auto flush = [&]() {
    if (run.empty()) return;
    QString text = FromCp874(run).toHtmlEscaped();
    run.clear();
    QString style;
    if (state.bold) style += QStringLiteral("font-weight:bold;");
    if (state.italic) style += QStringLiteral("font-style:italic;");
    if (state.underline) style += QStringLiteral("text-decoration:underline;");
    if (state.color > 0 && state.color < static_cast<int>(colors.size()) && colors[state.color].isValid())
      style += QStringLiteral("color:%1;").arg(colors[state.color].name());
    html += style.isEmpty() ? text : QStringLiteral("<span style=\"%1\">%2</span>").arg(style, text);
  };
  auto change = [&](const RichState& next) {
    if (!(next == state)) flush();
    state = next;
  };

  for (size_t i = 0; i < rich.size();) {
    const char c = rich[i];
    if (c == '{') {
      flush();
      groups.push_back(state);
      ++i;
      continue;
    }
    if (c == '}') {
      flush();
      // A closing brace without an opening one leaves the formatting as it is.
      if (!groups.empty()) {
        state = groups.back();
        groups.pop_back();
      }
      ++i;
      continue;
    }
    // Line breaks in the source are no text; only \par and \line start a new line.
    if (c == '\r' || c == '\n') {
      ++i;
      continue;
    }
    if (c != '\\') {
      if (state.color_table) {
        if (c == ';') {
          // A semicolon ends an entry. In "\colortbl;\red255\green0\blue0;" the first entry has no
          // components and is stored as an invalid colour, which keeps the numbering right: \cf1
          // is red and \cf0 the default.
          colors.push_back(component ? QColor(red, green, blue) : QColor());
          red = green = blue = 0;
          component = false;
        }
      } else if (!state.skip) {
        run += c;
      }
      ++i;
      continue;
    }
    // A control symbol or word.
    ++i;
    // A lone backslash at the end of the text is dropped.
    if (i >= rich.size()) break;
    const char symbol = rich[i];
    if (!std::isalpha(static_cast<unsigned char>(symbol))) {
      ++i;
      std::string literal;
      if (symbol == '\\' || symbol == '{' || symbol == '}') {
        literal = symbol;
      } else if (symbol == '~') {
        literal = "\xA0";
      } else if (symbol == '\'' && i + 1 < rich.size() && std::isxdigit(static_cast<unsigned char>(rich[i])) &&
                 std::isxdigit(static_cast<unsigned char>(rich[i + 1]))) {
        // The byte goes into run undecoded, and flush converts it with its neighbours: \'a1 adds
        // byte 0xA1, a Thai letter. Without two hex digits the symbol is dropped and what follows
        // is read as ordinary text.
        literal = static_cast<char>(std::strtol(rich.substr(i, 2).c_str(), nullptr, 16));
        i += 2;
      } else if (symbol == '*') {
        RichState next = state;
        // Hides the rest of the group; the closing brace brings back the state saved before it.
        next.skip = true;
        change(next);
      }
      if (!state.skip && !state.color_table) run += literal;
      continue;
    }
    size_t end = i;
    while (end < rich.size() && std::isalpha(static_cast<unsigned char>(rich[end]))) ++end;
    const std::string word = rich.substr(i, end - i);
    bool has_parameter = false;
    int parameter = 0;
    size_t digits = end;
    if (digits < rich.size() && rich[digits] == '-') ++digits;
    while (digits < rich.size() && std::isdigit(static_cast<unsigned char>(rich[digits]))) ++digits;
    // A hyphen without digits is no parameter and stays in the text: "\b-x" turns bold on and
    // shows "-x", while in "\b-1" the -1 is consumed.
    if (digits > end && !(digits == end + 1 && rich[end] == '-')) {
      has_parameter = true;
      parameter = std::atoi(rich.substr(end, digits - end).c_str());
      end = digits;
    }
    if (end < rich.size() && rich[end] == ' ') ++end;  // the delimiter is no text
    i = end;

    RichState next = state;
    if (word == "fonttbl" || word == "stylesheet" || word == "info" || word == "pict") {
      next.skip = true;
    } else if (word == "colortbl") {
      next.color_table = true;
    } else if (word == "red" || word == "green" || word == "blue") {
      (word == "red" ? red : word == "green" ? green : blue) = std::clamp(parameter, 0, 255);
      // Any component makes the entry a real colour, so black given as three zeros differs from an
      // empty entry.
      component = true;
    } else if (state.skip || state.color_table) {
      // Nothing inside a destination shows.
    } else if (word == "par" || word == "line") {
      // The text read so far has to be written ahead of the break.
      flush();
      html += QStringLiteral("<br>");
    } else if (word == "tab") {
      run += '\t';
    } else if (word == "b") {
      // \b and \b1 switch bold on, \b0 switches it off; italic and underline work the same way.
      next.bold = !has_parameter || parameter != 0;
    } else if (word == "i") {
      next.italic = !has_parameter || parameter != 0;
    } else if (word == "ul") {
      next.underline = !has_parameter || parameter != 0;
    } else if (word == "ulnone") {
      next.underline = false;
    } else if (word == "cf") {
      next.color = parameter;
    } else if (word == "plain") {
      next.bold = next.italic = next.underline = false;
      next.color = 0;
    }
    change(next);
  }
  flush();
  // pre-wrap keeps tabs and repeated blanks, which HTML would otherwise fold into one blank.
  return QStringLiteral("<p style=\"margin:0; white-space:pre-wrap\">%1</p>").arg(html);
}

// ---------------------------------------------------------------------------

CMsgBoxDlg::CMsgBoxDlg(const MessageBoxRequest& request, QWidget* parent) : QDialog(parent), request_(request) {
  setWindowTitle(FromCp874(request_.caption));
  setModal(true);

  // Dialog units: a quarter of the average character width, an eighth of
  // the character height; kept per 1000 units.
  QFontMetrics metrics(font());
  const QString letters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
  // The average letter width is rounded to the nearest pixel: 364 pixels for the 52 letters give
  // 14, then (14 + 1) / 2 = 7. scale_x_ becomes 1750, and 10 units are 17 pixels.
  const int base_x = (metrics.horizontalAdvance(letters) / 26 + 1) / 2;
  scale_x_ = 1000 * base_x / 4;
  scale_y_ = 1000 * metrics.height() / 8;

  text_ = new QTextEdit(this);
  text_->setReadOnly(true);
  text_->setFrameShape(QFrame::NoFrame);
  // The focus stays with the buttons, where keyPressEvent looks for it.
  text_->setFocusPolicy(Qt::NoFocus);
  text_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  text_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Wrap mode and zero margin have to match the document in measureText: the view gets the height
  // measured there and has no scroll bars to reach cut lines.
  text_->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  text_->document()->setDocumentMargin(0);
  QPalette palette = text_->palette();
  palette.setColor(QPalette::Base, palette.color(QPalette::Button));
  text_->setPalette(palette);
  text_->setHtml(RichTextToHtml(request_.rich));

  QPixmap picture = IconPixmap(request_.icon, style());
  if (!picture.isNull()) {
    icon_ = new QLabel(this);
    icon_->setPixmap(picture);
    // No layout manager sizes the label, and layOut reads its size to place the text.
    icon_->resize(picture.deviceIndependentSize().toSize());
  }

  for (size_t i = 0; i < request_.buttons.size(); ++i) {
    const int id = request_.buttons[i];
    // buttonTexts may be shorter than buttons or hold empty entries; those buttons get the caption
    // of their id.
    const bool ownCaption = i < request_.buttonTexts.size() && !request_.buttonTexts[i].empty();
    auto* button = new QPushButton(ownCaption ? FromCp874(request_.buttonTexts[i]) : ButtonCaption(id), this);
    // Enter is decided by the box itself: the focused button, else the default.
    button->setAutoDefault(false);
    button->setFocusPolicy(Qt::StrongFocus);
    connect(button, &QPushButton::clicked, this, [this, id] { done(id); });
    buttons_.push_back(button);
    // defaultButton is a position in the list, not an id. If it matches none, default_ stays null
    // and Enter works only on a focused button.
    if (static_cast<int>(i) == request_.defaultButton) default_ = button;
  }
  // A negative level means an ordinary box; from 0 upwards the check starts once the box is shown.
  authorization_pending_ = request_.requiredLevel >= 0;
  layOut();

  if (default_ != nullptr) {
    default_->setDefault(true);
    default_->setFocus();
  }
}

// buttons_ and request_.buttons run in parallel, so a position in one is valid in the other. With
// repeated ids the first button is returned.
QPushButton* CMsgBoxDlg::button(int id) const {
  for (size_t i = 0; i < buttons_.size(); ++i)
    if (request_.buttons[i] == id) return buttons_[i];
  return nullptr;
}

// The width at which the text needs no more lines than at half the screen's
// width, found by halving; the size of the last measurement is the text's.
QSize CMsgBoxDlg::measureText(const QString& html) const {
  QTextDocument document;
  document.setDefaultFont(text_->font());
  document.setDocumentMargin(0);
  QTextOption option = document.defaultTextOption();
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  document.setDefaultTextOption(option);
  document.setHtml(html);
  const QScreen* screen = QGuiApplication::primaryScreen();
  int low = 0;
  int high = screen != nullptr ? screen->availableGeometry().width() : 1024;
  int reference = -1;
  QSize size(0, 0);
  while (low < high) {
    const int width = (low + high) / 2;
    document.setTextWidth(width);
    // Rounded up, so a fractional height does not cut the last line.
    size = QSize(width, static_cast<int>(std::ceil(document.size().height())));
    // The first width tried is the middle of the range, 512 when there is no screen to ask, and
    // its height is the limit for the later ones. Each pass moves one bound past the width tried,
    // so the loop ends.
    if (reference < 0) reference = size.height();
    if (size.height() <= reference)
      high = width - 1;
    else
      low = width + 1;
  }
  return size;
}

// Needs the scales, the icon label and all buttons to exist, so the constructor calls it after
// creating them. The size is then fixed.
void CMsgBoxDlg::layOut() {
  const QSize text_size = measureText(RichTextToHtml(request_.rich));
  const QSize icon_size = icon_ != nullptr ? icon_->size() : QSize(0, 0);

  QFontMetrics metrics(font());
  int caption_width = 0, caption_height = 0;
  for (QPushButton* button : buttons_) {
    // Measured with the mnemonic flag, so the ampersand marking a shortcut letter adds no width.
    QSize caption = metrics.size(Qt::TextShowMnemonic, button->text());
    caption_width = std::max(caption_width, caption.width());
    caption_height = std::max(caption_height, caption.height());
  }
  // All buttons are as wide as the widest caption requires. With scale_x_ 1750 and captions up to
  // 50 pixels, the minimum of 70 wins and padding of 2 * 12 makes 94.
  const int button_width =
      std::max(unitsToPixelsX(kButtonMinWidth), caption_width) + 2 * unitsToPixelsX(kButtonInnerX);
  const int button_height = caption_height + 2 * unitsToPixelsY(kButtonInnerY);
  const int n = static_cast<int>(buttons_.size());
  const int gap = unitsToPixelsX(kButtonGap);
  // Two such buttons with a 5 pixel gap take 193 pixels; without buttons the formula would give a
  // negative width, hence the test.
  const int row_width = n > 0 ? n * button_width + (n - 1) * gap : 0;

  const int icon_part = icon_ != nullptr ? icon_size.width() + unitsToPixelsX(kIconGap) : 0;
  const int content_width = std::max(text_size.width() + icon_part, row_width);
  const int content_height = std::max(text_size.height(), icon_size.height());
  const int left = unitsToPixelsX(kLeftMargin), right = unitsToPixelsX(kRightMargin);
  const int top = unitsToPixelsY(kTopMargin), bottom = unitsToPixelsY(kBottomMargin);
  const int client_width = content_width + left + right;
  const int client_height =
      content_height + top + unitsToPixelsY(kTextToButtons) + (n > 0 ? button_height : 0) + bottom;
  setFixedSize(client_width, client_height);

  if (icon_ != nullptr) icon_->move(left, top);
  const int text_left = left + icon_part;
  // Two pixels of slack over the measured width: a line breaking earlier here than in measureText
  // would not fit the height.
  const int text_width = text_size.width() + 2;
  // Halfway between the leftmost and rightmost position the text can take, which centres it in the
  // space beside the icon. With a box of 300, right margin 17, text 102 and text_left 60, that is
  // (181 + 60) / 2 = 120.
  text_->setGeometry(((client_width - text_width - right) + text_left) / 2, top, text_width, text_size.height());
  int x = (client_width - row_width) / 2;
  const int y = client_height - button_height - bottom;
  for (QPushButton* button : buttons_) {
    button->setGeometry(x, y, button_width, button_height);
    x += button_width + gap;
  }

  // Over the window the user works in; without one Qt centres on the screen.
  if (QWidget* active = QApplication::activeWindow(); active != nullptr && active != this) {
    QRect area = active->frameGeometry();
    move(area.center() - QPoint(client_width / 2, client_height / 2));
  }
}

// Enter and Escape are settled here and do not reach QDialog. Enter goes to the focused button,
// then to the default, and is otherwise ignored.
void CMsgBoxDlg::keyPressEvent(QKeyEvent* event) {
  const int key = event->key();
  if (key == Qt::Key_Return || key == Qt::Key_Enter) {
    for (size_t i = 0; i < buttons_.size(); ++i) {
      if (buttons_[i] == focusWidget()) {
        done(request_.buttons[i]);
        return;
      }
    }
    if (default_ != nullptr) {
      default_->click();
      return;
    }
    event->ignore();
    return;
  }
  if (key == Qt::Key_Escape || key == Qt::Key_Cancel ||
      (key == Qt::Key_Pause && (event->modifiers() & Qt::ControlModifier) != 0)) {
    // Closes with 0 whatever buttons the box has, even without a cancel button.
    done(0);
    return;
  }
  QDialog::keyPressEvent(event);
}

// The zero timer puts the check off until the event loop runs again, after this show event has
// been handled.
void CMsgBoxDlg::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (authorization_pending_) QTimer::singleShot(0, this, &CMsgBoxDlg::checkAuthorization);
}

void CMsgBoxDlg::checkAuthorization() {
  if (!authorization_pending_ || !isVisible()) return;
  // Cleared before the check, so showing the box again cannot start a second one. A box hidden
  // before the timer fires keeps the flag for its next showing.
  authorization_pending_ = false;
  QPushButton* ok = button(kButtonOk);
  // The OK button's upper edge in screen coordinates, or -1 for a box without that button.
  const int top = ok != nullptr ? ok->mapToGlobal(QPoint(0, 0)).y() : -1;
  done(RunBoxAuthorization(request_.requiredLevel, top) > 0 ? 1 : 0);
}

// ---------------------------------------------------------------------------

int QtMessagePresenter::showBox(const MessageBoxRequest& request) {
  // Guarded pointers turn null if the widget is destroyed while the box is open, so the code after
  // it never touches a dead one.
  QPointer<QWidget> focus = QApplication::focusWidget();
  QPointer<QWidget> owner = focus != nullptr ? focus->parentWidget() : nullptr;
  int result;
  {
    // The inner block destroys the box before the focus is handed back.
    CMsgBoxDlg box(request);
    result = box.exec();
  }
  if (focus != nullptr) {
    focus->activateWindow();
    focus->setFocus();
  } else if (owner != nullptr) {
    // The focused widget is gone but its parent survived, so the parent takes the focus.
    owner->activateWindow();
    owner->setFocus();
  }
  return result;
}

void QtMessagePresenter::setStatusText(const std::string& text) {
  // Until a callback is set, the text is dropped.
  if (status_) status_(text);
}

void QtMessagePresenter::beep() { QApplication::beep(); }

void QtMessagePresenter::dropPendingSave() {
  if (drop_save_) drop_save_();
}
