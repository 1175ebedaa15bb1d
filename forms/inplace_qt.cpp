// The drop button, the grid's numeric editor and the date picker.
// The field descriptor comes before any Qt header: its lookup holder has a
// member that Qt's "slots" keyword would rename.
#include "forms/inplace_qt.h"
#include "forms/dataform_qt.h"
#include "forms/screendef.h"
#include "shell/resources_qt.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCalendarWidget>
#include <QKeyEvent>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <QTimer>
#include <cstdlib>

namespace {

// Set while an editor reports its end, against the messages the report
// itself causes.
bool g_ending_edit = false;

// Packs a date as YYYYMMDD: 15 March 2024 gives 20240000 + 300 + 15 = 20240315. A valid date of
// our era is therefore above zero, which leaves 0 free to mean cancelled in the picker's result.
int DateNumber(const QDate& date) { return date.year() * 10000 + date.month() * 100 + date.day(); }

}  // namespace

// ---------------------------------------------------------------------------
// CDropButton

CDropButton::CDropButton(int key, QWidget* parent) : QAbstractButton(parent), key_(key != 0 ? key : kVkF24) {
  // Without a focus policy neither Tab nor a click can move the focus here; the edit must keep it,
  // since losing it ends a grid edit.
  setFocusPolicy(Qt::NoFocus);
  setText(QStringLiteral("..."));
}

void CDropButton::SetTarget(QWidget* edit) {
  target_ = edit;
  setFocusProxy(edit);
}

QSize CDropButton::sizeHint() const { return {19, 20}; }

void CDropButton::paintEvent(QPaintEvent*) {
  QStylePainter painter(this);
  QStyleOptionButton option;
  option.initFrom(this);
  option.text = text();
  option.state |= isDown() ? QStyle::State_Sunken : QStyle::State_Raised;
  // hasFocus follows the focus proxy, so initFrom reports focus whenever the edit has it. The bit
  // is cleared, or the button would be drawn as focused while the user types.
  option.state &= ~QStyle::State_HasFocus;
  painter.drawControl(QStyle::CE_PushButton, option);
}

void CDropButton::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    setDown(true);
    // Marks a press that began here, so that the release handler ignores a release without one.
    captured_ = true;
  }
  event->accept();  // never the button's own handling: it would take the focus
}

// Qt sends the second press of two quick clicks as a double click; treated as a press, it makes
// each click count.
void CDropButton::mouseDoubleClickEvent(QMouseEvent* event) { mousePressEvent(event); }

// Moves are swallowed, so the button stays drawn as pressed even when the pointer is dragged off
// it.
void CDropButton::mouseMoveEvent(QMouseEvent* event) { event->accept(); }

void CDropButton::mouseReleaseEvent(QMouseEvent* event) {
  event->accept();
  if (event->button() != Qt::LeftButton || !captured_) return;
  captured_ = false;
  setDown(false);
  // Letting go outside the button cancels the click. target_ is a QPointer and turns null when the
  // edit is destroyed, so a button that outlives its edit does nothing.
  if (!rect().contains(event->position().toPoint()) || target_ == nullptr) return;
  // The focus moves before the key is posted. The key is queued, not sent, so the edit handles it
  // after this handler has returned.
  if (!target_->hasFocus()) target_->setFocus(Qt::OtherFocusReason);
  QCoreApplication::postEvent(target_, new QKeyEvent(QEvent::KeyPress, QtKeyFromVirtualKey(key_), Qt::NoModifier));
}

// ---------------------------------------------------------------------------
// CInPlaceNumEdit

