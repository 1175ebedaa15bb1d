// The deposit-slip window.
#include "ledger/bkdep_qt.h"

#include <QApplication>

#include <cstring>
#include <string>
#include <vector>

#include "base/cp874literal.h"
#include "base/messages.h"
#include "base/resources.h"
#include "base/textutil.h"
#include "data/company.h"
#include "data/filter.h"
#include "data/periods.h"
#include "data/qvdata.h"
#include "data/writescope.h"
#include "forms/findkey_qt.h"
#include "forms/globaltables.h"
#include "forms/remarks_qt.h"
#include "forms/subscreen_qt.h"
#include "grid/selectlist_qt.h"
#include "ledger/bank.h"
#include "ledger/bank_qt.h"
#include "ledger/bkdep.h"
#include "ledger/bkdepprint.h"
#include "ledger/chequepass_qt.h"
#include "ledger/journal.h"
#include "ledger/taxforms_qt.h"
#include "ledger/vatreg.h"
#include "ledger/wht.h"
#include "qvtable_apmas.h"
#include "qvtable_armas.h"
#include "qvtable_arrcpcq.h"
#include "qvtable_arrcpit.h"
#include "qvtable_artrn.h"
#include "qvtable_artrnrm.h"
#include "qvtable_bkmas.h"
#include "qvtable_bktrn.h"
#include "qvtable_bktrnit.h"
#include "qvtable_glacc.h"
#include "qvtable_gljnl.h"
#include "qvtable_isfld.h"
#include "qvtable_isinfo.h"
#include "qvtable_isrun.h"
#include "qvtable_istab.h"
#include "qvtable_istax.h"
#include "qvtable_isvat.h"
#include "report/docprint_qt.h"
#include "report/rwtreport.h"
#include "shell/launcher.h"
#include "shell/launcher_qt.h"
#include "shell/mainframe_qt.h"

