// The field edit base and the check box as widgets.
#include "forms/fieldedit_qt.h"

#include <iconv.h>

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QInputMethod>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QTimer>
#include <array>
#include <cstring>
#include <unordered_map>

#include "forms/linklabel_qt.h"

namespace {

// Unused bytes of the code page travel as these private-use characters.
constexpr char16_t kPrivateBase = 0xF700;

// Both directions of the code page conversion, built in one pass. Bytes below 0x80 map to
// themselves; a higher byte takes what iconv gives, else 0xF700 plus the byte, so an undecoded
// 0xDB becomes U+F7DB and still finds its way back.
struct Cp874Table {
  std::array<char16_t, 256> to_unicode{};
  std::unordered_map<char16_t, unsigned char> from_unicode;

  Cp874Table() {
    iconv_t cd = iconv_open("UTF-16LE", "CP874");
    for (int b = 0; b < 256; ++b) {
      char16_t u = static_cast<char16_t>(b);
      if (b >= 0x80) {
        u = static_cast<char16_t>(kPrivateBase + b);
        if (cd != reinterpret_cast<iconv_t>(-1)) {
          char in = static_cast<char>(b);
          unsigned char out[4] = {};
          char* src = &in;
          char* dst = reinterpret_cast<char*>(out);
          size_t src_left = 1, dst_left = sizeof out;
          // Resets the converter, so that a byte that failed cannot disturb the next one.
          iconv(cd, nullptr, nullptr, nullptr, nullptr);
          // dst_left falls from 4 to 2 when exactly one UTF-16 unit came out; its low byte is
          // first, so 0x01 0x0E gives 0x0E01.
          if (iconv(cd, &src, &src_left, &dst, &dst_left) != static_cast<size_t>(-1) && dst_left == 2)
            u = static_cast<char16_t>(out[0] | (out[1] << 8));
        }
      }
      to_unicode[b] = u;
      from_unicode.emplace(u, static_cast<unsigned char>(b));
    }
    if (cd != reinterpret_cast<iconv_t>(-1)) iconv_close(cd);
  }
};

const Cp874Table& Table() {
  static const Cp874Table table;
  return table;
}

class QtServices : public FieldEditServices {
 public:
  bool ReadClipboard(std::string* text) override {
    const QString shown = QGuiApplication::clipboard()->text();
    if (shown.isEmpty()) return false;
    *text = QStringToEditText(shown);
    return true;
  }
  bool WriteClipboard(const std::string& text) override { return SetClipboardText(text.c_str()) != 0; }
  bool ThaiKeyboard() const override {
    return QGuiApplication::inputMethod()->locale().language() == QLocale::Thai;
  }
};

// The fill of a check box that only shows its value.
const QColor kReadOnlyBoxColour(255, 255, 255);

}  // namespace

QString EditTextToQString(const std::string& text) {
  QString out;
  out.reserve(static_cast<qsizetype>(text.size()));
  for (char c : text) out += QChar(Table().to_unicode[static_cast<unsigned char>(c)]);
  return out;
}

// A character outside the table becomes '?' instead of being dropped, which keeps the lengths
// equal; one beyond the basic plane is two UTF-16 units and gives two.
std::string QStringToEditText(const QString& text) {
  std::string out;
  out.reserve(static_cast<size_t>(text.size()));
  for (QChar c : text) {
    const auto found = Table().from_unicode.find(c.unicode());
    out += found != Table().from_unicode.end() ? static_cast<char>(found->second) : '?';
  }
  return out;
}

int GetClipboardText(char* buffer, int size) {
  if (buffer == nullptr || size < 1) return 0;
  buffer[0] = '\0';
  const QString shown = QGuiApplication::clipboard()->text();
  if (shown.isEmpty()) return 0;
  const std::string text = QStringToEditText(shown);
  // One byte is reserved for the zero: with size 5 and nine bytes of text, four are copied.
  const size_t n = std::min(text.size(), static_cast<size_t>(size - 1));
  std::memcpy(buffer, text.data(), n);
  buffer[n] = '\0';
  return 1;
}

int GetClipboardTextSize(int* size) {
  const QString shown = QGuiApplication::clipboard()->text();
  if (shown.isEmpty()) return 0;
  // The closing zero is not counted, so a buffer for GetClipboardText needs one byte more.
  if (size != nullptr) *size = static_cast<int>(QStringToEditText(shown).size());
  return 1;
}

