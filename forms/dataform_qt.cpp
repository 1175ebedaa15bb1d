#include "forms/dataform_qt.h"

#include <QCloseEvent>
#include <QFocusEvent>
#include <QFormLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QTimer>
#include <cstdio>

#include "data/actlog.h"
#include "data/company.h"
#include "data/recordlock.h"
#include "forms/dateedit_qt.h"
#include "forms/fieldedit_qt.h"
#include "forms/maskedit_qt.h"
#include "shell/messages.h"
#include "shell/numedit_qt.h"

namespace {

constexpr int kLibSaveQuestion = 1311;
constexpr int kLibCancelQuestion = 1312;
constexpr int kLibDeleteQuestion = 1313;
constexpr int kIsCannotLock = 601;
constexpr int kLogAdded = 560;
constexpr int kLogChanged = 561;
constexpr int kLogDeleted = 563;

std::string TrimRight(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}
std::string Trim(std::string s) {
  s = TrimRight(std::move(s));
  size_t i = s.find_first_not_of(' ');
  return i == std::string::npos ? std::string() : s.substr(i);
}
// A CCYYMMDD text that names a day of the calendar.
bool IsValidDate(const std::string& t) {
  if (t.size() != 8 || t.find_first_not_of("0123456789") != std::string::npos) return false;
  int y = std::stoi(t.substr(0, 4)), m = std::stoi(t.substr(4, 2)), d = std::stoi(t.substr(6, 2));
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (m < 1 || m > 12 || d < 1) return false;
  bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  return d <= days[m - 1] + (m == 2 && leap ? 1 : 0);
}
bool IsInput(const FieldDesc& d) { return d.kind >= kFieldEdit && d.kind <= kFieldRadio; }

}  // namespace

// --- CDataFrame -------------------------------------------------------------

CDataFrame::CDataFrame(QWidget* parent) : QMdiSubWindow(parent) { resize(600, 300); }

void CDataFrame::SetForm(CDataForm* form) {
  form_ = form;
  setWidget(form);
  connect(form, &CDataForm::closeRequested, this, &QWidget::close, Qt::QueuedConnection);
}

void CDataFrame::closeEvent(QCloseEvent* event) {
  if (form_ != nullptr && !form_->CanClose()) {
    event->ignore();
    return;
  }
  QMdiSubWindow::closeEvent(event);
}

// --- CDataForm --------------------------------------------------------------

CDataForm::CDataForm(QWidget* parent) : QWidget(parent) {
  InitFormDatabase(formDb, this);
  db = &formDb;
}

CDataForm::~CDataForm() {
  // Controls go before the engine their fields belong to.
  for (auto& f : fields) f->control = nullptr;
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
  if (currentTable != nullptr) d4blank(currentTable);
  return 1;
}
int CDataForm::BeforeEdit() { return 1; }
int CDataForm::OnAdd() { return kOpDefault; }
int CDataForm::OnEdit() { return kOpDefault; }
int CDataForm::OnDelete() { return kOpDefault; }
void CDataForm::OnEsc() {}
void CDataForm::OnParamEsc() {}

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

int CDataForm::FieldEditState(int controlId) const {
  FieldDesc* d = FindFieldById(controlId);
  return d != nullptr ? d->editState : -1;
}

void CDataForm::PostCommand(int command) {
  QTimer::singleShot(0, this, [this, command] {
    switch (command) {
      case kCmdAdd: RecordAdd(); break;
      case kCmdEdit:
      case kCmdEditKey: RecordEdit(); break;
      case kCmdDelete: RecordDelete(); break;
      case kCmdSave: RecordSave(); break;
      case kCmdCancel: RecordCancel(); break;
      default: break;
    }
  });
}

// --- Screen and controls ---------------------------------------------------

int CDataForm::LoadScreen(const std::string& name, const CallbackEntry* table) {
  int count = LoadScreenFile(name, table);
  if (count < 0) return -1;
  auto* layout = new QFormLayout(this);
  for (auto& f : fields) {
    if (f->page != 0) continue;
    QWidget* control = MakeControl(*f);
    if (control == nullptr) continue;
    f->control = control;
    control->setObjectName(QString::fromLatin1(f->name.c_str()));
    control->installEventFilter(this);
    layout->addRow(new QLabel(EditTextToQString(f->prompt.empty() ? f->name : f->prompt)), control);
  }
  ShowRecord();
  return count;
}