namespace {

constexpr int kCmdRemark = 53518;
constexpr int kLayoutSlip = 3013;
constexpr int kLayoutClearDate = 3011;
constexpr int kLayoutVatPeriod = 3014;
// Grid numbers on the slip's screen. Grid 0 holds the cheque items and is passed as a plain 0
// where it is opened.
constexpr int kVatGrid = 1;
constexpr int kWhtGrid = 2;
constexpr int kMsgCloneNotOpened = 5016;
// The most cheques one pick can mark; it also sizes the buffer in PickCheques.
constexpr int kMaxMarks = 999;
constexpr int kPickEntry = 16;  // record number, bank, pay-in date
constexpr int kCmdSlipPrintFirst = 43101;
constexpr int kCmdSlipPrintLast = 43109;
constexpr int kSlipPrintMenu = 3013;
constexpr int kStringSearchCaption = 28500;
constexpr int kMsgOtherBank = 4650;
constexpr int kStatusWidth = 20;
constexpr int kWhtCertificateMenu = 28427;

// The slip's bank while the pick list is open: a cheque meant for another
// bank asks before it is marked.
std::string pickBank;

// Gives null when the call has no form or comes from a form of another class, so the callbacks
// test the result before using it.
CBkdepForm* SlipFormOf(CallbackCall& call) { return dynamic_cast<CBkdepForm*>(call.form); }

// The slip number: the shared document-number check with the prefix.
int vBQ_depnum(CallbackCall& call) {
  CBkdepForm* form = SlipFormOf(call);
  return form != nullptr ? CheckBankDocNumber(call, form->Prefix()) : 0;
}

// An open slip takes any pay-in date; a cleared one warns outside an open
// period and takes it still.
int vBQ_chqdat(CallbackCall& call) {
  if (call.form == nullptr || call.text == nullptr) return 0;
  // The answer is dropped on purpose: the check is run for its warning, and the date is accepted
  // below either way.
  if (FieldBytes(d4field(call.form->currentTable, "CHQSTAT")) != "01") v_datprd(call.text->c_str());
  return 1;
}

// The fee, its VAT or the withholding tax: the net amount follows.
int vBQ_calnet(CallbackCall& call) {
  if (call.form == nullptr || call.text == nullptr || call.field == nullptr) return 1;
  DATA4* d = call.form->currentTable;
  // The typed text goes into its field first, because the net is worked out from the four fields
  // and would otherwise use the old value.
  f4assignDouble(call.field, std::atof(call.text->c_str()));
  f4assignDouble(d4field(d, "NETAMT"), DepositSlipNet(f4double(d4field(d, "AMOUNT")), f4double(d4field(d, "CHARGE")),
                                                      f4double(d4field(d, "VATAMT")), f4double(d4field(d, "REMCUT"))));
  call.form->RequestRedisplay();
  return 1;
}

// The deposit bank typed: it must be an account of BKMAS (the list opens
// otherwise).
int vBQ_bnkacc(CallbackCall& call) { return ValidateCodeLookup(call, true); }

// The tax-invoice date of the fee: blank is taken; a date sets the VAT
// month to its own, which the period sub-screen may change or mark late.
int vBQ_vatdat(CallbackCall& call) {
  CBkdepForm* form = SlipFormOf(call);
  if (form == nullptr || call.text == nullptr) return 0;
  const std::string date = *call.text;
  // A text shorter than eight characters has no complete year, month and day to take the VAT month
  // from.
  if (date.size() < 8 || IsBlank(date)) return 1;
  DATA4* d = form->currentTable;
  f4assign(d4field(d, "VATDAT"), date.c_str());
  // The month is stored as its first day: a tax date of 20240517 gives 20240501. Both fields are
  // filled before the sub-screen opens, so that it starts from them.
  f4assign(d4field(d, "VATPRD"), (date.substr(0, 6) + "01").c_str());
  return RunSubScreen(*form, "GPVATPRX", kLayoutVatPeriod, nullptr, 0, form->callbacks, nullptr, 0) == 1 ? 1 : 0;
}

// AddFeeVat runs its own sub-screen and save, so 0 is returned and no line is typed in the grid.
int bkdepvat_BeforeAdd(CallbackCall& call) {
  if (CBkdepForm* form = SlipFormOf(call)) form->AddFeeVat();
  return 0;
}
int bkdepvat_Edit(CallbackCall& call) {
  CBkdepForm* form = SlipFormOf(call);
  return form != nullptr ? isvat_BeforeEdit(*form, 'P') : 0;
}
// As with the VAT page, the slip is made by its own screen and the grid gets no typed line.
int bkdeptax_BeforeAdd(CallbackCall& call) {
  if (CBkdepForm* form = SlipFormOf(call)) form->AddFeeWht();
  return 0;
}
int bkdeptax_BeforeEdit(CallbackCall& call) {
  CBkdepForm* form = SlipFormOf(call);
  // In mode 3 the answer is 1 and no edit is started here; without a slip form it is 0.
  if (form == nullptr || form->mode == 3) return form != nullptr && form->mode == 3 ? 1 : 0;
  // The form's table is remembered and put back, so that the form still stands on the slips
  // whatever table the edit used.
  DATA4* kept = form->currentTable;
  istax_BeforeEdit(*form);
  form->currentTable = kept;
  return 0;
}

int bkdepit_BeforeAdd(CallbackCall& call) {
  if (CBkdepForm* form = SlipFormOf(call)) form->PickCheques();
  return 0;  // no line is typed: the pick wrote the items
}
// The line of the call is used as the record number of the item in BKTRNIT.
int bkdepit_Delete(CallbackCall& call) {
  CBkdepForm* form = SlipFormOf(call);
  return form != nullptr ? form->TakeOff(call.line) : -1;
}
int bkdepit_Esc(CallbackCall& call) {
  CBkdepForm* form = SlipFormOf(call);
  return form != nullptr ? form->LeaveItems() : 0;
}

// Marking a cheque: read again, on hand only.
int NotifyPick(FormScreen* screen, int code, int index, int count) {
  // Only code 13 with a negative index is tested; other notices pass with 1. An answer of 0
  // refuses the mark.
  if (code != 13 || index >= 0 || screen == nullptr) return 1;
  (void)count;
  DATA4* bktrn = screen->currentTable;
  if (bktrn == nullptr || d4deleted(bktrn) || FieldBytes(d4field(bktrn, "CHQSTAT"))[0] != '0') {
    ShowErrorBox(kMsgChequeNotOnHand);
    return 0;
  }
  // A cheque with no bank of its own raises no question. One that names bank 02 while the slip
  // pays into 01 is marked only after a yes.
  const std::string bank = FieldBytes(d4field(bktrn, "BNKACC"));
  if (!IsBlank(bank) && bank != pickBank && !AskYesNoMessage(kMsgOtherBank))
    return 0;
  return 1;
}

// The slip's status in words (ISFLD TXT6): "Clearing" while open, blanks
// for a cleared slip or none on show.
int w_chqstat(CallbackCall& call) {
  // The text starts as 20 blanks and both wordings are 20 bytes long, so the answer fills the
  // whole width and leaves nothing of an earlier status on show.
  std::string text(kStatusWidth, ' ');
  CBkdepForm* form = SlipFormOf(call);
  if (form != nullptr && !form->IsNoRecord() && FieldBytes(d4field(form->currentTable, "CHQSTAT")) == "01")
    text = SessionLanguage() == 'E' ? "      Clearing      " : QV_CP874("      รอเรียกเก็บ   ");
  if (call.text != nullptr) *call.text = text;
  if (call.field != nullptr) f4assignN(call.field, text.data(), text.size());
  return 1;
}

// The pay-in date stays as the picked cheques took it: while a slip is
// edited it may change only while the slip has nothing on it.
int fBQ_noEdit(CallbackCall& call) {
  CBkdepForm* form = SlipFormOf(call);
  if (form == nullptr || form->GetMode() != 2) return 1;
  return f4double(d4field(form->currentTable, "NETAMT")) > 0 ? 0 : 1;
}

// Received cheques waiting for a slip: no bank or no pay-in date, on no slip.
int AwaitingSlip(void* data) {
  DATA4* d = static_cast<DATA4*>(data);
  // The same test of slip, bank and date as ChequesWaitingForSlip makes. Type and status are not
  // looked at here: NotifyPick tests the status when a cheque is marked, and PickChequesOntoSlip
  // tests both again under the lock.
  const std::string slip = FieldBytes(d4field(d, "REFDOC"));
  const bool free = slip[0] == '~' || IsBlank(slip);
  const bool unplaced = FieldBytes(d4field(d, "BNKACC")) == "  " || FieldBytes(d4field(d, "PAYINDAT")) == "        ";
  return free && unplaced ? x4keep : x4skipRecord;
}

}  // namespace