int SetClipboardText(const char* text) {
  if (text == nullptr) return 0;
  QClipboard* clipboard = QGuiApplication::clipboard();
  clipboard->clear();
  clipboard->setText(EditTextToQString(text));
  return 1;
}

FieldEditServices& QtFieldEditServices() {
  static QtServices services;
  return services;
}

bool KeyInputFromEvent(const QKeyEvent* event, KeyInput* key) {
  const int qt = event->key();
  int vk = 0;
  switch (qt) {
    case Qt::Key_Backspace: vk = kVkBack; break;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: vk = kVkTab; break;
    case Qt::Key_Return:
    case Qt::Key_Enter: vk = kVkReturn; break;
    case Qt::Key_Escape: vk = kVkEscape; break;
    case Qt::Key_PageUp: vk = kVkPrior; break;
    case Qt::Key_PageDown: vk = kVkNext; break;
    case Qt::Key_End: vk = kVkEnd; break;
    case Qt::Key_Home: vk = kVkHome; break;
    case Qt::Key_Left: vk = kVkLeft; break;
    case Qt::Key_Up: vk = kVkUp; break;
    case Qt::Key_Right: vk = kVkRight; break;
    case Qt::Key_Down: vk = kVkDown; break;
    case Qt::Key_Insert: vk = kVkInsert; break;
    case Qt::Key_Delete: vk = kVkDelete; break;
    default:
      // Both numberings run the function keys without gaps, so F6 gives 112 + 5 = 117. Letters and
      // digits have the same codes in both.
      if (qt >= Qt::Key_F1 && qt <= Qt::Key_F24)
        vk = kVkF1 + (qt - Qt::Key_F1);
      else if ((qt >= Qt::Key_0 && qt <= Qt::Key_9) || (qt >= Qt::Key_A && qt <= Qt::Key_Z))
        vk = qt;
      break;
  }
  if (vk == 0) return false;
  key->key = vk;
  // Qt reports Shift+Tab as a key of its own, Backtab; here it is Tab with shift set.
  key->shift = (event->modifiers() & Qt::ShiftModifier) != 0 || qt == Qt::Key_Backtab;
  key->ctrl = (event->modifiers() & Qt::ControlModifier) != 0;
  return true;
}

int QtKeyFromVirtualKey(int vk) {
  if (vk >= kVkF1 && vk <= kVkF24) return Qt::Key_F1 + (vk - kVkF1);
  switch (vk) {
    case kVkBack: return Qt::Key_Backspace;
    case kVkTab: return Qt::Key_Tab;
    case kVkReturn: return Qt::Key_Return;
    case kVkEscape: return Qt::Key_Escape;
    case kVkPrior: return Qt::Key_PageUp;
    case kVkNext: return Qt::Key_PageDown;
    case kVkEnd: return Qt::Key_End;
    case kVkHome: return Qt::Key_Home;
    case kVkLeft: return Qt::Key_Left;
    case kVkUp: return Qt::Key_Up;
    case kVkRight: return Qt::Key_Right;
    case kVkDown: return Qt::Key_Down;
    case kVkInsert: return Qt::Key_Insert;
    case kVkDelete: return Qt::Key_Delete;
    default: return vk;  // letters and digits
  }
}

// ---------------------------------------------------------------------------
// CFieldEdit

CFieldEdit::CFieldEdit(QWidget* parent) : QLineEdit(parent) {
  // Dropped text would enter the line without passing the core's typing rules.
  setAcceptDrops(false);
  setDragEnabled(false);
  // Moves must arrive without a button held, since mouseMoveEvent picks the cursor shape.
  setMouseTracking(true);
  // A text replaced past the core is shown by the control's own rules at once.
  connect(this, &QLineEdit::textChanged, this, [this](const QString& shown) {
    // Push notes its text in pushed_ before it calls setText, so its own change signal does
    // nothing here.
    if (shown != pushed_) Pull();
  });
}

void CFieldEdit::SetOwnerForm(FieldOwnerForm* form, int controlId) {
  form_ = form;
  control_id_ = controlId;
}

bool CFieldEdit::IsFieldReadOnly() const { return ::IsFieldReadOnly(form_, control_id_); }

