/*
 * Shows a report run's questions and progress as Qt dialogs built from resource templates. Each
 * question opens a modal dialog on the active window, preset from the caller's values, and copies
 * the answer back after OK. The wait dialog is different: it is created on first use, kept between
 * runs and not modal, and it receives its clicks when the run polls for a cancel. A confirmed
 * cancel therefore stays set until it is reset before the next run. Text passes between code page
 * 874 and Qt's strings at this border.
 */
#include "report/rwtdialogs_qt.h"

#include <map>

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>

#include "base/messages.h"
#include "data/company.h"
#include "shell/msgbox_qt.h"
#include "shell/uitext_qt.h"

namespace {

constexpr int kDialogOutput = 28418;
constexpr int kDialogFontSize = 28419;
constexpr int kDialogDebug = 28421;
constexpr int kDialogScope = 28422;
constexpr int kDialogWait = 28449;

QString tr2(const char* thai, const char* english) {
  return QString::fromUtf8(SessionLanguage() == 'E' ? english : thai);
}


// A control missing from the template yields the fallback, while text that is no number yields -1,
// which the scope dialog's lower limit of 1 then rejects. An emptied field is thus refused rather
// than replaced by the old value.
int readNumber(QLineEdit* edit, int fallback) {
  if (edit == nullptr) return fallback;
  bool ok = false;
  int v = edit->text().trimmed().toInt(&ok);
  return ok ? v : -1;
}

}  // namespace

const DialogTemplate& ReportDialogTemplate(int id, int width, int height) {
  if (const DialogTemplate* t = UiResources().FindDialog(id)) return *t;
  // Without a resource the dialog gets an empty frame, which is why the code using it tests
  // controls for null. The map is static because callers keep a reference; adding another id does
  // not move the entries already in it.
  static std::map<int, DialogTemplate> empty;
  DialogTemplate& t = empty[id];
  t.id = id;
  t.width = width;
  t.height = height;
  t.styles = {"popup", "caption", "modalframe"};
  return t;
}

// ---------------------------------------------------------------------------

COutputDlg::COutputDlg(int choice, QWidget* parent) : CResourceDialog(ReportDialogTemplate(kDialogOutput), parent) {
  // A choice without a button falls back to the first one: 1 looks up id 28502, while 7 would look
  // up 28508.
  QRadioButton* preset = radio(choice) ? radio(choice) : radio(1);
  if (preset) {
    preset->setChecked(true);
    preset->setFocus();
  }
}

QRadioButton* COutputDlg::radio(int choice) const { return ControlAs<QRadioButton>(28501 + choice); }

int COutputDlg::choice() const {
  for (int c = 1; c <= 3; ++c)
    if (radio(c) && radio(c)->isChecked()) return c;
  return 1;
}

// ---------------------------------------------------------------------------

CPrintScopeDlg::CPrintScopeDlg(RwtScopeRequest& request, QWidget* parent)
    : CResourceDialog(ReportDialogTemplate(kDialogScope), parent), request_(request) {
  auto set = [this](int id, const QString& text) {
    if (QLineEdit* e = edit(id)) e->setText(text);
  };
  set(28501, FromCp874(request.from));
  set(28509, FromCp874(request.to));
  std::string shown = request.condition;
  // 0xA0 is a no-break space in code page 874 and would look like an ordinary blank, so the field
  // shows it as a bullet (0x95). OnCommand turns it back before parsing and storing.
  for (char& c : shown)
    if (static_cast<unsigned char>(c) == 0xA0) c = static_cast<char>(0x95);
  set(28512, FromCp874(shown));
  if (QLineEdit* c = edit(28512)) {
    c->setMaxLength(256);
    c->setTextMargins(3, 0, 3, 0);
  }
  set(28513, QString::number(request.copies));
  set(28514, QString::number(request.iterations));
  set(28510, QString::number(request.firstPage));
  set(28511, QString::number(request.lastPage));
  for (int c = 1; c <= 3; ++c)
    if (auto* r = ControlAs<QRadioButton>(28501 + c)) {
      r->setChecked(c == request.output);
      // With a fixed output the buttons still show the choice but cannot be changed, and OnCommand
      // leaves request.output alone.
      r->setEnabled(!request.outputFixed);
    }
  // The bits are independent: mask 18 (2 + 16) enables the condition and both page fields, and the
  // focus then goes to the condition, the first enabled field in the list below.
  const int m = request.enableMask;
  auto enable = [this](int id, bool on) {
    if (QWidget* w = Control(id)) w->setEnabled(on);
  };
  enable(28501, m & 1);
  enable(28509, m & 1);
  enable(28512, m & 2);
  enable(28510, m & 16);
  enable(28511, m & 16);
  enable(28513, m & 4);
  enable(28514, m & 8);
  // The first enabled field gets the focus once.
  for (int id : {28501, 28512, 28510, 28513, 28514})
    if (QWidget* w = Control(id); w && w->isEnabled()) {
      w->setFocus();
      break;
    }
}

