#include "forms/dataform_qt.h"

#include "engine/date4.h"

#include <QCloseEvent>
#include <QFocusEvent>
#include <QButtonGroup>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QRadioButton>
#include <QKeyEvent>
#include <QLabel>
#include <QTimer>
#include <algorithm>
#include <cstdio>

#include "data/actlog.h"
#include "data/company.h"
#include "data/recordlock.h"
#include "forms/dateedit_qt.h"
#include "forms/fieldedit_qt.h"
#include "forms/maskedit_qt.h"
#include "shell/messages.h"
#include "shell/numedit_qt.h"
#include "shell/inplace_qt.h"
#include "shell/resources_qt.h"
#include "shell/rights.h"
#include "grid/flatcombo_qt.h"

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
constexpr int kLibEditNotAllowed = 5639;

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
      case kCmdEdit: RecordEdit(); break;
      case kCmdEditKey: RecordEditKey(); break;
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
  std::string key = templateKey_;
  if (key.empty()) {
    key = name;
    size_t dot = key.rfind('.');
    if (dot != std::string::npos) key.erase(dot);
  }
  if (const DialogTemplate* dialog = ActiveResources().FindDialog(key))
    BindTemplate(*dialog);
  else
    BuildDefaultLayout();
  ShowRecord();
  return count;
}

void CDataForm::BindControl(FieldDesc& desc, QWidget* control) {
  desc.control = control;
  control->setObjectName(QString::fromLatin1(desc.name.c_str()));
  control->setProperty(kControlIdProperty, desc.controlId);
  control->installEventFilter(this);
}

void CDataForm::BuildDefaultLayout() {
  auto* layout = new QFormLayout(this);
  for (size_t i = 0; i < fields.size(); ++i) {
    FieldDesc& f = *fields[i];
    if (f.page != 0 || f.control != nullptr) continue;
    if (f.kind == kFieldRadio) {
      // One button per value of the combo list, when the field has one.
      auto* row = new QWidget(this);
      auto* box = new QHBoxLayout(row);
      box->setContentsMargins(0, 0, 0, 0);
      auto* group = new QButtonGroup(row);
      FieldDesc* d = &f;
      for (size_t v = 0; v < std::max<size_t>(1, f.comboTexts.size()); ++v) {
        if (v > 0) d = AppendFieldCopy(f);
        auto* radio = new QRadioButton(row);
        if (v < f.comboTexts.size()) {
          radio->setText(EditTextToQString(f.comboTexts[v]));
          size_t w = std::max(1, f.width);
          if (f.comboValues.size() >= (v + 1) * w) d->radioValue = f.comboValues[v * w];
        }
        group->addButton(radio);
        box->addWidget(radio);
        BindControl(*d, radio);
      }
      layout->addRow(new QLabel(EditTextToQString(f.prompt.empty() ? f.name : f.prompt)), row);
      continue;
    }
    QWidget* control = MakeControl(f);
    if (control == nullptr) continue;
    BindControl(f, control);
    QWidget* cell = control;
    AddButtons(f);
    if (f.button != nullptr || f.linkButton != nullptr) {
      cell = new QWidget(this);
      auto* box = new QHBoxLayout(cell);
      box->setContentsMargins(0, 0, 0, 0);
      box->setSpacing(0);
      box->addWidget(control);
      if (f.button != nullptr) box->addWidget(f.button);
      if (f.linkButton != nullptr) box->addWidget(f.linkButton);
    }
    layout->addRow(new QLabel(EditTextToQString(f.prompt.empty() ? f.name : f.prompt)), cell);
  }
}

namespace {
// "text,NAME" or "text,NAME,C": the parts from the right, so the text may
// hold commas.
std::vector<std::string> CaptionParts(const std::string& caption, int count) {
  std::vector<std::string> parts;
  std::string rest = caption;
  for (int i = 1; i < count; ++i) {
    size_t comma = rest.rfind(',');
    if (comma == std::string::npos) break;
    parts.insert(parts.begin(), Trim(rest.substr(comma + 1)));
    rest.erase(comma);
  }
  parts.insert(parts.begin(), rest);
  return parts;
}
}  // namespace