// An operation on the core's text starts here and, when it may change something, ends with Push;
// without this step the core would work on a stale text or selection.
void CFieldEdit::Pull() {
  FieldEditCore& c = core();
  // Set here because core() is pure virtual in this class and cannot be called from its
  // constructor.
  if (c.services == nullptr) c.services = &QtFieldEditServices();
  // Something other than Push changed the line. The new text goes through SetWindowText like a
  // value from the form, the caret goes to its end, and Push makes text() and pushed_ equal again.
  if (text() != pushed_) {
    c.SetWindowText(QStringToEditText(text()));
    c.edit.SetCaret(c.edit.length());
    Push();
  }
  c.edit.text = QStringToEditText(text());
  c.FitText();
  const int caret = cursorPosition();
  int anchor = caret;
  if (hasSelectedText()) {
    const int s = selectionStart();
    const int e = selectionEnd();
    // QLineEdit gives the selection in ascending order, so the anchor is the end where the cursor
    // is not: 2 to 5 with the cursor at 2 gives anchor 5.
    anchor = caret == s ? e : s;
  }
  c.edit.Select(anchor, caret);
}

void CFieldEdit::Push() {
  EditText& e = core().edit;
  const QString shown = EditTextToQString(e.text);
  // Noted first: a change signal may read the window text at once.
  pushed_ = shown;
  // setText moves the cursor, so the selection is restored after it.
  if (shown != text()) setText(shown);
  e.anchor = std::clamp(e.anchor, 0, e.length());
  e.caret = std::clamp(e.caret, 0, e.length());
  if (e.HasSelection()) {
    // A negative length selects backwards and leaves the cursor at the caret: anchor 5 and caret 2
    // give setSelection(5, -3).
    setSelection(e.anchor, e.caret - e.anchor);
  } else {
    deselect();
    setCursorPosition(e.caret);
  }
}

std::string CFieldEdit::GetText() const { return QStringToEditText(text()); }

void CFieldEdit::SetText(const std::string& value) {
  Pull();
  // Stored past the core's SetWindowText, so no conversion applies; Push then clamps the old caret
  // to the new length.
  core().edit.text = value;
  Push();
}

std::string CFieldEdit::GetWindowText() const {
  // Pull may write to the core and the line, hence the cast: even this read can change what is
  // shown.
  const_cast<CFieldEdit*>(this)->Pull();
  return core().GetWindowText();
}

void CFieldEdit::SetWindowText(const std::string& value) {
  Pull();
  core().SetWindowText(value);
  Push();
}

void CFieldEdit::Undo() {
  Pull();
  core().Undo();
  Push();
}

void CFieldEdit::Copy() {
  Pull();
  core().Copy();
}

void CFieldEdit::Clear() {
  Pull();
  core().Clear();
  Push();
}

void CFieldEdit::Paste() {
  Pull();
  core().Paste();
  Push();
}

void CFieldEdit::Cut() {
  Pull();
  core().Cut();
  Push();
}

void CFieldEdit::SelectAll() {
  Pull();
  core().SelectAll();
  Push();
}

void CFieldEdit::TypeChar(unsigned char c, bool ctrl) {
  Pull();
  core().OnChar(c, ctrl);
  Push();
}

// One key can reach the core as a key code in OnKeyDown and then as a character in OnChar, inside
// one Pull and Push: typing a gives 'A' and then 'a'. QLineEdit's own handler is not called, so
// the core alone edits the text. A key that neither step uses is ignored and goes on to the
// parents.
void CFieldEdit::keyPressEvent(QKeyEvent* event) {
  // Alt keys are the form's and the menus'.
  if ((event->modifiers() & Qt::AltModifier) != 0) {
    event->ignore();
    return;
  }
  KeyInput key;
  const bool known = KeyInputFromEvent(event, &key);
  if (known && key.ctrl && key.key == kVkReturn) {
    // Runs from the event loop, after this key event has returned.
    QTimer::singleShot(0, this, &CFieldEdit::OnDoubleClick);
    event->accept();
    return;
  }
  Pull();
  const bool taken = known && core().OnKeyDown(key);
  bool typed = false;
  if (known && key.key == kVkBack) {
    core().OnChar(key.ctrl ? 127 : kVkBack, key.ctrl);
    // Tab, Return and Escape send no character, so unless OnKeyDown took them they stay free for
    // the form.
    typed = true;
  } else if (!known || (key.key != kVkTab && key.key != kVkReturn && key.key != kVkEscape)) {
    for (QChar ch : event->text()) {
      // Ctrl combinations can carry control characters, such as 1 for Ctrl+A; OnKeyDown has
      // already been offered the key.
      if (ch.unicode() < 0x20 || ch.unicode() == 0x7F) continue;
      const std::string bytes = QStringToEditText(QString(ch));
      core().OnChar(static_cast<unsigned char>(bytes[0]), (event->modifiers() & Qt::ControlModifier) != 0);
      typed = true;
    }
  }
  Push();
  if (taken || typed)
    event->accept();
  else
    event->ignore();
}

