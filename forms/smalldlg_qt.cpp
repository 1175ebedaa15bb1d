// The small shared dialogs (see smalldlg_qt.h).
#include "forms/smalldlg_qt.h"

#include <QApplication>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSpinBox>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

#include "base/messages.h"
#include "engine/date4.h"
#include "forms/dateedit.h"
#include "forms/dateedit_qt.h"
#include "forms/maskedit_qt.h"
#include "shell/programfonts_qt.h"

namespace {

// Builds small modal dialogs from numbered templates, with an empty 160 by 40 one standing in for
// a missing number. Callers set public members before exec(); showing the dialog moves them into
// the controls, and OnCommand writes them back on OK (id 1) before the dialog closes. Control ids
// tie the code to the templates, and where an edit or its placeholder is missing some dialogs
// create one at a fixed place. Setup done only on the first show is guarded by a flag or the edit
// pointer, so showing again keeps what was typed.
const DialogTemplate& TemplateOf(int id) {
  static const DialogTemplate missing = [] {
    DialogTemplate t;
    t.width = 160;
    t.height = 40;
    return t;
  }();
  const DialogTemplate* found = UiResources().FindDialog(id);
  return found ? *found : missing;
}

// Null while no main window is visible; callers then fall back to another anchor or skip the
// bounds test.
QMainWindow* MainWindow() {
  for (QWidget* top : QApplication::topLevelWidgets())
    if (auto* main = qobject_cast<QMainWindow*>(top); main && main->isVisible()) return main;
  return nullptr;
}

// The placeholder's rectangle, the placeholder gone and editor in its place.
void PlaceEditor(CResourceDialog* dialog, QWidget* editor, int id) {
  // The geometry is copied before ReplaceControl takes the placeholder away.
  if (QWidget* place = dialog->Control(id)) {
    editor->setGeometry(place->geometry());
    dialog->ReplaceControl(id, editor);
  } else {
    editor->setGeometry(6, 6, dialog->width() - 12, 22);
  }
  // The editor carries the placeholder's id from here on.
  editor->setProperty(kControlIdProperty, id);
  editor->show();
}

// On focus the selection goes, the caret stays where it is. With endKey
// the first focus is followed by F24, which puts the caret after the text
// (the edit itself puts it at the start when it gets the focus).
class FocusKeepsCaret : public QObject {
 public:
  FocusKeepsCaret(QObject* parent, bool endKey) : QObject(parent), endKey_(endKey) {}
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::FocusIn) {
      auto* edit = static_cast<QLineEdit*>(watched);
      // Read in the filter, which runs before the edit handles the focus event and moves its own
      // caret.
      const int caret = edit->cursorPosition();
      const bool end = endKey_;
      // Cleared at once, so only the first focus sends F24; later ones just restore the caret.
      endKey_ = false;
      // The zero timer runs after the edit has finished its own focus handling, which would
      // otherwise undo this. Having the edit as context drops the call if the edit is destroyed
      // first.
      QTimer::singleShot(0, edit, [edit, caret, end] {
        edit->deselect();
        edit->setCursorPosition(caret);
        if (end) {
          QKeyEvent f24(QEvent::KeyPress, Qt::Key_F24, Qt::NoModifier);
          QCoreApplication::sendEvent(edit, &f24);
        }
      });
    }
    return false;
  }

 private:
  bool endKey_;
};

void PostKey(QWidget* target, int key, const QString& text = QString()) {
  // A posted event must be on the heap, as the event queue deletes it after delivery; the events
  // passed to sendEvent elsewhere can live on the stack.
  QCoreApplication::postEvent(target, new QKeyEvent(QEvent::KeyPress, key, Qt::NoModifier, text));
}

}  // namespace

void CentreOverActiveDocument(QWidget* dialog) {
  // The anchor is the active child window, else the main window, else the dialog's parent, else
  // the primary screen.
  QWidget* over = nullptr;
  if (QMainWindow* main = MainWindow()) {
    over = main;
    if (auto* area = main->findChild<QMdiArea*>())
      if (QMdiSubWindow* child = area->activeSubWindow()) over = child;
  }
  if (over == nullptr) over = dialog->parentWidget();
  // move() places the outer frame, so the frame rectangle is centred and not the client area.
  QRect frame = dialog->frameGeometry();
  if (over != nullptr) {
    QRect target(over->mapToGlobal(QPoint(0, 0)), over->size());
    frame.moveCenter(target.center());
  } else if (QScreen* screen = QGuiApplication::primaryScreen()) {
    frame.moveCenter(screen->availableGeometry().center());
  }
  dialog->move(frame.topLeft());
}

