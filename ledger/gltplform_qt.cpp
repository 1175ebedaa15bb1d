/*
 * Runs the window that keeps journal templates: a GLTPL header record with its GLTPLIT lines in a
 * grid. The screen finds its callbacks by name in kCallbacks; they fill and check a line, while
 * the form's overrides add, edit and delete the header. Both sides work on the one table set
 * formDb, so a line takes its template code from whichever header is current. InitialUpdate opens
 * the tables and loads the screen, and the frame turns toolbar and key commands into calls on the
 * form.
 */
#include "ledger/gltplform_qt.h"

#include <string>

#include "base/messages.h"
#include "base/textutil.h"
#include "data/filter.h"
#include "data/qvdata.h"
#include "data/recordlock.h"
#include "forms/remarks_qt.h"
#include "ledger/glentry.h"
#include "qvtable_artrnrm.h"
#include "qvtable_glacc.h"
#include "qvtable_gltpl.h"
#include "qvtable_gltplit.h"
#include "qvtable_isfld.h"
#include "qvtable_istab.h"
namespace {

constexpr int kCmdRemark = 53518;
constexpr int kCmdLinesKey = 53587;

// Accounts with '0' in ACCTYP stay visible. If the field cannot be found, the filter skips each
// record instead of showing them unfiltered.
int PostingAccountsOnly(void* data) {
  FIELD4* type = d4field(static_cast<DATA4*>(data), "ACCTYP");
  return type != nullptr && f4ptr(type)[0] == '0' ? x4keep : x4skipRecord;
}

// Gives null when the calling form is of another class, so each callback tests the result before
// using it.
CGLTplForm* FormOf(CallbackCall& call) { return dynamic_cast<CGLTplForm*>(call.form); }

// "tplitBeforeAdd": a new line starts as a debit.
int LineBeforeAdd(CallbackCall& call) {
  CGLTplForm* form = FormOf(call);
  if (form == nullptr) return 0;
  GLTPLIT_FLD* f = GetFldGLTPLIT(form->formDb);
  // Only an explicit '1' survives; a blank or any other value becomes '0'.
  if (f4ptr(f->side)[0] != '1') f4assignChar(f->side, '0');
  return 1;
}

// "tplitAdd": the line belongs to the header's template; the grid appends it.
int LineAdd(CallbackCall& call) {
  CGLTplForm* form = FormOf(call);
  if (form == nullptr) return -1;
  GLTPLIT_FLD* f = GetFldGLTPLIT(form->formDb);
  // The header must still be the current GLTPL record here, because its code is what ties the line
  // to the template.
  f4assignN(f->tplcod, f4ptr(GetFldGLTPL(form->formDb)->tplcod), 8);
  if (f4ptr(f->side)[0] != '1') f4assignChar(f->side, '0');
  return 0;
}

int LineEsc(CallbackCall& call) {
  if (CGLTplForm* form = FormOf(call)) form->SetFieldsEditable(0);
  return 0;
}

// "vtpl_accnum": a posting account of the chart.
int CheckAccount(CallbackCall& call) {
  CGLTplForm* form = FormOf(call);
  if (form == nullptr || call.text == nullptr) return 0;
  DATA4* acc = form->formDb.GLACC_data;
  // The seek needs tag1, so the tag in use is kept and selected again whether or not the account
  // is found.
  TAG4* keep = d4tagSelected(acc);
  d4tagSelect(acc, GetTagGLACC(form->formDb)->tag1);
  std::string key = *call.text;
  // The key must have the full 15 characters: "1101" gets 11 spaces, so it cannot match a longer
  // account that merely begins with 1101.
  key.resize(15, ' ');
  const bool found = d4seekN(acc, key.c_str(), 15) == 0 && !d4eof(acc) && f4ptr(GetFldGLACC(form->formDb)->acctyp)[0] == '0';
  d4tagSelect(acc, keep);
  if (!found) {
    ShowErrorBox(kMsgNotPostingAccount, Trimmed(*call.text).c_str());
    return 0;
  }
  return 1;
}

}  // namespace

const CallbackEntry CGLTplForm::kCallbacks[] = {
    {"tplitBeforeAdd", &LineBeforeAdd},
    {"tplitAdd", &LineAdd},
    {"tplitEsc", &LineEsc},
    {"vtpl_accnum", &CheckAccount},
    {"vb_isdep", &vb_isdep},
    {nullptr, nullptr},
};