QWidget* CDataForm::MakeControl(FieldDesc& desc) {
  switch (desc.kind) {
    case kFieldEdit:
    case kFieldEditButton:
    case kFieldEditButton2: {
      CFieldEdit* edit;
      if (desc.type == 'N' || desc.type == 'B') {
        auto* num = new CNumEdit(this);
        int digits = desc.type == 'B' && desc.picture.empty() ? 12 : desc.width;
        num->SetDecimals(digits, desc.decimals);
        num->setAlignment(Qt::AlignRight);
        edit = num;
      } else if (desc.type == 'D') {
        edit = new CDateEdit(desc.picture, this);
      } else {
        auto* mask = new CMaskEdit(this);
        if (!desc.picture.empty()) {
          mask->SetMask(desc.picture);
          if (desc.picture[0] == '>') mask->setAlignment(Qt::AlignRight);
        } else {
          int n = desc.displayLength > 0 && desc.displayLength < desc.width ? desc.displayLength : desc.width;
          mask->SetMaxLength(n);
        }
        edit = mask;
      }
      edit->SetOwnerForm(this, desc.controlId);
      edit->setTextMargins(3, 0, 0, 0);
      return edit;
    }
    case kFieldCheckBox: {
      auto* box = new CCheckButton(this);
      box->SetOwnerForm(this, desc.controlId);
      box->setEnabled(desc.editState != 0);
      return box;
    }
    case kFieldStatic: {
      auto* label = new QLabel(this);
      label->setTextFormat(Qt::PlainText);
      label->setAlignment(desc.type == 'B' ? Qt::AlignRight : Qt::AlignLeft);
      return label;
    }
    default:
      return nullptr;  // combo boxes, radio buttons and grids need their own binding
  }
}

// The field's stored value as the control shows it.
std::string CDataForm::FieldText(const FieldDesc& desc) const {
  if (desc.field == nullptr) return {};
  if (desc.type == 'B') {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", desc.decimals, f4double(desc.field));
    return buf;
  }
  std::string text = f4str(desc.field);
  return desc.type == 'N' ? Trim(text) : TrimRight(text);
}

std::string CDataForm::ControlValue(const FieldDesc& desc) const {
  if (auto* edit = qobject_cast<CFieldEdit*>(desc.control)) return ShownToStored(edit->GetWindowText());
  if (auto* box = qobject_cast<CCheckButton*>(desc.control)) return box->GetCheck() ? "Y" : "N";
  return FieldText(desc);
}

void CDataForm::SetControlValue(FieldDesc& desc, const std::string& value) {
  if (auto* edit = qobject_cast<CFieldEdit*>(desc.control)) {
    edit->SetWindowText(StoredToShown(value));
  } else if (auto* box = qobject_cast<CCheckButton*>(desc.control)) {
    box->SetCheck(!value.empty() && desc.checkChars.find(value[0]) != std::string::npos ? 1 : 0);
  } else if (auto* label = qobject_cast<QLabel*>(desc.control)) {
    label->setText(EditTextToQString(StoredToShown(value)));
  }
}

void CDataForm::SetFieldControlText(FieldDesc& desc, const std::string& text) {
  if (desc.control != nullptr) SetControlValue(desc, text);
}

void CDataForm::ShowRecord() {
  for (auto& f : fields) {
    if (f->control == nullptr || f->field == nullptr) continue;
    std::string text = FieldText(*f);
    if (f->display != nullptr) {
      std::string shown = text;
      CallbackCall call{&shown, f->field, this, f.get()};
      f->display(call);
    }
    if (f->entered) {
      std::string present = ControlValue(*f);
      if (present.compare(0, text.size(), text) != 0) f->entered = 0;
    }
    SetControlValue(*f, text);
  }
  redisplayRequest = 0;
}

void CDataForm::StoreValue(FieldDesc& desc, const std::string& value) {
  if (desc.field == nullptr) return;
  if (desc.type == 'N' || desc.type == 'B')
    f4assignDouble(desc.field, std::atof(value.c_str()));
  else
    f4assign(desc.field, value.c_str());
}