CInPlaceNumEdit::CInPlaceNumEdit(QWidget* grid, const QRect& rect, int controlId, int row, int column,
                                 const std::string& initialText, int typedChar, const FieldDesc* field)
    : CNumEdit(grid), control_id_(controlId), row_(row), column_(column), initial_(initialText) {
  // A click (typedChar 1) starts with Enter as the last key, so an edit that merely loses the
  // focus reports Enter; other starts report 0.
  last_key_ = typedChar == 1 ? kVkReturn : 0;
  setGeometry(rect);
  setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  if (grid != nullptr) setFont(grid->font());
  const bool numeric = field != nullptr && field->type == 'N';
  SetDecimals(numeric ? NumericEditDigits(*field) : 12, field != nullptr ? field->decimals : 0);
  SetWindowText(initialText);
  if (field != nullptr && field->kind == kFieldEditButton && grid != nullptr) {
    button_ = new CDropButton(0, grid);
    button_->setProperty(kControlIdProperty, field->controlId);
    // QRect::right() is the last pixel inside, so + 1 + 2 leaves a gap of two pixels: a cell at 10
    // with width 50 ends at 59, and the button starts at 62.
    button_->setGeometry(rect.right() + 1 + 2, rect.top(), 20, rect.height());
    button_->SetTarget(this);
    button_->show();
  }
  show();
  setFocus(Qt::OtherFocusReason);

  // The key that opened the editor is replayed. Backspace deletes from the end of the old text,
  // Enter only puts the cursor there, and a typed character replaces the selected text. The replay
  // waits for the event loop, so it runs after the constructor and its caller are done, and is
  // dropped if the editor is gone by then.
  switch (typedChar) {
    case kVkBack:
      setCursorPosition(text().size());
      QTimer::singleShot(0, this, [this] { TypeChar(kVkBack, false); });
      break;
    case kVkReturn: setCursorPosition(text().size()); break;
    default:
      setSelection(0, text().size());
      // For these values the text is just left selected, and nothing is typed into it.
      if (typedChar == 1 || typedChar == kVkTab || (typedChar >= 32 && typedChar <= 40) || typedChar == 129) break;
      QTimer::singleShot(0, this, [this, typedChar] { HandleChar(typedChar); });
      break;
  }
}

// The button is a child of the grid, not of the editor, so it would stay behind in the grid if it
// were not deleted here.
CInPlaceNumEdit::~CInPlaceNumEdit() { delete button_; }

bool CInPlaceNumEdit::focusNextPrevChild(bool) { return false; }  // Tab is the editor's

// The key is stored first because moving the focus runs focusOutEvent, which already reports the
// edit with last_key_. The EndEdit after it serves an editor that did not have the focus;
// otherwise ended_ makes it do nothing.
void CInPlaceNumEdit::EndWith(int key) {
  last_key_ = key;
  if (parentWidget() != nullptr) parentWidget()->setFocus(Qt::OtherFocusReason);
  EndEdit();
}

// Accepting a ShortcutOverride makes Qt deliver the key as an ordinary press instead of a
// shortcut, so F6, F7 and F8 reach keyPressEvent and end the edit. With Alt held they stay with
// the window.
bool CInPlaceNumEdit::event(QEvent* event) {
  // The keys that ask for a list or picker are the editor's even where a
  // window binds them to a command.
  if (event->type() == QEvent::ShortcutOverride) {
    const auto* key = static_cast<QKeyEvent*>(event);
    if ((key->modifiers() & Qt::AltModifier) == 0) {
      switch (key->key()) {
        case Qt::Key_F6:
        case Qt::Key_F7:
        case Qt::Key_F8:
        case Qt::Key_F24: event->accept(); return true;
        default: break;
      }
    }
  }
  return CNumEdit::event(event);
}

void CInPlaceNumEdit::HandleChar(int c) {
  switch (c) {
    case kVkTab:
    case kVkReturn: EndWith(c); return;
    case kVkEscape:
      // The old text goes back before the end is reported, so the grid receives the value it
      // already had.
      SetWindowText(initial_);
      EndWith(kVkEscape);
      return;
    default:
      TypeChar(static_cast<unsigned char>(c), false);
      Widen();
      return;
  }
}

