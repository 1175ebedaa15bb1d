// The cheque pay-in and clearing procedures.
#include "ledger/chequepass_qt.h"

#include <QApplication>
#include <QCursor>

#include <cstdint>
#include <cstring>

#include "base/messages.h"
#include "base/textutil.h"
#include "data/company.h"
#include "data/filter.h"
#include "data/qvdata.h"
#include "forms/subscreen_qt.h"
#include "grid/selectlist_qt.h"
#include "ledger/bank_qt.h"
#include "qvtable_apmas.h"
#include "qvtable_aprcpcq.h"
#include "qvtable_aprcpit.h"
#include "qvtable_aptrn.h"
#include "qvtable_armas.h"
#include "qvtable_arrcpcq.h"
#include "qvtable_arrcpit.h"
#include "qvtable_artrn.h"
#include "qvtable_bkmas.h"
#include "qvtable_bktrn.h"
#include "qvtable_glacc.h"
#include "qvtable_glptt.h"
#include "qvtable_isfld.h"
#include "qvtable_isrun.h"
#include "qvtable_istab.h"
#include "shell/launcher_qt.h"
#include "shell/modules.h"

namespace {

// Also sets the size of the mark buffer that RunList allocates: 999 entries of 32 bytes make
// 31,968 bytes for received cheques.
constexpr int kMaxMarks = 999;
// Bytes per list entry. The same size must go to RunList and to EntryRecord, or the record numbers
// are read from the wrong offsets.
constexpr int kReceivedEntry = 32;
constexpr int kPaidEntry = 20;
constexpr int kLayoutClearDate = 3011;
constexpr int kLayoutChequeDate = 3012;
constexpr int kLayoutClearing = 3010;
constexpr int kLayoutPayIn = 3026;

// Turns YYYYMMDD into DD/MM/YYYY for messages, so "20240305" becomes "05/03/2024". Blank or
// shorter text comes back as it is, which keeps substr within the string.
std::string Shown(const std::string& date) {
  if (date.size() < 8 || IsBlank(date)) return date;
  return date.substr(6, 2) + "/" + date.substr(4, 2) + "/" + date.substr(0, 4);
}

// Each entry begins with its BKTRN record number in four bytes. They are copied out with memcpy
// because a char buffer promises no int alignment. The index must lie within the allocated
// entries.
long EntryRecord(const std::vector<char>& items, int size, int index) {
  int32_t rec = 0;
  std::memcpy(&rec, items.data() + static_cast<size_t>(index) * static_cast<size_t>(size), sizeof rec);
  return rec;
}

// The list takes a plain function without a context argument, so the running procedure is reached
// through these pointers. Run sets its pointer just before the list and clears it straight after.
CRchqPassDlg* g_received = nullptr;
CPchqPassDlg* g_paid = nullptr;
int NotifyReceived(FormScreen*, int code, int index, int count) {
  return g_received != nullptr ? g_received->Notify(code, index, count) : 1;
}
int NotifyPaid(FormScreen*, int code, int index, int count) {
  return g_paid != nullptr ? g_paid->Notify(code, index, count) : 1;
}

// Received cheques waiting for a pay-in: no bank or no pay-in date.
int AwaitingPayIn(void* data) {
  DATA4* d = static_cast<DATA4*>(data);
  return IsBlank(FieldBytes(d4field(d, "BNKACC"))) || IsBlank(FieldBytes(d4field(d, "PAYINDAT"))) ? x4keep : x4skipRecord;
}
// Received cheques on no deposit slip.
int OnNoSlip(void* data) {
  DATA4* d = static_cast<DATA4*>(data);
  return FieldBytes(d4field(d, "REFDOC"))[0] == '~' ? x4keep : x4skipRecord;
}

CChequePassForm* FormOf(CallbackCall& call) { return dynamic_cast<CChequePassForm*>(call.form); }

// The cleared date is not asked while paying in.
int ClearDateEnterable(CallbackCall& call) {
  // Answers 0, which closes the field, while paying in and also when the call comes from another
  // kind of form.
  CChequePassForm* form = FormOf(call);
  return form != nullptr && form->payInMode == 0 ? 1 : 0;
}

// Shows the list of the kind's cheques; 1 when OK ended it with marks.
int RunList(CChequePassForm* form, const char* lookupName, MultiSelectNotify notify, std::vector<char>& items,
            int entrySize) {
  FieldDesc desc;
  desc.name = "CHQNUM";
  desc.width = 12;
  LookupDesc* lookup = form->LoadLookup(lookupName, desc, 1);
  if (lookup == nullptr) return 0;
  // The list writes its entries straight into this buffer while it is open, so nothing called from
  // the notify functions may resize the vector.
  items.assign(static_cast<size_t>(entrySize) * kMaxMarks, 0);
  CMultiSelectDlg list(nullptr);
  list.Setup(lookup, notify, items.data(), entrySize, kMaxMarks, 0);
  const int answer = list.exec();
  // The list reads the lookup until exec returns, so the holder is released only now.
  form->DeleteLookupHolder(desc);
  // Ending the list other than with OK counts as no marks. The caller's batch then stays empty and
  // no cheque is processed.
  return answer == 1 ? list.ItemCount() : 0;
}

}  // namespace