// Only committed text is typed, one character at a time as from the keyboard. QLineEdit's handler
// is not called, so the text cannot bypass the core.
void CFieldEdit::inputMethodEvent(QInputMethodEvent* event) {
  const QString committed = event->commitString();
  if (!committed.isEmpty()) {
    Pull();
    for (QChar ch : committed) {
      if (ch.unicode() < 0x20) continue;
      core().OnChar(static_cast<unsigned char>(QStringToEditText(QString(ch))[0]), false);
    }
    Push();
  }
  event->accept();
}

void CFieldEdit::focusInEvent(QFocusEvent* event) {
  QLineEdit::focusInEvent(event);
  if (event->reason() == Qt::PopupFocusReason) return;  // back from the context menu
  Pull();
  core().OnSetFocus(event->reason() != Qt::ActiveWindowFocusReason);
  Push();
}

void CFieldEdit::focusOutEvent(QFocusEvent* event) {
  // Opening the context menu is not leaving the field: the core keeps its undo text for the
  // command chosen there.
  if (event->reason() != Qt::PopupFocusReason) {
    Pull();
    core().OnKillFocus();
    Push();
  }
  // Comes last because QLineEdit may emit editingFinished here, and by then the core has handled
  // the loss of focus.
  QLineEdit::focusOutEvent(event);
}

void CFieldEdit::mousePressEvent(QMouseEvent* event) {
  switch (event->button()) {
    case Qt::LeftButton:
      // Not passed on, so a click in a read-only field places no caret.
      if (IsFieldReadOnly()) {
        event->accept();
        return;
      }
      QLineEdit::mousePressEvent(event);
      return;
    case Qt::RightButton:
      if (hasFocus()) {
        Pull();
        core().OnRightButtonDown(cursorPositionAt(event->position().toPoint()));
        Push();
      }
      event->accept();
      return;
    default:
      // The middle button would paste the selection past the typing rules.
      event->accept();
      return;
  }
}

void CFieldEdit::mouseMoveEvent(QMouseEvent* event) {
  const bool read_only = IsFieldReadOnly();
  setCursor(read_only ? Qt::ArrowCursor : Qt::IBeamCursor);
  if (read_only) {
    event->accept();
    return;
  }
  QLineEdit::mouseMoveEvent(event);
}

void CFieldEdit::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || IsFieldReadOnly()) {
    event->accept();
    return;
  }
  QLineEdit::mouseReleaseEvent(event);
  Pull();
  core().OnLButtonUp();
  Push();
}

void CFieldEdit::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) OnDoubleClick();
  event->accept();
}

void CFieldEdit::OnDoubleClick() {
  if (form_ == nullptr) {
    SelectAll();
    return;
  }
  // True for any field of a browsing form, editable or not, so the text is launched only in the
  // other modes.
  if (StartEditingFromField(*form_, control_id_, kCmdEditKey)) return;
  LaunchFieldText(GetWindowText());
}

QMenu* CFieldEdit::CreateContextMenu() {
  Pull();
  auto* menu = new QMenu(this);
  auto add = [menu](const char* caption, int id, bool enabled) {
    QAction* action = menu->addAction(QString::fromLatin1(caption));
    action->setData(id);
    action->setEnabled(enabled);
  };
  const FieldEditCore& c = core();
  add("&Undo", kMenuUndo, c.CanUndo());
  menu->addSeparator();
  add("Cu&t", kMenuCut, c.CanCutCopyClear());
  add("&Copy", kMenuCopy, c.CanCutCopyClear());
  add("&Paste", kMenuPaste, c.CanPaste());
  add("Clea&r", kMenuClear, c.CanCutCopyClear());
  menu->addSeparator();
  add("&Select All", kMenuSelectAll, true);
  return menu;
}

