#include "forms/dataform_qt.h"

#include "shell/helpviewer_qt.h"

#include "engine/date4.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "data/actlog.h"
#include "data/company.h"
#include "data/recordlock.h"
#include "data/filter.h"
#include "forms/fieldedit_qt.h"
#include "shell/calcresult_qt.h"
#include "shell/messages.h"
#include "shell/msgbox_qt.h"
#include "shell/postedcommands.h"
#include "shell/resources_qt.h"
#include "shell/rights.h"
#include "shell/textutil.h"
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
constexpr int kRightPrint = 5;
constexpr int kRightCancelDoc = 6;
constexpr int kLibEditNotAllowed = 5639;
constexpr int kRangeStop = 90;  // the range filter's verdict at the range's ends

// A CCYYMMDD text that names a day of the calendar.
bool IsValidDate(const std::string& t) { return t.size() == 8 && date4long(t.c_str()) > 0; }
bool IsInput(const FieldDesc& d) { return d.kind >= kFieldEdit && d.kind <= kFieldRadio; }

}  // namespace

// --- CDataFrame -------------------------------------------------------------

CDataFrame::CDataFrame(QWidget* parent) : QMdiSubWindow(parent) {
  resize(600, 300);
  connect(this, &QMdiSubWindow::windowStateChanged, this, [this](Qt::WindowStates before, Qt::WindowStates now) {
    if (form_ != nullptr && (before & Qt::WindowActive) != (now & Qt::WindowActive))
      form_->FrameActivated((now & Qt::WindowActive) != 0);
  });
}

void CDataFrame::SetForm(CDataForm* form) {
  form_ = form;
  setWidget(form);
  connect(form, &CDataForm::closeRequested, this, &QWidget::close, Qt::QueuedConnection);
  connect(form, &CDataForm::titleChanged, this, &QWidget::setWindowTitle);
}

void CDataFrame::closeEvent(QCloseEvent* event) {
  if (form_ != nullptr && !form_->CanClose()) {
    event->ignore();
    return;
  }
  QMdiSubWindow::closeEvent(event);
}

void CDataFrame::changeEvent(QEvent* event) {
  QMdiSubWindow::changeEvent(event);
  if (form_ == nullptr || event->type() != QEvent::WindowStateChange) return;
  const bool was = (static_cast<QWindowStateChangeEvent*>(event)->oldState() & Qt::WindowMinimized) != 0;
  const bool is = isMinimized();
  if (was != is) form_->FrameMinimised(is);
}

void CDataFrame::moveEvent(QMoveEvent* event) {
  QMdiSubWindow::moveEvent(event);
  if (form_ != nullptr) emit form_->frameMoved();
}

// --- CDataForm --------------------------------------------------------------

CDataForm::CDataForm(QWidget* parent) : QWidget(parent) {
  InitFormDatabase(formDb, this);
  db = &formDb;
}