// Keys that leave the cell end the edit and are reported to the grid, some under another code:
// Enter as Tab, and Up as Left unless Ctrl is held. Shift+Tab and the remaining keys go to
// CNumEdit.
void CInPlaceNumEdit::keyPressEvent(QKeyEvent* event) {
  event->accept();
  if ((event->modifiers() & Qt::AltModifier) != 0) return;  // system characters
  KeyInput key;
  if (KeyInputFromEvent(event, &key)) {
    switch (key.key) {
      case kVkPrior:
      case kVkNext:
      case kVkDown:
      case kVkF9:
      case kVkF2:
      case kVkF7:
      case kVkF8: EndWith(key.key); return;
      case kVkF6: EndWith(key.ctrl ? kVkCtrlF6 : kVkF6); return;
      case kVkUp: EndWith(key.ctrl ? kVkUp : kVkLeft); return;
      case kVkReturn: EndWith(kVkTab); return;
      case kVkTab:
        if (!key.shift) {
          EndWith(kVkTab);
          return;
        }
        break;
      case kVkEscape:
        // The base class sees Escape first; HandleChar then puts the initial text back over
        // whatever the base made of it.
        CNumEdit::keyPressEvent(event);
        event->accept();
        HandleChar(kVkEscape);
        return;
      default: break;
    }
  }
  CNumEdit::keyPressEvent(event);
  // Accepted again because the base class may have ignored the key, and an ignored key would
  // travel on to the grid.
  event->accept();
  Widen();
}

void CInPlaceNumEdit::focusOutEvent(QFocusEvent* event) {
  CNumEdit::focusOutEvent(event);
  // A context menu borrows the focus and gives it back, as does the
  // window's change of state.
  if (event->reason() != Qt::PopupFocusReason && !FrameChangingState(this)) EndEdit();
}

// Grows the editor to its text plus 8 pixels, but not past the grid's right edge. In a grid 300
// wide, an editor at x 220 has room for 80, so text needing 108 gets 80.
void CInPlaceNumEdit::Widen() {
  const int wanted = fontMetrics().horizontalAdvance(text()) + 8;
  if (wanted <= width() || parentWidget() == nullptr) return;
  const int room = parentWidget()->rect().right() + 1 - x();
  resize(std::min(wanted, room), height());
}

void CInPlaceNumEdit::EndEdit() {
  // Ends only once. g_ending_edit is shared by the editors, so a focus change caused by the slot
  // below cannot start a second report, not even from another editor.
  if (g_ending_edit || ended_) return;
  g_ending_edit = true;
  ended_ = true;
  const std::string value = GetWindowText();
  emit EditEnded(control_id_, row_, column_, QByteArray(value.data(), static_cast<qsizetype>(value.size())),
                 last_key_);
  g_ending_edit = false;
  hide();
  if (button_ != nullptr) button_->hide();
  // Deletion is deferred because this runs inside the editor's own key and focus handlers, which
  // still use the object after it returns.
  deleteLater();
}

// ---------------------------------------------------------------------------
// The date picker

CDatePickerDlg::CDatePickerDlg(int x, int y, const std::string& date, QWidget* parent)
    : QDialog(parent, Qt::Popup), calendar_(new QCalendarWidget(this)) {
  calendar_->setFirstDayOfWeek(Qt::Sunday);
  if (date.size() >= 6) {
    // Year, month, and the day from the last two places.
    const QDate shown(std::atoi(date.substr(0, 4).c_str()), std::atoi(date.substr(4, 2).c_str()),
                      std::atoi(date.substr(date.size() - 2).c_str()));
    // A text that is no real date leaves the calendar on its default selection, today.
    if (shown.isValid()) calendar_->setSelectedDate(shown);
  }
  connect(calendar_, &QCalendarWidget::clicked, this, [this](QDate picked) { done(DateNumber(picked)); });
  calendar_->installEventFilter(this);
  // The inner view holds the focus and would handle Enter itself, so the filter has to sit on it
  // as well as on the calendar.
  if (auto* view = calendar_->findChild<QAbstractItemView*>()) view->installEventFilter(this);
  const QSize size = calendar_->minimumSizeHint();
  calendar_->resize(size);
  resize(size);
  move(x, y);
  connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
    // A popup should not stay up over another program; leaving the application counts as
    // cancelling.
    if (state != Qt::ApplicationActive && isVisible()) done(0);
  });
}

bool CDatePickerDlg::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    switch (static_cast<QKeyEvent*>(event)->key()) {
      case Qt::Key_Return:
      case Qt::Key_Enter: done(DateNumber(calendar_->selectedDate())); return true;
      case Qt::Key_Escape: done(0); return true;
      default: break;
    }
  }
  return QDialog::eventFilter(watched, event);
}

// Blocks until the popup closes. The value given to done() becomes the result of exec(), and
// closing without a choice gives 0.
int PickDate(int x, int y, const std::string& date) {
  CDatePickerDlg picker(x, y, date);
  return picker.exec();
}
