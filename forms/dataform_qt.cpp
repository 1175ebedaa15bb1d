#include "forms/dataform_qt.h"

#include "shell/helpviewer_qt.h"
#include "shell/mainframe_qt.h"

#include "engine/date4.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMdiArea>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <set>
#include <vector>

#include "base/messages.h"
#include "base/postedcommands.h"
#include "base/textutil.h"
#include "data/actlog.h"
#include "data/company.h"
#include "data/filter.h"
#include "data/recordlock.h"
#include "forms/dateedit.h"
#include "forms/fieldedit_qt.h"
#include "forms/recinfo_qt.h"
#include "forms/subscreen_qt.h"
#include "shell/calcresult_qt.h"
#include "shell/msgbox_qt.h"
#include "shell/pagetab_qt.h"
#include "shell/resources_qt.h"
#include "shell/rights.h"
#include "shell/modules.h"
#include "shell/windowrights.h"
#include "shell/uitext_qt.h"

namespace {

constexpr int kLibSaveQuestion = 1311;
constexpr int kLibCancelQuestion = 1312;
constexpr int kLibDeleteQuestion = 1313;
constexpr int kIsCannotLock = 601;
constexpr int kLogAdded = 560;
constexpr int kLogChanged = 561;
constexpr int kLogDeleted = 563;
constexpr int kLibNoAddRight = 1020;
constexpr int kLibNoEditRight = 1021;
constexpr int kLibNoDeleteRight = 1022;
constexpr int kLibNoPrintRight = 1023;
constexpr int kLibNoCancelRight = 1018;
constexpr int kLibNoApproveRight = 9810;
// The approval commands of the document forms: approve this, take the
// approval back, approve a range.
constexpr int kCmdApproveThis = 53520;
constexpr int kCmdCancelApproveThis = 53521;
constexpr int kCmdApproveRange = 53522;
constexpr int kLibEditNotAllowed = 5639;
constexpr int kRangeStop = 90;
constexpr int kLibKeyNotFound = 1031;
constexpr int kLibShowFollowing = 1633;
constexpr int kLibBadCondition = 9125;
constexpr int kLibTooManyGrids = 9126;
constexpr int kEnteringGrid = 88888;  // a grid entered from the header being saved
constexpr int kVkF13 = 124;  // grid keys: add, edit and delete a row, store it
constexpr int kVkF14 = 125;
constexpr int kVkF15 = 126;
constexpr int kVkF19 = 130;
constexpr int kVkF23 = 134;  // the grid's first row
constexpr int kVkF24Last = 135;  // the range filter's verdict at the range's ends

// The record buffer's deletion mark taken off; nothing is written.
void ClearDeletionMark(DATA4* table) {
  if (table != nullptr && d4deleted(table)) d4record(table)[0] = ' ';
}

bool IsInput(const FieldDesc& d) { return d.kind >= kFieldEdit && d.kind <= kFieldRadio; }

// The form whose frame is being restored, maximised or minimised: the frame
// hides and shows itself on the way, which takes the focus from the field
// and hands it back. That is no leaving or entering of the field: no check
// of it runs, and what was typed in it still counts as typed.
const CDataForm* g_frameChangingState = nullptr;

// The forms made and not yet closed or destroyed.
std::set<const CDataForm*>& OpenForms() {
  static std::set<const CDataForm*> open;
  return open;
}

// The form's pane in its frame: the form fills it, and scrolls when the
// frame is smaller than the form's least size. It asks for the form's own
// size, takes no focus, and leaves the keys to the form and the frame.
class FormScroller : public QScrollArea {
 public:
  explicit FormScroller(CDataForm* form) {
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::NoFocus);
    setWidgetResizable(true);
    setWidget(form);
    // A field reached by Tab or by the program comes into view; not while
    // the window opens, which shows the form from its top left corner. A
    // browsing window scrolls only to a field whose start is out of view:
    // the focus handed to a field as it opens or is activated leaves the
    // form where it is.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
      if (opening_ || now == nullptr || widget() == nullptr || !widget()->isAncestorOf(now) || !isVisible()) return;
      auto* form = qobject_cast<CDataForm*>(widget());
      if (form != nullptr && form->GetMode() == 0) {
        if (old == nullptr || !form->isAncestorOf(old)) return;
        if (viewport()->rect().contains(now->mapTo(viewport(), QPoint(0, 0)))) return;
      }
      ensureWidgetVisible(now);
    });
  }
  // The window opens, or changes between maximised and not: once what
  // that started has run, the form shows from its top left corner, where
  // its first fields are; a field being entered stays in view.
  void Opening() {
    opening_ = true;
    QTimer::singleShot(0, this, [this] {
      horizontalScrollBar()->setValue(horizontalScrollBar()->minimum());
      verticalScrollBar()->setValue(verticalScrollBar()->minimum());
      opening_ = false;
      auto* form = qobject_cast<CDataForm*>(widget());
      QWidget* focus = QApplication::focusWidget();
      if (form != nullptr && form->GetMode() != 0 && focus != nullptr && form->isAncestorOf(focus))
        ensureWidgetVisible(focus);
    });
  }
  QSize sizeHint() const override {
    return widget() != nullptr ? widget()->sizeHint() : QScrollArea::sizeHint();
  }

 protected:
  void keyPressEvent(QKeyEvent* event) override { event->ignore(); }

 private:
  bool opening_ = false;
};

}  // namespace

// --- CDataFrame -------------------------------------------------------------

CDataFrame::CDataFrame(QWidget* parent) : QMdiSubWindow(parent) {
  resize(600, 300);
  // A click on a part of the frame that takes no focus (its toolbar, the
  // form's background) leaves the focus where it is: taken by the frame, it
  // was handed back to the field at once, and the field's or the grid
  // editor's leaving ran in between (a check refused again, a new row
  // checked by the click on Cancel).
  setFocusPolicy(Qt::TabFocus);
  connect(this, &QMdiSubWindow::windowStateChanged, this, [this](Qt::WindowStates before, Qt::WindowStates now) {
    if (form_ != nullptr && (before & Qt::WindowActive) != (now & Qt::WindowActive))
      form_->FrameActivated((now & Qt::WindowActive) != 0);
  });
}

void CDataFrame::SetForm(CDataForm* form) {
  form_ = form;
  formPane_ = new FormScroller(form);
  setWidget(formPane_);
  connect(form, &CDataForm::closeRequested, this, &QWidget::close, Qt::QueuedConnection);
  connect(form, &CDataForm::titleChanged, this, &QWidget::setWindowTitle);
}

void CDataFrame::closeEvent(QCloseEvent* event) {
  if (form_ != nullptr && !form_->CanClose()) {
    event->ignore();
    return;
  }
  QMdiSubWindow::closeEvent(event);
  if (form_ != nullptr && event->isAccepted()) OpenForms().erase(form_);
}

void CDataFrame::changeEvent(QEvent* event) {
  if (form_ == nullptr || event->type() != QEvent::WindowStateChange) {
    QMdiSubWindow::changeEvent(event);
    return;
  }
  QPointer<QWidget> focus = QApplication::focusWidget();
  if (focus != nullptr && !form_->isAncestorOf(focus)) focus = nullptr;
  const CDataForm* outer = g_frameChangingState;
  g_frameChangingState = form_;
  QMdiSubWindow::changeEvent(event);
  // The field keeps the focus it had, unless the frame went out of sight.
  if (focus != nullptr && !focus->hasFocus() && focus->isVisible() && !isMinimized()) focus->setFocus();
  g_frameChangingState = outer;
  const Qt::WindowStates before = static_cast<QWindowStateChangeEvent*>(event)->oldState();
  if (((before & Qt::WindowMaximized) != 0) != isMaximized() && !isMinimized())
    if (auto* pane = dynamic_cast<FormScroller*>(formPane_)) pane->Opening();
  const bool was = (before & Qt::WindowMinimized) != 0;
  const bool is = isMinimized();
  if (was != is) form_->FrameMinimised(is);
}

void CDataFrame::moveEvent(QMoveEvent* event) {
  QMdiSubWindow::moveEvent(event);
  if (form_ != nullptr) emit form_->frameMoved();
}

void CDataFrame::showEvent(QShowEvent* event) {
  QMdiSubWindow::showEvent(event);
  QMdiArea* area = mdiArea();
  if (opened_ || area == nullptr) return;
  opened_ = true;
  if (auto* pane = dynamic_cast<FormScroller*>(formPane_)) pane->Opening();
  FitToScreen(area);
  if (opening_ == Opening::kMaximiseWhenDue) {
    if (!isMaximized() && OpensMaximised(area, this)) showMaximized();
  } else if (opening_ == Opening::kCentreOnSmallScreen && IsSmallScreenArea(area) && !isMaximized()) {
    const QSize room = area->viewport()->size();
    move(std::max(0, (room.width() - width()) / 2), std::max(0, (room.height() - height()) / 2));
  }
}

void CDataFrame::FitToScreen(const QMdiArea* area) {
  if (form_ == nullptr || isMaximized()) return;
  if (!form_->ScreenSize().isValid()) return;
  // The form's hint is its screen's size; the frame's adds the title bar,
  // the borders and the toolbar.
  const QSize room = area->viewport()->size();
  resize(sizeHint().boundedTo(room));
  // Inside the area, title bar included.
  move(std::clamp(x(), 0, std::max(0, room.width() - width())), std::clamp(y(), 0, std::max(0, room.height() - height())));
}

bool IsSmallScreenArea(const QMdiArea* area) {
  const auto* client = qobject_cast<const CMdiClient*>(area);
  return client != nullptr && client->SmallScreen();
}

bool FrameChangingState(const QWidget* w) {
  return g_frameChangingState != nullptr && w != nullptr && g_frameChangingState->isAncestorOf(w);
}

bool OpensMaximised(const QMdiArea* area, const QMdiSubWindow* opening) {
  if (area == nullptr) return false;
  if (IsSmallScreenArea(area)) return true;
  for (const QMdiSubWindow* w : area->subWindowList())
    if (w != opening && w->isVisible() && w->isMaximized()) return true;
  return false;
}

// --- CDataForm --------------------------------------------------------------

CDataForm::CDataForm(QWidget* parent) : QWidget(parent) {
  InitFormDatabase(formDb, this);
  db = &formDb;
  OpenForms().insert(this);
}

bool CDataForm::IsOpen(const CDataForm* form) { return OpenForms().count(form) != 0; }

namespace {
// The key of the record each form was last asked to delete: a grid row's
// delete event may blank the code before the deletion is logged.
std::map<const CDataForm*, std::string>& DeleteKeys() {
  static std::map<const CDataForm*, std::string> keys;
  return keys;
}
}  // namespace

