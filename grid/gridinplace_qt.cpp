// The grid's in-place editors.
// The field descriptor comes before any Qt header: its lookup holder has a
// member that Qt's "slots" keyword would rename.
#include "forms/fieldedit.h"
#include "forms/screendef.h"
#include "grid/gridinplace_qt.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>
#include <algorithm>

#include "engine/date4.h"
#include "forms/dataform_qt.h"
#include "forms/dateedit.h"
#include "forms/fieldedit_qt.h"
#include "grid/editbutton_qt.h"
#include "grid/editorkeys.h"
#include "grid/gridcore.h"
#include "shell/calcresult_qt.h"
#include "shell/resources_qt.h"

namespace {

// One guard per editor kind against an end reported from inside an end.
bool g_mask_ending = false;
bool g_date_ending = false;

// The length is passed explicitly, so a zero byte inside the text does not cut it short, and the
// array holds its own copy of the bytes.
QByteArray Bytes(const std::string& s) { return QByteArray(s.data(), static_cast<qsizetype>(s.size())); }

// A key press as the editors number it.
bool KeyOf(const QKeyEvent* event, KeyInput* key) {
  if (!KeyInputFromEvent(event, key)) return false;
  // Qt delivers Shift+Tab as Key_Backtab. Shift is forced on here so that the end-key functions
  // can tell it from a plain Tab.
  if (event->key() == Qt::Key_Backtab) key->shift = true;
  return true;
}

// The key is posted, not sent: it is handled once the current handler has returned, Qt owns the
// event, and it is dropped if the target is destroyed first. It carries no modifiers, so a
// forwarded key does not arrive as a Ctrl or Shift combination.
void PostKey(QWidget* target, int key) {
  QCoreApplication::postEvent(target, new QKeyEvent(QEvent::KeyPress, QtKeyFromVirtualKey(key), Qt::NoModifier));
}

// The keys that must reach an editor even where a window binds them.
bool IsEditorShortcut(const QKeyEvent* key) {
  // Alt combinations are not claimed, so a window's own Alt shortcuts still fire while a cell is
  // open.
  if ((key->modifiers() & Qt::AltModifier) != 0) return false;
  switch (key->key()) {
    case Qt::Key_F6:
    case Qt::Key_F7:
    case Qt::Key_F9:
    case Qt::Key_F24:
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape: return true;
    default: return false;
  }
}

void PlaceButton(CDropButton* button, const QRect& rect) {
  button->setGeometry(rect);
  button->show();
}

}  // namespace

// ---------------------------------------------------------------------------
// CInPlaceMaskEdit

