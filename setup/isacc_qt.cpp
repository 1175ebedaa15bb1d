// The account-set forms.
#include "setup/isacc_qt.h"

#include <string>

#include "base/messages.h"
#include "data/company.h"
#include "data/filter.h"
#include "data/qvdata.h"
#include "forms/subscreen_qt.h"
#include "qvtable_glacc.h"
#include "qvtable_isacc.h"
#include "qvtable_isfld.h"
#include "setup/codechange_qt.h"
#include "setup/codetypes.h"
#include "setup/series.h"

namespace {

// Maintains account sets on one form class that serves two screens, with the kind letter choosing
// the layout, the screen, the record range and the type of new sets. Callbacks check accounts and
// new codes, while the form itself fills in the type and runs the code change. The frame must know
// the kind before it builds the form, so the two small frame classes in the header just fix the
// letter.
constexpr int kLayoutStock = 7108;
constexpr int kLayoutAssets = 7164;
constexpr int kLayoutChange = 7165;
constexpr int kCmdChangeCodeMenu = 53551;

// Sets marked '-' belong to single items and stay out of the list.
int VisibleSets(void* data) {
  DATA4* d = static_cast<DATA4*>(data);
  // Deleted records are skipped here as well, so the filter alone decides what the list shows.
  return d4deleted(d) || *f4ptr(d4field(d, "METHOD")) == '-' ? x4skipRecord : x4keep;
}

CIsaccForm* FormOf(CallbackCall& call) { return dynamic_cast<CIsaccForm*>(call.form); }

// The account: anything while the ledger link is off, else an account of
// the chart (the shared check, which opens the list).
int CheckAccount(CallbackCall& call) {
  if (!Company().ledgerLink) return 1;
  ScreenCallback check = ResolveCallback(nullptr, "vgl_accnum");
  // If nothing is registered under that name, the account is accepted as typed.
  return check != nullptr ? check(call) : 1;
}

// The two wrappers below exist because a callback takes no kind: each adds its own letter.
int CheckNewCode(CallbackCall& call, char kind) {
  CIsaccForm* form = FormOf(call);
  if (form == nullptr || call.text == nullptr) return 0;
  return ValidateNewAccountSetCode(&form->formDb, kind, call.text->c_str());
}
int CheckNewStockCode(CallbackCall& call) { return CheckNewCode(call, 'S'); }
int CheckNewAssetCode(CallbackCall& call) { return CheckNewCode(call, 'F'); }

}  // namespace

const CallbackEntry CIsaccForm::kCallbacks[] = {
    {"acc_valid", &CheckAccount},
    {"v_st_acccod_x", &CheckNewStockCode},
    {"v_fa_acccod_x", &CheckNewAssetCode},
    {nullptr, nullptr},
};

CIsaccForm::CIsaccForm(char kind, QWidget* parent) : CDataForm(parent), kind_(kind) {}

bool CIsaccForm::InitialUpdate() {
  if (!FirstUpdate()) return false;
  for (DATA4* (*use)(CQVData&) : {&UseGLACC, &UseISFLD, &UseISACC})
    if (use(formDb) == nullptr || error4code(&formDb.cb4) < 0) {
      emit closeRequested();
      return false;
    }
  // Done before the filter, order and screen are set, so the list is built after these sets are
  // gone.
  RemoveBlankKindSets(&formDb);
  currentTable = formDb.ISACC_data;
  SetDbfFilter(currentTable, &VisibleSets, currentTable);
  d4tagSelect(currentTable, d4tag(currentTable, "ISACC1"));
  // The kind letter is both the lower and the upper end of the range: 'S' to 'S' leaves the stock
  // sets only.
  const std::string range(1, kind_);
  if (LoadScreen(kind_ == 'S' ? "ISACCST" : "ISACCFA", kCallbacks, range.c_str(), range.c_str()) < 0) {
    emit closeRequested();
    return false;
  }
  GoFirst();
  SetKeyField(d4field(currentTable, "ACCCOD"));
  return true;
}

int CIsaccForm::BeforeAdd() {
  const char kind[2] = {kind_, 0};
  // Without the type a new set would fall outside the range of the screen it was added on. The
  // letter needs its closing zero because the assignment takes a C string.
  f4assign(d4field(currentTable, "SETTYP"), kind);
  return 1;
}

void CIsaccForm::ChangeCode() {
  if (GetMode() != 0 || IsNoRecord()) return;
  DATA4* params = formDb.ISFLD_data;
  if (params == nullptr) return;
  // Four characters are taken by length, as the field is not zero-terminated in the record buffer.
  const std::string old(f4ptr(d4field(currentTable, "ACCCOD")), 4);
  f4assign(d4field(params, "ACCCOD1"), old.c_str());
  f4assign(d4field(params, "ACCCOD2"), old.c_str());
  const long rec = d4recNo(currentTable);
  const bool ran =
      RunCodeChangeSteps(*this, kind_ == 'S' ? "GSTACC" : "GFAACC", kLayoutChange, kCallbacks, [&](int allowed) {
        const std::string fresh(f4ptr(d4field(params, "ACCCOD2")), 4);
        // The record is found again by number, since the steps before may have moved the table.
        d4go(currentTable, rec);
        ChangeAccountSetCodeAuthorized(&formDb, fresh.c_str(), allowed);
      });
  d4go(currentTable, rec);
  // The record is read again only if the steps ran, but it is shown in either case.
  if (ran) RereadRecord();
  ShowRecord();
}

CIsaccFrame::CIsaccFrame(char kind, QWidget* parent) : CModuleFrame(parent) {
  SetOpening(Opening::kMaximiseWhenDue);
  form_ = new CIsaccForm(kind);
  form_->SetTemplateName(std::to_string(kind == 'S' ? kLayoutStock : kLayoutAssets));
  static const int kTools[] = {kCmdAdd,   kCmdEdit,     kCmdDelete, kToolSeparator, kCmdCancel,
                               kCmdSave,  kToolSeparator, kCmdFirst, kCmdPrevious,  kCmdNext,
                               kCmdLast,  kCmdFindKey,  kToolSeparator, kCmdChangeCode};
  Create(form_, kTools, static_cast<int>(sizeof kTools / sizeof kTools[0]));
  form_->InitialUpdate();
}

bool CIsaccFrame::OnFrameCommand(int command) {
  if (command == kCmdChangeCode || command == kCmdChangeCodeMenu) {
    form_->ChangeCode();
    return true;
  }
  return CModuleFrame::OnFrameCommand(command);
}