CDataForm::~CDataForm() {
  OpenForms().erase(this);
  DeleteKeys().erase(this);
  // Controls go before the engine their fields belong to.
  for (auto& f : fields) f->control = nullptr;
  anchored_.clear();
  if (currentTable != nullptr) RemoveRangeFilter();
  ClearKeyRange();
  qDeleteAll(findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
  listHolder.reset();
  fields.clear();
  columns.clear();
  currentTable = nullptr;
  CloseFormDatabase(formDb);
}

int CDataForm::CanClose() {
  if (mode == 0 || mode == 4) return 1;
  RecordCancel();
  return mode == 0 ? 1 : 0;
}

int CDataForm::BeforeAdd() {
  if (currentTable != nullptr) {
    d4blank(currentTable);
    RefreshDbfRelation(currentTable);
  }
  return 1;
}
int CDataForm::BeforeEdit() { return 1; }
int CDataForm::OnAdd() { return kOpDefault; }
int CDataForm::OnEdit() { return kOpDefault; }
int CDataForm::BeforeDelete() { return 1; }
int CDataForm::OnDelete() { return kOpDefault; }
void CDataForm::OnEsc() {}
void CDataForm::OnParamEsc() {}
void CDataForm::OpenHelp(const std::string& topic) { ShowHelpTopic(topic); }

namespace {
// The books forms were opened on, kept for the program's life: a form's
// database object names its book by pointer, and the menu's current book
// is forgotten once the window is open.
const char* BookKeyText(const char* book) {
  static std::set<std::string> books;
  return books.insert(book != nullptr ? book : "").first->c_str();
}
}  // namespace

bool CDataForm::FirstUpdate() {
  if (opened_) return true;
  // The form opens in the launch of its command, with its book still named:
  // the module record and the book are the form's identity for the rights,
  // the authorisations and the activity log.
  const char* book = GetMenuDocType();
  formDb.branchCode = BookKeyText(book);
  if (const ModuleRecord* module = FindModuleByCommand(CurrentCommand())) formDb.moduleCode = module->code;
  // The program opens no window before a user logged in; a form run outside
  // a session (a tool, a test of the form itself) keeps every right.
  if (!IsBlankText(CurrentUser().userId, 8)) CommandWindowRights(CurrentCommand(), book, rights.data());
  if (OpenCompanyData(&formDb) != 0) {
    emit closeRequested();
    return false;
  }
  opened_ = true;
  return true;
}

int CDataForm::SetMode(int newMode) {
  int old = mode;
  mode = newMode;
  return old;
}

bool CDataForm::IsNoRecord() const { return currentTable == nullptr || d4recNo(currentTable) < 1; }

void CDataForm::SetTitleText(const std::string& code, const std::string& text) {
  title = code.substr(0, 2) + " - " + text;
  emit titleChanged(FromCp874(title));
}

void CDataForm::SetTitleFromResource(int stringId) {
  title = ToCp874(ResourceString(stringId));
  emit titleChanged(FromCp874(title));
}

int CDataForm::FieldEditState(int controlId) const {
  FieldDesc* d = FindFieldById(controlId);
  return d != nullptr ? d->editState : -1;
}

void CDataForm::PostCommand(int command) {
  const long ticket = QueuePostedCommand(command);
  QTimer::singleShot(0, this, [this, command, ticket] {
    if (!TakePostedCommand(ticket)) return;  // an error dropped it
    RunCommand(command);
  });
}

namespace {
BrowseListRunner& BrowseListHook() {
  static BrowseListRunner runner;
  return runner;
}
InquiryPrompt& InquiryHook() {
  static InquiryPrompt prompt;
  return prompt;
}
RecordInfoRunner& RecordInfoHook() {
  static RecordInfoRunner runner;
  return runner;
}

// Commands every window shares that write nothing: the Search button's
// list, a search by name, bar code or date, the voucher of a document, the
// record's information, leaving a parameter entry.
constexpr int kCmdSearchMenu = 53539;
constexpr int kCmdSearchByName = 53613;
constexpr int kCmdSearchByBarCode = 53614;
constexpr int kCmdOpenJournal = 53619;
constexpr int kCmdChangeCodeKey = 53551;  // Change Code from a key or a menu
constexpr int kCmdPrintLastKey = 53600;   // Alt+P, Alt+2 .. Alt+9: the Print menu's entries

bool IsSharedReadOnly(int command) {
  switch (command) {
    case kCmdSearchMenu:
    case kCmdSearchByName:
    case kCmdSearchByBarCode:
    case kCmdOpenJournal:
    case kCmdRecordInfo:
    case kCmdParamEsc: return true;
    default: return false;
  }
}

// The commands the rule below names itself.
bool IsSharedCommand(int command) {
  switch (command) {
    case kCmdAdd:
    case kCmdEdit:
    case kCmdEditKey:
    case kCmdDelete:
    case kCmdSave:
    case kCmdSaveResume:
    case kCmdParamEntry:
    case kCmdCancel:
    case kCmdFirst:
    case kCmdPrevious:
    case kCmdNext:
    case kCmdLast:
    case kCmdBrowseList:
    case kCmdBrowseListFromStart:
    case kCmdChangeCode:
    case kCmdChangeCodeKey:
    case kCmdInquiry:
    case kCmdFindKey:
    case kCmdCancelDocument:
    case kCmdPrint:
    case kCmdPrintMenu:
    case kCmdApproveThis:
    case kCmdCancelApproveThis:
    case kCmdApproveRange: return true;
    default: return IsSharedReadOnly(command) || (command >= kCmdPrintFirst && command <= kCmdPrintLastKey);
  }
}

// The state rule of a command; rights false leaves the right bytes out.
bool CommandRule(const CDataForm& form, int command, bool rights) {
  const int mode = form.GetMode();
  const bool record = !form.IsNoRecord();
  auto right = [&](int byte) { return !rights || form.rights[static_cast<size_t>(byte)] != 0; };
  if (const int byte = form.WritingCommandRight(command); byte >= 0)
    return (form.WritingCommandInAnyMode(command) || (mode == 0 && record)) && right(byte);
  if (form.IsReadOnlyCommand(command) || IsSharedReadOnly(command)) return true;
  if (command >= kCmdPrintFirst && command <= kCmdPrintLastKey) return right(kRightPrint);
  switch (command) {
    case kCmdAdd: return (mode == 0 || mode == 1) && right(kRightAdd);
    case kCmdEdit:
    case kCmdEditKey: return (mode == 0 || mode == 2) && right(kRightEdit) && record;
    case kCmdDelete: return (mode == 0 || mode == 3) && right(kRightDelete) && record;
    case kCmdSave: return mode == 1 || mode == 2 || mode == 4;
    case kCmdCancel: return mode != 0;
    case kCmdFirst:
    case kCmdPrevious:
    case kCmdNext:
    case kCmdLast:
    case kCmdBrowseList:
    case kCmdBrowseListFromStart:
    case kCmdChangeCode:
    case kCmdChangeCodeKey:
    case kCmdInquiry:
    case kCmdFindKey: return mode == 0 && record;
    case kCmdCancelDocument: return mode == 0 && right(kRightCancelDoc) && record;
    case kCmdPrint: return mode == 0 && right(kRightPrint) && record;
    case kCmdPrintMenu: return mode == 0;
    case kCmdApproveThis:
    case kCmdCancelApproveThis:
    case kCmdApproveRange: return mode == 0 && right(kRightApprove) && record;
    case kCmdSaveResume: return true;
    // Editing, then its parameter entry.
    case kCmdParamEntry: return right(kRightEdit);
    // A command no rule knows may write: it needs the edit right.
    default: return right(kRightEdit);
  }
}
}  // namespace

namespace {
FormGridFactory& GridFactory() {
  static FormGridFactory factory;
  return factory;
}
}  // namespace
void SetFormGridFactory(FormGridFactory factory) { GridFactory() = std::move(factory); }

void SetBrowseListRunner(BrowseListRunner runner) { BrowseListHook() = std::move(runner); }

int RunBrowseListDialog(CDataForm& form, LookupDesc& list, bool fromStart) {
  return BrowseListHook() ? BrowseListHook()(form, list, fromStart) : 0;
}
void SetInquiryPrompt(InquiryPrompt prompt) { InquiryHook() = std::move(prompt); }
void SetRecordInfoRunner(RecordInfoRunner runner) { RecordInfoHook() = std::move(runner); }

void CDataForm::OnRecordInfo() {
  if (RecordInfoHook()) {
    RecordInfoHook()(*this);
    return;
  }
  CRecInfoDlg dialog(this);
  dialog.exec();
}

bool CDataForm::CommandEnabled(int command) const {
  const int own = OwnCommandState(command);
  return own >= 0 ? own == 1 : CommandRule(*this, command, true);
}

bool CDataForm::CommandChecked(int command) const {
  switch (command) {
    case kCmdAdd: return mode == 1;
    case kCmdEdit: return mode == 2;
    case kCmdDelete: return mode == 3;
    default: return false;
  }
}

bool CDataForm::RunCommand(int command) {
  if (!CommandEnabled(command)) {
    // A command of the window's own that no rule knows: refused unseen, as
    // one the form does not take.
    if (!KnowsCommand(command)) return false;
    // Refused by a right alone: the command itself says which right.
    const bool rightOnly = CommandRule(*this, command, false) &&
                           (WritingCommandRight(command) >= 0 || command == kCmdAdd || command == kCmdEdit || command == kCmdEditKey ||
                            command == kCmdDelete || command == kCmdPrint || command == kCmdCancelDocument ||
                            command == kCmdApproveThis || command == kCmdCancelApproveThis ||
                            command == kCmdApproveRange);
    if (!rightOnly) return true;
    if (WritingCommandRight(command) >= 0) {
      AllowWritingCommand(command);
      return true;
    }
    switch (command) {
      case kCmdAdd: CheckAddRight(); break;
      case kCmdEdit:
      case kCmdEditKey: CheckEditRight(); break;
      case kCmdDelete: CheckDeleteRight(); break;
      case kCmdPrint: CheckPrintRight(); break;
      case kCmdApproveThis:
      case kCmdCancelApproveThis:
      case kCmdApproveRange: CheckRight(kRightApprove, kLibNoApproveRight); break;
      default: CheckCancelDocRight(); break;
    }
    return true;
  }
  switch (command) {
    case kCmdAdd: RecordAdd(); break;
    case kCmdEdit: RecordEdit(); break;
    case kCmdEditKey: RecordEditKey(); break;
    case kCmdParamEntry: RecordParamEntry(); break;
    case kCmdDelete: RecordDelete(); break;
    case kCmdSave:
      commandOrigin = 1;
      RecordSave();
      if (gridMode == 0 && gridToResume < 0 && Grid(activeGrid) == nullptr) activeGrid = -1;
      break;
    case kCmdSaveResume: RecordSaveResume(); break;
    case kCmdCancel: RecordCancel(); break;
    case kCmdRecordInfo: OnRecordInfo(); break;
    case kCmdParamEsc: OnParamEsc(); break;
    case kCmdFirst:
    case kCmdPrevious:
    case kCmdNext:
    case kCmdLast:
      // A grid-mode form moves in grid 0 unless it is entering a row.
      if (gridMode == 1 && Grid(0) != nullptr) {
        if (Grid(0)->RowEditState() == 0) {
          static const int keys[] = {kVkF23, kVkUp, kVkDown, kVkF24Last};
          Grid(0)->SendKey(keys[command - kCmdFirst]);
        }
        break;
      }
      if (command == kCmdFirst) GoFirst();
      if (command == kCmdPrevious) GoPrevious();
      if (command == kCmdNext) GoNext();
      if (command == kCmdLast) GoLast();
      break;
    case kCmdBrowseList: BrowseList(false); break;
    case kCmdBrowseListFromStart: BrowseList(true); break;
    case kCmdInquiry: Inquiry(); break;
    case kCmdPrintMenu: emit printMenuRequested(); break;
    case kCmdPrint: OnPrintCommand(kCmdPrintFirst); break;
    default:
      if (!OnOtherCommand(command)) return false;
      break;
  }
  emit commandStatesChanged();
  return true;
}

void CDataForm::FrameMinimised(bool minimised) {
  if (minimised) {
    focusBeforeMinimise_ = focusWidget();
    checksEnabled = 0;
    return;
  }
  if (focusBeforeMinimise_ != nullptr && isAncestorOf(focusBeforeMinimise_)) focusBeforeMinimise_->setFocus();
  focusBeforeMinimise_ = nullptr;
  checksEnabled = 1;
}

void CDataForm::FrameActivated(bool active) {
  if (MessagePresenter* p = GetMessagePresenter()) {
    p->setModuleText(active ? TrimmedRight(formDb.moduleCode != nullptr ? formDb.moduleCode : "") : "---");
    if (mode == 0) p->setStatusText("");
  }
  checksEnabled = active ? 1 : 0;
  // A grid-mode form gives its grid the focus again.
  if (active && gridMode == 1 && Grid(0) != nullptr) Grid(0)->Window()->setFocus();
}

// --- Field entry ---------------------------------------------------------------

namespace {
// The text a field had on entry: numbers with all their decimals.
std::string EntryText(const FieldDesc& d, const std::string& shown) {
  if ((d.type == 'B' || d.type == 'N') && d.field != nullptr) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", d.decimals, f4double(d.field));
    return buf;
  }
  return shown;
}
}  // namespace