CInPlaceMaskEdit::CInPlaceMaskEdit(QWidget* grid, const QRect& rect, int controlId, int row, int column,
                                   const std::string& initialText, int firstChar, const std::string& picture,
                                   const FieldDesc* field)
    : CMaskEdit(grid), control_id_(controlId), row_(row), column_(column), initial_(initialText) {
  // A firstChar of 1 is a marker, not a character: CBoundGrid::EditRow opens its cell with it. An
  // editor opened that way and left without a key reports Enter, any other reports 0.
  last_key_ = firstChar == 1 ? GK_RETURN : 0;
  setGeometry(rect);
  if (grid != nullptr) setFont(grid->font());
  const int width = field != nullptr ? field->width : 0;
  std::string text = initialText;
  if (!picture.empty()) {
    SetMask(picture);
    has_picture_ = true;
    // Behind a picture the text is padded or cut to exactly the field's width: with a width of 8,
    // "12" becomes "12" and six blanks.
    if (width > 0) text.resize(static_cast<size_t>(width), ' ');
  } else {
    has_picture_ = false;
    // Without a picture the field's width is the limit. With no width known it is 254, or the
    // length of the initial text if that is longer, so a text of 300 characters still fits whole.
    SetMaxLength(width > 0 ? width : std::max<int>(static_cast<int>(initialText.size()), 254));
  }
  SetWindowText(text);
  setTextMargins(1, 0, 0, 0);

  if (field != nullptr && grid != nullptr) {
    // QRect::right() is the last pixel inside the cell, so the buttons start one beyond it. They
    // are children of the grid because a child of the editor would be clipped to the cell.
    const int left = rect.right() + 1;
    if (field->kind == kFieldEditButton) {
      drop_ = new CGridEditButton(0, kDropButtonFaces, grid);
      drop_->setProperty(kControlIdProperty, field->controlId);
      drop_->SetTarget(this);
      // A link button below needs room, so the drop button then takes a fixed 20 pixels and the
      // link the 11 under it. Alone, either button gets the cell's full height.
      PlaceButton(drop_, QRect(left, rect.top(), 18, field->link ? 20 : rect.height()));
    }
    if (field->link) {
      link_ = new CGridEditButton(GK_F7, kLinkButtonFaces, grid);
      link_->setProperty(kControlIdProperty, field->controlId);
      link_->SetTarget(this);
      if (drop_ != nullptr)
        PlaceButton(link_, QRect(left, rect.top() + 20, 18, 11));
      else
        PlaceButton(link_, QRect(left, rect.top(), 18, rect.height()));
    }
  }
  show();
  setFocus(Qt::OtherFocusReason);
  // The text is preselected only if the picture begins with at least 20 '!' places. For a picture
  // of nothing but '!' the search gives npos, which also passes the test; 19 '!' and a '9' stop at
  // index 19 and fail it.
  if (picture.size() >= 20 && picture.find_first_not_of('!') >= 20) SelectAll();
  // The opening character is typed from the event loop, after the constructor is done and the
  // creator could connect EditEnded. ForwardChar can end the edit, and a signal emitted from here
  // would reach nobody. With this as the timer's context, the call lapses if the editor is
  // destroyed first.
  if (MaskEditorTypesFirstChar(firstChar))
    QTimer::singleShot(0, this, [this, firstChar] { ForwardChar(firstChar); });
}

// Qt does not remove the buttons with the editor, since the grid is their parent. Deleting them
// here also takes them out of the grid's list of children.
CInPlaceMaskEdit::~CInPlaceMaskEdit() {
  delete drop_;
  delete link_;
}

void CInPlaceMaskEdit::MarkLastEdit() { SetLastEditWindow(this); }

void CInPlaceMaskEdit::ForwardKey(int key) { PostKey(this, key); }

void CInPlaceMaskEdit::ForwardChar(int c) {
  switch (c) {
    case GK_TAB:
    // A forwarded Enter leaves the masked cell as Tab does; the date editor below reports the key
    // it was given.
    case GK_RETURN: EndWith(GK_TAB); return;
    case GK_ESCAPE: Escape(); return;
    default:
      TypeChar(static_cast<unsigned char>(c), false);
      if (!has_picture_) Widen();
      return;
  }
}

void CInPlaceMaskEdit::Escape() {
  // The text is put back before the end, so the report carries the original text along with
  // GK_ESCAPE.
  SetWindowText(initial_);
  EndWith(GK_ESCAPE);
}

// last_key_ has to be set before the focus moves: setFocus brings focusOutEvent, which calls
// EndEdit and reports that key. The EndEdit call after it covers the case where no focus event
// came, and returns at once through ended_ otherwise.
void CInPlaceMaskEdit::EndWith(int key) {
  last_key_ = key;
  if (parentWidget() != nullptr) parentWidget()->setFocus(Qt::OtherFocusReason);
  EndEdit();
}

bool CInPlaceMaskEdit::event(QEvent* event) {
  // Accepting a ShortcutOverride makes Qt deliver the key as an ordinary key press instead of
  // triggering a shortcut, so keyPressEvent gets to see it.
  if (event->type() == QEvent::ShortcutOverride && IsEditorShortcut(static_cast<QKeyEvent*>(event))) {
    event->accept();
    return true;
  }
  return CMaskEdit::event(event);
}