// The name in each pair is the key by which a callback is found. The pair of nulls ends the table
// and has to stay last.
const CallbackEntry CBkdepForm::kCallbacks[] = {
    {"vBQ_depnum", &vBQ_depnum},
    {"vBQ_chqdat", &vBQ_chqdat},
    {"vBQ_calnet", &vBQ_calnet},
    {"w_chqstat", &w_chqstat},
    {"fBQ_noEdit", &fBQ_noEdit},
    {"bkdepit_BeforeAdd", &bkdepit_BeforeAdd},
    {"bkdepit_Delete", &bkdepit_Delete},
    {"bkdepit_Esc", &bkdepit_Esc},
    {"bkmas_Add", &bkmas_Add},
    {"bkmas_Edit", &bkmas_Edit},
    {"v_pasdat", &v_pasdat},
    {"vBQ_bnkacc", &vBQ_bnkacc},
    {"vBQ_vatdat", &vBQ_vatdat},
    {"bkdepvat_BeforeAdd", &bkdepvat_BeforeAdd},
    {"bkdepvat_Edit", &bkdepvat_Edit},
    {"bkdeptax_BeforeAdd", &bkdeptax_BeforeAdd},
    {"bkdeptax_BeforeEdit", &bkdeptax_BeforeEdit},
    {nullptr, nullptr},
};

const CallbackEntry* CBkdepForm::Callbacks() {
  // Built once, on the first call, and kept for the life of the program, so the pointer handed to
  // forms and sub-screens stays valid.
  static const std::vector<CallbackEntry> table =
      ComposeCallbackTable<CallbackEntry>(nullptr, {kCallbacks, kWhtSlipCallbacks, kVatLineCallbacks});
  return table.data();
}

CBkdepForm::CBkdepForm(QWidget* parent) : CDataForm(parent) { callbacks = Callbacks(); }

// Besides answering whether the series exists, this leaves ISRUN on its record. AddDepositSlip
// needs that for numbering, and OpenJournalEntry reads the journal book from it.
bool CBkdepForm::SeekSeries() { return SeekRunningNumber(&formDb, prefix_.c_str(), "BQ") == 0; }

// Opens the tables, reads the series settings, links the tables and loads the screen, in that
// order: the prefix comes from the settings, and the range of slips shown comes from the prefix. A
// failure on the way asks for the window to be closed and returns false.
bool CBkdepForm::InitialUpdate() {
  if (!FirstUpdate()) return false;
  for (DATA4* (*use)(CQVData&) : {&UseISFLD, &UseBKMAS, &UseISTAB, &UseBKTRN, &UseBKTRNIT, &UseARMAS, &UseARTRN,
                                  &UseARRCPIT, &UseARRCPCQ, &UseARTRNRM, &UseAPMAS, &UseISTAX, &UseISVAT, &UseGLACC,
                                  &UseGLJNL, &UseISRUN})
    if (use(formDb) == nullptr || error4code(&formDb.cb4) < 0) {
      emit closeRequested();
      return false;
    }
  DATA4* bktrn = formDb.BKTRN_data;
  // A second handle on BKTRN. The items look up their cheques through it, so showing an item's
  // cheque does not move the form's own handle off the slip.
  if (formDb.BKTRNX_data == nullptr) {
    formDb.BKTRNX_data = d4openClone(bktrn);
    if (formDb.BKTRNX_data == nullptr) {
      ShowLibErrorBox(kMsgCloneNotOpened, "BKTRNX");
      emit closeRequested();
      return false;
    }
    d4aliasSet(formDb.BKTRNX_data, "BKTRNX");
  }
  LoadRunningNumberSettings("BQ", &formDb, &settings_);
  // Only the first two characters of the series' prefix are used; an empty prefix falls back to
  // BQ.
  prefix_ = settings_.prefix[0] != '\0' ? std::string(settings_.prefix, 2) : "BQ";
  SetTitleText("BQ", settings_.description);
  currentTable = bktrn;
  AddDbfRelation(bktrn, "BNKACC", formDb.BKMAS_data, d4tag(formDb.BKMAS_data, "BKMAS1"));
  // Links each item to its cheque by number, on the clone and not on the slip's own table.
  AddDbfRelation(formDb.BKTRNIT_data, "CHQNUM", formDb.BKTRNX_data, d4tag(formDb.BKTRNX_data, "BKTRN3"));
  d4tagSelect(bktrn, d4tag(bktrn, "BKTRN3"));
  d4top(formDb.ISFLD_data);
  // The bounds take in the numbers that begin with the prefix: BQ sorts before BQ0001, and BQ
  // followed by the high byte F9 sorts after it.
  const std::string low = prefix_;
  const std::string high = low + "\xF9";
  SetTemplateName(std::to_string(kLayoutSlip));
  if (LoadScreen("BKDEP", Callbacks(), low.c_str(), high.c_str()) < 0) {
    emit closeRequested();
    return false;
  }
  SetKeyField(d4field(bktrn, "CHQNUM"));
  return true;
}