int CDataForm::FieldIndex(const QWidget* control) const {
  if (control == nullptr) return -1;
  for (size_t i = 0; i < fields.size(); ++i)
    if (fields[i]->control == control) return static_cast<int>(i);
  return -1;
}

QWidget* CDataForm::FirstFocusControl() const {
  if (firstFocus_ != nullptr && firstFocus_->isEnabled())
    if (FieldDesc* d = DescOf(firstFocus_); d != nullptr && d->editState != 0) return firstFocus_;
  for (auto& f : fields)
    if (f->control != nullptr && f->editState != 0 && IsInput(*f) && f->control->isEnabled()) return f->control;
  return nullptr;
}

// The fields a user can type into on the page that shows, first and last.
QWidget* CDataForm::FirstShownInput() const {
  QWidget* first = FirstFocusControl();
  if (first != nullptr && first->isVisible()) return first;
  for (auto& f : fields)
    if (f->control != nullptr && f->editState != 0 && IsInput(*f) && f->control->isEnabled() &&
        f->control->isVisible())
      return f->control;
  return nullptr;
}

QWidget* CDataForm::LastShownInput() const {
  for (auto it = fields.rbegin(); it != fields.rend(); ++it) {
    const FieldDesc& f = **it;
    if (f.control != nullptr && f.editState != 0 && IsInput(f) && f.control->isEnabled() && f.control->isVisible())
      return f.control;
  }
  return nullptr;
}

void CDataForm::FocusFirst() {
  int saved = checksEnabled;
  checksEnabled = 0;
  QWidget* target = nullptr;
  if (focusOnEdit_ != 0) {
    if (FieldDesc* d = FindFieldById(focusOnEdit_)) target = d->control;
    focusOnEdit_ = 0;
  }
  if (target == nullptr) target = FirstFocusControl();
  if (target != nullptr) target->setFocus();
  checksEnabled = saved;
}

void CDataForm::Refocus(FieldDesc& desc) {
  if (desc.page >= 1 && desc.page < kFirstSubScreenPage) ShowPage(desc.page - 1);
  int saved = checksEnabled;
  checksEnabled = 0;
  desc.control->setFocus();
  checksEnabled = saved;
}

// A date the calendar has, or none: a day that does not exist and a year
// that is no year are told, not only refused.
bool CDataForm::DateFits(FieldDesc& desc, const std::string& text) {
  if (desc.type != 'D') return true;
  const int refusal = DateRefusal(text);
  if (refusal == 0) return true;
  auto* edit = qobject_cast<QLineEdit*>(desc.control);
  const std::string shown = edit != nullptr ? ToCp874(edit->text()) : text;
  ShowLibMessage(kMsgError, refusal, shown.c_str());
  return false;
}

// A number the stored field can hold: one it would write as asterisks is
// refused, naming the field, and so is an edit's own overflow mark.
bool CDataForm::NumberFits(FieldDesc& desc, const std::string& text) {
  if ((desc.type != 'N' && desc.type != 'B') || desc.field == nullptr) return true;
  if (text.find('*') == std::string::npos && FieldHoldsNumber(desc.field, std::atof(text.c_str()))) return true;
  ShowLibMessage(kMsgError, kLibNumberTooLarge, text.c_str(), FieldDisplayName(desc).c_str(),
                 LargestEnterableNumber(desc).c_str());
  return false;
}

bool CDataForm::ChangedFromEntry(const FieldDesc& desc, const std::string& fieldText) const {
  return entryValue != EntryText(desc, fieldText) && desc.editState != 0 && desc.kind != kFieldStatic;
}

// Escape and Cancel do not take the focused field's text, so what was typed
// there is compared with what the field showed when it was entered.
bool CDataForm::TypedSinceEntry() const {
  const FieldDesc* desc = DescOf(lastFocused_);
  if (desc == nullptr || desc->editState == 0 || desc->kind == kFieldStatic || desc->kind == kFieldGrid) return false;
  auto shown = shownOnEntry_.find(lastFocused_);
  return shown != shownOnEntry_.end() && ControlValue(*desc) != shown->second;
}

bool CDataForm::ValidateField(FieldDesc& desc) {
  if (!checksEnabled || lastKey == kVkEscape) return true;
  if (desc.kind == kFieldCheckBox || desc.kind == kFieldGrid || desc.control == nullptr) return true;
  if (ShowsErrorItem(desc)) {
    // A stored value outside the list must be chosen again.
    Refocus(desc);
    return false;
  }
  std::string text = ControlValue(desc);
  if (!DateFits(desc, text)) {
    Refocus(desc);
    return false;
  }
  if (desc.validate != nullptr) {
    CallbackCall call{&text, desc.field, this, &desc};
    if (desc.validate(call) == 0) {
      Refocus(desc);
      return false;
    }
  }
  if (!NumberFits(desc, text)) {
    Refocus(desc);
    return false;
  }
  desc.entered = 1;
  StoreValue(desc, text);
  std::string stored = FieldShownText(desc);
  if (ChangedFromEntry(desc, stored)) dirty = 1;
  ShowRecord(1);
  if (desc.display != nullptr) {
    CallbackCall call{&stored, desc.field, this, &desc};
    desc.display(call);
  }
  if (desc.kind != kFieldComboBox) SetControlValue(desc, FieldShownText(desc));
  // Under a sub-screen the grids stay: filling one could move the table
  // whose new record the sub-screen is typing.
  if (redisplayRequest) ShowRecord(0, OpenSubScreen(*this) == nullptr ? 1 : 0);
  AfterFieldPassed(desc);
  return true;
}

// Edit state 8 sends the focus back to where the entry came from.
void CDataForm::AfterFieldPassed(FieldDesc& desc) {
  // Edit state 9 sends the next field's focus to the page's first field.
  if (desc.editState == 9 && tabCtrl_ != nullptr) {
    const int page = tabCtrl_->GetCurSel() + 1;
    for (auto& f : fields)
      if (f->page == page && f->control != nullptr && f->editState != 0 && IsInput(*f)) {
        QWidget* now = QApplication::focusWidget();
        if (now != nullptr && now != desc.control && DescOf(now) != nullptr) {
          // The focus already moved on: it goes to the page's first field now,
          // and the field it left is where edit state 8 returns to.
          refocusControl_ = now;
          QWidget* first = f->control;
          QTimer::singleShot(0, first, [first] { first->setFocus(); });
        } else {
          refocusControl_ = f->control;
          refocusFlag_ = 1;
        }
        break;
      }
  }
  if (desc.editState == 8 && refocusControl_ != nullptr) {
    QWidget* target = refocusControl_;
    refocusControl_ = nullptr;
    QTimer::singleShot(0, target, [target] { target->setFocus(); });
  }
}

void CDataForm::FieldEntered(FieldDesc& desc) {
  if (desc.kind == kFieldComboBox && desc.editState == 0) {
    setFocus();  // a fixed combo box is not entered
    return;
  }
  entryValue = EntryText(desc, FieldShownText(desc));
  bool canEnter = true;
  if (checksEnabled && desc.entryCheck != nullptr) {
    CallbackCall call{nullptr, desc.field, this, &desc};
    canEnter = desc.entryCheck(call) != 0;
  }
  refusedEntry_ = canEnter ? nullptr : desc.control;
  if (canEnter) {
    lastFocused_ = desc.control;
    if (MessagePresenter* p = GetMessagePresenter()) p->setStatusText(desc.prompt);
    if (desc.button != nullptr) desc.button->setEnabled(true);
    if (desc.linkButton != nullptr) desc.linkButton->setEnabled(true);
    UpdateToolbar();
  } else {
    // The field cannot be entered now: the focus moves on.
    desc.entered = 1;
    if (desc.button != nullptr) desc.button->setEnabled(false);
    if (desc.linkButton != nullptr) desc.linkButton->setEnabled(false);
    const Qt::KeyboardModifiers mods = QApplication::keyboardModifiers();
    if (desc.control == FirstFocusControl() && (mods & Qt::ShiftModifier) && !(mods & Qt::ControlModifier)) {
      if (lastFocused_ != nullptr) lastFocused_->setFocus();
    } else if (desc.editState == 2 || desc.editState == 3) {
      PostCommand(kCmdSaveResume);
    } else {
      lastKey = kVkTab;
      focusNextChild();
    }
  }
  if (desc.kind != kFieldComboBox) assignWithoutCheck = 0;
}

void CDataForm::DeferredCheck(FieldDesc& left) {
  if (mode == 0 || mode == 3 || saving_ || !checksEnabled) return;
  QWidget* focus = QApplication::focusWidget();
  // The focus went to another window (a box, another form): no check now.
  if (focus == nullptr || (focus != this && !isAncestorOf(focus))) return;
  // The focus is back on the field (a click that brought the window forward
  // hands it back): the field was not left, and a refused value is not
  // checked, nor refused, again.
  if (focus == left.control) return;
  const int from = FieldIndex(left.control);
  const int to = FieldIndex(focus);
  if (from < 0) return;
  if (to > from) lastKey = kVkTab;
  const bool leftRefused = left.control == refusedEntry_;
  if (to <= from + 1) {
    if (!leftRefused) ValidateField(left);
    return;
  }
  // A click jumped over fields: each one on the way is checked, against
  // its own text, as it was never entered.
  for (int i = from; i < to; ++i) {
    FieldDesc& f = *fields[static_cast<size_t>(i)];
    if (f.control == nullptr || f.editState == 0 || !IsInput(f) || (i == from && leftRefused)) continue;
    if (i > from) entryValue = EntryText(f, FieldShownText(f));
    if (!ValidateField(f)) return;
  }
}