int v_pasdat(CallbackCall& call) { return call.text != nullptr ? CheckClearingDate(call.text->c_str()) : 0; }

// Checks the typed date together with the pay-in date, cheque date and number in the current BKTRN
// buffer, so the table must already stand on the cheque being marked.
int v_pasdat_x(CallbackCall& call) {
  if (call.text == nullptr || call.form == nullptr || call.form->currentTable == nullptr) return 0;
  DATA4* d = call.form->currentTable;
  return CheckClearingDateOfCheque(call.text->c_str(), FieldBytes(d4field(d, "PAYINDAT")).c_str(),
                                   FieldBytes(d4field(d, "CHQDAT")).c_str(), FieldBytes(d4field(d, "CHQNUM")).c_str());
}

const CallbackEntry CChequePassForm::kCallbacks[] = {
    {"v_pasdat", &v_pasdat},       {"v_pasdat_x", &v_pasdat_x}, {"bkmas_Add", &bkmas_Add},
    {"bkmas_Edit", &bkmas_Edit},   {"fchq_pasdat", &ClearDateEnterable}, {nullptr, nullptr},
};

CChequePassForm::CChequePassForm(QWidget* parent) : CDataForm(parent) { callbacks = kCallbacks; }

bool CChequePassForm::Open(char kind) {
  if (!FirstUpdate()) return false;
  const bool paid = kind == 'P';
  for (DATA4* (*use)(CQVData&) : {&UseISFLD, &UseISRUN, &UseISTAB, &UseBKMAS, &UseBKTRN})
    if (use(formDb) == nullptr) return false;
  if (paid) {
    for (DATA4* (*use)(CQVData&) : {&UseAPMAS, &UseAPTRN, &UseAPRCPIT, &UseAPRCPCQ, &UseGLPTT})
      if (use(formDb) == nullptr) return false;
  } else {
    for (DATA4* (*use)(CQVData&) : {&UseARMAS, &UseARTRN, &UseARRCPIT, &UseARRCPCQ, &UseGLACC})
      if (use(formDb) == nullptr) return false;
  }
  // Catches an error left in the database object even when each table gave a handle.
  if (error4code(&formDb.cb4) < 0) return false;
  DATA4* bktrn = formDb.BKTRN_data;
  AddDbfRelation(bktrn, "BNKACC", formDb.BKMAS_data, d4tag(formDb.BKMAS_data, "BKMAS1"));
  // Run's seeks for "QR" and "QP" use whatever tag is selected, so this one must be in place
  // before Open returns.
  d4tagSelect(bktrn, d4tag(bktrn, "BKTRN4"));
  currentTable = bktrn;
  d4top(formDb.ISFLD_data);
  // Presets the cleared date for the first mark. Received cheques never reset it in Notify, so a
  // date typed for one cheque is offered again for the next.
  f4assign(d4field(formDb.ISFLD_data, "PASDAT"), WorkingDate());
  return true;
}

CRchqPassDlg::CRchqPassDlg(int mode) : mode_(mode), form_(new CChequePassForm) { form_->payInMode = mode == 1; }
CRchqPassDlg::~CRchqPassDlg() {
  g_received = nullptr;
  delete form_;
}