// Fills the blank record with the defaults of a new slip. The status "01" matters most: picking
// and clearing accept no other.
int CBkdepForm::BeforeAdd() {
  DATA4* d = currentTable;
  d4blank(d);
  RefreshDbfRelation(d);
  f4assign(d4field(d, "BKTRNTYP"), "BQ");
  f4assign(d4field(d, "DEPCOD"), settings_.department);
  // A placeholder in place of a number; AddDepositSlip exchanges it for the next free one when the
  // slip is saved.
  f4assign(d4field(d, "CHQNUM"), (prefix_ + kNewDocNumber).c_str());
  f4assign(d4field(d, "CHQDAT"), WorkingDate());
  f4assign(d4field(d, "TRNDAT"), WorkingDate());
  // The company's default bank to pay in.
  DATA4* info = UseISINFO(formDb);
  if (info != nullptr && d4go(info, 1) == 0)
    f4assign(d4field(d, "BNKACC"), FieldBytes(d4field(info, "BNKDEP")).c_str());
  f4assign(d4field(d, "INOUT"), "0");
  f4assign(d4field(d, "CMPLAPP"), "Y");
  f4assign(d4field(d, "CHQSTAT"), "01");
  // Refreshed a second time because the bank was set after the first refresh, and its BKMAS record
  // has to follow it.
  RefreshDbfRelation(d);
  // With 0 as the earlier tax, withholding tax entered on the new slip makes NewWhtSlip open its
  // slip after the save.
  whtBefore_ = 0;
  // The fee's VAT and slips hang on the slip's number: not before it has one.
  DisableTabPage(0);
  DisableTabPage(1);
  return 1;
}

int CBkdepForm::BeforeEdit() {
  if (!DepositSlipEditable(&formDb)) return 0;
  // Both values are kept for OnEdit: a changed bank is carried to the slip's cheques, and a tax
  // that was 0 before calls for a withholding-tax slip.
  bankBefore_ = FieldBytes(d4field(currentTable, "BNKACC"));
  whtBefore_ = f4double(d4field(currentTable, "REMCUT"));
  return 1;
}

int CBkdepForm::OnAdd() {
  // The series must be current in ISRUN before the add. The tab pages closed by BeforeAdd are
  // opened again on this way out as well as after the save.
  if (!SeekSeries()) {
    EnableAllTabPages();
    return kOpRefused;
  }
  const int rc = AddDepositSlip(&formDb);
  EnableAllTabPages();
  if (rc != 1) return kOpRefused;
  // Runs after the save, when the slip has its final number for the tax slip to refer to.
  NewWhtSlip();
  return kOpDone;
}

int CBkdepForm::OnEdit() {
  if (EditDepositSlip(&formDb, bankBefore_) != 1) return kOpRefused;
  NewWhtSlip();
  return kOpDone;
}

// Reopens the pages BeforeAdd closed for an entry that does not reach OnAdd.
void CBkdepForm::OnEsc() { EnableAllTabPages(); }

// Withholding tax that the slip did not have before gets its slip.
void CBkdepForm::NewWhtSlip() {
  DATA4* d = currentTable;
  const long slip = d4recNo(d);
  // Going from 0 to 30.00 opens the tax slip; going from 30.00 to 45.00 does not, since the slip
  // had tax before.
  if (f4double(d4field(d, "REMCUT")) == 0 || whtBefore_ != 0) return;
  AddFeeWht();
  whtBefore_ = f4double(d4field(d, "REMCUT"));
  // Adding the tax slip may leave the table elsewhere, so the deposit slip is made current again
  // if its number is still a valid record.
  if (slip > 0 && slip <= d4recCount(d)) d4go(d, slip);
}