void CDataForm::RunFieldSelectList(FieldDesc& desc, int key) {
  if (desc.selectList == nullptr) {
    OpenSelectList(desc, key);
    return;
  }
  std::string text = ControlValue(desc);
  lastKey = key;
  CallbackCall call{&text, desc.field, this, &desc};
  if (desc.selectList(call) == 0) return;
  StoreValue(desc, text);
  if (ChangedFromEntry(desc, FieldShownText(desc))) dirty = 1;
  ShowRecord();
  if (desc.kind == kFieldEditButton && desc.editState != 2 && desc.editState != 3 && desc.autoAdvance) {
    lastKey = kVkTab;
    QTimer::singleShot(0, this, [this] { focusNextChild(); });
  }
}

namespace {

// A key that would change a field's text: a printable character without
// Ctrl or Alt, Backspace, Delete.
bool TypesIntoField(const QKeyEvent& key) {
  if ((key.modifiers() & (Qt::ControlModifier | Qt::AltModifier)) != 0) return false;
  if (key.key() == Qt::Key_Backspace || key.key() == Qt::Key_Delete) return true;
  const QString typed = key.text();
  return std::any_of(typed.begin(), typed.end(), [](QChar ch) { return ch.unicode() >= 0x20 && ch.unicode() != 0x7F; });
}

}  // namespace

bool CDataForm::eventFilter(QObject* watched, QEvent* event) {
  FieldDesc* desc = DescOf(watched);
  if (desc == nullptr) return QWidget::eventFilter(watched, event);
  switch (event->type()) {
    case QEvent::ShortcutOverride: {
      // A field being entered keeps its list and link keys even where the
      // module window binds them to a command.
      auto* key = static_cast<QKeyEvent*>(event);
      const bool fieldKey = key->key() == Qt::Key_F6 || key->key() == Qt::Key_F7 || key->key() == Qt::Key_F24;
      if (mode != 0 && desc->kind != kFieldGrid && fieldKey && key->modifiers() == Qt::NoModifier) {
        event->accept();
        return true;
      }
      break;
    }
    case QEvent::KeyPress: {
      auto* key = static_cast<QKeyEvent*>(event);
      if (HandleFormKey(key, desc) || HandleFieldKey(key, *desc)) return true;
      lastKey = key->key() == Qt::Key_Escape ? kVkEscape : 0;
      // A field the record's edit holds (a page edit keeps the posted
      // amounts) takes no typing: what shows is what is kept.
      if (mode != 0 && desc->editState == 0 && qobject_cast<QLineEdit*>(desc->control) != nullptr &&
          TypesIntoField(*key))
        return true;
      break;
    }
    case QEvent::FocusIn: {
      ApplyColours(*desc);
      if (g_frameChangingState == this) break;
      // Back from another window (a box, a list) into the field it left:
      // the entry goes on as it was, what was typed still a change.
      const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
      if (mode != 0 && desc->control == lastFocused_ &&
          (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason))
        break;
      if (mode == 0) {
        // Fields are not entered in browse.
        QTimer::singleShot(0, this, [this] {
          if (mode == 0 && focusWidget() != nullptr && focusWidget() != this) setFocus();
        });
        return false;
      }
      if (refocusFlag_) {
        refocusFlag_ = 0;
        QWidget* target = refocusControl_;
        refocusControl_ = desc->control;
        if (target != nullptr) target->setFocus();
        return false;
      }
      if (currentTable == nullptr) return false;
      QWidget* control = desc->control;
      // Checks are off while the focus goes back to a refused field.
      if (checksEnabled) shownOnEntry_[control] = ControlValue(*desc);
      QTimer::singleShot(0, this, [this, control] {
        if (FieldDesc* d = DescOf(control); d != nullptr && control->hasFocus() && mode != 0) FieldEntered(*d);
      });
      break;
    }
    case QEvent::FocusOut: {
      ApplyColours(*desc);
      if (mode == 0 || g_frameChangingState == this) break;
      if (assignWithoutCheck) {
        StoreValue(*desc, ControlValue(*desc));
        desc->entered = 0;
        break;
      }
      if (!checksEnabled || saving_) break;
      const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
      if (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason) break;
      if (desc->kind == kFieldComboBox) {
        ValidateField(*desc);
        break;
      }
      QWidget* control = desc->control;
      QTimer::singleShot(0, this, [this, control] {
        if (FieldDesc* d = DescOf(control)) DeferredCheck(*d);
      });
      break;
    }
    default: break;
  }
  return QWidget::eventFilter(watched, event);
}

// Tab reaches the form's keys before it moves the focus.
bool CDataForm::event(QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    if ((key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) && HandleFormKey(key, nullptr)) return true;
  }
  return QWidget::event(event);
}

void CDataForm::keyPressEvent(QKeyEvent* event) {
  if (HandleFormKey(event, nullptr)) return;
  lastKey = event->key() == Qt::Key_Escape ? kVkEscape : 0;
  QWidget::keyPressEvent(event);
}

bool CDataForm::HandleFormKey(QKeyEvent* key, FieldDesc* desc) {
  const Qt::KeyboardModifiers mods = key->modifiers();
  const bool ctrl = mods & Qt::ControlModifier;
  if ((mods & Qt::AltModifier) && !ctrl && ActiveGrid() < 0) {
    // The rights are checked by the commands themselves, whichever way they come.
    switch (key->key()) {
      case Qt::Key_A: PostCommand(kCmdAdd); return true;
      case Qt::Key_E:
        focusOnEdit_ = 0;
        PostCommand(kCmdEditKey);
        return true;
      case Qt::Key_D: PostCommand(kCmdDelete); return true;
      case Qt::Key_T: RunCommand(kCmdFirst); return true;
      case Qt::Key_B: RunCommand(kCmdLast); return true;
      default: return false;
    }
  }
  if (key->key() == Qt::Key_Escape && (mode == 1 || mode == 2 || mode == 4)) lastKey = kVkEscape;
  if (key->key() == Qt::Key_F1) {
    if (!helpPage.empty()) {
      std::string topic = "::/" + helpPage;
      if ((mode == 1 || mode == 2) && desc != nullptr && desc->kind <= kFieldRadio &&
          !FieldHelpAnchor(*desc).empty())
        topic += "#" + FieldHelpAnchor(*desc);
      OpenHelp(topic);
    }
    return true;
  }
  if (mode == 0 && ((key->key() == Qt::Key_Tab && !ctrl) || (key->key() == Qt::Key_I && ctrl))) {
    RereadRecord();
    PostCommand(kCmdRecordInfo);
    return true;
  }
  if (mode == 4 && key->key() == Qt::Key_Escape) {
    OnParamEsc();
    return true;
  }
  if (mode != 0) {
    // Backwards out of the first field would leave the entry.
    if (key->key() == Qt::Key_Backtab && desc != nullptr && desc->control == FirstFocusControl()) return true;
    return false;
  }
  switch (key->key()) {
    case Qt::Key_F4:
    case Qt::Key_F3: {
      if (tabCtrl_ == nullptr || (mods & Qt::ShiftModifier) || (key->key() == Qt::Key_F4 && ctrl)) return false;
      const int to = tabCtrl_->GetCurSel() + (key->key() == Qt::Key_F4 ? 1 : -1);
      if (to >= 0 && to < tabCtrl_->GetItemCount()) ShowPage(to);
      return true;
    }
    case Qt::Key_Space: RereadRecord(); return true;
    case Qt::Key_PageDown: RunCommand(kCmdNext); return true;
    case Qt::Key_PageUp: RunCommand(kCmdPrevious); return true;
    case Qt::Key_End:
      if (!ctrl) return false;
      RunCommand(kCmdLast);
      return true;
    case Qt::Key_Home:
      if (!ctrl) return false;
      RunCommand(kCmdFirst);
      return true;
    default: return false;
  }
}

// The entry keys of a field: select lists, Enter, F9 and Esc.
bool CDataForm::HandleFieldKey(QKeyEvent* key, FieldDesc& desc) {
  if (mode == 0) return false;
  switch (key->key()) {
    case Qt::Key_F7: {
      if (!desc.link) return false;
      lastKey = kVkF7;
      ScreenCallback links = ResolveCallback("islnksl");
      if (links == nullptr) {
        OpenSelectList(desc, kVkF7);
        return true;
      }
      std::string text = ControlValue(desc);
      CallbackCall call{&text, desc.field, this, &desc};
      if (links(call) != 1) return true;
      StoreValue(desc, text);
      if (ChangedFromEntry(desc, FieldShownText(desc))) dirty = 1;
      ShowRecord();
      if (desc.kind == kFieldEditButton && desc.autoAdvance) {
        lastKey = kVkTab;
        QTimer::singleShot(0, this, [this] { focusNextChild(); });
      }
      return true;
    }
    case Qt::Key_Tab:
      // Tab out of the header's last field goes on into the lines; the
      // grid, taking the focus, saves the header first.
      if (key->modifiers() != Qt::NoModifier || (mode != 1 && mode != 2)) return false;
      if (FormGrid* grid = GridAfterHeader(desc)) {
        lastKey = kVkTab;
        grid->Window()->setFocus(Qt::TabFocusReason);
        return true;
      }
      // Out of the last field back to the first one, not on to whatever
      // the window holds after it (a list button).
      if (desc.control == LastShownInput()) {
        if (QWidget* first = FirstShownInput(); first != nullptr && first != desc.control) {
          lastKey = kVkTab;
          first->setFocus(Qt::TabFocusReason);
          return true;
        }
      }
      return false;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      // A grid keeps Enter for its rows: its empty row starts a new one.
      if (desc.kind == kFieldGrid) return false;
      if (desc.editState == 2 || desc.editState == 3) {
        PostCommand(kCmdSaveResume);
      } else {
        lastKey = kVkTab;
        focusNextChild();
      }
      return true;
    case Qt::Key_F6:
    case Qt::Key_F24: {
      // A date field keeps the key for its calendar.
      if (desc.type == 'D') return false;
      if (key->key() == Qt::Key_F6 && desc.kind != kFieldEditButton2 && desc.selectList == nullptr) return false;
      if (key->key() == Qt::Key_F24 && desc.kind != kFieldEditButton && desc.selectList == nullptr) return false;
      RunFieldSelectList(desc, key->key() == Qt::Key_F6 ? kVkF6 : kVkF24);
      return true;
    }
    case Qt::Key_F9: {
      if (mode == 3) return false;
      lastKey = kVkF9;
      if (mode == 2) {
        dirty = 1;
        if (desc.kind != kFieldCheckBox && desc.kind != kFieldGrid && desc.editState != 0) {
          std::string text = ControlValue(desc);
          if (!DateFits(desc, text)) {
            Refocus(desc);
            return true;
          }
          if (desc.validate != nullptr) {
            CallbackCall call{&text, desc.field, this, &desc};
            if (desc.validate(call) == 0) {
              Refocus(desc);
              return true;
            }
          }
          if (!NumberFits(desc, text)) {
            Refocus(desc);
            return true;
          }
          StoreValue(desc, text);
        }
      }
      PostCommand(kCmdSave);
      return true;
    }
    case Qt::Key_Escape:
      if (mode != 1 && mode != 2) return false;
      lastKey = kVkEscape;
      PostCommand(kCmdCancel);
      return true;
    default: return false;
  }
}