int CRchqPassDlg::Run() {
  if (!form_->Open('R')) return 0;
  DATA4* bktrn = form_->currentTable;
  SetDbfFilter(bktrn, mode_ == 1 ? &AwaitingPayIn : &OnNoSlip, bktrn);
  // Only an exact find on the two-character prefix counts. A seek that merely lands on a later key
  // returns a nonzero code.
  const bool any = d4seekN(bktrn, "QR", 2) == 0 && !d4eof(bktrn);
  int done = 0;
  if (!any) {
    ShowErrorBox(kMsgNoChequeOfKind);
  } else {
    g_received = this;
    const int count = RunList(form_, mode_ == 1 ? "RCHQPAYIN" : "RCHQPASS", &NotifyReceived, items_, kReceivedEntry);
    g_received = nullptr;
    std::vector<ReceivedChequeMark> batch;
    for (int i = 0; i < count; ++i) {
      // The entries decide which cheques go into the batch and in what order; the map only
      // supplies the answers given for each. An entry without a kept mark is passed over.
      auto it = marks_.find(EntryRecord(items_, kReceivedEntry, i));
      if (it != marks_.end()) batch.push_back(it->second);
    }
    if (!batch.empty()) {
      QApplication::setOverrideCursor(Qt::WaitCursor);
      // A cheque that has both a bank and a pay-in date no longer passes AwaitingPayIn, so the
      // filter comes off before the batch works on the records.
      SetDbfFilter(bktrn, nullptr, nullptr);
      done = mode_ == 1 ? PayInReceivedCheques(&form_->formDb, batch) : ClearReceivedCheques(&form_->formDb, batch);
      QApplication::restoreOverrideCursor();
    }
  }
  SetDbfFilter(bktrn, nullptr, nullptr);
  return done;
}

int CRchqPassDlg::Notify(int code, int index, int count) {
  if (code != 13) return 1;
  DATA4* bktrn = form_->currentTable;
  // An unpicked row is found at its own index. A row being picked sits just behind the accepted
  // ones: with three marked, it is entry 3.
  const long rec = EntryRecord(items_, kReceivedEntry, index >= 0 ? index : count);
  if (index >= 0) {
    marks_.erase(rec);
    return 1;
  }
  d4go(bktrn, rec);
  // The status is tested on the record itself, since another user may have dealt with the cheque
  // while the list was open.
  if (d4deleted(bktrn) || FieldBytes(d4field(bktrn, "CHQSTAT"))[0] != '0') {
    ShowErrorBox(kMsgChequeNotOnHand);
    return 0;
  }
  if (IsBlank(FieldBytes(d4field(bktrn, "BNKACC")))) f4assign(d4field(bktrn, "BNKACC"), Company().depositBank);
  if (IsBlank(FieldBytes(d4field(bktrn, "PAYINDAT")))) f4assign(d4field(bktrn, "PAYINDAT"), WorkingDate());
  // The bank code may just have been filled in, so the related BKMAS record has to be found again
  // before the sub-screen shows it.
  RefreshDbfRelation(bktrn);
  const int answer = RunSubScreen(*form_, "RCHQPASS", mode_ == 1 ? kLayoutPayIn : kLayoutClearing, nullptr, 0,
                                  CChequePassForm::kCallbacks, nullptr, 0);
  // The answers are copied while the buffers still hold them, before the table is positioned
  // again.
  ReceivedChequeMark mark{rec, FieldBytes(d4field(bktrn, "BNKACC")), FieldBytes(d4field(bktrn, "PAYINDAT")),
                          FieldBytes(d4field(form_->formDb.ISFLD_data, "PASDAT")), f4double(d4field(bktrn, "CHARGE"))};
  d4go(bktrn, rec);  // what the sub-screen changed stays in the mark only
  if (answer != 1) return 0;
  // Compares with the last accepted mark only. After banks A and A, marking B asks once; yes makes
  // B the new reference, no leaves A. Unpicking a row does not change the reference.
  if (!lastBank_.empty() && mark.bank != lastBank_ && !AskYesNoMessage(kMsgOtherPayInBank)) return 0;
  lastBank_ = mark.bank;
  marks_[rec] = mark;
  return 1;
}

CPchqPassDlg::CPchqPassDlg() : form_(new CChequePassForm) {}
CPchqPassDlg::~CPchqPassDlg() {
  g_paid = nullptr;
  delete form_;
}