// Prepares a purchase VAT line from the slip's numbers, dates, charge and VAT, lets the user
// complete it in a sub-screen, and appends it in a save of its own. The slip record is only read.
void CBkdepForm::AddFeeVat() {
  if (IsNoRecord()) return;
  DATA4* d = currentTable;
  DATA4* v = formDb.ISVAT_data;
  const long slip = d4recNo(d);
  d4blank(v);
  const std::string taxDate = FieldBytes(d4field(d, "VATDAT"));
  const bool dated = !IsBlank(taxDate);
  const std::string docDate = FieldBytes(d4field(d, "TRNDAT"));
  f4assign(d4field(v, "VATTYP"), "P");
  f4assign(d4field(v, "DOCNUM"), FieldBytes(d4field(d, "CHQNUM")).c_str());
  f4assign(d4field(v, "DOCDAT"), docDate.c_str());
  f4assign(d4field(v, "REFNUM"), FieldBytes(d4field(d, "REFNUM")).c_str());
  f4assign(d4field(v, "VATDAT"), taxDate.c_str());
  // The VAT month follows the tax date, or the slip's TRNDAT when no tax date was given: with a
  // blank tax date and a TRNDAT of 20240620 it is 20240601.
  f4assign(d4field(v, "VATPRD"), ((dated ? taxDate : docDate).substr(0, 6) + "01").c_str());
  f4assign(d4field(v, "DEPCOD"), FieldBytes(d4field(d, "DEPCOD")).c_str());
  f4assign(d4field(v, "RECTYP"), "4");
  f4assign(d4field(v, "SELFADD"), "Y");
  f4assign(d4field(v, "SELFEDIT"), "N");
  f4assignDouble(d4field(v, "AMT01"), f4double(d4field(d, "CHARGE")));
  f4assignDouble(d4field(v, "VAT01"), f4double(d4field(d, "VATAMT")));
  f4assign(d4field(formDb.ISFLD_data, "OLDREFNUM"), "");
  // The sub-screen runs on this same form, so the form's mode is saved around it and put back.
  const int saved = mode;
  lastKey = 0;
  const int answer =
      RunSubScreen(*this, kPurchaseVatScreen, ActiveResources().FindDialog(kPurchaseVatDialog) != nullptr
                                                  ? kPurchaseVatDialog
                                                  : 0,
                   nullptr, 1, callbacks, nullptr, 0);
  mode = saved;
  if (answer == 1) {
    WriteScope save;
    save.Append(v);
    if (save.Commit() == 0) {
      // Tell the form that a table was changed behind its back, so these are set only when the
      // append was really kept.
      dirty = 1;
      callbackChangedTable = 1;
    }
  } else {
    // Clears the changed mark of the abandoned line. Otherwise the next move in ISVAT could write
    // the buffer to file.
    d4changed(v, 0);
  }
  if (slip > 0) d4go(d, slip);
}

void CBkdepForm::AddFeeWht() {
  if (IsNoRecord()) return;
  DATA4* d = currentTable;
  const long slip = d4recNo(d);
  // As in AddFeeVat, the mode is kept around the screen that AddBankWhtSlip runs on this form.
  const int saved = mode;
  lastKey = 0;
  if (AddBankWhtSlip(*this) == 1) {
    dirty = 1;
    callbackChangedTable = 1;
  }
  mode = saved;
  if (slip > 0) d4go(d, slip);
}

void CBkdepForm::EditPage(int grid) {
  // A page can be opened only while the form is idle (mode 0), on a slip, and if the screen has
  // that grid.
  if (GetMode() != 0 || IsNoRecord() || Grid(grid) == nullptr) return;
  BeginGridEdit(grid, 1);
}

// Prints the certificate of the tax slip chosen in the grid or, with none chosen, of the first one
// that belongs to the deposit slip.
void CBkdepForm::PrintCertificate(int command) {
  if (GetMode() != 0 || IsNoRecord()) return;
  // The toolbar button and 53602 both mean the first certificate form, 53603 the second. Other
  // commands pass through as they are.
  if (command == kCmdWhtCertificateMenu || command == 53602) command = kCmdWhtCertificate1;
  if (command == 53603) command = kCmdWhtCertificate1 + 1;
  DATA4* slips = formDb.ISTAX_data;
  FormGrid* grid = Grid(kWhtGrid);
  // The grid has to exist and its focused row has to lead to a real ISTAX record; a position at
  // end of file does not count.
  const bool onRow = grid != nullptr && grid->Ctrl() != nullptr && grid->GoToFocusedRecord() == 1 &&
                     d4recNo(slips) > 0 && !d4eof(slips);
  if (!onRow) {
    // No row of the page chosen: the slip's first withholding-tax slip.
    TAG4* keep = d4tagSelected(slips);
    d4tagSelect(slips, d4tag(slips, "ISTAX1"));
    const std::string key = FieldBytes(d4field(currentTable, "CHQNUM"));
    if (d4seekN(slips, key.c_str(), static_cast<short>(key.size())) != 0 || d4eof(slips)) {
      // The former tag goes back on this way out too, before the message is shown.
      d4tagSelect(slips, keep);
      ShowErrorBox(kMsgNoWhtSlip);
      return;
    }
    d4tagSelect(slips, keep);
  }
  const long header = d4recNo(currentTable);
  PrintWhtCertificate(*this, command);
  if (header > 0 && header <= d4recCount(currentTable)) d4go(currentTable, header);
  ShowAgain();
}