bool ExchangeInteger(QLineEdit* edit, long* value) {
  const std::string text = edit->text().trimmed().toStdString();
  char* end = nullptr;
  long n = text.empty() ? 0 : std::strtol(text.c_str(), &end, 10);
  // The empty test comes first because end is set only by strtol. "12" leaves end at the closing
  // zero and passes; "12a" stops at the "a" and is refused. On refusal value is untouched and the
  // text is selected for retyping. Signs are accepted, so limits are up to the caller.
  if (text.empty() || *end != '\0') {
    ShowTextBox("Please enter an integer.");
    edit->setFocus();
    edit->selectAll();
    return false;
  }
  *value = n;
  return true;
}

// ---------------------------------------------------------------------------

CInquiryDlg::CInquiryDlg(QWidget* parent) : CResourceDialog(TemplateOf(kInquiryDialog), parent) {}

void CInquiryDlg::showEvent(QShowEvent* event) {
  // Built on the first show, when the caller has already filled expression; a later show keeps the
  // editor and its text.
  if (edit_ == nullptr) {
    auto* edit = new CMaskEdit(this);
    edit->SetMaxLength(70);
    if (const QFont* data = ProgramDataFontIfSet()) edit->setFont(*data);
    edit->setFrame(true);
    edit->setTextMargins(3, 0, 0, 0);
    edit->setFocusPolicy(Qt::StrongFocus);
    PlaceEditor(this, edit, kSmallDlgEdit);
    edit->SetWindowText(expression.substr(0, 70));
    edit->installEventFilter(new FocusKeepsCaret(edit, false));
    edit_ = edit;
    CentreOverActiveDocument(this);
    edit_->setFocus();
  }
  CResourceDialog::showEvent(event);
}

void CInquiryDlg::keyPressEvent(QKeyEvent* event) {
  // Enter is taken as OK here and does not reach the base class's key handling.
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    OnCommand(1);
    return;
  }
  CResourceDialog::keyPressEvent(event);
}

void CInquiryDlg::OnCommand(int id) {
  if (id == 1 && edit_ != nullptr) {
    // The edit pads to its length; the condition is what was typed.
    expression = edit_->GetWindowText().substr(0, 70);
    // For "ab  " the last non-blank is at 1, so erasing starts at 2. When all is blank the search
    // gives npos, and npos + 1 wraps to 0, which empties the text.
    expression.erase(expression.find_last_not_of(' ') + 1);
  }
  CResourceDialog::OnCommand(id);
}

// ---------------------------------------------------------------------------

CInputBoxDlg::CInputBoxDlg(const QFont* font, QWidget* parent)
    : CResourceDialog(TemplateOf(kInputBoxDialog), parent) {
  if (font != nullptr) {
    hasFont_ = true;
    font_ = *font;
  }
}

void CInputBoxDlg::showEvent(QShowEvent* event) {
  // Runs before the base class shows the dialog, so size, position and editor are settled by then.
  if (!opened_) Open();
  CResourceDialog::showEvent(event);
}