// --- Key range and moves ----------------------------------------------------------

namespace {
// key against ref over ref's length, bytes unsigned; a shorter key counts
// as padded with zero bytes.
int CompareOver(const std::string& key, const std::string& ref) {
  std::string k = key.substr(0, ref.size());
  k.resize(ref.size(), '\0');
  return std::memcmp(k.data(), ref.data(), ref.size());
}
}  // namespace

void CDataForm::ClearKeyRange() {
  if (rangeExpr_ != nullptr) expr4free(rangeExpr_);
  rangeExpr_ = nullptr;
  lowKey_.clear();
  highKey_.clear();
  chainedRoutine_ = nullptr;
  chainedData_ = nullptr;
}

void CDataForm::SetKeyRange(const std::string& low, const std::string& high) {
  ClearKeyRange();
  if (currentTable == nullptr || currentTag == nullptr) return;
  rangeExpr_ = expr4parse(currentTable, t4exprSource(currentTag));
  if (rangeExpr_ == nullptr) return;
  lowKey_ = low;
  highKey_ = high + '\xFF';
  if (X4FILTER* f = currentTable->pFilter; f != nullptr && f->routine != &RangeFilter) {
    chainedRoutine_ = f->routine;
    chainedData_ = f->data;
  }
}

void CDataForm::ApplyRangeFilter() {
  if (rangeExpr_ == nullptr || currentTable == nullptr) return;
  if (X4FILTER* f = currentTable->pFilter; f != nullptr && f->routine == &RangeFilter) return;
  SetDbfFilter(currentTable, &RangeFilter, this);
}

void CDataForm::RemoveRangeFilter() {
  if (currentTable == nullptr) return;
  X4FILTER* f = currentTable->pFilter;
  if (f == nullptr || f->routine != &RangeFilter) return;
  if (chainedRoutine_ != nullptr)
    SetDbfFilter(currentTable, chainedRoutine_, chainedData_);
  else
    ClearDbfFilter(currentTable);
}

// Keeps (30) the records inside the range and stops (90) at its ends. Going
// backwards, records above the range are passed over (40) until the range
// begins.
int CDataForm::RangeFilter(void* data) {
  auto* form = static_cast<CDataForm*>(data);
  const std::string key = ExpressionKeyText(form->rangeExpr_);
  form->rangeScratch = 0;
  const bool forward = form->navDirection > 0 && !d4eof(form->currentTable);
  if (CompareOver(key, form->lowKey_) < 0) return kRangeStop;
  if (CompareOver(key, form->highKey_) > 0) return forward ? kRangeStop : x4skipRecord;
  return form->chainedRoutine_ != nullptr ? form->chainedRoutine_(form->chainedData_) : x4keep;
}

// An empty range: the blank record, and its related records blank with it
// (they were left on whatever record the move stopped at).
void CDataForm::GoToNoRecord() {
  d4go(currentTable, 0);
  RefreshDbfRelation(currentTable);
}

bool CDataForm::RecordInKeyRange() {
  if (!HasKeyRange() || currentTable == nullptr) return true;
  if (IsNoRecord() || d4eof(currentTable)) return false;
  const std::string key = ExpressionKeyText(rangeExpr_);
  return CompareOver(key, lowKey_) >= 0 && CompareOver(key, highKey_) <= 0;
}

void CDataForm::GoFirst() {
  if (currentTable == nullptr) return;
  navDirection = 1;
  ApplyRangeFilter();
  int rc = HasKeyRange() ? SeekDbf(currentTable, lowKey_.c_str()) : GoTopDbf(currentTable);
  if (rc == kRangeStop || rc == r4eof || d4eof(currentTable)) GoToNoRecord();
  RemoveRangeFilter();
  ShowRecord();
}

void CDataForm::GoLast() {
  if (currentTable == nullptr) return;
  navDirection = -1;
  ApplyRangeFilter();
  int rc;
  if (HasKeyRange()) {
    // From the first key past the range, one record back.
    d4seek(currentTable, highKey_.c_str());
    rc = SkipDbf(currentTable, -1);
  } else {
    rc = GoBottomDbf(currentTable);
  }
  if (rc != 0) GoToNoRecord();
  RemoveRangeFilter();
  ShowRecord();
}

void CDataForm::GoNext() {
  if (currentTable == nullptr) return;
  navDirection = 1;
  ApplyRangeFilter();
  int rc = SkipDbf(currentTable, 1);
  RemoveRangeFilter();
  if (rc != 0 || d4eof(currentTable)) {
    GoLast();
    return;
  }
  ShowRecord();
}

int CDataForm::SkipRecords(long n) {
  if (currentTable == nullptr) return -1;
  navDirection = n < 0 ? -1 : 1;
  const long start = d4recNo(currentTable);
  ApplyRangeFilter();
  int rc = SkipDbf(currentTable, n);
  RemoveRangeFilter();
  if (rc != 0) {
    d4go(currentTable, start);
    RefreshDbfRelation(currentTable);
  }
  return rc;
}

void CDataForm::GoPrevious() {
  if (currentTable == nullptr) return;
  SkipRecords(-1);
  ShowRecord();
}

int CDataForm::SeekRecord(const std::string& key, const std::string& prefix) {
  if (currentTable == nullptr) return -1;
  const long kept = d4recNo(currentTable);
  navDirection = 1;
  const bool withPrefix = !prefix.empty();
  const std::string text = withPrefix ? prefix + key : key;
  if (withPrefix) ApplyRangeFilter();
  const int rc = SeekDbf(currentTable, text.c_str());
  if (withPrefix) RemoveRangeFilter();
  auto back = [&] {
    d4go(currentTable, kept);
    RefreshDbfRelation(currentTable);
  };
  // A grid-mode form shows the rows from the record found in its active grid.
  auto show = [&] {
    if (gridMode == 1 && Grid(activeGrid >= 0 ? activeGrid : 0) != nullptr) {
      // Filling the rows walks the table; the form stays on the record found.
      const long found = d4recNo(currentTable);
      Grid(activeGrid >= 0 ? activeGrid : 0)->ShowRecordRow(found);
      d4go(currentTable, found);
      RefreshDbfRelation(currentTable);
    } else
      ShowRecord();
  };
  if (rc == r4success) {
    show();
  } else if (rc == r4after && !d4eof(currentTable)) {
    bool outside = false;
    if (rangeExpr_ != nullptr) {
      const std::string found = ExpressionKeyText(rangeExpr_);
      outside = CompareOver(found, lowKey_) < 0 || CompareOver(found, highKey_) > 0;
    }
    if (outside) {
      ShowLibMessage(kMsgError, kLibKeyNotFound, key.c_str());
      back();
    } else if (ShowMessageBox(MessageFileKind::Library, kIconQuestion, 1, kButtonOk, kButtonCancel, -1, kLibShowFollowing) ==
               kButtonOk) {
      show();
    } else {
      back();
    }
  } else if (rc == r4eof || rc == kRangeStop || rc == r4after) {
    ShowLibMessage(kMsgError, kLibKeyNotFound, key.c_str());
    back();
  } else {
    back();
  }
  return rc;
}

void CDataForm::SelectTag(TAG4* tag) {
  currentTag = tag;
  if (currentTable != nullptr) d4tagSelect(currentTable, tag);
  FieldDesc* field = ListField();
  if (field == nullptr || ListLookup(*field) == nullptr) return;
  LookupSlot& slot = field->lookup->entries[0];
  if (slot.keys->count < 2) {
    slot.tags[0] = tag;
    return;
  }
  for (int k = std::min(slot.keys->count, kLookupKeys); k >= 1; --k)
    if (slot.tags[static_cast<size_t>(k - 1)] == tag) {
      activeKey = k;
      return;
    }
}

FieldDesc* CDataForm::ListField() {
  if (listField.empty()) return nullptr;
  FieldDesc* f = FindPageField(listField, false);
  if (f == nullptr) f = FindPageField(listField, true);
  if (f == nullptr) return nullptr;
  if (!listHolder) {
    listHolder = std::make_unique<FieldDesc>();
    listHolder->name = f->name;
    listHolder->page = f->page;
    listHolder->field = f->field;
    listHolder->controlId = nextControlId++;
  }
  return listHolder.get();
}

// The List lookup, read from the lookup library the first time; it shares
// the form's active key.
LookupDesc* CDataForm::ListLookup(FieldDesc& field) {
  if (!field.lookup || !field.lookup->entries[0].desc) {
    if (listLookup.empty() || LoadLookup(listLookup, field, 1) == nullptr) return nullptr;
  }
  LookupSlot& slot = field.lookup->entries[0];
  if (!slot.desc || !slot.keys || slot.table == nullptr) return nullptr;
  slot.keys->activeKey = &activeKey;
  return slot.desc.get();
}

void CDataForm::TakeListChoice(FieldDesc& field, bool applyRange) {
  LookupSlot& slot = field.lookup->entries[0];
  const long chosen = d4recNo(slot.table);
  navDirection = 1;
  if (applyRange) ApplyRangeFilter();
  GoDbf(currentTable, chosen);
  if (applyRange) RemoveRangeFilter();
  const int count = slot.keys->count;
  const int key = (count >= 3 && activeKey == 3) ? 3 : (activeKey != 2 || count < 2) ? 1 : 2;
  if (TAG4* tag = slot.tags[static_cast<size_t>(key - 1)]) {
    currentTag = tag;
    d4tagSelect(currentTable, tag);
  }
}

void CDataForm::BrowseList(bool fromStart) {
  if (mode != 0 || currentTable == nullptr) return;
  FieldDesc* field = ListField();
  if (field == nullptr) return;
  LookupDesc* list = ListLookup(*field);
  if (list == nullptr || !BrowseListHook()) return;
  DATA4* table = field->lookup->entries[0].table;
  const long kept = d4recNo(table);
  list->rect = rememberedListRect_;
  navDirection = 1;
  ApplyRangeFilter();
  const int ok = BrowseListHook()(*this, *list, fromStart);
  RemoveRangeFilter();
  rememberedListRect_ = list->rect;
  if (ok == 1) {
    TakeListChoice(*field, false);
  } else {
    d4go(table, kept);
    RefreshDbfRelation(table);
  }
  if (list->wholeTable == 1 && list->rowsAgain == 1) list->rowsAgain = 0;
  if (gridMode == 1 && Grid(0) != nullptr)
    Grid(0)->Reload(0);
  else
    ShowRecord();
}