// A refusal (0) and a failed save (-1) look the same to the form: the slip stays.
int CBkdepForm::OnDelete() { return DeleteDepositSlip(&formDb) == 1 ? kOpDone : kOpRefused; }

void CBkdepForm::ShowAgain() {
  // The ledger routines write the slip on file, so it is read again before it is shown; the screen
  // would otherwise keep the old totals and status.
  RereadRecord();
  ShowRecord();
}

// Lets the user mark waiting cheques in a list and hands their record numbers to
// PickChequesOntoSlip. The list runs over BKTRN itself, so filter, tag and position are changed
// for it and put back before the slip is written. The result is the number picked, 0 when nothing
// was done, or -1 when the save failed.
int CBkdepForm::PickCheques() {
  if (IsNoRecord()) return 0;
  DATA4* bktrn = currentTable;
  const long slip = d4recNo(bktrn);
  if (FieldBytes(d4field(bktrn, "CHQSTAT")) != "01") {
    ShowErrorBox(kMsgSlipNotOpen);
    return 0;
  }
  // Asked before the list is built, so that the user gets a message and not an empty list.
  if (ChequesWaitingForSlip(&formDb).empty()) {
    ShowErrorBox(kMsgNoChequeOfKind);
    d4go(bktrn, slip);
    return 0;
  }
  d4go(bktrn, slip);
  TAG4* previous = d4tagSelected(bktrn);
  SetDbfFilter(bktrn, &AwaitingSlip, bktrn);
  d4tagSelect(bktrn, d4tag(bktrn, "BKTRN4"));
  // Record numbers are copied out of the dialog, because they are used after it has gone.
  std::vector<long> marked;
  FieldDesc desc;
  desc.name = "CHQNUM";
  desc.width = 12;
  if (LookupDesc* lookup = LoadLookup("RCHQPAYSLIP", desc, 1)) {
    // Room for 999 marks of 16 bytes each, 15984 bytes in all. It has to outlive the dialog, which
    // is given a pointer to it.
    std::vector<char> items(static_cast<size_t>(kPickEntry) * kMaxMarks, 0);
    CMultiSelectDlg list(nullptr);
    // Set before the list opens, because NotifyPick compares each marked cheque with it.
    pickBank = FieldBytes(d4field(bktrn, "BNKACC"));
    list.Setup(lookup, &NotifyPick, items.data(), kPickEntry, kMaxMarks, 0);
    if (list.exec() == 1)
      for (int i = 0; i < list.ItemCount(); ++i) marked.push_back(list.ItemRecord(i));
    DeleteLookupHolder(desc);
  }
  // The filter must be off again before the save: it would hide the slip itself and the cheques
  // once they have been placed.
  SetDbfFilter(bktrn, nullptr, nullptr);
  d4tagSelect(bktrn, previous);
  int picked = 0;
  if (!marked.empty()) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    picked = PickChequesOntoSlip(&formDb, slip, marked);
    QApplication::restoreOverrideCursor();
  }
  // The list and the save both move BKTRN, so the slip is made current before it is read again.
  d4go(bktrn, slip);
  ShowAgain();
  return picked;
}

int CBkdepForm::TakeOff(long itemRecord) {
  DATA4* items = formDb.BKTRNIT_data;
  const long slip = d4recNo(currentTable);
  if (items == nullptr || d4go(items, itemRecord) != 0) return -1;
  // The number is copied before the save, which deletes this item and moves the tables.
  const std::string cheque = FieldBytes(d4field(items, "CHQNUM"));
  const int rc = TakeChequeOffSlip(&formDb, slip, cheque);
  d4go(currentTable, slip);
  ShowAgain();
  // Turns the ledger's answer (0 for taken off) into the grid's: 1 for done, -1 for refused.
  return rc == 0 ? 1 : -1;  // the item went in the slip's own save
}

int CBkdepForm::LeaveItems() {
  if (IsNoRecord()) return 0;
  // On leaving the items the slip's amount is summed afresh from its cheques, so it agrees with
  // the lines that remain.
  RecalculateDepositSlip(&formDb, d4recNo(currentTable));
  ShowAgain();
  return 0;
}