QLineEdit* CPrintScopeDlg::edit(int id) const { return ControlAs<QLineEdit>(id); }

void CPrintScopeDlg::OnCommand(int id) {
  if (id != 1) {
    CResourceDialog::OnCommand(id);
    return;
  }
  std::string cond = edit(28512) ? ToCp874(edit(28512)->text()) : std::string();
  for (char& c : cond)
    if (static_cast<unsigned char>(c) == 0x95) c = static_cast<char>(0xA0);
  // The condition and the numbers are checked before anything is stored, so a refused OK leaves
  // the run's request as it was.
  if ((request_.enableMask & 2) && !cond.empty() && request_.conditionParses && !request_.conditionParses(cond)) {
    if (edit(28512)) edit(28512)->setFocus();
    return;  // the parse showed 4002; the dialog stays open
  }
  // The order must match ids below, because the same index picks the field that gets the focus
  // after a bad number.
  int numbers[4] = {readNumber(edit(28513), request_.copies), readNumber(edit(28514), request_.iterations),
                    readNumber(edit(28510), request_.firstPage), readNumber(edit(28511), request_.lastPage)};
  const int ids[4] = {28513, 28514, 28510, 28511};
  for (int i = 0; i < 4; ++i)
    if (numbers[i] < 1 || numbers[i] > 999999) {
      if (edit(ids[i])) edit(ids[i])->setFocus();
      return;  // pages and counts lie between 1 and 999,999
    }
  if (!request_.outputFixed)
    for (int c = 1; c <= 3; ++c)
      if (auto* r = ControlAs<QRadioButton>(28501 + c); r && r->isChecked()) request_.output = c;
  // Disabled fields are not read back; the run keeps the values it passed in.
  if (request_.enableMask & 1) {
    request_.from = ToCp874(edit(28501)->text());
    request_.to = ToCp874(edit(28509)->text());
  }
  if (request_.enableMask & 2) request_.condition = cond;
  request_.copies = numbers[0];
  request_.iterations = numbers[1];
  request_.firstPage = numbers[2];
  request_.lastPage = numbers[3];
  // Reversed pages do not keep the dialog open: first 5 and last 3 are stored, the dialog closes,
  // and the run gets kRwtBadPages.
  result_ = request_.firstPage > request_.lastPage ? kRwtBadPages : 0;
  accept();
}

// ---------------------------------------------------------------------------

CFontSizeDlg::CFontSizeDlg(int enableMask, int choice, QWidget* parent)
    : CResourceDialog(ReportDialogTemplate(kDialogFontSize), parent) {
  // The choices 1, 2 and 4 are single bits, so each serves as its own mask.
  for (int c : {1, 2, 4})
    if (QRadioButton* r = radio(c)) r->setEnabled(enableMask & c);
  // A remembered paper that is not offered now gives way to the printer's own: mask 5 with choice
  // 2 ends at 4.
  if (!(enableMask & choice)) choice = 4;
  if (QRadioButton* r = radio(choice)) {
    r->setChecked(true);
    r->setFocus();
  }
}

QRadioButton* CFontSizeDlg::radio(int choice) const {
  int id = choice == 1 ? 28524 : choice == 2 ? 28525 : 28526;
  return ControlAs<QRadioButton>(id);
}

int CFontSizeDlg::choice() const {
  for (int c : {1, 2, 4})
    if (radio(c) && radio(c)->isChecked()) return c;
  return 4;
}

// ---------------------------------------------------------------------------

CPrintWaitDlg::CPrintWaitDlg(QWidget* parent) : CResourceDialog(ReportDialogTemplate(kDialogWait), parent) {
  // Printing goes on while this dialog is open, so it must not block the run.
  setModal(false);
  // Must be read before OnMore, whose folding fixes a smaller height; unfolding returns to this
  // value.
  fullHeight_ = height();
  OnMore();  // starts folded, as a click on "More >>" leaves it
}