// Skips (40) the records the condition is false on; asks the table's own
// filter about the others.
int CDataForm::InquiryFilter(void* data) {
  auto* form = static_cast<CDataForm*>(data);
  if (expr4true(form->inquiryExpr_) != 1) return x4skipRecord;
  if (form->asideRoutine_ == nullptr) return x4keep;
  return form->asideRoutine_(form->asideData_) == x4keep ? x4keep : x4skipRecord;
}

void CDataForm::Inquiry() {
  if (mode != 0 || currentTable == nullptr || listField.empty() || !InquiryHook()) return;
  std::string answer = inquiryExpression;
  if (!InquiryHook()(answer)) return;
  for (char& c : answer)
    if (c == '\x95') c = '\xA0';
  if (answer.size() > 99) answer.resize(99);
  inquiryExpression = answer;
  FieldDesc* field = ListField();
  if (field == nullptr) return;
  LookupDesc* list = ListLookup(*field);
  if (list == nullptr || !BrowseListHook()) return;
  DATA4* table = field->lookup->entries[0].table;
  const long kept = d4recNo(table);
  const bool blank = IsBlank(answer);
  if (!blank) {
    // A condition that does not parse is told here, not in the engine's box.
    CODE4* cb = table->codeBase;
    const int reportKept = cb->errExpr;
    cb->errExpr = 0;
    EXPR4* expr = expr4parse(table, answer.c_str());
    cb->errExpr = reportKept;
    error4set(cb, 0);
    if (expr == nullptr || expr4type(expr) != 'L') {
      if (expr != nullptr) expr4free(expr);
      ShowLibMessage(kMsgError, kLibBadCondition, answer.c_str());
      return;
    }
    inquiryExpr_ = expr;
    asideRoutine_ = table->pFilter != nullptr ? table->pFilter->routine : nullptr;
    asideData_ = table->pFilter != nullptr ? table->pFilter->data : nullptr;
    SetDbfFilter(table, &InquiryFilter, this);
  }
  list->rect = rememberedListRect_;
  navDirection = 1;
  const int ok = BrowseListHook()(*this, *list, false);
  list->rect = {};
  if (!blank) {
    if (asideRoutine_ != nullptr)
      SetDbfFilter(table, asideRoutine_, asideData_);
    else
      ClearDbfFilter(table);
    expr4free(inquiryExpr_);
    inquiryExpr_ = nullptr;
    asideRoutine_ = nullptr;
    asideData_ = nullptr;
  }
  if (ok == 1) {
    TakeListChoice(*field, true);
  } else {
    d4go(table, kept);
    RefreshDbfRelation(table);
  }
  ShowRecord();
}

// The record again from disk, through the range; the next one when it is
// deleted or gone.
void CDataForm::RereadRecord() {
  if (IsNoRecord()) return;
  long rec = d4recNo(currentTable);
  navDirection = 1;
  ApplyRangeFilter();
  int rc = GoDbf(currentTable, rec);
  RemoveRangeFilter();
  if (rc != 0 || d4deleted(currentTable)) {
    GoNext();
    return;
  }
  ShowRecord();
}

// --- Grids -------------------------------------------------------------------------

QWidget* CDataForm::MakeFormGrid(FieldDesc& desc, const QRect& rect) {
  if (!GridFactory()) return nullptr;
  if (gridCount >= kMaxFormGrids) {
    ShowLibMessage(kMsgError, kLibTooManyGrids, desc.name.c_str(), kMaxFormGrids);
    return nullptr;
  }
  FormGrid* grid = GridFactory()(this);
  if (grid == nullptr) return nullptr;
  LookupDesc* lookup = ReadGridSection(desc, rect.height(), lowKey_.empty() ? nullptr : lowKey_.c_str(), grid->Ctrl());
  if (lookup == nullptr) {
    delete grid->Window();
    return nullptr;
  }
  if (!rect.isEmpty()) grid->Window()->setGeometry(rect);
  lookup->form = this;
  lookup->rect = {};
  grid->Bind(lookup);
  desc.control = grid->Window();
  desc.control->setObjectName(QString::fromLatin1(desc.name.c_str()));
  grid->SetIndex(gridCount);
  grids[static_cast<size_t>(gridCount)] = grid;
  gridPages[static_cast<size_t>(gridCount)] = currentPage - 1;
  ++gridCount;
  return desc.control;
}

void CDataForm::GridCommand(int kind, int index) {
  FormGrid* grid = Grid(index);
  if (grid == nullptr) {
    MessageBoxRequest box;
    box.icon = kIconWarning;
    box.buttons = {kButtonOk};
    box.defaultButton = 0;
    box.text = "Grid was not defined in this page";
    box.rich = BuildRichText(box.text);
    if (MessagePresenter* p = GetMessagePresenter()) p->showBox(box);
    return;
  }
  ShowPage(gridPages[static_cast<size_t>(index)]);
  activeGrid = index;
  grid->StartRow(kind);
}

void CDataForm::BeginGridEdit(int index, int lock) {
  FormGrid* grid = Grid(index);
  if (grid == nullptr || currentTable == nullptr) return;
  // From browse a grid's entry edits the record: the edit right, whichever
  // key or button asked for it.
  if (mode == 0 && CheckEditRight() == 0) return;
  rememberedRecord = d4recNo(currentTable);
  if (mode == 0) mode = 2;
  // The header is locked and read again before the module sees it: a header
  // saved from the grid must not write over another user's change.
  const bool locking = lockOnEdit && lock && rememberedRecord > 0;
  if (locking) {
    const std::string alias = d4alias(currentTable);
    if (LockRecord(currentTable, 0) != 0) {
      ShowMessage(0, kIsCannotLock, alias.c_str());
      mode = 0;
      OnEsc();
      ShowRecord();
      return;
    }
    ApplyRangeFilter();
    GoDbf(currentTable, rememberedRecord);
    RemoveRangeFilter();
    ShowRecord();
  }
  if (BeforeEdit() == 0) {
    mode = 0;
    OnEsc();
    if (locking) Unlock();
    ShowRecord();
    return;
  }
  ActivateGrid(index);
}

void CDataForm::ActivateGrid(int index) {
  FormGrid* grid = Grid(index);
  if (grid == nullptr) return;
  ShowPage(gridPages[static_cast<size_t>(index)]);
  activeGrid = index;
  grid->Browse();
}

void CDataForm::LoadGridRow(int index, int row) {
  if (FormGrid* grid = Grid(index)) grid->LoadRow(row);
}

int CDataForm::GetGridEditState(int index) const {
  FormGrid* grid = Grid(index);
  return grid != nullptr ? grid->RowEditState() : 0;
}

int CDataForm::GridRowEditState(const FieldDesc& column) const {
  for (int i = 0; i < gridCount; ++i) {
    FormGrid* grid = grids[static_cast<size_t>(i)];
    if (grid != nullptr && column.grid != nullptr && grid->Ctrl() == column.grid) return grid->RowEditState();
  }
  return 0;
}

void CDataForm::RefreshGridRow(FieldDesc& desc) {
  FormGrid* shown = desc.grid == nullptr ? Grid(activeGrid) : nullptr;
  for (int i = 0; shown == nullptr && i < gridCount; ++i) {
    FormGrid* grid = grids[static_cast<size_t>(i)];
    if (grid != nullptr && grid->Ctrl() == desc.grid) shown = grid;
  }
  if (shown != nullptr) shown->RefreshRow();
}

int CDataForm::GridOfSection(const char* section) const {
  // The grids are numbered in the order the layout places them, which need
  // not be the order of the screen's fields: the field's control tells.
  for (const auto& f : fields) {
    if (f->kind != kFieldGrid || f->gridSection != section) continue;
    for (int index = 0; index < gridCount; ++index)
      if (Grid(index) != nullptr && Grid(index)->Window() == f->control) return index;
  }
  return -1;
}

int CDataForm::GetGridIndex(const FormGrid* grid) const {
  for (int i = 0; i < gridCount; ++i)
    if (grids[static_cast<size_t>(i)] == grid) return i;
  return -1;
}

void CDataForm::ReloadGrid(int index, int clear) {
  if (FormGrid* grid = Grid(index)) grid->Reload(clear);
}

void CDataForm::GoToGridRowRecord() {
  if (FormGrid* grid = Grid(activeGrid)) grid->GoToFocusedRecord();
}

void CDataForm::SetGridKeyPrefix(const std::string& text) {
  if (!gridMode || gridCount == 0) return;
  for (auto& f : fields) {
    if (f->kind != kFieldGrid || f->control != grids[0]->Window() || !f->lookup) continue;
    if (KeySet* keys = f->lookup->entries[0].keys.get())
      for (LookupKey& key : keys->keys) key.prefix = text;
  }
  grids[0]->Reload(1);
}

void CDataForm::ShowPage(int page) {
  if (tabCtrl_ == nullptr || page < 0 || page >= tabCtrl_->GetItemCount()) return;
  tabCtrl_->SelectPage(page);
  emit pageRequested(page);
}

void CDataForm::DisableTabPage(int index) {
  if (tabCtrl_ != nullptr) tabCtrl_->DisableTab(index);
}
void CDataForm::EnableTabPage(int index) {
  if (tabCtrl_ != nullptr && tabCtrl_->IsTabDisabled(index)) tabCtrl_->EnableTab(index);
}
void CDataForm::EnableAllTabPages() {
  if (tabCtrl_ == nullptr) return;
  for (int i = 0; i < tabCtrl_->GetItemCount(); ++i) {
    while (tabCtrl_->IsTabDisabled(i)) tabCtrl_->EnableTab(i);
    SetPageFieldsEditable(i, 1, 1);
  }
}

void CDataForm::SetPageFieldsEditable(int index, int flag, int withGrids) {
  const int page = index + 1;
  for (auto& f : fields) {
    if (f->page != page || f->kind < kFieldEdit || f->kind > kFieldRadio || f->screenEditState == 0 ||
        f->control == nullptr)
      continue;
    f->editState = flag ? f->screenEditState : 0;
    f->control->setFocusPolicy(flag ? Qt::StrongFocus : Qt::ClickFocus);
    if (f->button != nullptr) f->button->setEnabled(flag != 0);
    if (f->linkButton != nullptr) f->linkButton->setEnabled(flag != 0);
    if (flag && firstFocus_ == nullptr) firstFocus_ = f->control;
  }
  for (int i = 0; i < gridCount; ++i) {
    if (gridPages[static_cast<size_t>(i)] != index) continue;
    const bool on = withGrids ? flag != 0 : flag == 0;
    grids[static_cast<size_t>(i)]->Window()->setEnabled(on);
    if (on) EnableTabPage(index);
  }
}

void CDataForm::PostFormMessage(int message) {
  QTimer::singleShot(0, this, [this, message] {
    if (message == kMsgActivateFirstGrid) ActivateGrid(0);
  });
}

// --- Record cycle -------------------------------------------------------------