CDataForm::~CDataForm() {
  // Controls go before the engine their fields belong to.
  for (auto& f : fields) f->control = nullptr;
  anchored_.clear();
  if (currentTable != nullptr) RemoveRangeFilter();
  ClearKeyRange();
  qDeleteAll(findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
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
int CDataForm::OnDelete() { return kOpDefault; }
void CDataForm::OnEsc() {}
void CDataForm::OnParamEsc() {}
void CDataForm::OpenHelp(const std::string& topic) { ShowHelpTopic(topic); }

bool CDataForm::FirstUpdate() {
  if (opened_) return true;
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
    switch (command) {
      case kCmdAdd: RecordAdd(); break;
      case kCmdEdit: RecordEdit(); break;
      case kCmdEditKey: RecordEditKey(); break;
      case kCmdParamEntry: RecordParamEntry(); break;
      case kCmdDelete: RecordDelete(); break;
      case kCmdSave:
        commandOrigin = 1;
        RecordSave();
        break;
      case kCmdSaveResume: RecordSaveResume(); break;
      case kCmdCancel: RecordCancel(); break;
      case kCmdRecordInfo: OnRecordInfo(); break;
      case kCmdParamEsc: OnParamEsc(); break;
      default: break;
    }
  });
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
  int saved = checksEnabled;
  checksEnabled = 0;
  desc.control->setFocus();
  checksEnabled = saved;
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
  if (desc.type == 'D' && !Trimmed(text).empty() && !IsValidDate(text)) {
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
  desc.entered = 1;
  StoreValue(desc, text);
  std::string stored = FieldText(desc);
  if (!entryValue.empty() && entryValue != EntryText(desc, stored) && desc.editState != 0 &&
      desc.kind != kFieldStatic)
    dirty = 1;
  ShowRecord(1);
  if (desc.display != nullptr) {
    CallbackCall call{&stored, desc.field, this, &desc};
    desc.display(call);
  }
  if (desc.kind != kFieldComboBox) SetControlValue(desc, FieldText(desc));
  if (redisplayRequest) ShowRecord();
  AfterFieldPassed(desc);
  return true;
}

// Edit state 8 sends the focus back to where the entry came from.
void CDataForm::AfterFieldPassed(FieldDesc& desc) {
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
  entryValue = EntryText(desc, FieldText(desc));
  bool canEnter = true;
  if (checksEnabled && desc.entryCheck != nullptr) {
    CallbackCall call{nullptr, desc.field, this, &desc};
    canEnter = desc.entryCheck(call) != 0;
  }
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
  const int from = FieldIndex(left.control);
  const int to = FieldIndex(focus);
  if (from < 0) return;
  if (to > from) lastKey = kVkTab;
  if (to <= from + 1) {
    ValidateField(left);
    return;
  }
  // A click jumped over fields: each one on the way is checked.
  for (int i = from; i < to; ++i) {
    FieldDesc& f = *fields[static_cast<size_t>(i)];
    if (f.control == nullptr || f.editState == 0 || !IsInput(f)) continue;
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
  if (!entryValue.empty() && entryValue != EntryText(desc, FieldText(desc)) && desc.editState != 0 &&
      desc.kind != kFieldStatic)
    dirty = 1;
  ShowRecord();
  if (desc.kind == kFieldEditButton && desc.editState != 2 && desc.editState != 3 && desc.autoAdvance) {
    lastKey = kVkTab;
    QTimer::singleShot(0, this, [this] { focusNextChild(); });
  }
}

bool CDataForm::eventFilter(QObject* watched, QEvent* event) {
  FieldDesc* desc = DescOf(watched);
  if (desc == nullptr) return QWidget::eventFilter(watched, event);
  switch (event->type()) {
    case QEvent::KeyPress: {
      auto* key = static_cast<QKeyEvent*>(event);
      if (HandleFormKey(key, desc) || HandleFieldKey(key, *desc)) return true;
      lastKey = key->key() == Qt::Key_Escape ? kVkEscape : 0;
      break;
    }
    case QEvent::FocusIn: {
      ApplyColours(*desc);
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
      QTimer::singleShot(0, this, [this, control] {
        if (FieldDesc* d = DescOf(control); d != nullptr && control->hasFocus() && mode != 0) FieldEntered(*d);
      });
      break;
    }
    case QEvent::FocusOut: {
      ApplyColours(*desc);
      if (mode == 0) break;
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
      case Qt::Key_T:
        if (mode == 0) GoFirst();
        return true;
      case Qt::Key_B:
        if (mode == 0) GoLast();
        return true;
      default: return false;
    }
  }
  if (key->key() == Qt::Key_Escape && (mode == 1 || mode == 2 || mode == 4)) lastKey = kVkEscape;
  if (key->key() == Qt::Key_F1) {
    if (!helpPage.empty()) {
      std::string topic = "::/" + helpPage;
      if ((mode == 1 || mode == 2) && desc != nullptr && !desc->help.empty() && desc->kind <= kFieldComboBox)
        topic += "#" + desc->help;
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
    case Qt::Key_Space: RereadRecord(); return true;
    case Qt::Key_PageDown: GoNext(); return true;
    case Qt::Key_PageUp: GoPrevious(); return true;
    case Qt::Key_End:
      if (!ctrl) return false;
      GoLast();
      return true;
    case Qt::Key_Home:
      if (!ctrl) return false;
      GoFirst();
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
      if (!entryValue.empty() && entryValue != EntryText(desc, FieldText(desc)) && desc.editState != 0)
        dirty = 1;
      ShowRecord();
      if (desc.kind == kFieldEditButton && desc.autoAdvance) {
        lastKey = kVkTab;
        QTimer::singleShot(0, this, [this] { focusNextChild(); });
      }
      return true;
    }
    case Qt::Key_Return:
    case Qt::Key_Enter:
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
          if (desc.validate != nullptr) {
            CallbackCall call{&text, desc.field, this, &desc};
            if (desc.validate(call) == 0) {
              Refocus(desc);
              return true;
            }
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

void CDataForm::GoFirst() {
  if (currentTable == nullptr) return;
  navDirection = 1;
  ApplyRangeFilter();
  int rc = HasKeyRange() ? SeekDbf(currentTable, lowKey_.c_str()) : GoTopDbf(currentTable);
  if (rc == kRangeStop || rc == r4eof || d4eof(currentTable)) d4go(currentTable, 0);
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
  if (rc != 0) d4go(currentTable, 0);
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
  WriteActivityLogKey(db, msg, key.c_str(), key.c_str());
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
  if (gridMode == 1)
    LogChange(kRight[op], kLog[op]);
  else
    dirty = 1;
}

void CDataForm::GridEscaped() {
  if (dirty && gridMode != 1 && gridResumed == 0) LogChange(kRightEdit, kLogChanged);
  gridResumed = 0;
}

int CDataForm::CheckAddRight() { return CheckRight(kRightAdd, kLibNoAddRight); }
int CDataForm::CheckEditRight() { return CheckRight(kRightEdit, kLibNoEditRight); }
int CDataForm::CheckDeleteRight() { return CheckRight(kRightDelete, kLibNoDeleteRight); }
int CDataForm::CheckPrintRight() { return CheckRight(kRightPrint, kLibNoPrintRight); }
int CDataForm::CheckCancelDocRight() { return CheckRight(kRightCancelDoc, kLibNoCancelRight); }

void CDataForm::RecordAdd() {
  if (mode != 0 || !addAllowed || currentTable == nullptr) return;
  // The command may come from a menu or a toolbar as well as from a key.
  if (CheckAddRight() == 0) return;
  BackToBrowse(true);
  checksEnabled = 1;
  commandOrigin = 0;
  for (auto& f : fields)
    if (f->kind != kFieldStatic && f->kind != kFieldComboBox && f->kind != kFieldCheckBox) f->entered = 0;
  mode = 1;
  rememberedRecord = d4recNo(currentTable);
  dirty = 0;
  lastKey = 0;
  if (BeforeAdd() == 0) {
    mode = 0;
    return;
  }
  EnableFieldControls(1);
  ShowRecord();
  FocusFirst();
}

void CDataForm::RecordEditKey() {
  if (!editAllowed) {
    ShowLibMessage(0, kLibEditNotAllowed);
    return;
  }
  RecordEdit();
}

void CDataForm::RecordEdit() {
  if (!editAllowed || mode != 0 || IsNoRecord()) return;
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
  if (mode != 0 || !deleteAllowed || IsNoRecord()) return;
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
  if (ConfirmLibMessage(kLibDeleteQuestion)) {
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
  (void)noResume;  // no grid to resume until forms hold grids
  if (mode == 4) {
    FieldDesc* d = DescOf(focusWidget());
    if (d == nullptr || ValidateField(*d)) {
      OnEdit();
      FocusFirst();
    }
    return;
  }
  if (mode != 1 && mode != 2) return;
  if (FieldDesc* d = DescOf(focusWidget()); d != nullptr && !ValidateField(*d)) return;
  if (MessagePresenter* p = GetMessagePresenter()) p->setStatusText("");
  UpdateToolbar();
  saving_ = 1;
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
      Refocus(desc);
      return;
    }
    std::string typed = ControlValue(desc);
    std::string text = typed;
    if (desc.validate != nullptr) {
      CallbackCall call{&text, desc.field, this, &desc};
      if (desc.validate(call) == 0) {
        saving_ = 0;
        Refocus(desc);
        return;
      }
    }
    desc.entered = 1;
    StoreValue(desc, text);
    const bool blanked = !desc.picture.empty() && Trimmed(text).empty() && IsBlankMasked(typed.c_str(), desc.picture.c_str(), static_cast<int>(typed.size()));
    if (text != typed && !blanked) {
      // The user sees the changed value and saves again.
      ShowRecord();
      dirty = 1;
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
    return;
  }
  checksEnabled = 0;
  if (mode == 1) {
    int r = OnAdd();
    saving_ = 0;
    if (r == kOpRefused) {
      checksEnabled = 1;
      return;
    }
    if (r == kOpDefault) {
      // Written first, logged after: a failed append keeps the entry.
      const int errorBefore = error4code(&formDb.cb4);
      if (LockRecord(currentTable, 1) != 0) {
        EndWriteFailure(errorBefore, 0);
        d4unlockAppend(currentTable);
        checksEnabled = 1;
        return;
      }
      if (int rc = d4append(currentTable); rc != 0) {
        EndWriteFailure(errorBefore, rc);
        d4unlockAppend(currentTable);
        checksEnabled = 1;
        return;
      }
      d4unlock(currentTable);
    }
    LogChange(kRightAdd, kLogAdded);
    rememberedRecord = d4recNo(currentTable);
    ShowRecord();
    if (r != kOpDone && continueAdding) {
      mode = 0;
      RecordAdd();
      return;
    }
    mode = 0;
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
      return;
    }
  }
  if (r != kOpRefused && dirty) LogChange(kRightEdit, kLogChanged);
  dirty = 0;
  // A refused edit is dropped: the record is read again from disk.
  BackToBrowse(true);
}

void CDataForm::RecordCancel() {
  commandOrigin = 1;
  if (mode == 0) {
    ShowRecord();
    setFocus();
    return;
  }
  if (mode == 4) {
    OnParamEsc();
    return;
  }
  if (dirty && !AskLibMessage(kLibCancelQuestion)) {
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