int CPchqPassDlg::Run() {
  if (!form_->Open('P')) return 0;
  DATA4* bktrn = form_->currentTable;
  const bool any = d4seekN(bktrn, "QP", 2) == 0 && !d4eof(bktrn);
  if (!any) {
    ShowErrorBox(kMsgNoChequeOfKind);
    return 0;
  }
  g_paid = this;
  const int count = RunList(form_, "PCHQPASS", &NotifyPaid, items_, kPaidEntry);
  g_paid = nullptr;
  std::vector<PaidChequeMark> batch;
  for (int i = 0; i < count; ++i) {
    auto it = marks_.find(EntryRecord(items_, kPaidEntry, i));
    if (it != marks_.end()) batch.push_back(it->second);
  }
  // No filter was set for paid cheques, so leaving early has nothing to restore.
  if (batch.empty()) return 0;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  const int done = ClearPaidCheques(&form_->formDb, batch);
  QApplication::restoreOverrideCursor();
  return done;
}

// Asks for up to two things per cheque: its date when the record has none, then the cleared date.
// Cancelling either one refuses the mark.
int CPchqPassDlg::Notify(int code, int index, int count) {
  if (code != 13) return 1;
  DATA4* bktrn = form_->currentTable;
  DATA4* params = form_->formDb.ISFLD_data;
  const long rec = EntryRecord(items_, kPaidEntry, index >= 0 ? index : count);
  if (index >= 0) {
    marks_.erase(rec);
    return 1;
  }
  d4go(bktrn, rec);
  if (d4deleted(bktrn) || FieldBytes(d4field(bktrn, "CHQSTAT"))[0] != '0') {
    ShowErrorBox(kMsgChequeNotOnHand);
    return 0;
  }
  // The mark's cheque date stays empty when the cheque already carries one; it is filled only from
  // the sub-screen below.
  PaidChequeMark mark{rec, "", ""};
  std::string chequeDate = FieldBytes(d4field(bktrn, "CHQDAT"));
  if (IsBlank(chequeDate)) {
    const int answer = RunSubScreen(*form_, "GCHQDAT", kLayoutChequeDate, nullptr, 0, CChequePassForm::kCallbacks,
                                    nullptr, 0);
    chequeDate = FieldBytes(d4field(bktrn, "CHQDAT"));
    d4go(bktrn, rec);
    if (answer != 1) return 0;
    mark.chequeDate = chequeDate;
  }
  // Only a blank date is preset, so the date typed for the previous cheque is offered again.
  if (IsBlank(FieldBytes(d4field(params, "PASDAT")))) f4assign(d4field(params, "PASDAT"), WorkingDate());
  if (RunSubScreen(*form_, "GPASDAT", kLayoutClearDate, nullptr, 0, CChequePassForm::kCallbacks, nullptr, 0) != 1)
    return 0;
  mark.clearDate = FieldBytes(d4field(params, "PASDAT"));
  // YYYYMMDD text sorts like the dates themselves: "20240131" is before "20240205" and brings the
  // question. Equal dates pass without it.
  if (!IsBlank(chequeDate) && mark.clearDate < chequeDate &&
      !AskYesNoMessage(kMsgClearBeforeChequeDate, Shown(mark.clearDate).c_str(), Shown(chequeDate).c_str(),
                       TrimmedRight(FieldBytes(d4field(bktrn, "CHQNUM"))).c_str())) {
    ShowErrorBox(kMsgChequeLeftUnmarked, TrimmedRight(FieldBytes(d4field(bktrn, "CHQNUM"))).c_str());
    return 0;
  }
  marks_[rec] = mark;
  return 1;
}

int RunRchqPayInDlg() {
  CRchqPassDlg dlg(1);
  dlg.Run();
  return 0;
}

int RunRchqPassDlg() {
  CRchqPassDlg dlg(2);
  dlg.Run();
  return 0;
}

int RunPchqPassDlg() {
  CPchqPassDlg dlg;
  dlg.Run();
  return 0;
}

// Each command builds a new dialog object, so marks and the last bank never carry over into the
// next run.
void RegisterChequePassCommands() {
  RegisterCommandHandler(kCmdChequePayIn, [] { RunRchqPayInDlg(); });
  RegisterCommandHandler(kCmdReceivedChequeCleared, [] { RunRchqPassDlg(); });
  RegisterCommandHandler(kCmdPaidChequeCleared, [] { RunPchqPassDlg(); });
}