void CDataForm::BindTemplate(const DialogTemplate& dialog) {
  auto built = BuildTemplateControls(this, dialog);
  for (size_t i = 0; i < built.size() && i < dialog.controls.size(); ++i) {
    const DialogControl& c = dialog.controls[i];
    QWidget* placeholder = built[i].second;
    if (!c.HasStyle("tabstop")) continue;
    std::string name;
    std::string caption;
    char radioChar = 0;
    if (c.kind == ControlKind::Static) {
      name = Trim(c.text);
    } else if (c.kind == ControlKind::CheckBox || c.kind == ControlKind::Radio) {
      auto parts = CaptionParts(c.text, c.kind == ControlKind::Radio ? 3 : 2);
      if (parts.size() < 2) continue;
      caption = parts[0];
      name = parts[1];
      if (parts.size() > 2 && !parts[2].empty()) radioChar = parts[2][0];
    } else {
      continue;
    }
    FieldDesc* desc = FindPageField(name, false);
    if (desc == nullptr || desc->kind == kFieldGrid) continue;  // stays a plain label
    if (c.kind == ControlKind::Radio) {
      if (desc->kind != kFieldRadio) continue;
      if (desc->control != nullptr) desc = AppendFieldCopy(*desc);
      // The template's button is the control: it keeps its button group.
      auto* radio = static_cast<QRadioButton*>(placeholder);
      radio->setText(QString::fromStdString(caption));
      if (radioChar != 0) desc->radioValue = radioChar;
      BindControl(*desc, radio);
      continue;
    }
    if (desc->control != nullptr) continue;
    QWidget* control = MakeControl(*desc);
    if (control == nullptr) continue;
    placeholder->setProperty(kControlIdProperty, desc->controlId);
    if (ReplaceTemplateControl(this, desc->controlId, control) == nullptr) {
      delete control;
      continue;
    }
    if (auto* box = qobject_cast<CCheckButton*>(control)) box->setText(QString::fromStdString(caption));
    BindControl(*desc, control);
    AddButtons(*desc);
    if (desc->button != nullptr || desc->linkButton != nullptr) {
      // The buttons share a 19-pixel column right of the edit.
      QRect r = control->geometry();
      if (desc->button != nullptr && desc->linkButton != nullptr) {
        desc->button->setGeometry(r.right() + 1, r.top(), 19, 20);
        desc->linkButton->setGeometry(r.right() + 1, r.top() + 20, 19, 11);
      } else {
        QWidget* b = desc->button != nullptr ? desc->button : desc->linkButton;
        b->setGeometry(r.right() + 1, r.top(), 19, r.height());
      }
    }
  }
}

void CDataForm::AddButtons(FieldDesc& desc) {
  auto* edit = qobject_cast<CFieldEdit*>(desc.control);
  if (edit == nullptr) return;
  if (desc.kind == kFieldEditButton && desc.button == nullptr) {
    auto* button = new CDropButton(kVkF24, this);
    button->SetTarget(edit);
    button->setProperty(kControlIdProperty, desc.controlId);
    button->setFixedWidth(19);
    button->show();
    desc.button = button;
  }
  if (desc.link && desc.linkButton == nullptr) {
    auto* button = new CDropButton(kVkF7, this);
    button->SetTarget(edit);
    button->setFixedWidth(19);
    button->show();
    desc.linkButton = button;
  }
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
        SetDateEditEra(IsBuddhistEra() != 0);  // date fields follow the company's era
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
    case kFieldComboBox: {
      auto* combo = new CFlatComboBox(this);
      combo->SetOwnerForm(this, desc.controlId);
      combo->setEditable(false);
      combo->setMaxVisibleItems(20);
      size_t w = std::max(1, desc.width);
      for (size_t i = 0; i < desc.comboTexts.size(); ++i) {
        std::string value = desc.comboValues.size() >= (i + 1) * w ? desc.comboValues.substr(i * w, w) : std::string();
        combo->addItem(EditTextToQString(desc.comboTexts[i]), QByteArray::fromStdString(value));
      }
      return combo;
    }
    case kFieldRadio:
      return new QRadioButton(this);
    default:
      return nullptr;  // grids need their own binding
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
  if (auto* combo = qobject_cast<QComboBox*>(desc.control)) {
    QVariant value = combo->currentData();
    return value.isValid() ? value.toByteArray().toStdString() : FieldText(desc);
  }
  if (desc.kind == kFieldRadio) {
    // The buttons of one field share it: the checked one gives the value.
    for (auto& f : fields)
      if (f->kind == kFieldRadio && f->field == desc.field && f->page == desc.page)
        if (auto* radio = qobject_cast<QAbstractButton*>(f->control); radio && radio->isChecked())
          return std::string(1, f->radioValue);
  }
  return FieldText(desc);
}