void CDataForm::EndWriteFailure(int errorBefore, int result) {
  CODE4* cb = &formDb.cb4;
  const int now = error4code(cb);
  // An error this write raised has been shown in the engine's box; one that
  // was pending before (every call then fails without a word) or a failure
  // without an error code is shown here.
  const bool shown = now < 0 && errorBefore >= 0;
  const int code = now < 0 ? now : result;
  error4set(cb, 0);
  if (!shown && code < 0) {
    error4describe(cb, code, d4recNo(currentTable), "Write failed:", d4alias(currentTable));
    error4set(cb, 0);
  }
}

void CDataForm::Unlock() {
  if (currentTable != nullptr) d4unlock(currentTable);
}

void CDataForm::BackToBrowse(bool reread) {
  mode = 0;
  newRecordLines_ = false;
  EnableFieldControls(0);
  Unlock();
  if (reread && currentTable != nullptr && rememberedRecord > 0) {
    ApplyRangeFilter();
    GoDbf(currentTable, rememberedRecord);
    RemoveRangeFilter();
  }
  ShowRecord();
  setFocus();
}

std::string CDataForm::KeyText() const { return keyField_ != nullptr ? TrimmedRight(f4str(keyField_)) : std::string(); }

void CDataForm::LogChange(int right, int msg) {
  if (rights[right] != 2 || keyField_ == nullptr) return;
  std::string key = KeyText();
  if (right == kRightDelete) {
    auto asked = DeleteKeys().find(this);
    if (asked != DeleteKeys().end()) key = asked->second;
  }
  // A form that did not name another database object logs with its own.
  WriteActivityLogKey(db != nullptr ? db : &formDb, msg, key.c_str(), key.c_str());
}

int CDataForm::CheckRight(int right, int message) {
  int byte = rights[right];
  if (byte == 0) {
    std::string user = TrimmedRight(CurrentUser().userId);
    std::string module = TrimmedRight(formDb.moduleCode != nullptr ? formDb.moduleCode : "");
    ShowLibMessage(0, message, user.c_str(), module.c_str());
  }
  return byte;
}
void CDataForm::GridRowChanged(int op) {
  static constexpr int kRight[3] = {kRightAdd, kRightEdit, kRightDelete};
  static constexpr int kLog[3] = {kLogAdded, kLogChanged, kLogDeleted};
  if (op < 0 || op > 2) return;
  if (op != 2) {
    ++rowsStored_;
    storedRecord_ = currentTable != nullptr ? d4recNo(currentTable) : 0;
  }
  if (gridMode == 1) {
    LogChange(kRight[op], kLog[op]);
    return;
  }
  dirty = 1;
  // The header's totals follow the line just stored, not the one before.
  ShowRecord(1, 0);
}

bool CDataForm::ConfirmLinesEnd() {
  if (!askBeforeLinesEnd || !newRecordLines_ || linesEndBySave_ || linesHandedOver_) return true;
  if (!NewRecordIsEmpty()) return AskLibMessage(kLibSaveQuestion);
  // Nothing was entered into it: Esc cancels the add, as it does before
  // the header is saved; F9 keeps it.
  if (!AskLibMessage(kLibCancelQuestion)) return false;
  recordDropped_ = DropNewRecord();
  return true;
}

void CDataForm::HandLinesOver(FormGrid* grid) {
  linesHandedOver_ = true;
  grid->SendKey(kVkEscape);
  linesHandedOver_ = false;
}

void CDataForm::GridEscaped() {
  newRecordLines_ = false;
  if (recordDropped_ || linesHandedOver_) {
    recordDropped_ = false;
    gridResumed = 0;
    OnEsc();
    return;
  }
  // The lines' sub-screens write into the header's buffer, which going back
  // to browse would read again from disk.
  const bool stored = gridMode != 1 && mode != 0 && StoreChangedHeader();
  if (gridMode != 1 && ((dirty && gridResumed == 0) || stored)) LogChange(kRightEdit, kLogChanged);
  gridResumed = 0;
}

bool CDataForm::StoreChangedHeader() {
  DATA4* d = currentTable;
  if (d == nullptr || d4changed(d, -1) != 1) return false;
  const long rec = d4recNo(d);
  if (rec < 1 || d4eof(d)) return false;
  const bool held = d4lockTest(d, rec) > 0;
  if (!held) {
    // Taking the lock reads the record again: the entered values go back over it.
    const std::vector<char> entered(d4record(d), d4record(d) + d4recWidth(d));
    if (LockRecord(d, 0) != 0) return false;  // the wait has said why
    std::memcpy(d4record(d), entered.data(), entered.size());
    d4changed(d, 1);
  }
  const int errorBefore = error4code(&formDb.cb4);
  const int rc = d4write(d, rec, 0);
  if (!held) d4unlock(d);
  if (rc < 0) {
    EndWriteFailure(errorBefore, rc);
    return false;
  }
  return true;
}

void CDataForm::SetWritingCommand(int command, int right) { writingCommands_[command] = right; }

void CDataForm::SetWritingCommands(std::initializer_list<int> commands, int right) {
  for (int command : commands) {
    writingCommands_[command] = right;
    anyModeCommands_.insert(command);
  }
}

void CDataForm::SetReadOnlyCommands(std::initializer_list<int> commands) {
  readOnlyCommands_.insert(commands.begin(), commands.end());
}

bool CDataForm::KnowsCommand(int command) const {
  return WritingCommandRight(command) >= 0 || IsReadOnlyCommand(command) || IsSharedCommand(command);
}

int CDataForm::WritingCommandRight(int command) const {
  auto it = writingCommands_.find(command);
  return it != writingCommands_.end() ? it->second : -1;
}

bool CDataForm::AllowWritingCommand(int command) {
  const int right = WritingCommandRight(command);
  if (right < 0) return true;
  static const std::map<int, int> kRefusal = {{kRightAdd, kLibNoAddRight},       {kRightEdit, kLibNoEditRight},
                                              {kRightDelete, kLibNoDeleteRight}, {kRightPrint, kLibNoPrintRight},
                                              {kRightCancelDoc, kLibNoCancelRight}, {kRightApprove, kLibNoApproveRight}};
  auto message = kRefusal.find(right);
  return CheckRight(right, message != kRefusal.end() ? message->second : kLibNoEditRight) != 0;
}

void CDataForm::LogWritingCommand(int command) {
  const int right = WritingCommandRight(command);
  if (right >= 0) LogChange(right, kLogChanged);
}

int CDataForm::CheckAddRight() { return CheckRight(kRightAdd, kLibNoAddRight); }
int CDataForm::CheckEditRight() { return CheckRight(kRightEdit, kLibNoEditRight); }
int CDataForm::CheckDeleteRight() {
  DeleteKeys()[this] = KeyText();
  return CheckRight(kRightDelete, kLibNoDeleteRight);
}
int CDataForm::CheckPrintRight() { return CheckRight(kRightPrint, kLibNoPrintRight); }
int CDataForm::CheckCancelDocRight() { return CheckRight(kRightCancelDoc, kLibNoCancelRight); }

void CDataForm::RecordAdd() {
  if (mode != 0 || !addAllowed || currentTable == nullptr) return;
  // The command may come from a menu or a toolbar as well as from a key.
  if (CheckAddRight() == 0) return;
  // A grid-mode form adds a row in grid 0.
  if (gridMode == 1 && Grid(0) != nullptr) {
    Grid(0)->SendKey(kVkF13);
    return;
  }
  BackToBrowse(true);
  checksEnabled = 1;
  commandOrigin = 0;
  activeGrid = -1;
  gridToResume = -1;
  for (auto& f : fields)
    if (f->kind != kFieldStatic && f->kind != kFieldComboBox && f->kind != kFieldCheckBox) f->entered = 0;
  mode = 1;
  rememberedRecord = d4recNo(currentTable);
  dirty = 0;
  shownOnEntry_.clear();
  lastKey = 0;
  if (BeforeAdd() == 0) {
    mode = 0;
    return;
  }
  // A module that keeps the buffer of the record on show must not carry
  // that record's deletion mark into the new one.
  ClearDeletionMark(currentTable);
  EnableFieldControls(1);
  ShowPage(0);
  ShowRecord();
  FocusFirst();
}

const char* const kTabIntoLinesProperty = "tabIntoLines";
const char* const kLinesGridProperty = "linesGrid";

// The grid that Tab out of the header's last input field goes on to: the
// form's lines grid where it names one (a document may show another grid
// first), else the first one shown, when the field is the last input
// before it.
FormGrid* CDataForm::GridAfterHeader(const FieldDesc& desc) const {
  // Only a form that asks for it (the journal: description, then lines).
  if (gridMode == 1 || desc.kind == kFieldGrid || !property(kTabIntoLinesProperty).toBool()) return nullptr;
  // The field marked last ends the header, whatever inputs the screen lists
  // after it (an order's VAT sits before the salesman on the window).
  const bool markedLast = desc.editState == 2 || desc.editState == 3;
  bool after = false;
  for (auto& f : fields) {
    if (markedLast) break;
    if (f.get() == &desc) {
      after = true;
      continue;
    }
    if (!after || f->control == nullptr || !f->control->isVisible()) continue;
    if (f->kind == kFieldGrid) break;
    if (f->editState != 0 && IsInput(*f) && f->control->isEnabled()) return nullptr;
  }
  const QVariant lines = property(kLinesGridProperty);
  if (lines.isValid() && lines.toInt() >= 0 && lines.toInt() < gridCount) {
    FormGrid* g = grids[static_cast<size_t>(lines.toInt())];
    return g->Window() != nullptr && g->Window()->isVisible() ? g : nullptr;
  }
  for (int i = 0; i < gridCount; ++i)
    if (FormGrid* g = grids[static_cast<size_t>(i)]; g->Window() != nullptr && g->Window()->isVisible()) return g;
  return nullptr;
}

void CDataForm::RecordEditKey() {
  if (!editAllowed) {
    ShowLibMessage(0, kLibEditNotAllowed);
    return;
  }
  RecordEdit();
}

void CDataForm::RecordEdit() {
  if (!editAllowed) return;
  if (gridMode == 1 && Grid(0) != nullptr) {
    Grid(0)->SendKey(kVkF14);
    return;
  }
  if (mode != 0 || IsNoRecord()) return;
  if (CheckEditRight() == 0) return;
  for (auto& f : fields) f->entered = 0;
  commandOrigin = 0;
  checksEnabled = 1;
  mode = 2;
  rememberedRecord = d4recNo(currentTable);
  std::string alias = d4alias(currentTable);
  if (lockOnEdit && alias.compare(0, 5, "ISFLD") != 0) {
    if (LockRecord(currentTable, 0) != 0) {
      ShowMessage(0, kIsCannotLock, alias.c_str());
      mode = 0;
      return;
    }
    ApplyRangeFilter();
    GoDbf(currentTable, rememberedRecord);
    RemoveRangeFilter();
    ShowRecord();
  }
  dirty = 0;
  entryValue.clear();
  shownOnEntry_.clear();
  lastKey = 0;
  if (BeforeEdit() != 0) {
    EnableFieldControls(1);
    RefreshColours();
    FocusFirst();
    return;
  }
  mode = 0;
  focusOnEdit_ = 0;
  OnEsc();
  EnableFieldControls(0);
  ShowRecord();
  if (lockOnEdit) Unlock();
}

