/*
 * Shows a snapshot of a form's current record in a dialog built from a resource template. The
 * constructor fills it once: the hook picks the table, BuildRecInfo gathers the content, and the
 * texts go into the controls by id. Controls the template lacks are skipped, and stamps the tables
 * have no fields for are hidden.
 */
#include "forms/recinfo_qt.h"

#include <QCheckBox>
#include <QLabel>

#include "forms/dataform_qt.h"
#include "forms/fieldedit_qt.h"

namespace {

RecInfoGridTableHook& GridTableHook() {
  static RecInfoGridTableHook hook;
  return hook;
}

// An empty 200 by 160 template stands in when the resource is not found, so the base class gets a
// valid reference either way; being static, it outlives the call.
const DialogTemplate& TemplateOf() {
  static const DialogTemplate missing = [] {
    DialogTemplate t;
    t.width = 200;
    t.height = 160;
    return t;
  }();
  const DialogTemplate* found = UiResources().FindDialog(kRecInfoDialog);
  return found ? *found : missing;
}

}  // namespace

void SetRecInfoGridTableHook(RecInfoGridTableHook hook) { GridTableHook() = std::move(hook); }

CRecInfoDlg::CRecInfoDlg(CDataForm* form) : CResourceDialog(TemplateOf(), nullptr), form_(form) {
  setWindowFlag(Qt::WindowStaysOnTopHint);
  Fill();
}

void CRecInfoDlg::Fill() {
  // Labels with an id of their own in red on the window colour.
  for (const DialogControl& control : Template().controls) {
    if (control.kind != ControlKind::Static || control.id == kNoControlId || control.HasStyle("right")) continue;
    if (QWidget* label = Control(control.id)) {
      label->setStyleSheet(QStringLiteral("color: rgb(255,0,0);"));
    }
  }
  // Without a form the dialog stays as the template made it and Content() keeps its defaults.
  if (form_ == nullptr) return;
  DATA4* shown = GridTableHook() ? GridTableHook()(*form_) : nullptr;
  content_ = BuildRecInfo(shown, form_->currentTable, form_->screenName, form_->rights);
  const RecInfoContent& c = content_;
  auto set = [this](int id, const std::string& text) {
    if (auto* label = ControlAs<QLabel>(id)) label->setText(EditTextToQString(text));
  };
  auto hide = [this](int id) {
    if (QWidget* w = Control(id)) w->hide();
  };
  set(28429, c.alias);
  set(28430, c.tagName);
  set(28431, c.tagExpr);
  set(28432, c.screen);
  // In the order of c.rights, which is not the order of the ids: print, index 4, is 28449, and
  // cancel, index 5, is 28447.
  const int boxes[7] = {28443, 28444, 28446, 28448, 28449, 28447, 28450};
  for (int i = 0; i < 7; ++i)
    if (auto* box = ControlAs<QCheckBox>(boxes[i])) {
      box->setChecked(c.rights[static_cast<size_t>(i)] != 0);
      // Ignoring the mouse and refusing focus keeps the box from being changed without the greyed
      // look of a disabled one.
      box->setAttribute(Qt::WA_TransparentForMouseEvents);
      box->setFocusPolicy(Qt::NoFocus);
    }
  set(28433, c.savedBy);
  set(28438, c.savedDate);
  if (c.hasPrintStamp) {
    set(28434, c.printedBy);
    set(28439, c.printDate);
    set(28440, c.printTime);
  } else {
    for (int id : {28434, 28439, 28440}) hide(id);
  }
  if (c.hasPrintCount)
    set(28437, c.printCount);
  else
    hide(28437);
  if (c.hasApproval) {
    set(28435, c.approvedBy);
    set(28436, c.approvedDate);
    if (c.created) {
      // The caption is replaced only for a creation stamp; for an approval the template's own text
      // stays.
      const QString label = ResourceString(kStringCreatedBy);
      if (auto* caption = ControlAs<QLabel>(28573)) caption->setText(label.isEmpty() ? QStringLiteral("Created By") : label);
    }
  } else {
    hide(28435);
    hide(28436);
  }
  set(28441, std::to_string(c.record));
  set(28442, std::to_string(c.count));
}

void CRecInfoDlg::OnCommand(int id) {
  // The rights boxes never change; a click only moves to OK.
  if (id >= 28443 && id <= 28450) {
    if (QWidget* ok = Control(1)) ok->setFocus();
    return;
  }
  CResourceDialog::OnCommand(id);
}