void CInputBoxDlg::Open() {
  opened_ = true;
  // The member width hides QDialog::width(), hence the qualified call for the template's size.
  const int w = width < 1 ? QDialog::width() : width;
  const int h = height < 1 ? QDialog::height() : height;
  int x = left, y = top;
  if (QMainWindow* main = MainWindow()) {
    const QRect bounds(main->mapToGlobal(QPoint(0, 0)), main->size());
    // Shifted left to end at the main window's edge: with right edge 1000, x 900 and w 200, x
    // becomes 800.
    if (x + w > bounds.right()) x = bounds.right() - w;
    if (y + h > bounds.bottom()) {
      // A box that would run past the bottom goes above its anchor: y 700 and h 30 with bottom 720
      // give 648. If that is not below the window's top, y stays as it was.
      const int above = y - h - 22;
      if (above > bounds.top()) y = above;
    }
  }
  setFixedSize(w, h);
  move(x, y);

  if (dateMode_) {
    QRect place(2, 4, 100, 20);
    // Read before PlaceEditor removes the placeholder, because the date edit is then given its own
    // width and a slightly greater height.
    if (QWidget* p = Control(kSmallDlgEdit)) place = p->geometry();
    auto* edit = new CDateEdit(std::string("DD/MM/YY"), this);
    SetDateEditEra(IsBuddhistEra() != 0);
    PlaceEditor(this, edit, kSmallDlgEdit);
    edit->setGeometry(place.x(), place.y(), 75, place.height() + 5);
    // A date is written in the program's data font.
    if (const QFont* data = ProgramDataFontIfSet())
      edit->setFont(*data);
    else if (hasFont_)
      edit->setFont(font_);
    edit->setTextMargins(1, 0, 0, 0);
    edit_ = edit;
    // A single digit is a key press that opened the box, not a date, so it is not set as text: "5"
    // is posted as Key_5 and arrives once events are processed, after the focus request below.
    const bool oneDigit = value.size() == 1 && value[0] >= '0' && value[0] <= '9';
    if (!oneDigit) edit->SetWindowText(value);
    edit->setFocus();
    // The digit that opened the box counts as the first key typed.
    if (oneDigit) PostKey(edit, Qt::Key_0 + (value[0] - '0'), QString(QChar(value[0])));
    return;
  }
  auto* edit = new CMaskEdit(this);
  // An explicit mask wins; the upper-case setting counts only without one. Both other cases allow
  // 60 characters.
  if (mask_.empty()) {
    if (upperCase_)
      edit->SetMask(std::string(60, '!'));
    else
      edit->SetMaxLength(60);
  } else {
    edit->SetMask(mask_);
  }
  PlaceEditor(this, edit, kSmallDlgEdit);
  if (hasFont_) edit->setFont(font_);
  edit->setTextMargins(1, 0, 0, 0);
  while (!value.empty() && value.back() == ' ') value.pop_back();
  edit->SetWindowText(value);
  // Text already present asks for the caret behind it at the first focus; an empty box needs no
  // F24.
  edit->installEventFilter(new FocusKeepsCaret(edit, !value.empty()));
  edit_ = edit;
  edit->setFocus();
  if (!value.empty()) {
    // After the text now, and again once the focus arrives (which puts the
    // caret at the start).
    QKeyEvent f24(QEvent::KeyPress, Qt::Key_F24, Qt::NoModifier);
    QCoreApplication::sendEvent(edit, &f24);
  }
}

void CInputBoxDlg::OnCommand(int id) {
  // Taken as the edit returns it, without the trimming the inquiry does. On other commands value
  // stays as Open left it, which outside date mode means without trailing blanks.
  if (id == 1 && edit_ != nullptr) value = edit_->GetWindowText();
  CResourceDialog::OnCommand(id);
}

// ---------------------------------------------------------------------------

CFileTypeDlg::CFileTypeDlg(QWidget* parent) : CResourceDialog(TemplateOf(kFileTypeDialog), parent) {
}

void CFileTypeDlg::showEvent(QShowEvent* event) {
  // Set back on each show to match the button checked below, so a type set by the caller
  // beforehand does not last.
  fileType = 0;
  if (auto* text = ControlAs<QRadioButton>(28505)) {
    text->setChecked(true);
    text->setFocus();
  }
  CentreOverActiveDocument(this);
  CResourceDialog::showEvent(event);
}

void CFileTypeDlg::OnCommand(int id) {
  // The two radio buttons only record the choice, 28506 giving 1, and leave the dialog open; other
  // commands go to the base class.
  if (id == 28505 || id == 28506) {
    fileType = id == 28506 ? 1 : 0;
    if (auto* radio = ControlAs<QRadioButton>(id)) radio->setChecked(true);
    return;
  }
  CResourceDialog::OnCommand(id);
}

// ---------------------------------------------------------------------------

CSelectFormDlg::CSelectFormDlg(int n, QWidget* parent)
    : CResourceDialog(TemplateOf(kSelectFormDialog), parent), n_(n < 1 ? 1 : n) {
  edit_ = ControlAs<QLineEdit>(28420);
  if (edit_ == nullptr) {
    edit_ = new QLineEdit(this);
    edit_->setGeometry(60, 10, 60, 22);
  }
  spin_ = new QSpinBox(this);
  // Fallback place directly right of the edit and 18 wide: an edit at x 60 with width 60 gives x
  // 120. The template's control, when present, overrides it.
  QRect place = edit_->geometry().adjusted(edit_->width(), 0, 18, 0);
  if (QWidget* p = Control(28428)) place = p->geometry();
  ReplaceControl(28428, spin_);
  spin_->setGeometry(place.x(), place.y(), std::max(place.width(), 18), place.height());
  spin_->setProperty(kControlIdProperty, 28428);
  // Clicking the arrows leaves the focus in the edit, where numbers are typed.
  spin_->setFocusPolicy(Qt::NoFocus);
  spin_->setGroupSeparatorShown(false);
  // One direction only: arrow clicks write into the edit, while typed digits do not reach the spin
  // box until Up or Down is pressed.
  connect(spin_, &QSpinBox::valueChanged, this, [this](int v) {
    edit_->setText(QString::number(v));
    edit_->selectAll();
  });
  edit_->installEventFilter(this);
}