FieldDesc* CDataForm::DescOf(QObject* control) const {
  for (auto& f : fields)
    if (f->control == control) return f.get();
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
  for (auto& f : fields)
    if (target == nullptr && f->control != nullptr && f->editState != 0 && IsInput(*f)) target = f->control;
  if (target != nullptr) target->setFocus();
  checksEnabled = saved;
}

// --- Field checks ------------------------------------------------------------

bool CDataForm::ValidateField(FieldDesc& desc) {
  if (!checksEnabled || lastKey == kVkEscape) return true;
  if (desc.kind == kFieldCheckBox || desc.kind == kFieldGrid || desc.control == nullptr) return true;
  std::string text = ControlValue(desc);
  auto refocus = [&] {
    int saved = checksEnabled;
    checksEnabled = 0;
    desc.control->setFocus();
    checksEnabled = saved;
  };
  if (desc.type == 'D' && !Trim(text).empty() && !IsValidDate(text)) {
    refocus();
    return false;
  }
  if (desc.validate != nullptr) {
    CallbackCall call{&text, desc.field, this, &desc};
    if (desc.validate(call) == 0) {
      refocus();
      return false;
    }
  }
  desc.entered = 1;
  StoreValue(desc, text);
  std::string stored = FieldText(desc);
  if (!entryValue.empty() && entryValue != stored && desc.editState != 0 && desc.kind != kFieldStatic) dirty = 1;
  if (desc.display != nullptr) {
    CallbackCall call{&stored, desc.field, this, &desc};
    desc.display(call);
  }
  SetControlValue(desc, FieldText(desc));
  if (redisplayRequest) ShowRecord();
  return true;
}

bool CDataForm::eventFilter(QObject* watched, QEvent* event) {
  FieldDesc* desc = DescOf(watched);
  if (desc == nullptr) return QWidget::eventFilter(watched, event);
  if (event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Escape && (mode == 1 || mode == 2)) {
      lastKey = kVkEscape;
      PostCommand(kCmdCancel);
      return true;
    }
    if (key->key() == Qt::Key_F9 && (mode == 1 || mode == 2)) {
      lastKey = kVkF9;
      if (mode == 2) dirty = 1;
      PostCommand(kCmdSave);
      return true;
    }
    if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && mode != 0) {
      if (desc->editState == 2 || desc->editState == 3) {
        PostCommand(kCmdSave);
      } else {
        lastKey = kVkTab;
        focusNextChild();
      }
      return true;
    }
    if (key->key() != Qt::Key_Escape) lastKey = 0;
  } else if (event->type() == QEvent::FocusIn) {
    if (mode == 0) return false;
    // The text on entry decides later whether the record changed.
    entryValue = FieldText(*desc);
  } else if (event->type() == QEvent::FocusOut) {
    if ((mode == 1 || mode == 2) && checksEnabled && !saving_) {
      QTimer::singleShot(0, this, [this, desc] {
        if ((mode == 1 || mode == 2) && !saving_) ValidateField(*desc);
      });
    }
  }
  return QWidget::eventFilter(watched, event);
}

// --- Record cycle -------------------------------------------------------------

void CDataForm::Unlock() {
  if (currentTable != nullptr) d4unlock(currentTable);
}

void CDataForm::BackToBrowse(bool reread) {
  mode = 0;
  Unlock();
  if (reread && currentTable != nullptr && rememberedRecord > 0) d4go(currentTable, rememberedRecord);
  ShowRecord();
  setFocus();
}

std::string CDataForm::KeyText() const { return keyField_ != nullptr ? TrimRight(f4str(keyField_)) : std::string(); }

void CDataForm::LogChange(int right, int msg) {
  if (rights[right] != 2 || keyField_ == nullptr) return;
  std::string key = KeyText();
  WriteActivityLogKey(db, msg, key.c_str(), key.c_str());
}

void CDataForm::RecordAdd() {
  if (mode != 0 || !addAllowed || currentTable == nullptr) return;
  BackToBrowse(true);
  checksEnabled = 1;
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
  ShowRecord();
  FocusFirst();
}

