// The payment and collection method form and its row events.
#include "setup/runax_qt.h"

#include "data/qvdata.h"
#include "qvtables.h"
#include "setup/series.h"

namespace {

constexpr int kLayoutMethods = 7110;
constexpr unsigned kCmdCollectionMethods = 45375;

CRunAxForm* FormOf(CallbackCall& call) { return dynamic_cast<CRunAxForm*>(call.form); }

std::string Text(DATA4* d, const char* name) {
  FIELD4* f = d4field(d, name);
  return f != nullptr ? std::string(f4ptr(f), static_cast<size_t>(f4len(f))) : std::string();
}

int BeforeAddMethod(CallbackCall& call) {
  CRunAxForm* form = FormOf(call);
  if (form == nullptr || form->currentTable == nullptr) return 0;
  f4assign(d4field(form->currentTable, "DOCTYP"), form->Type().c_str());
  f4assign(d4field(form->currentTable, "STATUS"), "Y");
  return 1;
}

int BeforeEditMethod(CallbackCall& call) {
  CRunAxForm* form = FormOf(call);
  if (form == nullptr || form->currentTable == nullptr) return 0;
  form->remembered = Text(form->currentTable, "PREFIX");
  return 1;
}

// Decided on the row being deleted: an edit begun on another row may have
// left its code remembered.
int DeleteMethod(CallbackCall& call) {
  CRunAxForm* form = FormOf(call);
  DATA4* methods = form != nullptr ? form->currentTable : nullptr;
  if (methods == nullptr) return -1;
  if (call.line > 0 && d4recNo(methods) != call.line) d4go(methods, call.line);
  const std::string code = Text(methods, "PREFIX");
  DATA4* lines = form->Type() == "ZR" ? UseARRCPCQ(form->formDb) : UseAPRCPCQ(form->formDb);
  TAG4* tag = lines != nullptr ? d4tag(lines, form->Type() == "ZR" ? "ARRCPCQ2" : "APRCPCQ2") : nullptr;
  if (tag == nullptr) return -1;
  t4versionCheck(tag, 0, 0);
  if (tfile4seek(tag, code.c_str(), static_cast<int>(code.size())) == 0) return -1;
  const std::string status = Text(methods, "STATUS");
  return SeriesDeleteRule(Text(methods, "DOCTYP").c_str(), code.c_str(), status.empty() ? ' ' : status[0]);
}

int CheckMethodCode(CallbackCall& call) {
  CRunAxForm* form = FormOf(call);
  if (form == nullptr || call.text == nullptr) return 0;
  const long editing = form->GetMode() == 2 ? d4recNo(form->currentTable) : 0;
  return CheckSeriesPrefix(&form->formDb, call.text->c_str(), editing);
}

}  // namespace

const CallbackEntry CRunAxForm::kCallbacks[] = {
    {"v_prefix", &CheckMethodCode},
    {"runAx_BeforeAdd", &BeforeAddMethod},
    {"runAx_BeforeEdit", &BeforeEditMethod},
    {"runAx_UserDelete", &DeleteMethod},
    {nullptr, nullptr},
};

CRunAxForm::CRunAxForm(const char* type, QWidget* parent) : CDataForm(parent), type_(type) {}

bool CRunAxForm::InitialUpdate() {
  if (!FirstUpdate()) return false;
  for (DATA4* (*use)(CQVData&) : {&UseGLACC, &UseISFLD, &UseARRCPCQ, &UseAPRCPCQ, &UseBKMAS, &UseISRUN})
    if (use(formDb) == nullptr || error4code(&formDb.cb4) < 0) {
      emit closeRequested();
      return false;
    }
  currentTable = formDb.ISRUN_data;
  d4tagSelect(currentTable, d4tag(currentTable, "ISRUN4"));
  if (LoadScreen(type_ == "ZR" ? "ISRUNAR" : "ISRUNAP", kCallbacks, type_.c_str(), type_.c_str(), 1, 1) < 0) {
    emit closeRequested();
    return false;
  }
  SetKeyField(d4field(currentTable, "PREFIX"));
  return true;
}

CRunAxFrame::CRunAxFrame(unsigned command, QWidget* parent) : CModuleFrame(parent) {
  form_ = new CRunAxForm(command == kCmdCollectionMethods ? "ZR" : "ZP");
  form_->SetTemplateName(std::to_string(kLayoutMethods));
  static const int kTools[] = {kCmdAdd,  kCmdEdit,     kCmdDelete, kToolSeparator, kCmdCancel, kCmdSave,
                               kToolSeparator, kCmdFirst, kCmdPrevious, kCmdNext, kCmdLast};
  Create(form_, kTools, static_cast<int>(sizeof kTools / sizeof kTools[0]));
  form_->InitialUpdate();
}