void CBkdepForm::ClearSlip() {
  if (GetMode() != 0 || IsNoRecord() || !AllowWritingCommand(kCmdClearSlip)) return;
  // Another user may have cleared the slip since it was shown, so the status is tested on a fresh
  // copy. ClearDepositSlip tests it once more itself.
  RereadRecord();
  if (FieldBytes(d4field(currentTable, "CHQSTAT")) != "01") {
    ShowErrorBox(kMsgSlipNotOpen);
    return;
  }
  if (!AskMessage(kMsgConfirmSlipClearing)) return;
  DATA4* params = formDb.ISFLD_data;
  // PASDAT in ISFLD carries the date to the sub-screen and back. It starts as the working date,
  // and any answer but 1 leaves the slip as it was.
  f4assign(d4field(params, "PASDAT"), WorkingDate());
  if (RunSubScreen(*this, "GPASDAT", kLayoutClearDate, nullptr, 0, kCallbacks, nullptr, 0) != 1) return;
  const std::string date = FieldBytes(d4field(params, "PASDAT"));
  QApplication::setOverrideCursor(Qt::WaitCursor);
  ClearDepositSlip(&formDb, d4recNo(currentTable), date.c_str());
  QApplication::restoreOverrideCursor();
  LogWritingCommand(kCmdClearSlip);
  ShowAgain();
}

void CBkdepForm::CancelClearing() {
  if (GetMode() != 0 || IsNoRecord() || !AllowWritingCommand(kCmdCancelClearedSlip)) return;
  RereadRecord();
  if (FieldBytes(d4field(currentTable, "CHQSTAT")) != "10") {
    ShowErrorBox(kMsgSlipNotCleared);
    return;
  }
  // The editing check comes first, so a slip in a closed period or with a fixed voucher is turned
  // away before the question is asked.
  if (!DepositSlipEditable(&formDb) || !AskMessage(kMsgConfirmSlipCancel)) return;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  CancelDepositSlipClearing(&formDb, d4recNo(currentTable));
  QApplication::restoreOverrideCursor();
  LogWritingCommand(kCmdCancelClearedSlip);
  ShowAgain();
}

void CBkdepForm::Repost() {
  if (GetMode() != 0 || IsNoRecord() || !AllowWritingCommand(kCmdRepostAccount)) return;
  RereadRecord();
  // Without the link to the ledger there is no voucher to make again, so the command ends with
  // message 2162.
  if (!Company().ledgerLink) {
    ShowErrorBox(2162);
    return;
  }
  RepostDepositSlip(&formDb, d4recNo(currentTable));
  LogWritingCommand(kCmdRepostAccount);
  ShowAgain();
}

// The print forms walk BKTRN themselves: only slips of this series.
static int KeepSeriesSlips(void* owner) {
  // A void pointer must be turned back into the type it was made from, so the cast goes to
  // CDataForm first and to the slip form after that. If the owner is no slip form, the record is
  // kept.
  auto* form = dynamic_cast<CBkdepForm*>(static_cast<CDataForm*>(owner));
  if (form == nullptr) return 1;
  // Finding the prefix at position 0 means the number begins with it: with prefix BQ, BQ00012 is
  // kept and RQ00012 is not.
  return FieldBytes(d4field(form->formDb.BKTRN_data, "CHQNUM")).rfind(form->Prefix(), 0) == 0 ? 1 : 0;
}

void CBkdepForm::Print(int command) {
  if (GetMode() != 0 || IsNoRecord()) return;
  if (command == kCmdPrint) command = kCmdSlipPrintFirst;
  // The general print commands are moved onto the slip's own range: the first becomes 43101 and
  // the third 43103.
  if (command >= kCmdPrintFirst && command <= kCmdPrintFirst + 2) command = kCmdSlipPrintFirst + (command - kCmdPrintFirst);
  if (command < kCmdSlipPrintFirst || command > kCmdSlipPrintLast) return;
  const std::string spec = SplitCommandText(LoadResourceString(command)).printSpec;
  // A resource text without an opening bracket holds no print specification, so nothing is
  // printed.
  if (spec.find('(') == std::string::npos) return;
  auto* report = new CRwtReport(&formDb, reinterpret_cast<const unsigned char*>(rights.data()), this,
                                kDepositSlipPrintCallbacks);
  report->SetRecordFilter(&KeepSeriesSlips);
  // The print form walks the same table, so the slip's record number is kept to return to
  // afterwards.
  const long rec = d4recNo(currentTable);
  PrintDocumentForm(*this, "BKDEP", 3, &printForm_, report, spec.c_str(), nullptr, -1, 1, nullptr, nullptr);
  if (rec > 0 && rec <= d4recCount(currentTable)) d4go(currentTable, rec);
  ShowAgain();
}

void CBkdepForm::Search() {
  if (GetMode() != 0) return;
  const std::string caption = SplitCommandText(LoadResourceString(kStringSearchCaption)).prompt;
  char description[96];
  // Describes the search by number over BKTRN3: 12 is the width of a slip number. A caption too
  // long for the 96 bytes is cut off, not overrun.
  std::snprintf(description, sizeof description, "BQ, BKTRN3, 12, 2, %s, @@", caption.c_str());
  FindRecordByKey(*this, description, "BQ");
}