CGLTplForm::CGLTplForm(QWidget* parent) : CDataForm(parent) {}

bool CGLTplForm::InitialUpdate() {
  formDb.moduleCode = "GLTPL";
  if (!FirstUpdate()) return false;
  db = &formDb;
  // Opening stops at the first table that fails, and the form then asks to be closed.
  for (DATA4* (*use)(CQVData&) : {&UseGLACC, &UseISFLD, &UseISTAB, &UseGLTPLIT, &UseGLTPL, &UseARTRNRM})
    if (use(formDb) == nullptr || error4code(&formDb.cb4) < 0) {
      emit closeRequested();
      return false;
    }
  // The table is passed a second time as the callback's data, which is where PostingAccountsOnly
  // looks up the field.
  SetDbfFilter(formDb.GLACC_data, &PostingAccountsOnly, formDb.GLACC_data);
  currentTable = SelectGLTPL1(formDb);
  SetTemplateName(std::to_string(kGLTemplateDialog));
  if (LoadScreen("GLTPL.SCN", kCallbacks) < 0) {
    emit closeRequested();
    return false;
  }
  SetKeyField(GetFldGLTPL(formDb)->tplcod);
  return true;
}

int CGLTplForm::BeforeAdd() {
  d4blank(currentTable);
  return 1;
}

int CGLTplForm::BeforeEdit() {
  RereadRecord();
  return 1;
}

// The header appended here; its lines follow at once.
int CGLTplForm::OnAdd() {
  DATA4* h = currentTable;
  if (LockRecord(h, 1) != 0) return kOpRefused;
  const int rc = d4append(h);
  d4unlockAppend(h);
  // Both unlocks come before the result is tested, so a failed append leaves no lock behind.
  d4unlock(h);
  if (rc != 0) {
    EnableAllTabPages();
    return kOpRefused;
  }
  activeGrid = 0;
  return kOpDone;
}

int CGLTplForm::OnDelete() {
  // Copied before the deletion, which may move the record or change its buffer.
  const std::string code = FieldBytes(GetFldGLTPL(formDb)->tplcod);
  if (DeleteTemplate(&formDb, code.c_str()) != 1) return kOpRefused;
  currentTable = SelectGLTPL1(formDb);
  // Shows the next template after a deletion, or the last one when none follows.
  if (SkipDbf(currentTable, 1) != 0 || d4eof(currentTable)) GoBottomDbf(currentTable);
  return kOpDone;
}

void CGLTplForm::EnterLines() {
  // Lines can be entered only in mode 0 and with a header record to own them.
  if (GetMode() != 0 || IsNoRecord()) return;
  BeginGridEdit(0, 1);
  if (activeGrid == 0 && Grid(0) != nullptr) SetFieldsEditable(0);
}

CGLTplFrame::CGLTplFrame(QWidget* parent) : CModuleFrame(parent) {
  SetOpening(Opening::kMaximiseWhenDue);
  form_ = new CGLTplForm;
  form_->SetWritingCommands({kCmdTemplateLines, kCmdLinesKey});
  form_->SetSelfCheckedCommands({kCmdRemark});
  static const int kTools[] = {kCmdAdd,  kCmdEdit,     kCmdDelete,     kToolSeparator, kCmdCancel,
                               kCmdSave, kToolSeparator, kCmdFirst,    kCmdPrevious,   kCmdNext,
                               kCmdLast, kCmdFindKey,  kToolSeparator, kCmdRemark,     kCmdTemplateLines};
  Create(form_, kTools, static_cast<int>(std::size(kTools)));
  form_->InitialUpdate();
}

bool CGLTplFrame::OnFrameCommand(int command) {
  switch (command) {
    case kCmdTemplateLines:
    case kCmdLinesKey:
      form_->EnterLines();
      return true;
    case kCmdRemark:
      // Remarks are filed under the template's code, so they too need mode 0 and a current record.
      if (form_->GetMode() == 0 && !form_->IsNoRecord())
        EditDocRemarks(*form_, FieldBytes(GetFldGLTPL(form_->formDb)->tplcod), "G3", "");
      return true;
    default:
      return CModuleFrame::OnFrameCommand(command);
  }
}

void RegisterJournalTemplateWindow() {
  RegisterFrameFactory(kCmdTemplateFile, [] { return new CGLTplFrame; });
}