void CDataForm::RecordParamEntry() {
  RecordEdit();
  if (mode == 2) {
    mode = 4;
    RefreshColours();
  }
}

void CDataForm::RecordDelete() {
  if (mode != 0 || !deleteAllowed) return;
  if (gridMode == 1 && Grid(0) != nullptr) {
    Grid(0)->SendKey(kVkF15);
    return;
  }
  if (IsNoRecord()) return;
  if (CheckDeleteRight() == 0) return;
  long rec = d4recNo(currentTable);
  if (d4lock(currentTable, rec) != 0) {
    ShowMessage(0, kIsCannotLock, d4alias(currentTable));
    mode = 0;
    return;
  }
  ShowRecord();
  setFocus();
  mode = 3;
  UpdateToolbar();
  // A document that must be cancelled first says so before any question.
  if (BeforeDelete() != 0 && ConfirmLibMessage(kLibDeleteQuestion)) {
    int r = OnDelete();
    // The log follows what was stored: a refused or failed delete is not logged.
    bool done = r == kOpDone;
    if (r == kOpDefault) {
      // The mark is written at once.
      const int errorBefore = error4code(&formDb.cb4);
      if (int rc = d4delete(currentTable); rc != 0) {
        EndWriteFailure(errorBefore, rc);
        d4go(currentTable, rec);  // the record as it is on disk
        AskText("Error!! can't delete record..", true, false);
      } else {
        done = true;
      }
    }
    if (done) LogChange(kRightDelete, kLogDeleted);
    if (done && r == kOpDefault) {
      if (SkipDbf(currentTable, 1) != 0 || d4eof(currentTable)) GoBottomDbf(currentTable);
    }
  }
  Unlock();
  mode = 0;
  ShowRecord();
  UpdateToolbar();
}

void CDataForm::SaveRecord(bool noResume) {
  // A grid-mode form stores grid 0's row; the form is browsing again once
  // the row is stored.
  if (gridMode == 1 && Grid(0) != nullptr) {
    FormGrid* grid = Grid(0);
    const long stored = rowsStored_;
    grid->SendKey(kVkF19);
    // A new row, once on file, leads the grid on to the next new row: the
    // Save ends the adding there. A row the grid's checks stopped stays in
    // entry with what was typed.
    if (grid->RowEditState() == 1 && rowsStored_ != stored) {
      const long rec = storedRecord_;
      commandOrigin = 1;
      grid->SendKey(kVkEscape);
      // The list shows the row just stored, its record the current one.
      if (grid->RowEditState() == 0 && currentTable != nullptr && rec >= 1 && rec <= d4recCount(currentTable) &&
          d4go(currentTable, rec) == 0)
        grid->ShowRecordRow(rec);
    }
    if (grid->RowEditState() == 0) mode = 0;
    UpdateToolbar();
    return;
  }
  if (mode == 4) {
    FieldDesc* d = DescOf(focusWidget());
    if (d == nullptr || ValidateField(*d)) {
      OnEdit();
      FocusFirst();
    }
    return;
  }
  if (mode != 1 && mode != 2) return;
  // A grid being entered stores its row first; the next Save saves the record.
  if (FormGrid* grid = Grid(activeGrid)) {
    linesEndBySave_ = true;
    grid->SendKey(kVkF9);
    gridToResume = -1;
    // The first Esc ends a row still being entered, the second the lines; a
    // grid without a row open is left by the first, and one whose leaving
    // was refused (a question answered Cancel) is not asked again.
    const bool rowOpen = grid->RowEditState() != 0;
    grid->SendKey(kVkEscape);
    if (rowOpen && activeGrid >= 0 && activeGrid != kEnteringGrid && gridToResume < 0 && Grid(activeGrid) != nullptr)
      Grid(activeGrid)->SendKey(kVkEscape);
    linesEndBySave_ = false;
    return;
  }
  if (FieldDesc* d = DescOf(focusWidget()); d != nullptr && !ValidateField(*d)) return;
  if (MessagePresenter* p = GetMessagePresenter()) p->setStatusText("");
  UpdateToolbar();
  saving_ = 1;
  // No grid is entered while the fields are walked, nor after a failed save.
  activeGrid = -2;
  bool skipQuestion = false;
  for (auto& f : fields) {
    FieldDesc& desc = *f;
    if (desc.page > kColumnPageBase || desc.control == nullptr || !desc.control->isEnabled()) continue;
    const bool last = desc.editState == 2 || desc.editState == 3;
    if (desc.entered) {
      if (last) {
        skipQuestion = desc.editState == 3;
        break;
      }
      continue;
    }
    if (desc.editState == 0 || desc.kind == kFieldStatic || desc.kind == kFieldCheckBox || desc.kind == kFieldGrid)
      continue;
    if (desc.entryCheck != nullptr) {
      CallbackCall call{nullptr, desc.field, this, &desc};
      if (desc.entryCheck(call) == 0) {
        if (last) {
          skipQuestion = desc.editState == 3;
          break;
        }
        continue;
      }
    }
    if (ShowsErrorItem(desc)) {
      saving_ = 0;
      activeGrid = -1;
      Refocus(desc);
      return;
    }
    std::string typed = ControlValue(desc);
    std::string text = typed;
    bool passed = DateFits(desc, text);
    if (passed && desc.validate != nullptr) {
      CallbackCall call{&text, desc.field, this, &desc};
      passed = desc.validate(call) != 0;
    }
    if (!passed || !NumberFits(desc, text)) {
      saving_ = 0;
      activeGrid = -1;
      Refocus(desc);
      return;
    }
    desc.entered = 1;
    StoreValue(desc, text);
    const bool blanked = !desc.picture.empty() && Trimmed(text).empty() && IsBlankMasked(typed.c_str(), desc.picture.c_str(), static_cast<int>(typed.size()));
    if (text != typed && !blanked) {
      // The user sees the changed value and saves again.
      ShowRecord();
      dirty = 1;
      activeGrid = -1;
      SetControlValue(desc, text);
      Refocus(desc);
      saving_ = 0;
      return;
    }
    if (redisplayRequest)
      ShowRecord();
    else
      ShowRecord(1);
    if (last) {
      skipQuestion = desc.editState == 3;
      break;
    }
  }
  if (confirmToSave && !skipQuestion && !AskLibMessage(kLibSaveQuestion)) {
    saving_ = 0;
    activeGrid = -1;
    // The clerk goes on in the field he left: a grid he was going into
    // would, taking the focus back, ask again.
    if (lastFocused_ != nullptr && DescOf(lastFocused_) != nullptr && lastFocused_->isEnabled() &&
        lastFocused_->isVisible() && QApplication::focusWidget() != lastFocused_)
      lastFocused_->setFocus(Qt::OtherFocusReason);
    return;
  }
  if (noResume) gridToResume = -1;
  if (gridToResume >= 0) activeGrid = gridToResume;
  gridResumed = 0;
  // The grid the entry goes back to, when it is one of the form's.
  auto resume = [this](int kind) {
    FormGrid* grid = Grid(activeGrid);
    gridResumed = 1;
    mode = 2;
    checksEnabled = 1;
    ShowPage(gridPages[static_cast<size_t>(activeGrid)]);
    grid->Window()->setFocus();
    grid->StartRow(kind);
    UpdateToolbar();
  };
  checksEnabled = 0;
  if (mode == 1) {
    int r = OnAdd();
    saving_ = 0;
    if (r == kOpRefused) {
      checksEnabled = 1;
      activeGrid = -1;
      return;
    }
    if (r == kOpDefault) {
      // Written first, logged after: a failed append keeps the entry.
      const int errorBefore = error4code(&formDb.cb4);
      if (LockRecord(currentTable, 1) != 0) {
        EndWriteFailure(errorBefore, 0);
        d4unlockAppend(currentTable);
        checksEnabled = 1;
        activeGrid = -1;
        return;
      }
      ClearDeletionMark(currentTable);
      if (int rc = d4append(currentTable); rc != 0) {
        EndWriteFailure(errorBefore, rc);
        d4unlockAppend(currentTable);
        checksEnabled = 1;
        activeGrid = -1;
        return;
      }
      d4unlock(currentTable);
    }
    LogChange(kRightAdd, kLogAdded);
    rememberedRecord = d4recNo(currentTable);
    ShowRecord();
    if (r == kOpDone && Grid(activeGrid) != nullptr) {
      resume(lastKey == kVkF14 ? 2 : 1);
      newRecordLines_ = true;
      return;
    }
    if (r != kOpDone && continueAdding) {
      mode = 0;
      RecordAdd();
      return;
    }
    mode = 0;
    if (Grid(activeGrid) != nullptr || activeGrid == -2) activeGrid = -1;
    EnableFieldControls(0);
    ShowRecord();
    setFocus();
    return;
  }
  int r = OnEdit();
  saving_ = 0;
  if (r == kOpDefault) {
    const int errorBefore = error4code(&formDb.cb4);
    if (int rc = d4write(currentTable, d4recNo(currentTable), 0); rc < 0) {
      // Nothing half-stored: the entry stays for another try.
      EndWriteFailure(errorBefore, rc);
      checksEnabled = 1;
      activeGrid = -1;
      return;
    }
  }
  if (r != kOpRefused && dirty) LogChange(kRightEdit, kLogChanged);
  dirty = 0;
  if (noResume || r == kOpRefused) activeGrid = -2;
  if (Grid(activeGrid) != nullptr) {
    Unlock();
    ShowRecord();
    resume(2);
    return;
  }
  if (activeGrid == -2) activeGrid = -1;
  // A refused edit is dropped: the record is read again from disk.
  BackToBrowse(true);
}

void CDataForm::RecordCancel() {
  commandOrigin = 1;
  if (gridMode == 1 && Grid(0) != nullptr) {
    Grid(0)->SendKey(kVkEscape);
    return;
  }
  if (mode == 0) {
    ShowRecord();
    setFocus();
    return;
  }
  if (mode == 4) {
    OnParamEsc();
    return;
  }
  // A grid being entered ends its row first.
  if (FormGrid* grid = Grid(activeGrid)) {
    gridToResume = -1;
    const bool rowOpen = grid->RowEditState() != 0;
    grid->SendKey(kVkEscape);
    if (rowOpen && mode != 0 && gridToResume < 0 && Grid(activeGrid) != nullptr) Grid(activeGrid)->SendKey(kVkEscape);
    SetLastEditWindow(nullptr);
    return;
  }
  if ((dirty || TypedSinceEntry()) && !AskLibMessage(kLibCancelQuestion)) {
    lastKey = 0;
    return;
  }
  if (MessagePresenter* p = GetMessagePresenter()) p->setStatusText("");
  checksEnabled = 0;
  OnEsc();
  BackToBrowse(true);
  SetLastEditWindow(nullptr);  // the calculator's result no longer has a field to go to
  lastKey = 0;
}

FieldDesc* CDataForm::DescOf(QObject* control) const {
  for (auto& f : fields)
    if (f->control == control) return f.get();
  return nullptr;
}