void CFieldEdit::contextMenuEvent(QContextMenuEvent* event) {
  QMenu* menu = CreateContextMenu();
  const QAction* chosen = menu->exec(event->globalPos());
  // Read before the delete, which destroys the menu's actions too; 0 means that the menu was
  // closed without a choice.
  const int id = chosen != nullptr ? chosen->data().toInt() : 0;
  delete menu;
  if (id != 0) {
    Pull();
    core().RunMenuCommand(id);
    Push();
  }
  event->accept();
}

// ---------------------------------------------------------------------------
// CCheckButton

CCheckButton::CCheckButton(QWidget* parent) : QAbstractButton(parent) { setFocusPolicy(Qt::StrongFocus); }

void CCheckButton::SetOwnerForm(FieldOwnerForm* form, int controlId) {
  form_ = form;
  control_id_ = controlId;
}

void CCheckButton::SetCheck(int state) {
  checked_ = state == 1 ? 1 : 0;
  update();
}

void CCheckButton::SetBoxColor(QColor colour) {
  box_colour_ = colour;
  update();
}

void CCheckButton::SetMarkColor(QColor colour) {
  mark_colour_ = colour;
  update();
}

QSize CCheckButton::sizeHint() const {
  // The caption's box starts at x 16 and is 4 pixels wider than the text: a 50 pixel caption gives
  // a width of 74 and a box from 16 to 69.
  return {QFontMetrics(font()).horizontalAdvance(text()) + 24, 20};
}

void CCheckButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const int caption_width = QFontMetrics(font()).horizontalAdvance(text());
  painter.setPen(palette().color(QPalette::WindowText));
  painter.drawText(QRect(QPoint(16, 1), QPoint(caption_width + 20 - 1, 19 - 1)),
                   Qt::AlignCenter | Qt::TextSingleLine, text());

  // box_colour_ shows only with the focus or without a form; otherwise the box is filled with
  // kReadOnlyBoxColour.
  const bool flat = form_ != nullptr && !hasFocus();
  if (flat) {
    painter.setPen(palette().color(QPalette::Mid));
    // With a one-pixel pen drawRect covers one pixel more each way, so the outline runs from 0 to
    // 14 across and the fill stays inside it, 1 to 13.
    painter.drawRect(QRect(0, 2, 14, 14));
    painter.fillRect(QRect(QPoint(1, 3), QPoint(13, 15)), kReadOnlyBoxColour);
  } else {
    // A sunken frame of two lines around the box, drawn over the inside,
    // whose last row is the frame's.
    painter.fillRect(QRect(2, 4, 11, 13), box_colour_);
    const QRect box(QPoint(0, 2), QPoint(14, 16));
    painter.setPen(palette().color(QPalette::Mid));
    painter.drawLine(box.topLeft(), box.topRight());
    painter.drawLine(box.topLeft(), box.bottomLeft());
    painter.setPen(palette().color(QPalette::Light));
    painter.drawLine(box.bottomLeft(), box.bottomRight());
    painter.drawLine(box.topRight(), box.bottomRight());
    painter.setPen(palette().color(QPalette::Dark));
    painter.drawLine(box.left() + 1, box.top() + 1, box.right() - 1, box.top() + 1);
    painter.drawLine(box.left() + 1, box.top() + 1, box.left() + 1, box.bottom() - 1);
  }

  // While held down the box previews the other state: a checked one loses its mark, an unchecked
  // one shows it.
  const bool pressed = isDown();
  int first = 0;
  if (checked_ != 0 && !pressed)
    first = 8;
  else if (checked_ == 0 && pressed)
    first = 9;  // the mark to come, one pixel lower
  if (first != 0) {
    painter.setPen(QPen(mark_colour_, 1));
    // Three strokes one row apart make the mark thick: for y = 8 it goes from (4, 8) down to (6,
    // 10) and up to (12, 4).
    for (int y = first; y < first + 3; ++y) {
      painter.drawLine(4, y, 6, y + 2);
      painter.drawLine(6, y + 2, 12, y - 4);
    }
  }
}

void CCheckButton::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    // QAbstractButton could move the focus to a neighbouring button on these keys.
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down: event->accept(); return;
    default: QAbstractButton::keyPressEvent(event);
  }
}

// The base handler, which treats the second click as another press, is not called, so that click
// does not work the button again.
void CCheckButton::mouseDoubleClickEvent(QMouseEvent* event) {
  if (form_ != nullptr) StartEditingFromField(*form_, control_id_, kCmdEditKey);
  event->accept();
}