QPushButton* CPrintWaitDlg::cancelButton() const { return ControlAs<QPushButton>(2); }
QPushButton* CPrintWaitDlg::moreButton() const { return ControlAs<QPushButton>(28571); }

// Other ids are dropped rather than passed to the base class, so Enter (id 1) cannot close the
// dialog during a print.
void CPrintWaitDlg::OnCommand(int id) {
  if (id == 28570) OnPause();
  else if (id == 28571) OnMore();
  else if (id == 2) reject();
}

void CPrintWaitDlg::OnMore() {
  expanded_ = !expanded_;
  QPushButton* more = moreButton();
  for (int id : {28564, 28565, 28566})
    if (QWidget* w = Control(id)) w->setVisible(expanded_);
  if (more) {
    more->setText(expanded_ ? "More <<" : "More >>");
    // Folded, the dialog ends 6 pixels below the button, which cuts off the area of the three
    // hidden text lines.
    setFixedHeight(expanded_ ? fullHeight_ : more->geometry().bottom() + 6);
  }
}

void CPrintWaitDlg::OnPause() {
  // The box is modal and returns only when closed. A click on Pause delivered by the pumping in
  // IsCancelled therefore holds the run inside that call until the user continues.
  QMessageBox::information(this, windowTitle(), tr2("พิมพ์ต่อ?", "Continue?"));
  if (QWidget* pause = Control(28570)) pause->setFocus();
}

// Qt also calls this for Esc and for closing the window. It asks first and then only records the
// cancel: QDialog::reject is not called, so the dialog stays visible until WaitHide, and the run
// learns of the cancel from IsCancelled.
void CPrintWaitDlg::reject() {
  if (cancelled_) return;
  if (AskMessageDefault(302, true) != 1) return;  // Cancel: printing goes on
  if (QPushButton* cancel = cancelButton()) {
    cancel->setEnabled(false);
    cancel->setText(tr2("รอสักครู่...", "Wait..."));
  }
  // Lets the disabled button and its new text be painted before control returns to the run.
  PumpDialogMessages(this);
  cancelled_ = true;
}

void CPrintWaitDlg::SetLines(const std::string& piece) {
  auto* a = ControlAs<QLineEdit>(28564);
  auto* b = ControlAs<QLineEdit>(28565);
  auto* c = ControlAs<QLineEdit>(28566);
  if (!a || !b || !c) return;
  // Scrolls upwards, oldest first, so that no line is overwritten before it is copied: A, B, C
  // with the new piece D becomes B, C, D.
  a->setText(b->text());
  b->setText(c->text());
  c->setText(FromCp874(piece));
}

void CPrintWaitDlg::SetCounters(const std::string& copies, int page, long line) {
  if (auto* e = ControlAs<QLineEdit>(28569)) e->setText(QString::fromStdString(copies));
  if (auto* e = ControlAs<QLineEdit>(28567)) e->setText(QString::number(page));
  if (auto* e = ControlAs<QLineEdit>(28568)) e->setText(QString::number(line));
}

bool CPrintWaitDlg::IsCancelled() {
  // Pumping comes before the test so that a click already waiting counts in this call. The run has
  // to call this regularly, or the buttons do not react while it prints.
  PumpDialogMessages(this);
  return cancelled_;
}

void CPrintWaitDlg::ResetCancel() {
  // Left set, the flag would stop the next run at its first poll, and reject would return without
  // asking.
  cancelled_ = false;
  if (QPushButton* cancel = cancelButton()) {
    cancel->setEnabled(true);
    // reject has overwritten the caption, so it is fetched from the template again, with "Cancel"
    // when the template has no such button.
    cancel->setText(QString::fromStdString(ReportDialogTemplate(kDialogWait).FindControl(2)
                                               ? ReportDialogTemplate(kDialogWait).FindControl(2)->text
                                               : std::string("Cancel")));
  }
}

// ---------------------------------------------------------------------------

CRwtDebugDlg::CRwtDebugDlg(const std::string& mainLine, const std::string& secondLine, QWidget* parent)
    : CResourceDialog(ReportDialogTemplate(kDialogDebug), parent) {
  if (auto* a = ControlAs<QLabel>(28507)) a->setText(FromCp874(mainLine));
  if (auto* b = ControlAs<QLabel>(28508)) b->setText(FromCp874(secondLine));
}