void CDataForm::RecordEdit() {
  if (!editAllowed || mode != 0 || IsNoRecord()) return;
  for (auto& f : fields) f->entered = 0;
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
    d4go(currentTable, rememberedRecord);
    ShowRecord();
  }
  dirty = 0;
  entryValue.clear();
  lastKey = 0;
  if (BeforeEdit() != 0) {
    FocusFirst();
    return;
  }
  mode = 0;
  focusOnEdit_ = 0;
  OnEsc();
  ShowRecord();
  if (lockOnEdit) Unlock();
}

void CDataForm::RecordDelete() {
  if (mode != 0 || !deleteAllowed || IsNoRecord()) return;
  long rec = d4recNo(currentTable);
  if (d4lock(currentTable, rec) != 0) {
    ShowMessage(0, kIsCannotLock, d4alias(currentTable));
    mode = 0;
    return;
  }
  ShowRecord();
  mode = 3;
  if (AskLibMessage(kLibDeleteQuestion)) {
    int r = OnDelete();
    // The log follows what was stored: a refused or failed delete is not logged.
    bool done = r == kOpDone;
    if (r == kOpDefault) {
      std::string key = KeyText();
      d4delete(currentTable);
      if (d4write(currentTable, rec, 0) < 0) {
        d4go(currentTable, rec);  // the record as it is on disk
        AskText("Error!! can't delete record..", true, false);
      } else {
        done = true;
      }
    }
    if (done) LogChange(kRightDelete, kLogDeleted);
    if (done && r == kOpDefault) {
      if (d4skip(currentTable, 1) != 0 || d4eof(currentTable)) d4bottom(currentTable);
    }
  }
  Unlock();
  mode = 0;
  ShowRecord();
}

void CDataForm::RecordSave() {
  if (mode == 4) {
    QWidget* focus = focusWidget();
    FieldDesc* d = DescOf(focus);
    if (d == nullptr || ValidateField(*d)) {
      OnEdit();
      FocusFirst();
    }
    return;
  }
  if (mode != 1 && mode != 2) return;
  if (FieldDesc* d = DescOf(focusWidget()); d != nullptr && !ValidateField(*d)) return;
  saving_ = 1;
  bool skipQuestion = false;
  for (auto& f : fields) {
    FieldDesc& desc = *f;
    if (desc.page > 100 || desc.control == nullptr || !desc.control->isEnabled()) continue;
    if (desc.entered) {
      if (desc.editState == 2 || desc.editState == 3) {
        skipQuestion = desc.editState == 3;
        break;
      }
      continue;
    }
    if (desc.editState == 0 || desc.kind == kFieldStatic || desc.kind == kFieldCheckBox || desc.kind == kFieldGrid) {
      if (desc.kind == kFieldCheckBox && desc.editState != 0) StoreValue(desc, ControlValue(desc));
      continue;
    }
    if (desc.entryCheck != nullptr) {
      CallbackCall call{nullptr, desc.field, this, &desc};
      if (desc.entryCheck(call) == 0) {
        if (desc.editState == 2 || desc.editState == 3) {
          skipQuestion = desc.editState == 3;
          break;
        }
        continue;
      }
    }
    std::string typed = ControlValue(desc);
    std::string text = typed;
    if (desc.validate != nullptr) {
      CallbackCall call{&text, desc.field, this, &desc};
      if (desc.validate(call) == 0) {
        saving_ = 0;
        desc.control->setFocus();
        return;
      }
    }
    desc.entered = 1;
    StoreValue(desc, text);
    if (text != typed) {
      // The user sees the changed value and saves again.
      ShowRecord();
      dirty = 1;
      SetControlValue(desc, text);
      desc.control->setFocus();
      saving_ = 0;
      return;
    }
    if (desc.editState == 2 || desc.editState == 3) {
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
      if (LockRecord(currentTable, 1) != 0 || d4append(currentTable) != 0) {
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
    setFocus();
    return;
  }
  int r = OnEdit();
  saving_ = 0;
  if (r == kOpDefault) {
    if (d4write(currentTable, d4recNo(currentTable), 0) < 0) {
      // Nothing half-stored: the entry stays for another try.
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
  checksEnabled = 0;
  OnEsc();
  BackToBrowse(true);
  lastKey = 0;
}