void CInPlaceMaskEdit::keyPressEvent(QKeyEvent* event) {
  // F1 is the form's (its help page), through the grid.
  if (event->key() == Qt::Key_F1) {
    event->ignore();
    return;
  }
  // Accepted before the early returns below, so a key that is swallowed here does not travel on to
  // the grid and act there a second time.
  event->accept();
  if ((event->modifiers() & Qt::AltModifier) != 0) return;  // system characters are swallowed
  KeyInput key;
  if (KeyOf(event, &key)) {
    if (key.key == GK_F24) {
      // The drop button's key: the list (F6), else the link (F7).
      if (drop_ != nullptr)
        key.key = GK_F6;
      else if (link_ != nullptr)
        key.key = GK_F7;
      else
        return;
    }
    if (key.key == GK_RETURN && key.ctrl) {
      // Ctrl+Enter counts as a double click. It runs from the event loop, so whatever it opens
      // does not run inside this key event.
      QTimer::singleShot(0, this, &CFieldEdit::OnDoubleClick);
      return;
    }
    if (key.key == GK_ESCAPE) {
      Escape();
      return;
    }
    // A negative result means that the key stays with the editor; otherwise it is the key to
    // report.
    const int end = MaskEditorEndKey(key.key, key.ctrl, key.shift);
    if (end >= 0) {
      // Ctrl+F6 is reported under a code of its own. CBoundGrid::OnEndEditCell validates it as F6
      // but keeps the code as the form's last key, by which ValidateEdit skips the column's own
      // list.
      EndWith(end == GK_F6 && key.ctrl ? kVkCtrlF6 : end);
      return;
    }
    // The right arrow widens an editor with a picture too, while typing below widens only free
    // text.
    if (key.key == GK_RIGHT) Widen();
    if (key.key == GK_TAB) return;  // Shift+Tab stays in the edit
  }
  CMaskEdit::keyPressEvent(event);
  // The base class may have marked the event ignored; accepting it again keeps it from the grid.
  event->accept();
  if (!has_picture_) Widen();
}

void CInPlaceMaskEdit::focusOutEvent(QFocusEvent* event) {
  CMaskEdit::focusOutEvent(event);
  // Focus lost to a popup, such as a context menu, comes back and must not close the cell. The
  // same holds while the frame changes state. Other losses end the edit with the last_key_ that
  // stands.
  if (event->reason() != Qt::PopupFocusReason && !FrameChangingState(this)) EndEdit();
}

void CInPlaceMaskEdit::Widen() {
  QWidget* grid = parentWidget();
  if (grid == nullptr) return;
  const QMargins margins = textMargins();
  QString shown = text();
  while (shown.endsWith(QLatin1Char(' '))) shown.chop(1);  // the unfilled places
  // The margins and 6 spare pixels are added to the text: with the left margin of 1 and no right
  // one, a text 40 pixels wide asks for 47. WidenedRight settles the new right edge from that, the
  // grid's own edge and whether buttons are shown.
  const int text_width = fontMetrics().horizontalAdvance(shown) + margins.left() + margins.right() + 6;
  const int right = WidenedRight(x(), x() + width(), text_width, grid->rect().right() + 1,
                                 drop_ != nullptr || link_ != nullptr);
  if (right == x() + width()) return;
  resize(right - x(), height());
  for (CDropButton* button : {drop_, link_})
    if (button != nullptr) button->move(right + 1, button->y());
}