// Delivers the waiting events of the whole application, user input included, and not just those of
// the dialog passed in.
void PumpDialogMessages(QDialog*) { QApplication::processEvents(QEventLoop::AllEvents); }

// ---------------------------------------------------------------------------

QtReportDialogs::~QtReportDialogs() { delete wait_; }

bool QtReportDialogs::AskOutput(int* choice) {
  COutputDlg d(*choice, QApplication::activeWindow());
  if (d.exec() != QDialog::Accepted) return false;
  *choice = d.choice();
  return true;
}

int QtReportDialogs::AskScope(RwtScopeRequest& request) {
  CPrintScopeDlg d(request, QApplication::activeWindow());
  d.exec();
  return d.result();
}

bool QtReportDialogs::AskPaper(int enableMask, int* choice) {
  // Starts from the paper last confirmed here, not from the caller's *choice; Cancel changes
  // neither.
  CFontSizeDlg d(enableMask, lastPaper_, QApplication::activeWindow());
  if (d.exec() != QDialog::Accepted) return false;
  *choice = lastPaper_ = d.choice();
  return true;
}

bool QtReportDialogs::AskSaveFile(std::string* path) {
  QFileDialog d(QApplication::activeWindow());
  d.setAcceptMode(QFileDialog::AcceptSave);
  d.setDefaultSuffix("txt");
  // Turning this option off makes Qt ask before an existing file is replaced. The default suffix
  // above turns a typed "sales" into "sales.txt".
  d.setOption(QFileDialog::DontConfirmOverwrite, false);
  d.selectFile(FromCp874(*path));
  if (d.exec() != QDialog::Accepted || d.selectedFiles().isEmpty()) return false;
  *path = ToCp874(d.selectedFiles().front());
  return true;
}

void QtReportDialogs::ShowPrompt(const std::string& text) {
  QMessageBox::information(QApplication::activeWindow(), QString(), FromCp874(text));
}

CPrintWaitDlg* QtReportDialogs::waitDialog() {
  if (!wait_) wait_ = new CPrintWaitDlg(QApplication::activeWindow());
  return wait_;
}

void QtReportDialogs::WaitShow() {
  CPrintWaitDlg* wait = waitDialog();
  // Only the first show records where to return; a repeated call while the dialog is visible would
  // otherwise replace the clerk's window and field with the wait dialog's own.
  if (!wait->isVisible()) {
    returnWindow_ = QApplication::activeWindow() != wait ? QApplication::activeWindow() : nullptr;
    returnFocus_ = QApplication::focusWidget();
  }
  wait->show();
}
void QtReportDialogs::WaitHide() {
  if (!wait_ || !wait_->isVisible()) return;
  wait_->hide();
  // A hidden box hands the activation to nobody: without this the window
  // keys (F5 among them) reach nothing until the clerk clicks a window.
  if (returnWindow_ && returnWindow_->isVisible() &&
      (QApplication::activeWindow() == nullptr || QApplication::activeWindow() == wait_)) {
    // Reached only if no window or the wait dialog itself is active, so a window the user has
    // switched to meanwhile keeps the activation.
    returnWindow_->activateWindow();
    if (returnFocus_ && returnFocus_->isVisible()) returnFocus_->setFocus(Qt::ActiveWindowFocusReason);
  }
  returnWindow_ = nullptr;
  returnFocus_ = nullptr;
}
void QtReportDialogs::WaitCounters(const std::string& copies, int page, long line) {
  // May create the dialog but does not show it; that is left to WaitShow.
  waitDialog()->SetCounters(copies, page, line);
}
void QtReportDialogs::WaitPiece(const std::string& piece) { waitDialog()->SetLines(piece); }
// Before the wait dialog exists this returns false without pumping any events.
bool QtReportDialogs::WaitCancelled() { return wait_ && wait_->IsCancelled(); }
void QtReportDialogs::WaitReset() {
  if (wait_) wait_->ResetCancel();
}
bool QtReportDialogs::Debug(const std::string& mainLine, const std::string& secondLine) {
  CRwtDebugDlg d(mainLine, secondLine, QApplication::activeWindow());
  return d.exec() == QDialog::Accepted;
}