void CDataForm::SetControlValue(FieldDesc& desc, const std::string& value) {
  if (auto* edit = qobject_cast<CFieldEdit*>(desc.control)) {
    edit->SetWindowText(StoredToShown(value));
  } else if (auto* box = qobject_cast<CCheckButton*>(desc.control)) {
    box->SetCheck(!value.empty() && desc.checkChars.find(value[0]) != std::string::npos ? 1 : 0);
  } else if (auto* combo = qobject_cast<QComboBox*>(desc.control)) {
    size_t w = std::max(1, desc.width);
    std::string stored = value.substr(0, w);
    stored.resize(w, ' ');
    int found = -1;
    for (int i = 0; i < combo->count() && found < 0; ++i) {
      std::string item = combo->itemData(i).toByteArray().toStdString();
      item.resize(w, ' ');
      if (combo->itemData(i).isValid() && item == stored) found = i;
    }
    if (found < 0 && mode == 0 && !IsNoRecord()) {
      const QString error = QStringLiteral(" *Error*");
      found = combo->findText(error);
      if (found < 0) {
        combo->addItem(error);
        found = combo->count() - 1;
      }
    }
    combo->setCurrentIndex(found);
  } else if (desc.kind == kFieldRadio) {
    if (auto* radio = qobject_cast<QAbstractButton*>(desc.control)) {
      bool on = !value.empty() && value[0] == desc.radioValue;
      if (on) {
        radio->setChecked(true);
      } else if (radio->isChecked()) {
        // An exclusive group keeps one button checked unless told otherwise.
        QButtonGroup* group = radio->group();
        if (group != nullptr) group->setExclusive(false);
        radio->setChecked(false);
        if (group != nullptr) group->setExclusive(true);
      }
    }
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

QWidget* CDataForm::FirstFocusControl() const {
  for (auto& f : fields)
    if (f->control != nullptr && f->editState != 0 && IsInput(*f)) return f->control;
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
    if (HandleFormKey(key, desc)) return true;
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
    if ((key->key() == Qt::Key_F24 && desc->kind == kFieldEditButton) ||
        (key->key() == Qt::Key_F6 && desc->kind == kFieldEditButton2) || (key->key() == Qt::Key_F7 && desc->link)) {
      lastKey = kVkF1 + (key->key() - Qt::Key_F1);
      OpenSelectList(*desc, lastKey);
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

void CDataForm::keyPressEvent(QKeyEvent* event) {
  if (HandleFormKey(event, nullptr)) return;
  QWidget::keyPressEvent(event);
}

bool CDataForm::HandleFormKey(QKeyEvent* key, FieldDesc* desc) {
  const Qt::KeyboardModifiers mods = key->modifiers();
  if ((mods & Qt::AltModifier) && !(mods & Qt::ControlModifier) && ActiveGrid() < 0) {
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
  if (mode == 4 && key->key() == Qt::Key_Escape) {
    OnParamEsc();
    return true;
  }
  if (mode != 0) {
    // Backwards out of the first field would leave the entry.
    if (key->key() == Qt::Key_Backtab && desc != nullptr && desc->control == FirstFocusControl()) return true;
    return false;
  }
  const bool ctrl = mods & Qt::ControlModifier;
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

// --- Moves in browse ------------------------------------------------------------

void CDataForm::GoFirst() {
  if (currentTable == nullptr) return;
  if (d4top(currentTable) != 0 || d4eof(currentTable)) d4goEof(currentTable);
  ShowRecord();
}

void CDataForm::GoLast() {
  if (currentTable == nullptr) return;
  if (d4bottom(currentTable) != 0) d4goEof(currentTable);
  ShowRecord();
}

void CDataForm::GoNext() {
  if (currentTable == nullptr) return;
  if (d4skip(currentTable, 1) != 0 || d4eof(currentTable)) {
    GoLast();
    return;
  }
  ShowRecord();
}

void CDataForm::GoPrevious() {
  if (currentTable == nullptr) return;
  long start = d4recNo(currentTable);
  if (d4skip(currentTable, -1) != 0 || d4bof(currentTable)) d4go(currentTable, start);
  ShowRecord();
}

void CDataForm::RereadRecord() {
  if (IsNoRecord()) return;
  long rec = d4recNo(currentTable);
  if (d4go(currentTable, rec) != 0 || d4deleted(currentTable)) {
    GoNext();
    return;
  }
  ShowRecord();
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

int CDataForm::CheckRight(int right, int message) {
  int byte = rights[right];
  if (byte == 0) {
    std::string user = TrimRight(CurrentUser().userId);
    std::string module = TrimRight(formDb.moduleCode != nullptr ? formDb.moduleCode : "");
    ShowLibMessage(0, message, user.c_str(), module.c_str());
  }
  return byte;
}
int CDataForm::CheckAddRight() { return CheckRight(kRightAdd, kLibNoAddRight); }
int CDataForm::CheckEditRight() { return CheckRight(kRightEdit, kLibNoEditRight); }
int CDataForm::CheckDeleteRight() { return CheckRight(kRightDelete, kLibNoDeleteRight); }

void CDataForm::RecordAdd() {
  if (mode != 0 || !addAllowed || currentTable == nullptr) return;
  // The command may come from a menu or a toolbar as well as from a key.
  if (CheckAddRight() == 0) return;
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
  if (CheckDeleteRight() == 0) return;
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