// A key, a focus change and the grid itself can all lead here for one edit, and ended_ lets only
// the first through. The guard is shared by the masked editors: while one reports its end,
// another's EndEdit does nothing and leaves that editor unended.
void CInPlaceMaskEdit::EndEdit() {
  if (g_mask_ending || ended_) return;
  g_mask_ending = true;
  ended_ = true;
  std::string text = GetWindowText();
  std::replace(text.begin(), text.end(), '\x95', '\xA0');
  emit EditEnded(control_id_, row_, column_, Bytes(text), last_key_);
  g_mask_ending = false;
  hide();
  if (drop_ != nullptr) drop_->hide();
  if (link_ != nullptr) link_->hide();
  // EndEdit often runs inside the editor's own key or focus handler, so the object must outlive
  // this call; deleteLater waits for the event loop.
  deleteLater();
}

// ---------------------------------------------------------------------------
// CInPlaceDateEdit

CInPlaceDateEdit::CInPlaceDateEdit(QWidget* grid, const QRect& rect, int controlId, int row, int column,
                                   const std::string& initialText, int firstChar, const std::string& picture,
                                   const FieldDesc* field)
    : CDateEdit(grid), control_id_(controlId), row_(row), column_(column), initial_(initialText) {
  last_key_ = firstChar == 1 ? GK_RETURN : 0;
  setGeometry(rect);
  if (grid != nullptr) setFont(grid->font());
  if (!picture.empty()) SetFormat(picture);
  // Format and era are set before SetWindowText, so the initial text goes in under the settings
  // the editor will work with.
  SetDateEditEra(IsBuddhistEra() != 0);
  setTextMargins(1, 0, 0, 0);
  SetWindowText(initialText);
  if (field != nullptr && grid != nullptr && field->kind == kFieldEditButton) {
    drop_ = new CGridEditButton(0, kDropButtonFaces, grid);
    drop_->setProperty(kControlIdProperty, field->controlId);
    drop_->SetTarget(this);
    PlaceButton(drop_, QRect(rect.right() + 1, rect.top(), 18, rect.height()));
  }
  picker_open_ = false;
  show();
  setFocus(Qt::OtherFocusReason);
  if (DateEditorTypesFirstChar(firstChar))
    QTimer::singleShot(0, this, [this, firstChar] { ForwardChar(firstChar); });
}

CInPlaceDateEdit::~CInPlaceDateEdit() { delete drop_; }

void CInPlaceDateEdit::MarkLastEdit() { SetLastEditWindow(this); }

void CInPlaceDateEdit::ForwardKey(int key) { PostKey(this, key); }

void CInPlaceDateEdit::ForwardChar(int c) {
  switch (c) {
    case GK_TAB:
    case GK_RETURN: EndWith(c); return;
    case GK_ESCAPE:
      SetWindowText(initial_);
      EndWith(GK_ESCAPE);
      return;
    default:
      TypeChar(static_cast<unsigned char>(c), false);
      Widen();
      return;
  }
}

void CInPlaceDateEdit::EndWith(int key) {
  last_key_ = key;
  if (parentWidget() != nullptr) parentWidget()->setFocus(Qt::OtherFocusReason);
  EndEdit();
}

// picker_open_ keeps focusOutEvent from ending the edit while ShowPicker holds the focus. It is
// cleared before the focus goes to the grid, so the edit can end then. GK_F18 is the key on which
// CBoundGrid::OnEndEditCell keeps to the cell instead of moving on.
void CInPlaceDateEdit::OpenPicker() {
  picker_open_ = true;
  ShowPicker();
  picker_open_ = false;
  last_key_ = GK_F18;
  if (parentWidget() != nullptr) parentWidget()->setFocus(Qt::OtherFocusReason);
  EndEdit();
}

bool CInPlaceDateEdit::event(QEvent* event) {
  if (event->type() == QEvent::ShortcutOverride && IsEditorShortcut(static_cast<QKeyEvent*>(event))) {
    event->accept();
    return true;
  }
  return CDateEdit::event(event);
}

