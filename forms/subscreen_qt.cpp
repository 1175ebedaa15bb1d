// Sub-screens (see subscreen_qt.h).
#include "forms/subscreen_qt.h"
#include "forms/subscreenstay_qt.h"

#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <map>

#include "base/messages.h"
#include "data/qvdata.h"
#include "engine/date4.h"
#include "forms/dataform_qt.h"
#include "forms/dateedit.h"
#include "forms/dateedit_qt.h"
#include "forms/fieldedit_qt.h"
#include "forms/formcombo_qt.h"
#include "forms/formlayout.h"
#include "forms/maskedit_qt.h"
#include "forms/numedit_qt.h"
#include "forms/remarks.h"
#include "forms/remarks_qt.h"
#include "shell/calcresult_qt.h"
#include "shell/mainframe_qt.h"

namespace {

constexpr int kMsgStopProcess = 34;      // confirm stopping the running routine
// Set by KeepSubScreenOpen; then once the routine has run.
constexpr const char* kStayOpenProperty = "qvStayOpen";
constexpr const char* kStayedProperty = "qvStayed";
constexpr int kLibMsgSaveSubScreen = 1311;

// The control of the field that last lost the focus in any sub-screen:
// where the focus goes back after a line command.
QPointer<QWidget>& LastLeftField() {
  static QPointer<QWidget> control;
  return control;
}

MainWindowCommand g_mainCommandReceiver = nullptr;

// A command for the main window, sent once the key that asked has been handled.
void SendMainWindowCommand(int command) {
  if (g_mainCommandReceiver != nullptr) {
    MainWindowCommand receiver = g_mainCommandReceiver;
    QTimer::singleShot(0, qApp, [receiver, command] { receiver(command); });
    return;
  }
  if (CMainFrame* main = CMainFrame::Instance())
    QTimer::singleShot(0, main, [main, command] { main->OnCommand(command); });
}

std::map<const CDataForm*, CDataDlg*>& OpenDialogs() {
  static std::map<const CDataForm*, CDataDlg*> open;
  return open;
}

const DialogTemplate& TemplateOf(int id) {
  static const DialogTemplate plain = [] {
    DialogTemplate t;
    t.styles = {"caption", "sysmenu", "modalframe"};
    t.width = 220;
    t.height = 60;
    return t;
  }();
  const DialogTemplate* found = id != 0 ? UiResources().FindDialog(id) : nullptr;
  return found ? *found : plain;
}

bool HasExtension(const std::string& name) {
  const size_t slash = name.find_last_of("/\\");
  const size_t dot = name.find_last_of('.');
  return dot != std::string::npos && (slash == std::string::npos || dot > slash);
}

// A field name, with or without its table ("NAME", "ALIAS->NAME"): text of
// a label never is one.
bool LooksLikeFieldName(const std::string& s) {
  if (s.empty()) return false;
  for (char ch : s)
    if (!std::isalnum(static_cast<unsigned char>(ch)) && ch != '_' && ch != '-' && ch != '>') return false;
  return std::isalpha(static_cast<unsigned char>(s[0])) != 0;
}

std::string TrimmedText(const std::string& s) {
  const size_t b = s.find_first_not_of(' ');
  if (b == std::string::npos) return {};
  return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

// The check rewrote what was typed: a number shown in its picture, or a
// code padded to its width, is the value typed all the same.
bool SameShownValue(const FieldDesc& d, const std::string& typed, const std::string& shown) {
  if (d.type == 'N' || d.type == 'B') {
    auto value = [](std::string t) {
      t.erase(std::remove_if(t.begin(), t.end(), [](char c) { return c == ',' || c == ' '; }), t.end());
      return std::strtod(t.c_str(), nullptr);
    };
    return std::fabs(value(typed) - value(shown)) < 0.0000001;
  }
  return TrimmedText(typed) == TrimmedText(shown);
}

// A control drawn on a panel's colour (kNoColour: the dialog's own).
void PaintOn(QWidget* w, int colour) {
  if (w == nullptr || colour == kNoColour) return;
  QPalette p = w->palette();
  p.setColor(QPalette::Window, QColor((colour >> 16) & 0xFF, (colour >> 8) & 0xFF, colour & 0xFF));
  w->setPalette(p);
  w->setAutoFillBackground(true);
}

}  // namespace

CDataDlg* OpenSubScreen(const CDataForm& form) {
  auto it = OpenDialogs().find(&form);
  return it == OpenDialogs().end() ? nullptr : it->second;
}

// ---------------------------------------------------------------------------

CDataDlg::CDataDlg(int templateId, CDataForm* form, const char* caption)
    : CResourceDialog(TemplateOf(templateId), nullptr), form_(form), caption_(caption ? caption : "") {
  form_->redisplayRequest = 0;
  form_->checksEnabled = 0;
  setObjectName(QStringLiteral("CDataDlg"));
  setStyleSheet(QStringLiteral(
      "#CDataDlg { background: rgb(254,226,188); }"
      "QLineEdit { background: rgb(255,255,255); color: black; }"
      "QLineEdit:focus { background: rgb(194,253,155); }"));
}

CDataDlg::~CDataDlg() = default;

bool CDataDlg::Mine(const FieldDesc& desc) const { return desc.page == page_ && desc.page <= 100; }

FieldDesc* CDataDlg::FieldOf(QObject* control) const {
  for (size_t i = first_; i < form_->fields.size(); ++i) {
    FieldDesc& d = *form_->fields[i];
    if (d.control == control && Mine(d)) return &d;
  }
  return nullptr;
}

void CDataDlg::showEvent(QShowEvent* event) {
  const bool first = !opened_;
  if (!opened_) InitDialog();
  CResourceDialog::showEvent(event);
  form_->checksEnabled = 1;
  if (first && firstFocus_ != nullptr) firstFocus_->setFocus();
}

void CDataDlg::changeEvent(QEvent* event) {
  CResourceDialog::changeEvent(event);
  if (event->type() != QEvent::ActivationChange || !opened_) return;
  // Active, the sub-screen is where the module's work goes on: its module
  // in the status bar, its mode on the buttons; inactive, no checks run.
  const bool active = isActiveWindow();
  // A box or list the sub-screen itself opened is not a move away: the
  // check that asked goes on at once when it closes, before the sub-screen
  // is activated again, and the fields after it are still checked.
  QWidget* modal = QApplication::activeModalWidget();
  if (!active && modal != nullptr && modal != this) return;
  form_->checksEnabled = active ? 1 : 0;
  if (!active) return;
  if (MessagePresenter* p = GetMessagePresenter()) {
    std::string module = form_->formDb.moduleCode != nullptr ? form_->formDb.moduleCode : "";
    module.erase(module.find_last_not_of(' ') + 1);
    p->setModuleText(module);
  }
  form_->UpdateToolbar();
}

void CDataDlg::keyPressEvent(QKeyEvent* event) {
  // Keys no control took (a button has the focus, or none does).
  if (!HandleKey(event, nullptr)) CResourceDialog::keyPressEvent(event);
}

void CDataDlg::InitDialog() {
  opened_ = true;
  BindControls();
  if (!caption_.empty()) setWindowTitle(EditTextToQString(caption_));
  ShowRecord(0);
  if (viewOnly_) {
    firstFocus_ = Control(1);
    for (int id : {2, 53529, 53530})
      if (QWidget* w = Control(id)) w->hide();
    // Every field read-only: nothing typed, and OK stores nothing.
    for (size_t i = first_; i < form_->fields.size(); ++i) {
      FieldDesc& d = *form_->fields[i];
      if (!Mine(d) || d.control == nullptr) continue;
      d.editState = 0;
      d.control->setFocusPolicy(Qt::NoFocus);
      if (auto* edit = qobject_cast<QLineEdit*>(d.control)) edit->setReadOnly(true);
      else d.control->setEnabled(false);
    }
  }
  if (firstFocus_ != nullptr) firstFocus_->setFocus();
  if (!form_->GetTitle().empty()) {
    QWidget* over = form_->window();
    QRect frame = frameGeometry();
    frame.moveCenter(QRect(over->mapToGlobal(QPoint(0, 0)), over->size()).center());
    move(frame.topLeft());
  }
}

QWidget* CDataDlg::MakeControl(FieldDesc& desc) {
  if (desc.kind == kFieldStatic) return new QLabel(this);
  if (desc.kind == kFieldCheckBox) {
    auto* box = new CCheckButton(this);
    box->SetOwnerForm(form_, desc.controlId);
    box->setEnabled(desc.editState != 0);
    return box;
  }
  if (desc.kind == kFieldRadio) return new QRadioButton(this);
  if (desc.kind == kFieldComboBox) {
    QComboBox* combo = CreateFormComboBox(this, form_, desc.controlId);
    combo->setEditable(false);
    combo->setMaxVisibleItems(20);
    const size_t w = static_cast<size_t>(std::max(1, desc.width));
    for (size_t i = 0; i < desc.comboTexts.size(); ++i) {
      std::string value = desc.comboValues.size() >= (i + 1) * w ? desc.comboValues.substr(i * w, w) : std::string();
      combo->addItem(EditTextToQString(desc.comboTexts[i]), QByteArray::fromStdString(value));
    }
    return combo;
  }
  CFieldEdit* edit;
  if (desc.type == 'N' || desc.type == 'B') {
    auto* num = new CNumEdit(this);
    num->SetDecimals(NumericEditDigits(desc), desc.decimals);
    num->setAlignment(Qt::AlignRight);
    edit = num;
  } else if (desc.type == 'D') {
    edit = new CDateEdit(desc.picture, this);
    SetDateEditEra(IsBuddhistEra() != 0);
  } else {
    auto* mask = new CMaskEdit(this);
    if (!desc.picture.empty())
      mask->SetMask(desc.EditMask());
    else
      mask->SetMaxLength(desc.displayLength > 0 && desc.displayLength < desc.width ? desc.displayLength : desc.width);
    edit = mask;
  }
  edit->SetOwnerForm(form_, desc.controlId);
  edit->setTextMargins(3, 0, 0, 0);
  return edit;
}

FieldDesc* CDataDlg::FreeField(const std::string& name, bool radio) const {
  FieldDesc* taken = nullptr;
  for (size_t i = first_; i < form_->fields.size(); ++i) {
    FieldDesc& d = *form_->fields[i];
    if (!Mine(d) || d.name != name) continue;
    if (d.control == nullptr) return &d;
    if (radio && d.kind == kFieldRadio && taken == nullptr) taken = &d;
  }
  // A further button of a radio field: a copy of the field for it.
  return taken != nullptr ? form_->AppendFieldCopy(*taken) : nullptr;
}

void CDataDlg::DropUnusedRows(const std::vector<QWidget*>& unused) {
  auto standing = [this] {
    std::vector<QWidget*> list;
    for (QWidget* w : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
      if (!w->isHidden() && !w->isWindow()) list.push_back(w);
    return list;
  };
  std::vector<std::pair<int, int>> bands;
  for (QWidget* placeholder : unused) {
    const QRect g = placeholder->geometry();
    placeholder->hide();
    for (QWidget* w : standing()) {
      if (qobject_cast<QLabel*>(w) == nullptr || FieldOf(w) != nullptr) continue;
      const int centre = w->geometry().center().y();
      if (centre >= g.top() && centre <= g.bottom()) w->hide();
    }
    bands.emplace_back(g.top(), g.bottom());
  }
  // Lowest band first: moving what lies below it leaves the bands above in place.
  std::sort(bands.begin(), bands.end(), [](auto a, auto b) { return a.first > b.first; });
  for (auto [top, bottom] : bands) {
    const std::vector<QWidget*> list = standing();
    int below = INT_MAX;
    bool crossed = false;
    for (QWidget* w : list) {
      const QRect g = w->geometry();
      if (g.top() > bottom) below = std::min(below, g.top());
      else if (g.bottom() >= top) crossed = true;  // something still stands in the row
    }
    if (crossed || below == INT_MAX) continue;
    const int shift = below - top;
    for (QWidget* w : list)
      if (w->geometry().top() > bottom) w->move(w->x(), w->y() - shift);
    if (minimumHeight() == maximumHeight()) setFixedSize(width(), height() - shift);
    else resize(width(), height() - shift);
  }
}

bool CDataDlg::HasField(const std::string& name) const {
  for (size_t i = first_; i < form_->fields.size(); ++i)
    if (Mine(*form_->fields[i]) && form_->fields[i]->name == name) return true;
  return false;
}

void CDataDlg::BindControls() {
  // Template placeholders in window order: a tab-stop static whose text
  // names a field, a check box or radio button captioned "text,NAME[,C]";
  // the other labels colour the panels they start or lie in.
  PanelTracker panels;
  std::vector<QWidget*> unused;
  for (const DialogControl& c : Template().controls) {
    QWidget* placeholder = Control(c.id);
    FieldDesc* desc = nullptr;
    std::string caption;
    char radioChar = 0;
    if (c.HasStyle("tabstop")) {
      if (c.kind == ControlKind::Static) {
        const std::string name = TrimmedText(c.text);
        desc = FreeField(name, false);
        if (desc == nullptr && placeholder != nullptr && LooksLikeFieldName(name) && !HasField(name))
          unused.push_back(placeholder);
      } else if (c.kind == ControlKind::CheckBox || c.kind == ControlKind::Radio) {
        auto parts = CaptionParts(c.text, c.kind == ControlKind::Radio ? 3 : 2);
        if (parts.size() >= 2) {
          caption = parts[0];
          if (parts.size() > 2 && !parts[2].empty()) radioChar = parts[2][0];
          desc = FreeField(parts[1], c.kind == ControlKind::Radio);
        }
      }
      if (desc != nullptr && (desc->kind == kFieldGrid || (c.kind == ControlKind::Radio) != (desc->kind == kFieldRadio)))
        desc = nullptr;
    }
    if (desc == nullptr) {
      if (placeholder != nullptr && (c.kind == ControlKind::Static || c.kind == ControlKind::Icon)) {
        const QRect g = placeholder->geometry();
        const int colour = panels.Label(c.id, IsTextStatic(c), {g.left(), g.top(), g.left() + g.width(), g.top() + g.height()});
        if (colour != kNoColour) PaintOn(placeholder, colour);
      }
      continue;
    }
    QWidget* control;
    if (c.kind == ControlKind::Radio && placeholder != nullptr) {
      // The template's button stays: it keeps its group.
      control = placeholder;
      if (auto* radio = qobject_cast<QAbstractButton*>(control)) radio->setText(QString::fromStdString(caption));
      if (radioChar != 0) desc->radioValue = radioChar;
      control->disconnect(this);
    } else {
      control = MakeControl(*desc);
      if (!ReplaceControl(c.id, control)) {
        delete control;
        continue;
      }
      if (auto* box = qobject_cast<CCheckButton*>(control)) box->setText(QString::fromStdString(caption));
    }
    desc->control = control;
    if (desc->kind == kFieldCheckBox || desc->kind == kFieldRadio || desc->kind == kFieldStatic) {
      desc->panelColour = panels.Current();
      PaintOn(control, desc->panelColour);
    }
  }
  // The rest, and every field without a template, in a plain layout. A
  // template of one of several layouts over one sub-screen places the
  // fields of its layout only: the others stay out of the dialog.
  const bool placedOnly = Template().HasStyle("placedonly");
  QFormLayout* rows = nullptr;
  for (size_t i = first_; i < form_->fields.size(); ++i) {
    FieldDesc& d = *form_->fields[i];
    if (!Mine(d) || d.control != nullptr || d.kind == kFieldGrid || placedOnly) continue;
    if (rows == nullptr) {
      auto* outer = new QVBoxLayout(this);
      rows = new QFormLayout;
      outer->addLayout(rows);
      if (Control(1) == nullptr) {
        auto* buttons = new QHBoxLayout;
        buttons->addStretch();
        for (auto [id, text] : {std::pair{1, "OK"}, std::pair{2, "Cancel"}}) {
          auto* b = new QPushButton(QString::fromLatin1(text), this);
          b->setProperty(kControlIdProperty, id);
          b->setObjectName(QString::number(id));
          const int command = id;
          connect(b, &QPushButton::clicked, this, [this, command] { OnCommand(command); });
          buttons->addWidget(b);
        }
        outer->addLayout(buttons);
      }
      setMinimumSize(0, 0);
      setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    }
    if (d.kind == kFieldRadio) {
      // One button per value of the field's list.
      auto* row = new QWidget(this);
      auto* box = new QHBoxLayout(row);
      box->setContentsMargins(0, 0, 0, 0);
      auto* group = new QButtonGroup(row);
      const size_t w = static_cast<size_t>(std::max(1, d.width));
      for (size_t v = 0; v < std::max<size_t>(1, d.comboTexts.size()); ++v) {
        FieldDesc* f = v == 0 ? &d : form_->AppendFieldCopy(d);
        auto* radio = new QRadioButton(row);
        if (v < d.comboTexts.size()) {
          radio->setText(EditTextToQString(d.comboTexts[v]));
          if (d.comboValues.size() >= (v + 1) * w) f->radioValue = d.comboValues[v * w];
        }
        group->addButton(radio);
        box->addWidget(radio);
        f->control = radio;
      }
      rows->addRow(EditTextToQString(d.prompt), row);
      continue;
    }
    d.control = MakeControl(d);
    rows->addRow(EditTextToQString(d.prompt), d.control);
  }
  if (rows != nullptr) adjustSize();
  else if (!unused.empty()) DropUnusedRows(unused);
  if (QWidget* cancel = Control(2)) cancel->installEventFilter(this);
  for (const DialogControl& c : Template().controls)
    if (c.id >= 500 && c.id <= 999)
      if (auto* button = ControlAs<QAbstractButton>(c.id); button && FieldOf(button) == nullptr)
        button->installEventFilter(this);
  for (size_t i = first_; i < form_->fields.size(); ++i) {
    FieldDesc& d = *form_->fields[i];
    if (!Mine(d) || d.control == nullptr) continue;
    d.control->setProperty(kControlIdProperty, d.controlId);
    d.control->setObjectName(QString::fromLatin1(d.name.c_str()));
    d.control->installEventFilter(this);
    if (d.editState == 0 && d.kind != kFieldCheckBox) d.control->setFocusPolicy(Qt::ClickFocus);
    if (firstFocus_ == nullptr && d.editState != 0 && d.kind <= kFieldRadio) firstFocus_ = d.control;
    if (auto* button = qobject_cast<QAbstractButton*>(d.control)) {
      QWidget* control = d.control;
      connect(button, &QAbstractButton::clicked, this, [this, control] {
        if (FieldDesc* f = FieldOf(control)) ButtonClicked(*f);
      });
    }
  }
}

void CDataDlg::ButtonClicked(FieldDesc& desc) {
  if (desc.field == nullptr || desc.editState == 0) return;
  std::string text = f4str(desc.field);
  if (text.empty()) return;
  if (!TakeButtonClick(desc, text)) return;
  f4assign(desc.field, text.c_str());
  form_->dirty = 1;
  if (desc.validate != nullptr) {
    // Told, not asked: the click stands.
    std::string check = text;
    check.erase(check.find_last_not_of(' ') + 1);
    CallbackCall call{&check, desc.field, form_, &desc};
    desc.validate(call);
  }
  if (form_->redisplayRequest) ShowRecord(0);
}

// Only the sub-screen's own fields: the form behind it may stand on another
// record of the same table meanwhile (the document a picker's amount box
// is about), and keeps showing its own.
void CDataDlg::ShowRecord(int readOnlyOnly) {
  form_->ShowFieldsFrom(first_, readOnlyOnly);
  if (!readOnlyOnly) form_->redisplayRequest = 0;
}

bool CDataDlg::ValidateField(FieldDesc& desc) {
  if (!form_->checksEnabled || desc.control == nullptr || desc.kind == kFieldCheckBox) return true;
  return CheckField(desc);
}

bool CDataDlg::CheckField(FieldDesc& desc) {
  // This check stands for the one still waiting since the field was left:
  // one value, one answer (a refusal's message or a question shown once).
  uncheckedLeft_.erase(std::remove(uncheckedLeft_.begin(), uncheckedLeft_.end(), desc.control), uncheckedLeft_.end());
  return form_->ValidateField(desc);
}

int CDataDlg::CheckStopRequest() {
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  return stopFlag_;
}

bool CDataDlg::CheckFocused() {
  FieldDesc* desc = FieldOf(QApplication::focusWidget());
  return desc == nullptr || ValidateField(*desc);
}

QWidget* CDataDlg::NextFieldAfter(const FieldDesc& after) const {
  bool past = false;
  for (size_t i = first_; i < form_->fields.size(); ++i) {
    FieldDesc& d = *form_->fields[i];
    if (&d == &after) {
      past = true;
      continue;
    }
    if (!past || !Mine(d) || d.control == nullptr || !d.control->isEnabled() || d.editState == 0) continue;
    if (d.kind == kFieldStatic || d.kind == kFieldCheckBox || d.kind == kFieldRadio) continue;
    return d.control;
  }
  return nullptr;
}

void CDataDlg::OnOK() {
  // The routine is running or has run, or the dialog is closing.
  if (okFlag_ || property(kStayedProperty).toBool()) return;
  if (!CheckFocused()) return;
  // A field left by the click on OK still waits for its check. It is
  // checked first: the checks of the walk below show the record again,
  // which would put the stored value back over what it shows.
  const std::vector<QObject*> waiting = uncheckedLeft_;
  for (QObject* left : waiting) {
    FieldDesc* d = FieldOf(left);
    if (d == nullptr || d->control == nullptr || !d->control->isEnabled()) continue;
    auto* edit = qobject_cast<CFieldEdit*>(d->control);
    const std::string before = edit ? edit->GetWindowText() : std::string();
    if (!ValidateField(*d)) return;
    if (edit && !SameShownValue(*d, before, edit->GetWindowText())) {
      // The check rewrote it: the user sees it, on the next field, first.
      form_->dirty = 1;
      if (QWidget* next = NextFieldAfter(*d)) {
        next->setFocus();
        return;
      }
    }
  }
  bool changed = false;
  for (size_t i = first_; i < form_->fields.size(); ++i) {
    FieldDesc& d = *form_->fields[i];
    if (!Mine(d) || d.control == nullptr || !d.control->isEnabled()) continue;
    if (d.entered) {
      if (d.editState == 2 || d.editState == 3) break;
      continue;
    }
    if (d.editState == 0 || d.kind == kFieldStatic || d.kind == kFieldCheckBox || d.kind == kFieldRadio) continue;
    if (changed) {
      // A value the check rewrote is seen before the dialog closes.
      d.control->setFocus();
      return;
    }
    auto* edit = qobject_cast<CFieldEdit*>(d.control);
    const std::string before = edit ? edit->GetWindowText() : std::string();
    if (!CheckField(d)) return;
    if (edit && !SameShownValue(d, before, edit->GetWindowText())) {
      changed = true;
      form_->dirty = 1;
    }
    if (d.editState == 2 || d.editState == 3) break;
  }
  okFlag_ = 1;
  if (process_ != nullptr) process_(*form_);
  if (property(kStayOpenProperty).toBool() && stopFlag_ == 0) {
    setProperty(kStayedProperty, true);
    okFlag_ = 0;
    if (auto* ok = ControlAs<QPushButton>(1)) ok->setEnabled(false);
    return;
  }
  done(1);
}

void CDataDlg::OnCancel() {
  if (ProcessRunning()) {
    if (stopFlag_) return;
    if (ConfirmMessage(kMsgStopProcess)) {
      stopFlag_ = 1;
      if (auto* cancel = ControlAs<QPushButton>(2)) {
        cancel->setText(QStringLiteral("Wait"));
        cancel->setEnabled(false);
      }
      QCoreApplication::processEvents();
    }
    return;  // the routine ends the dialog
  }
  done(2);
}

void CDataDlg::reject() {
  form_->checksEnabled = 0;
  OnCancel();
}

void CDataDlg::OnCommand(int id) {
  if (id == 1) {
    OnOK();
  } else if (id == 2) {
    OnCancel();
  } else if (id == kCmdRemarkLineDelete || id == kCmdRemarkLineAdd) {
    RunLineCommand(id);
  } else if (id >= 500 && id <= 999 && FieldOf(Control(id)) != nullptr) {
    // A field's button: its own click handler has taken it.
  } else if (id != 0) {
    // Any other button (7036-7041, 28546-28547 and the like): the form's command.
    form_->PostCommand(id);
  }
}

void CDataDlg::RunLineCommand(int id) {
  if (viewOnly_ || form_->db == nullptr || form_->db->ISFLD_data == nullptr) return;
  QPointer<QWidget> left = LastLeftField();
  // A button pressed straight after typing: the line just left is checked
  // first, which also makes it the current line; a refused line runs nothing.
  if (FieldDesc* d = left.isNull() ? nullptr : FieldOf(left); d != nullptr && form_->checksEnabled) {
    if (!ValidateField(*d)) return;
  }
  if (id == kCmdRemarkLineDelete)
    DeleteRemarkLine(form_->db);
  else
    InsertRemarkLine(form_->db);
  ShowRecord(0);
  if (!left.isNull() && left->isVisible()) left->setFocus(Qt::OtherFocusReason);
}

void CDataDlg::RunSelectList(FieldDesc& desc) {
  std::string text;
  if (auto* edit = qobject_cast<CFieldEdit*>(desc.control)) text = edit->GetWindowText();
  if (text.size() > 100) text.resize(100);
  form_->lastKey = kVkF6;
  CallbackCall call{&text, desc.field, form_, &desc};
  if (desc.selectList(call) == 0) return;
  if (auto* edit = qobject_cast<CFieldEdit*>(desc.control)) edit->SetWindowText(text);
  const int saved = form_->checksEnabled;
  form_->checksEnabled = 1;
  form_->ValidateField(desc);
  form_->checksEnabled = saved;
  ShowRecord(0);
}

void CDataDlg::RunLinkList(FieldDesc& desc) {
  // Before any field was left here, F7 only marks where a result goes.
  if (LastEditWindow() == nullptr) {
    SetLastEditWindow(desc.control);
    return;
  }
  auto* edit = qobject_cast<CFieldEdit*>(desc.control);
  std::string text = edit != nullptr ? ShownToStored(edit->GetWindowText()) : std::string();
  if (text.size() > 261) text.resize(261);
  form_->lastKey = kVkF7;
  ScreenCallback links = form_->ResolveCallback("islnksl");
  if (links == nullptr) return;
  CallbackCall call{&text, desc.field, form_, &desc};
  if (links(call) != 1) return;
  if (desc.field != nullptr) {
    const std::string before = f4str(desc.field);
    if (desc.type == 'N' || desc.type == 'B')
      f4assignDouble(desc.field, std::atof(text.c_str()));
    else
      f4assign(desc.field, text.c_str());
    if (f4str(desc.field) != before && desc.editState != 0 && desc.kind != kFieldStatic) form_->dirty = 1;
  }
  ShowRecord(0);
  if (desc.kind == kFieldEditButton && desc.autoAdvance) {
    form_->lastKey = kVkTab;
    QTimer::singleShot(0, this, [this] { focusNextChild(); });
  }
}

bool CDataDlg::HandleKey(QKeyEvent* key, FieldDesc* desc) {
  const bool shift = key->modifiers() & Qt::ShiftModifier;
  const bool ctrl = key->modifiers() & Qt::ControlModifier;
  switch (key->key()) {
    case Qt::Key_F5:
    case Qt::Key_F8:
    case Qt::Key_F9: {
      form_->lastKey = key->key() == Qt::Key_F5 ? 116 : key->key() == Qt::Key_F8 ? kVkF8 : kVkF9;
      if (ProcessRunning() || okFlag_) return true;
      if (!CheckFocused()) return true;
      if (key->key() == Qt::Key_F9 && !AskLibMessage(kLibMsgSaveSubScreen)) {
        form_->checksEnabled = 0;
        done(2);
        return true;
      }
      QTimer::singleShot(0, this, [this] { OnOK(); });
      return true;
    }
    case Qt::Key_Escape:
      form_->lastKey = kVkEscape;
      form_->checksEnabled = 0;
      QTimer::singleShot(0, this, [this] { OnCancel(); });
      return true;
    case Qt::Key_F4:
      if (!ctrl) return false;
      QTimer::singleShot(0, this, [this] { OnCancel(); });
      return true;
    case Qt::Key_F6:
    case Qt::Key_F24:
      if (desc == nullptr || desc->selectList == nullptr || desc->editState == 0) return false;
      RunSelectList(*desc);
      return true;
    case Qt::Key_F1: {
      // The sub-screen's own help page; none: nothing.
      if (form_->helpPage.empty()) return true;
      std::string topic = "::/" + form_->helpPage;
      if ((form_->mode == 1 || form_->mode == 2) && desc != nullptr && desc->kind <= kFieldRadio &&
          !FieldHelpAnchor(*desc).empty())
        topic += "#" + FieldHelpAnchor(*desc);
      form_->OpenHelp(topic);
      return true;
    }
    case Qt::Key_F2:
      // Shift+F2: the calculator, a command of the main window (whose
      // keys a modal dialog does not reach).
      if (!shift) return false;
      SendMainWindowCommand(kCommandCalculator);
      return true;
    case Qt::Key_F7:
      if (desc == nullptr || !desc->link) return false;
      RunLinkList(*desc);
      return true;
    case Qt::Key_Backtab:
      form_->lastKey = 0;
      return desc != nullptr && desc->control == firstFocus_;
    case Qt::Key_Tab:
    case Qt::Key_Return:
    case Qt::Key_Enter:
      if (desc == nullptr) return false;
      if (shift && key->key() == Qt::Key_Tab) return false;
      form_->lastKey = kVkTab;
      // Tab out of the last field of the entry ends the sub-screen.
      if (desc->editState == 2 || desc->editState == 3) {
        if (ValidateField(*desc)) QTimer::singleShot(0, this, [this] { OnOK(); });
        return true;
      }
      if (key->key() != Qt::Key_Tab) {
        focusNextChild();
        return true;
      }
      return false;
    default: return false;
  }
}

void CDataDlg::FieldEntered(FieldDesc& desc) {
  // The field's entry check may pass it by: the entry goes on to the next
  // field, or ends at a last one.
  if (form_->checksEnabled && desc.entryCheck != nullptr && !okFlag_) {
    CallbackCall call{nullptr, desc.field, form_, &desc};
    if (desc.entryCheck(call) == 0) {
      desc.entered = 1;
      if (desc.editState == 2 || desc.editState == 3)
        QTimer::singleShot(0, this, [this] { OnOK(); });
      else
        QTimer::singleShot(0, this, [this] { focusNextChild(); });
      return;
    }
  }
  if (MessagePresenter* p = GetMessagePresenter()) p->setStatusText(desc.prompt);
}

bool CDataDlg::eventFilter(QObject* watched, QEvent* event) {
  // Pressing Cancel: the field being left is not checked on the way out.
  if (event->type() == QEvent::MouseButtonPress && watched == Control(2)) {
    form_->checksEnabled = 0;
    return CResourceDialog::eventFilter(watched, event);
  }
  if (event->type() == QEvent::KeyPress && FieldOf(watched) == nullptr) {
    // Enter on a button of 500-999 moves on as Tab does.
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
      form_->lastKey = kVkTab;
      focusNextChild();
      return true;
    }
    return CResourceDialog::eventFilter(watched, event);
  }
  if (event->type() == QEvent::KeyPress) {
    if (HandleKey(static_cast<QKeyEvent*>(event), FieldOf(watched))) return true;
  } else if (event->type() == QEvent::FocusIn) {
    if (FieldDesc* d = FieldOf(watched)) FieldEntered(*d);
  } else if (event->type() == QEvent::FocusOut) {
    if (MessagePresenter* p = GetMessagePresenter()) p->setStatusText("");
    // The calculator's result goes to the edit last left.
    if (auto* edit = qobject_cast<CFieldEdit*>(watched); edit && FieldOf(watched) != nullptr) SetLastEditWindow(edit);
    if (FieldOf(watched) != nullptr) LastLeftField() = qobject_cast<QWidget*>(watched);
    auto* focus = static_cast<QFocusEvent*>(event);
    if (form_->checksEnabled && focus->reason() != Qt::PopupFocusReason &&
        focus->reason() != Qt::ActiveWindowFocusReason) {
      // Checked once the focus has landed, unless something checks the
      // field first (OK pressed at once, a line command).
      QPointer<QObject> left(watched);
      uncheckedLeft_.push_back(watched);
      QTimer::singleShot(0, this, [this, left] {
        if (left.isNull() || okFlag_) return;
        auto waiting = std::find(uncheckedLeft_.begin(), uncheckedLeft_.end(), left.data());
        if (waiting == uncheckedLeft_.end()) return;
        uncheckedLeft_.erase(waiting);
        if (FieldDesc* d = FieldOf(left)) ValidateField(*d);
      });
    }
  }
  return CResourceDialog::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------

void KeepSubScreenOpen(CDataDlg& dialog) { dialog.setProperty(kStayOpenProperty, true); }

void SetMainWindowCommandReceiver(MainWindowCommand receiver) { g_mainCommandReceiver = receiver; }

int RunSubScreen(CDataForm& form, const std::string& name, int templateId, SubScreenProcess process, int adding,
                 const CallbackEntry* callbacks, const char* caption, int viewOnly) {
  const std::string fileName = HasExtension(name) ? name : name + ".G";
  auto file = form.OpenScreenFile(fileName);
  if (!file) return 2;

  // The form as it is; every part comes back after the dialog.
  QPointer<QWidget> focus(QApplication::focusWidget());
  const size_t fieldCount = form.fields.size();
  const size_t columnCount = form.columns.size();
  const int nextControlId = form.nextControlId;
  DATA4* currentTable = form.currentTable;
  TAG4* currentTag = form.currentTag;
  const int activeGrid = form.activeGrid;
  const int redisplay = form.redisplayRequest;
  const int checks = form.checksEnabled;
  const int mode = form.mode;
  const std::string screenName = form.screenName;
  const CallbackEntry* table = form.callbacks;
  const int lastKey = form.lastKey;
  const int page = form.currentPage;
  const int subPage = form.subScreenPage;
  const std::string helpPage = form.helpPage;
  CDataDlg* outer = OpenSubScreen(form);

  form.SetMode(adding ? 1 : 2);
  form.screenName = fileName;
  form.helpPage.clear();  // the sub-screen's own, from its [General]
  SetLastEditWindow(nullptr);
  if (callbacks != nullptr) form.callbacks = callbacks;
  form.currentPage = form.subScreenPage;
  form.subScreenPage -= 1;
  form.PushScreenFile(std::move(file));
  form.ReadScreenSections(*form.CurrentScreenFile());
  if (fieldCount > 1) form.UpdateToolbar();  // the frame's buttons follow the sub-screen's mode

  int result;
  {
    auto dialog = std::make_unique<CDataDlg>(templateId, &form, caption);
    dialog->SetFieldRange(fieldCount, form.currentPage);
    dialog->SetProcess(process);
    dialog->SetViewOnly(viewOnly != 0);
    OpenDialogs()[&form] = dialog.get();
    result = dialog->exec();
    for (size_t i = fieldCount; i < form.fields.size(); ++i) form.fields[i]->control = nullptr;
    if (outer != nullptr)
      OpenDialogs()[&form] = outer;
    else
      OpenDialogs().erase(&form);
  }
  form.TruncateFields(fieldCount);
  form.TruncateColumns(columnCount);
  form.PopScreenFile();

  form.nextControlId = nextControlId;
  form.currentTable = currentTable;
  form.currentTag = currentTag;
  form.activeGrid = activeGrid;
  form.redisplayRequest = redisplay;
  form.checksEnabled = checks;
  form.SetMode(mode);
  form.screenName = screenName;
  form.callbacks = table;
  form.lastKey = lastKey;
  form.currentPage = page;
  form.subScreenPage = subPage;
  form.helpPage = helpPage;
  form.UpdateToolbar();
  if (!focus.isNull())
    focus->setFocus();
  else if (FormGrid* grid = form.Grid(form.activeGrid))
    grid->Window()->setFocus();
  else
    form.setFocus();
  return result == 1 ? 1 : 2;
}