void CSelectFormDlg::showEvent(QShowEvent* event) {
  // The range comes first; setValue would otherwise clamp chosen to the old range.
  spin_->setRange(1, n_);
  spin_->setValue(chosen);
  // Written directly too, since valueChanged is not sent when the spin box already holds this
  // number.
  edit_->setText(QString::number(chosen));
  edit_->setFocus();
  edit_->selectAll();
  CentreOverActiveDocument(this);
  CResourceDialog::showEvent(event);
}

bool CSelectFormDlg::eventFilter(QObject* watched, QEvent* event) {
  if (watched == edit_ && event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Up || key->key() == Qt::Key_Down) {
      long current = edit_->text().toLong();
      // Steps from the typed number, not the spin box's last one: typed 3 and Up gives 4, and an
      // empty edit counts as 0. The spin box clamps the result to 1..n.
      spin_->setValue(static_cast<int>(current) + (key->key() == Qt::Key_Up ? 1 : -1));
      // Needed when clamping leaves the value unchanged and no signal comes: with 5 forms, the
      // spin box at 5 and 99 typed, Up still turns the text into 5.
      edit_->setText(QString::number(spin_->value()));
      return true;
    }
    // Digits only.
    if (!key->text().isEmpty() && key->text()[0].isPrint() && !key->text()[0].isDigit()) return true;
  }
  return CResourceDialog::eventFilter(watched, event);
}

void CSelectFormDlg::OnCommand(int id) {
  if (id == 1) {
    long n = 0;
    if (!ExchangeInteger(edit_, &n)) return;
    // Tested as long, so the later cast to int cannot cut off digits. A refusal leaves the dialog
    // open with the text selected.
    if (n < 1 || n > n_) {
      char text[96];
      std::snprintf(text, sizeof text, "Please enter an integer between %d and %d.", 1, n_);
      ShowTextBox(text);
      edit_->setFocus();
      edit_->selectAll();
      return;
    }
    chosen = static_cast<int>(n);
    done(1);
    return;
  }
  if (id == 2) {
    reject();
    return;
  }
  CResourceDialog::OnCommand(id);
}

// QDialog also sends Escape and the window's close button here, so they count as Cancel. As n_ is
// at least 1, the result is 2 or more and cannot be mistaken for OK.
void CSelectFormDlg::reject() {
  chosen = n_ + 1;
  done(n_ + 1);
}

// ---------------------------------------------------------------------------

CSelectLineDlg::CSelectLineDlg(QWidget* parent) : CResourceDialog(TemplateOf(kSelectLineDialog), parent) {}

void CSelectLineDlg::showEvent(QShowEvent* event) {
  // Title and edits are filled once; a second pass would put the text-mode prefix in front of the
  // title again.
  if (!opened_) {
    opened_ = true;
    if (textMode_) {
      setWindowTitle(QStringLiteral("Print Text Mode : ") + windowTitle());
      if (QWidget* all = Control(28572)) all->show();
    }
    if (auto* from = ControlAs<QLineEdit>(28559)) from->setText(QString::number(fromLine));
    if (auto* to = ControlAs<QLineEdit>(28560)) to->setText(QString::number(toLine));
    CentreOverActiveDocument(this);
  }
  CResourceDialog::showEvent(event);
}

void CSelectLineDlg::OnCommand(int id) {
  auto* from = ControlAs<QLineEdit>(28559);
  auto* to = ControlAs<QLineEdit>(28560);
  // Takes the fixed range 1 to 500000 and closes as OK, without reading what the edits held.
  if (id == 28572) {
    fromLine = 1;
    toLine = 500000;
    if (from) from->setText(QStringLiteral("1"));
    if (to) to->setText(QStringLiteral("500000"));
    done(1);
    return;
  }
  if (id == 1) {
    // Both numbers go into locals first, so a bad second one leaves both members as they were: "5"
    // and "x" change nothing. A missing edit keeps its member's value.
    long a = fromLine, b = toLine;
    if (from && !ExchangeInteger(from, &a)) return;
    if (to && !ExchangeInteger(to, &b)) return;
    fromLine = a;
    toLine = b;
    done(1);
    return;
  }
  CResourceDialog::OnCommand(id);
}