void CInPlaceDateEdit::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_F1) {
    event->ignore();
    return;
  }
  event->accept();
  if ((event->modifiers() & Qt::AltModifier) != 0) return;
  KeyInput key;
  if (KeyOf(event, &key)) {
    // F24 and F6 open the picker only where the cell has a drop button; without one they are
    // looked up like other keys.
    if (drop_ != nullptr && (key.key == GK_F24 || key.key == GK_F6)) {
      OpenPicker();
      return;
    }
    if (key.key == GK_ESCAPE) {
      // ForwardChar puts the initial text back and then ends the edit.
      ForwardChar(GK_ESCAPE);
      return;
    }
    const int end = DateEditorEndKey(key.key, key.ctrl, key.shift);
    if (end >= 0) {
      EndWith(end);
      return;
    }
    if (key.key == GK_TAB) return;  // Shift+Tab stays in the edit
  }
  CDateEdit::keyPressEvent(event);
  event->accept();
  Widen();
}

void CInPlaceDateEdit::focusOutEvent(QFocusEvent* event) {
  CDateEdit::focusOutEvent(event);
  if (!picker_open_ && event->reason() != Qt::PopupFocusReason && !FrameChangingState(this)) EndEdit();
}

void CInPlaceDateEdit::Widen() {
  QWidget* grid = parentWidget();
  if (grid == nullptr) return;
  const int text_width = fontMetrics().horizontalAdvance(text()) + textMargins().left() + 6;
  const int right = WidenedRight(x(), x() + width(), text_width, grid->rect().right() + 1, false);
  if (right != x() + width()) resize(right - x(), height());
}

void CInPlaceDateEdit::EndEdit() {
  // Dates have a guard of their own, so a date editor can still end while a masked editor is
  // reporting its end, and the reverse.
  if (g_date_ending || ended_) return;
  g_date_ending = true;
  ended_ = true;
  emit EditEnded(control_id_, row_, column_, Bytes(GetWindowText()), last_key_);
  g_date_ending = false;
  hide();
  if (drop_ != nullptr) drop_->hide();
  deleteLater();
}

// ---------------------------------------------------------------------------
// CGridInPlaceList

CGridInPlaceList::CGridInPlaceList(QWidget* grid, const QRect& rect, int controlId, int row, int column,
                                   COLORREF textColour, COLORREF backColour, const std::vector<std::string>& options,
                                   const std::string& initialText, int firstChar)
    : QComboBox(grid),
      control_id_(controlId),
      row_(row),
      column_(column),
      initial_(initialText),
      text_colour_(textColour),
      back_colour_(backColour) {
  setEditable(false);
  setMaxVisibleItems(lines_);
  setGeometry(rect);
  for (const std::string& option : options) addItem(EditTextToQString(option));
  if (grid != nullptr) setFont(grid->font());
  // The dropped list: light blue with black text.
  QPalette list_palette = view()->palette();
  list_palette.setColor(QPalette::Base, QColor(100, 241, 249));
  list_palette.setColor(QPalette::Text, Qt::black);
  view()->setPalette(list_palette);
  view()->setAutoFillBackground(true);
  // The dropped part receives the keys while it is open, so they bypass keyPressEvent; eventFilter
  // hands them to HandleKey.
  view()->installEventFilter(this);
  int index = -1;
  // The first entry that begins with the cell's text is chosen, so a shortened text still finds
  // its entry, but "Ab" takes "About" if that stands before "Ab". Without a match the index stays
  // -1 and nothing is chosen.
  const QString initial = EditTextToQString(initialText);
  for (int i = 0; i < count() && index < 0; ++i)
    if (itemText(i).startsWith(initial)) index = i;
  setCurrentIndex(index);
  initial_index_ = index;
  show();
  setFocus(Qt::OtherFocusReason);
  showPopup();
  (void)firstChar;  // the character that opened the list is not typed into it
}

// With a widest entry of 80 pixels, a bar of 16 and a "0" of 8 the result is 104; an entry of 190
// would come to 214 and is held at 200.
int CGridInPlaceList::GetCorrectDropWidth() const {
  const QFontMetrics metrics(font());
  const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
  int widest = 0;
  for (int i = 0; i < count(); ++i) widest = std::max(widest, metrics.horizontalAdvance(itemText(i)) + bar);
  return std::min(200, widest + metrics.horizontalAdvance(QStringLiteral("0")));
}