void CBkdepForm::OpenJournalEntry() {
  // SeekSeries is tested last because it moves ISRUN, and the book read below must come from the
  // slip's own series.
  if (GetMode() != 0 || IsNoRecord() || settings_.postsToLedger == 0 || !SeekSeries()) return;
  const std::string book = FieldBytes(d4field(formDb.ISRUN_data, "JNLTYP")).substr(0, 2);
  // The voucher is chosen before the main window gets the command, so that the journal window
  // opens on it.
  PrepareVoucherView(&formDb, book.c_str(), FieldBytes(d4field(currentTable, "CHQNUM")).c_str());
  if (CMainFrame* main = CMainFrame::Instance()) main->OnCommand(kCmdJournalEntryView);
}

CBkdepFrame::CBkdepFrame(QWidget* parent) : CModuleFrame(parent) {
  SetOpening(Opening::kCentreOnSmallScreen);
  form_ = new CBkdepForm;
  form_->SetWritingCommands({kCmdSlipItems, kCmdSlipItemsKey, kCmdPickCheques, kCmdClearSlip, kCmdCancelClearedSlip,
                             kCmdRepostAccount, kCmdSlipVatPage, kCmdSlipWhtPage});
  // The certificate commands only print, so they are tied to the print right and kept apart from
  // the writing commands above.
  form_->SetWritingCommands({kCmdWhtCertificateMenu, 53602, 53603}, kRightPrint);
  form_->SetSelfCheckedCommands({kCmdRemark});
  static const int kTools[] = {kCmdAdd,          kCmdEdit,       kCmdDelete,        kToolSeparator,
                               kCmdCancel,       kCmdSave,       kToolSeparator,    kCmdFirst,
                               kCmdPrevious,     kCmdNext,       kCmdLast,          kCmdFindKey,
                               kToolSeparator,   kCmdSlipItems,  kCmdClearSlip,     kCmdCancelClearedSlip,
                               kToolSeparator,   kCmdPrint,      kToolSeparator,
                               kCmdRemark,       kToolSeparator, kCmdRepostAccount,
                               kToolSeparator,   kCmdOpenJournalEntry, kToolSeparator,
                               kCmdWhtCertificateMenu};
  // Gives the two print buttons their drop-down menus; the row of zeros ends the list.
  static const ToolButtonRow kMenus[] = {
      {kCmdPrint, 0, 0, kSlipPrintMenu}, {kCmdWhtCertificateMenu, 0, 0, kWhtCertificateMenu}, {0, 0, 0, 0}};
  Create(form_, kTools, static_cast<int>(sizeof kTools / sizeof kTools[0]), kMenus);
  form_->InitialUpdate();
}

// Sends a command to the form and answers true once it has been dealt with here; anything unknown
// goes to the base frame. Print commands come in ranges, so they are tested before the switch.
bool CBkdepFrame::OnFrameCommand(int command) {
  if ((command >= kCmdWhtCertificate1 && command <= kCmdWhtCertificate3) ||
      (command >= kCmdWhtCertificateFirst && command <= kCmdWhtCertificateLast)) {
    form_->PrintCertificate(command);
    return true;
  }
  if (command == kCmdPrint || (command >= kCmdPrintFirst && command <= kCmdPrintFirst + 2) ||
      (command >= kCmdSlipPrintFirst && command <= kCmdSlipPrintLast)) {
    form_->Print(command);
    return true;
  }
  switch (command) {
    case kCmdSlipItems:
    case kCmdSlipItemsKey:
      if (form_->GetMode() == 0 && !form_->IsNoRecord()) form_->BeginGridEdit(0, 1);
      return true;
    case kCmdPickCheques:
      // Logged here because PickCheques does not log for itself, and only when at least one cheque
      // went onto the slip. ClearSlip, CancelClearing and Repost write their own log entries.
      if (form_->GetMode() == 0 && form_->PickCheques() > 0) form_->LogWritingCommand(command);
      return true;
    case kCmdClearSlip:
      form_->ClearSlip();
      return true;
    case kCmdCancelClearedSlip:
      form_->CancelClearing();
      return true;
    case kCmdRepostAccount:
      form_->Repost();
      return true;
    case kCmdRemark:
      // Remarks are stored under the slip's number, so they can be opened only when a slip is on
      // show and not being typed.
      if (form_->GetMode() == 0 && !form_->IsNoRecord())
        EditDocRemarks(*form_, FieldBytes(d4field(form_->currentTable, "CHQNUM")), "40", "");
      return true;
    case kCmdOpenJournalEntry:
      form_->OpenJournalEntry();
      return true;
    case kCmdSlipVatPage:
      form_->EditPage(kVatGrid);
      return true;
    case kCmdSlipWhtPage:
      form_->EditPage(kWhtGrid);
      return true;
    case kCmdWhtCertificateMenu:
    case 53602:
    case 53603:
      form_->PrintCertificate(command);
      return true;
    case kCmdFindKey:
      form_->Search();
      return true;
    default:
      return CModuleFrame::OnFrameCommand(command);
  }
}

void RegisterDepositSlipWindow() { RegisterFrameFactory(kCmdDepositSlip, [] { return new CBkdepFrame; }); }