void CGridInPlaceList::showPopup() {
  view()->setFixedWidth(std::max(GetCorrectDropWidth(), 1));
  QComboBox::showPopup();
  // An index found in the constructor is kept, so dropping the list again does not change what
  // Escape goes back to. Only without one is the present choice remembered.
  initial_index_ = initial_index_ < 0 ? currentIndex() : initial_index_;
}

void CGridInPlaceList::ForwardKey(int key) { PostKey(this, key); }

void CGridInPlaceList::ForwardChar(int c) {
  if (c == GK_ESCAPE) {
    setCurrentIndex(initial_index_);
    EndWith(GK_ESCAPE);
  }
}

void CGridInPlaceList::EndWith(int key) {
  last_key_ = key;
  // The popup closes before the focus moves, because focusOutEvent ignores a loss of focus while
  // the dropped part is visible.
  hidePopup();
  if (parentWidget() != nullptr) parentWidget()->setFocus(Qt::OtherFocusReason);
  EndEdit();
}

// Serves both the closed box and the dropped part. False leaves the key to the combo box, which
// then moves or searches with it.
bool CGridInPlaceList::HandleKey(const QKeyEvent* event) {
  KeyInput key;
  if ((event->modifiers() & Qt::AltModifier) != 0 || !KeyOf(event, &key)) return false;
  const int end = ListEndKey(key.key, key.ctrl);
  if (end < 0) return false;
  if (end == GK_ESCAPE) {
    ForwardChar(GK_ESCAPE);
    return true;
  }
  // A row picked in the dropped part is the list's choice.
  if (view()->isVisible() && view()->currentIndex().isValid()) setCurrentIndex(view()->currentIndex().row());
  EndWith(end);
  return true;
}

void CGridInPlaceList::keyPressEvent(QKeyEvent* event) {
  if (HandleKey(event)) {
    event->accept();
    return;
  }
  QComboBox::keyPressEvent(event);
}

bool CGridInPlaceList::eventFilter(QObject* watched, QEvent* event) {
  // Returning true stops a key that ended the list from reaching the view, whose editor is already
  // closing.
  if (watched == view() && event->type() == QEvent::KeyPress && HandleKey(static_cast<QKeyEvent*>(event)))
    return true;
  return QComboBox::eventFilter(watched, event);
}

void CGridInPlaceList::focusOutEvent(QFocusEvent* event) {
  QComboBox::focusOutEvent(event);
  // The dropped part takes the focus for a while; another window ends the list.
  if (event->reason() == Qt::PopupFocusReason || view()->isVisible() || FrameChangingState(this)) return;
  EndEdit();
}

void CGridInPlaceList::EndEdit() {
  if (ended_) return;
  ended_ = true;
  // With no entry chosen currentText is empty, and that empty text is what the grid is told.
  const std::string text = QStringToEditText(currentText());
  emit EditEnded(control_id_, row_, column_, Bytes(text), last_key_);
  hide();
  deleteLater();
}

// ---------------------------------------------------------------------------
// CGridNumEdit

void CGridNumEdit::ForwardKey(int key) { PostKey(this, key); }

// Escape goes as a real key because the numeric editor must see the key itself. Any other
// character goes as an event with key 0 and only its text, which the editor takes as typed.
void CGridNumEdit::ForwardChar(int c) {
  if (c == GK_ESCAPE) {
    QCoreApplication::postEvent(this, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
    return;
  }
  const QString text = EditTextToQString(std::string(1, static_cast<char>(c)));
  QCoreApplication::postEvent(this, new QKeyEvent(QEvent::KeyPress, 0, Qt::NoModifier, text));
}

void CGridNumEdit::MarkLastEdit() { SetLastEditWindow(this); }
