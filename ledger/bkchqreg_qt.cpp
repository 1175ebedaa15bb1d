// The cheque registers' windows.
#include "ledger/bkchqreg_qt.h"

#include <QApplication>

#include <cstdlib>
#include <span>
#include <string>

#include "base/messages.h"
#include "base/textutil.h"
#include "data/company.h"
#include "data/periods.h"
#include "data/qvdata.h"
#include "forms/choiceboxes.h"
#include "forms/questions_qt.h"
#include "forms/remarks_qt.h"
#include "forms/subscreen_qt.h"
#include "ledger/bank.h"
#include "ledger/bank_qt.h"
#include "ledger/bankrecord.h"
#include "ledger/bkrchq.h"
#include "ledger/journal.h"
#include "ledger/vat.h"
#include "qvtable_apmas.h"
#include "qvtable_aprcpcq.h"
#include "qvtable_aprcpit.h"
#include "qvtable_aptrn.h"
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
#include "qvtable_isrun.h"
#include "qvtable_istab.h"
#include "shell/launcher.h"
#include "shell/launcher_qt.h"
#include "shell/mainframe_qt.h"

using namespace bankrec;

namespace {

constexpr int kCmdRemark = 53518;
constexpr int kCmdRelatedDocuments = 43004;
constexpr int kCmdRelatedKey = 53587;
// Template names of the two main screens, set in InitialUpdate: 3002 for received cheques, 3015
// for paid ones. Layouts 3016 to 3020 belong to the detail sub-screens that AskDetails runs.
constexpr int kLayoutReceived = 3002;
constexpr int kLayoutPaid = 3015;
constexpr int kLayoutReturnReceived = 3016;
constexpr int kLayoutWriteOff = 3017;
constexpr int kLayoutReturnPaid = 3018;
constexpr int kLayoutVoidPaid = 3019;
constexpr int kMsgConfirmChequeDateChange = 7015;
constexpr int kMsgConfirmPayInOffSlip = 7033;
constexpr int kMsgConfirmClearingOffSlip = 7036;
constexpr int kLayoutReturnNoBank = 3020;
constexpr int kMsgAmountOnSlip = 7047;
constexpr int kMsgBelowApplied = 7007;
constexpr int kMsgConfirmAmount = 7016;
constexpr int kMsgConfirmNumber = 7014;
constexpr int kMsgNumberOnSlip = 4087;
constexpr int kMsgNotFollowedCustomer = 4646;
constexpr int kMsgNotFollowedSupplier = 4647;
constexpr int kMsgChooseVoidOrReturn = 7050;
constexpr int kMsgSlipCarriesThePosting = 4082;

// Null when the callback was called from a form that is not a cheque register, so each user of it
// tests the result before relying on the form.
CChequeRegisterForm* FormOf(CallbackCall& call) { return dynamic_cast<CChequeRegisterForm*>(call.form); }

// The slip number from REFDOC, or an empty string when the cheque is on none. A value starting
// with "~" does not count as a slip, so "~123" gives an empty string. Callers take an empty result
// to mean that number and amount are free to change.
std::string SlipOfCheque(DATA4* d) {
  const std::string slip = FieldBytes(d4field(d, "REFDOC"));
  return IsBlank(slip) || slip[0] == '~' ? std::string() : Trimmed(slip);
}

// Any date is taken; outside an open period it warns.
int vrchq_chqdat(CallbackCall& call) {
  if (call.form == nullptr || call.text == nullptr) return 0;
  DATA4* d = call.form->currentTable;
  // The result is dropped on purpose of the rule above: the call only warns here, whereas Repost
  // stops unless it returns 1.
  v_datprd(call.text->c_str());
  // A cheque on file changes its date only when the user says so.
  if (FormOf(call) != nullptr && FormOf(call)->GetMode() == 2 &&
      PadText(*call.text, 8) != FieldBytes(d4field(d, "CHQDAT")) && !AskMessage(kMsgConfirmChequeDateChange))
    return 0;
  // The second date follows the cheque date only while it is blank; one already entered is kept.
  if (IsBlank(FieldBytes(d4field(d, "GETDAT")))) SetFieldText(d4field(d, "GETDAT"), PadText(*call.text, 8));
  return 1;
}

// A return or void copy is not entered.
int f_noedit_chqret(CallbackCall& call) {
  if (call.form == nullptr) return 1;
  // Just these two statuses close the field. vrchq_chqnum is wider and passes each status that
  // starts with "2".
  const std::string status = FieldBytes(d4field(call.form->currentTable, "CHQSTAT"));
  return status == "20" || status == "22" ? 0 : 1;
}

// The cheque number: ten characters after the kind, new to the register; a
// cheque on a slip keeps its number.
int vrchq_chqnum(CallbackCall& call) {
  CChequeRegisterForm* form = FormOf(call);
  if (form == nullptr || call.text == nullptr) return 0;
  DATA4* d = form->currentTable;
  // Copies keep whatever number they carry: the prefix, duplicate and slip checks below are passed
  // over.
  if (FieldBytes(d4field(d, "CHQSTAT"))[0] == '2') return 1;
  const std::string kind = form->Paid() ? "QP" : "QR";
  std::string number = PadText(*call.text, 12);
  // The kind is put in front only when it is not typed already. On the received side "12345"
  // becomes "QR12345" padded to 12, while "QR12345" is just padded.
  if (number.compare(0, 2, kind) != 0) number = PadText(kind + Trimmed(*call.text), 12);
  // The kind alone, which is what BeforeAdd puts in the field, is no number.
  if (IsBlank(number.substr(2))) return 0;
  // While editing, the cheque's own record is skipped, or it would count as its own duplicate.
  // While adding, 0 matches no record, so each hit counts.
  const long self = form->GetMode() == 2 ? d4recNo(d) : 0;
  // FindByNumber moves through the same BKTRN handle whose buffer holds the unsaved entry. The
  // image is taken first, the handle is put back on its own record when editing, and only then is
  // the image restored; in another order the typed values would be lost.
  const std::string image = Image(d);
  const long other = FindByNumber(d, number, kind.c_str(), self);
  if (self > 0) d4go(d, self);
  Restore(d, image);
  if (other != 0) {
    ShowErrorBox(kMsgDuplicateDocument);
    return 0;
  }
  // An edit that leaves the number alone passes without a question. A changed number is refused
  // with the slip's name if the cheque is on one, and otherwise needs a yes.
  if (form->GetMode() == 2 && number != FieldBytes(d4field(d, "CHQNUM"))) {
    const std::string slip = SlipOfCheque(d);
    if (!slip.empty()) {
      ShowErrorBox(kMsgNumberOnSlip, slip.c_str());
      return 0;
    }
    if (!AskYesNoMessage(kMsgConfirmNumber)) return 0;
  }
  *call.text = number;
  return 1;
}

// The customer or supplier: on file (else its list), its name, and while
// adding whether the cheque is followed against documents.
int vrchq_partner(CallbackCall& call) {
  CChequeRegisterForm* form = FormOf(call);
  if (form == nullptr || call.text == nullptr) return 0;
  // The partner is only looked up while adding; in an edit the field passes as it stands, and so
  // does a blank code below.
  if (form->GetMode() == 2) return 1;
  const std::string code = Trimmed(*call.text);
  if (code.empty()) return 1;
  CQVData* db = &form->formDb;
  DATA4* file = form->Paid() ? UseAPMAS(*db) : UseARMAS(*db);
  if (!SeekOn(file, form->Paid() ? "APMAS1" : "ARMAS1", PadText(code, 10))) {
    // An unknown code opens the select list. The code is then read from call.text again and sought
    // once more, so the choice must itself be on file before it is taken.
    ScreenCallback list = ResolveCallback(nullptr, form->Paid() ? "apmassl" : "armassl");
    if (list == nullptr || list(call) <= 0) return 0;
    if (!SeekOn(file, form->Paid() ? "APMAS1" : "ARMAS1", PadText(*call.text, 10))) return 0;
  }
  // The seek left the partner's file on the matching record, and SeekOn changes back only the tag,
  // not the position, so the name is joined from that record.
  SetFieldText(d4field(form->currentTable, "NAME"),
               PadText(form->Paid() ? JoinSupplierName(db) : JoinCustomerName(db), 60));
  // The answer waits on the form until OnAdd hands it to the add routine; BeforeAdd clears it for
  // the next cheque.
  form->notFollowed = AskYesNoMessage(form->Paid() ? kMsgNotFollowedSupplier : kMsgNotFollowedCustomer);
  form->RequestRedisplay();
  return 1;
}

// The amount: not zero; a cheque on a slip keeps it; never below what is
// applied; a change asks.
int vrchq_amount(CallbackCall& call) {
  CChequeRegisterForm* form = FormOf(call);
  if (form == nullptr || call.text == nullptr) return 0;
  // Both sides of the comparisons below are rounded, so tiny binary differences do not look like a
  // changed amount. Text that is not a number reads as 0.
  const double amount = RoundedAmount(std::atof(call.text->c_str()));
  // Adding ends here, as there is no earlier amount to compare with. The rest relies on
  // amountBefore as BeforeEdit took it.
  if (form->GetMode() == 1) return amount != 0 ? 1 : 0;
  DATA4* d = form->currentTable;
  // An unchanged amount passes before the slip is looked at, so the other fields of a cheque on a
  // slip can still be edited.
  if (amount == RoundedAmount(form->amountBefore)) return 1;
  const std::string slip = SlipOfCheque(d);
  if (!slip.empty()) {
    ShowErrorBox(kMsgAmountOnSlip, slip.c_str());
    return 0;
  }
  const double remaining = f4double(d4field(d, "REMAMT"));
  // What has been used so far is the old amount less the remainder. With 1000 before and 300
  // remaining, 700 is applied: 650 is refused, 700 goes on to the question. A negative remainder
  // skips this limit.
  const double applied = RoundedAmount(form->amountBefore - remaining);
  if (remaining >= 0 && amount < applied) {
    ShowErrorBox(kMsgBelowApplied, applied);
    return 0;
  }
  return AskYesNoMessage(kMsgConfirmAmount) ? 1 : 0;
}

// A related line goes only when its document is gone.
int RelatedLineDelete(CallbackCall& call, bool paid) {
  if (call.form == nullptr) return -1;
  CQVData* db = call.form->db;
  DATA4* lines = paid ? UseAPRCPCQ(*db) : UseARRCPCQ(*db);
  DATA4* documents = paid ? UseAPTRN(*db) : UseARTRN(*db);
  if (lines == nullptr || documents == nullptr) return -1;
  const std::string document = FieldBytes(d4field(lines, "RCPNUM"));
  // A document still on file gives -1 and keeps the line; 0 lets it go. Tables that could not be
  // opened also give -1, so a line is not dropped when its document cannot be looked up.
  return SeekOn(documents, paid ? "APTRN1" : "ARTRN1", document) ? -1 : 0;
}
int rchqit_Delete(CallbackCall& call) { return RelatedLineDelete(call, false); }
int pchqit_Delete(CallbackCall& call) { return RelatedLineDelete(call, true); }

}  // namespace

// The names by which the screens find their routines, used for the main screen and the detail
// sub-screens alike. Customer and supplier share one routine, which tells the sides apart by
// Paid(). The null pair ends the table.
const CallbackEntry CChequeRegisterForm::kCallbacks[] = {
    {"vrchq_chqdat", &vrchq_chqdat},     {"f_noedit_chqret", &f_noedit_chqret}, {"vrchq_chqnum", &vrchq_chqnum},
    {"vrchq_cuscod", &vrchq_partner},    {"vpchq_supcod", &vrchq_partner},      {"vrchq_amount", &vrchq_amount},
    {"rchqit_Delete", &rchqit_Delete},   {"pchqit_Delete", &pchqit_Delete},     {"bkmas_Add", &bkmas_Add},
    {"bkmas_Edit", &bkmas_Edit},         {nullptr, nullptr},
};

// The side is fixed here for the form's life and picks the kind (QP or QR), the tables, the screen
// and the ledger routines.
CChequeRegisterForm::CChequeRegisterForm(bool paid, QWidget* parent) : CDataForm(parent), paid_(paid) {}

bool CChequeRegisterForm::InitialUpdate() {
  if (!FirstUpdate()) return false;
  using Use = DATA4* (*)(CQVData&);
  // Tables both sides need; the loop below opens these first and then the side's own. The first
  // one that fails ends the start, before any handle is used for the relation or the screen.
  static const Use kShared[] = {&UseISRUN, &UseISTAB,   &UseISFLD, &UseBKMAS, &UseBKTRN,
                                &UseBKTRNIT, &UseARTRNRM, &UseGLJNL, &UseGLACC};
  // Each side's lines are open before the screen is read: its grid of the
  // documents a cheque paid is one of the screen's fields.
  static const Use kPaidSide[] = {&UseAPTRN, &UseAPMAS, &UseAPRCPIT, &UseAPRCPCQ};
  static const Use kReceivedSide[] = {&UseARTRN, &UseARMAS, &UseARRCPIT, &UseARRCPCQ};
  for (const auto& tables : {std::span<const Use>(kShared), paid_ ? std::span<const Use>(kPaidSide)
                                                                  : std::span<const Use>(kReceivedSide)})
    for (Use use : tables)
      if (use(formDb) == nullptr || error4code(&formDb.cb4) < 0) {
        emit closeRequested();
        return false;
      }
  const char* kind = paid_ ? "QP" : "QR";
  SetTitleText(kind, "");
  currentTable = formDb.BKTRN_data;
  // Ties the cheque's BNKACC to the bank account file, so the account's record can be shown with
  // the cheque.
  AddDbfRelation(currentTable, "BNKACC", formDb.BKMAS_data, d4tag(formDb.BKMAS_data, "BKMAS1"));
  // BKTRN3 orders the file by CHQNUM, which the key range given to LoadScreen below depends on.
  d4tagSelect(currentTable, d4tag(currentTable, "BKTRN3"));
  d4top(formDb.ISFLD_data);
  SetTemplateName(std::to_string(paid_ ? kLayoutPaid : kLayoutReceived));
  // Upper end of the key range. Byte F9 sorts above plain letters and digits, so "QR" to "QR" plus
  // F9 spans the received numbers and leaves out the other kinds kept in the same table.
  const std::string high = std::string(kind) + "\xF9";
  if (LoadScreen(paid_ ? "BKPCHQ.SCN" : "BKRCHQ.SCN", kCallbacks, kind, high.c_str()) < 0) {
    emit closeRequested();
    return false;
  }
  SetKeyField(d4field(currentTable, "CHQNUM"));
  return true;
}

int CChequeRegisterForm::BeforeAdd() {
  DATA4* d = currentTable;
  d4blank(d);
  // Run after the blanking, so that the related bank account does not stay on that of the cheque
  // shown before.
  RefreshDbfRelation(d);
  f4assign(d4field(d, "BKTRNTYP"), paid_ ? "QP" : "QR");
  f4assign(d4field(d, "CHQNUM"), paid_ ? "QP" : "QR");
  f4assign(d4field(d, "CHQDAT"), WorkingDate());
  f4assign(d4field(d, "GETDAT"), WorkingDate());
  // Both values would otherwise carry over from the cheque handled before.
  notFollowed = false;
  amountBefore = 0;
  return 1;
}

// Returns 0 to refuse the edit, 1 to let it begin. Refused are paid cheques whose bank code is
// "--", which Repost turns away too, and cheques with status "10", the cleared ones.
int CChequeRegisterForm::BeforeEdit() {
  DATA4* d = currentTable;
  if (paid_ && FieldBytes(d4field(d, "BNKCOD")) == "--") {
    ShowErrorBox(kMsgWithdrawChequeLocked);
    return 0;
  }
  if (FieldBytes(d4field(d, "CHQSTAT")) == "10") {
    ShowErrorBox(7002);
    return 0;
  }
  // Taken before anything is typed, since typing changes the same record buffer. OnEdit passes
  // them on so that the edit routine can tell what changed; vrchq_amount also reads amountBefore.
  numberBefore_ = FieldBytes(d4field(d, "CHQNUM"));
  dateBefore_ = FieldBytes(d4field(d, "CHQDAT"));
  amountBefore = f4double(d4field(d, "AMOUNT"));
  return 1;
}

// The add routines take the cheque from the current BKTRN buffer in formDb; of their results only
// 1 counts as done.
int CChequeRegisterForm::OnAdd() {
  const int rc = paid_ ? AddPaidCheque(&formDb, notFollowed) : AddReceivedCheque(&formDb, notFollowed);
  return rc == 1 ? kOpDone : kOpRefused;
}

int CChequeRegisterForm::OnEdit() {
  const int rc = paid_ ? EditPaidCheque(&formDb, numberBefore_, dateBefore_, amountBefore)
                       : EditReceivedCheque(&formDb, numberBefore_, dateBefore_, amountBefore);
  return rc == 1 ? kOpDone : kOpRefused;
}

int CChequeRegisterForm::OnDelete() {
  const int rc = paid_ ? DeletePaidCheque(&formDb) : DeleteReceivedCheque(&formDb);
  return rc == 1 ? kOpDone : kOpRefused;
}

// The ledger routines write to the record behind the screen, so it is read again before it is
// shown.
void CChequeRegisterForm::ShowAgain() {
  RereadRecord();
  ShowRecord();
}

// Runs a detail sub-screen on the cheque's own record, with the working date offered in TRNDAT. A
// result of 1 means go on; callers give up on others. The entries are left in the record's fields,
// so a caller copies out what it needs before moving the file.
int CChequeRegisterForm::AskDetails(int layout) {
  DATA4* d = currentTable;
  SetFieldText(d4field(d, "TRNDAT"), WorkingDate());
  return RunSubScreen(*this, "BKRREM.G", layout, nullptr, 0, kCallbacks, nullptr, 0);
}

// Runs one of the commands 43005 to 43017 on the cheque shown: the state check first, then the
// questions, then the details where needed, then the ledger routine. It does nothing during an add
// or edit or without a record.
void CChequeRegisterForm::RunStateCommand(int command) {
  if (GetMode() != 0 || IsNoRecord() || !AllowWritingCommand(command)) return;
  // The checks below must judge the status and remainders now on file, not those read when the
  // cheque was first shown.
  RereadRecord();
  DATA4* d = currentTable;
  const long rec = d4recNo(d);
  // Gives 0 when the command fits the cheque's state, otherwise the number of the message to show.
  const int refusal = ChequeCommandRefusal(paid_ ? "QP" : "QR", command, FieldBytes(d4field(d, "CHQSTAT")).c_str(),
                                           f4double(d4field(d, "REMAMT")), f4double(d4field(d, "REMCUT")),
                                           FieldBytes(d4field(d, "BNKCOD")).c_str());
  if (refusal != 0) {
    ShowErrorBox(refusal);
    return;
  }
  struct Question {
    int command;
    int message;
  };
  // One confirmation for each state command except 43014, which asks through AskChequeCancel
  // instead, because it has two outcomes to choose from.
  static const Question kQuestions[] = {{43005, 7028}, {43006, 7017}, {43008, 7045}, {43009, 7019}, {43010, 7042},
                                        {43012, 7021}, {43013, 7017}, {43015, 7045}, {43016, 7026}, {43017, 7043},
                                        {43007, 7020}, {43011, 7018}};
  for (const Question& q : kQuestions)
    if (q.command == command && !AskMessage(q.message)) return;
  // A cheque on a deposit slip leaves the slip: asked once more.
  const std::string slip = FieldBytes(d4field(d, "REFDOC"));
  if ((command == 43005 || command == 43006) && !IsBlank(slip) && slip[0] != '~' &&
      !AskMessage(command == 43005 ? kMsgConfirmPayInOffSlip : kMsgConfirmClearingOffSlip))
    return;
  int rc = 0;
  switch (command) {
    case 43005: rc = CancelChequePayIn(&formDb); break;
    case 43006: rc = CancelChequeClearing(&formDb); break;
    case 43008: rc = DeleteChequeReturned(&formDb); break;
    case 43009: rc = PostOutstandingToIncome(&formDb); break;
    case 43010: rc = CancelOutstandingToIncome(&formDb); break;
    case 43012: rc = CancelChequeWriteOff(&formDb); break;
    case 43013: rc = CancelPaidChequeClearing(&formDb); break;
    case 43015: rc = DeletePaidChequeCopy(&formDb); break;
    case 43016: rc = PostOutstandingToExpense(&formDb); break;
    case 43017: rc = CancelOutstandingToExpense(&formDb); break;
    case 43007: {
      // Read before the sub-screen runs, as it picks the layout: without a bank account 3020,
      // otherwise 3016. The account is read again afterwards, since it may have been entered
      // there.
      const bool noBank = IsBlank(FieldBytes(d4field(d, "BNKACC")));
      if (AskDetails(noBank ? kLayoutReturnNoBank : kLayoutReturnReceived) != 1) break;
      const std::string date = FieldBytes(d4field(d, "TRNDAT")), reason = FieldBytes(d4field(d, "REMARK")),
                        bank = FieldBytes(d4field(d, "BNKACC"));
      // The entries are safe in strings by now; the file goes back to the cheque before the
      // routine works on the current record.
      d4go(d, rec);
      rc = RecordChequeReturned(&formDb, date, reason, bank, "");
      break;
    }
    case 43011: {
      if (AskDetails(kLayoutWriteOff) != 1) break;
      const std::string date = FieldBytes(d4field(d, "TRNDAT"));
      d4go(d, rec);
      rc = WriteOffCheque(&formDb, date);
      break;
    }
    case 43014: {
      // 1 voids the cheque and 2 records its return; anything else leaves it as it was. The choice
      // also decides the layout and the flag passed to RecordPaidChequeVoid.
      const int choice = AskChequeCancel(kMsgChooseVoidOrReturn);
      if (choice != 1 && choice != 2) break;
      if (AskDetails(choice == 1 ? kLayoutVoidPaid : kLayoutReturnPaid) != 1) break;
      const std::string date = FieldBytes(d4field(d, "TRNDAT")), reason = FieldBytes(d4field(d, "REMARK"));
      d4go(d, rec);
      rc = RecordPaidChequeVoid(&formDb, choice == 1, date, reason);
      break;
    }
    default: break;
  }
  if (rc == 0) LogWritingCommand(command);
  // The routine may have left BKTRN on another record, and ShowAgain rereads whichever is current.
  d4go(d, rec);
  ShowAgain();
}

void CChequeRegisterForm::Repost() {
  if (GetMode() != 0 || IsNoRecord() || !AllowWritingCommand(kCmdRepostAccount)) return;
  RereadRecord();
  DATA4* d = currentTable;
  if (paid_ && FieldBytes(d4field(d, "BNKCOD")) == "--") {
    ShowErrorBox(kMsgWithdrawChequeLocked);
    return;
  }
  // Nothing is posted unless the transaction date passes the period check, which is stricter than
  // on entry.
  if (v_datprd(FieldBytes(d4field(d, "TRNDAT")).c_str()) != 1) return;
  // A cleared cheque on a deposit slip whose posting the slip carries: only
  // its own voucher goes, and the user is told why nothing is posted.
  const std::string slip = SlipOfCheque(d);
  // All of these must hold. A cleared cheque on a slip with REMCUT 0 gets the notice and skips the
  // ledger-link check and the confirmation; with REMCUT 25 it takes the ordinary path. Either way
  // the posting routine below still runs.
  if (!paid_ && FieldBytes(d4field(d, "CHQSTAT")) == "10" && !slip.empty() && f4double(d4field(d, "REMCUT")) <= 0) {
    ShowInfoBox(kMsgSlipCarriesThePosting, slip.c_str());
  } else {
    if (!Company().ledgerLink) {
      ShowErrorBox(2162);
      return;
    }
    if (ConfirmGlPosting(*this) != 1) return;
  }
  // The posting routines read the series settings from the current ISRUN record. Where no series
  // is found the record is blanked, so that another series' settings are not used.
  if (SeekRunningNumber(&formDb, paid_ ? "QP" : "QR", paid_ ? "ZP" : "ZR") != 0) d4blank(formDb.ISRUN_data);
  if (paid_) PostPaidCheque(&formDb);
  else PostReceivedCheque(&formDb);
  LogWritingCommand(kCmdRepostAccount);
  ShowAgain();
}

void CChequeRegisterForm::OpenJournalEntry() {
  if (GetMode() != 0 || IsNoRecord()) return;
  RereadRecord();
  DATA4* d = currentTable;
  if (SeekRunningNumber(&formDb, paid_ ? "QP" : "QR", paid_ ? "ZP" : "ZR") != 0) d4blank(formDb.ISRUN_data);
  // The journal book is the first two characters of the series' JNLTYP. If that is blank, for
  // instance because no series was found, the type stored on the cheque itself is used.
  std::string book = FieldBytes(d4field(formDb.ISRUN_data, "JNLTYP")).substr(0, 2);
  if (IsBlank(book)) book = FieldBytes(d4field(d, "JNLTRNTYP")).substr(0, 2);
  // A cheque without a voucher number of its own is looked up under its cheque number.
  const std::string voucher =
      IsBlank(FieldBytes(d4field(d, "VOUCHER"))) ? FieldBytes(d4field(d, "CHQNUM")) : FieldBytes(d4field(d, "VOUCHER"));
  // The voucher must be prepared before the command opens the journal window, as the command
  // itself carries neither book nor number.
  PrepareVoucherView(&formDb, book.c_str(), voucher.c_str());
  if (CMainFrame* main = CMainFrame::Instance()) main->OnCommand(kCmdJournalEntryView);
}

CChequeRegisterFrame::CChequeRegisterFrame(bool paid, QWidget* parent) : CModuleFrame(parent) {
  SetOpening(Opening::kCentreOnSmallScreen);
  if (paid) form_ = new CBkpchqForm;
  else form_ = new CBkrchqForm;
  // The cheque's state commands write its voucher and movements.
  form_->SetWritingCommands({43005, 43006, 43007, 43008, 43009, 43010, 43011, 43012, 43013, 43014, 43015, 43016, 43017,
                             kCmdRepostAccount, kCmdRelatedDocuments, kCmdRelatedKey});
  form_->SetSelfCheckedCommands({kCmdRemark});
  // The received side offers 43005 to 43012, the paid side 43013 to 43017 and printing.
  static const int kReceivedTools[] = {kCmdAdd,   kCmdEdit,     kCmdDelete, kToolSeparator, kCmdCancel, kCmdSave,
                                       kToolSeparator, kCmdFirst, kCmdPrevious, kCmdNext, kCmdLast, kCmdFindKey,
                                       kToolSeparator, kCmdRepostAccount, kToolSeparator, 43005, 43006,
                                       kToolSeparator, 43007, 43008, kToolSeparator, 43009, 43010, kToolSeparator,
                                       43011, 43012, kToolSeparator, kCmdRemark, kToolSeparator,
                                       kCmdOpenJournalEntry};
  static const int kPaidTools[] = {kCmdAdd,   kCmdEdit,     kCmdDelete, kToolSeparator, kCmdCancel, kCmdSave,
                                   kToolSeparator, kCmdFirst, kCmdPrevious, kCmdNext, kCmdLast, kCmdFindKey,
                                   kToolSeparator, kCmdRepostAccount, kToolSeparator, 43013, kToolSeparator,
                                   43014, 43015, kToolSeparator, 43016, 43017, kToolSeparator, kCmdPrint,
                                   kToolSeparator, kCmdRemark, kToolSeparator, kCmdOpenJournalEntry};
  // Gives the Print button its menu of cheque forms; the row of zeros ends the list.
  static const ToolButtonRow kPaidMenus[] = {{kCmdPrint, 0, 0, kChequePrintMenu}, {0, 0, 0, 0}};
  if (paid) Create(form_, kPaidTools, static_cast<int>(sizeof kPaidTools / sizeof kPaidTools[0]), kPaidMenus);
  else Create(form_, kReceivedTools, static_cast<int>(sizeof kReceivedTools / sizeof kReceivedTools[0]));
  // The result is not read: when a table or the screen cannot be opened, the form reports it by
  // emitting closeRequested.
  form_->InitialUpdate();
}

void CChequeRegisterForm::PrintCheque(int command) {
  if (!paid_) return;
  // Six print forms; printForm_ is passed by address so that the chosen form is remembered between
  // calls. The last argument marks these as cheque forms.
  PrintBankForm(*this, command, kCmdChequePrintFirst, kCmdChequePrintLast, "BKPCHQ", 6, &printForm_, true);
}

bool CChequeRegisterFrame::OnFrameCommand(int command) {
  // Print commands are taken here for paid cheques only; on the received side they fall through to
  // the base frame.
  if (form_->Paid() && (command == kCmdPrint || (command >= kCmdPrintFirst && command < kCmdPrintFirst + 6) ||
                        (command >= kCmdChequePrintFirst && command <= kCmdChequePrintLast))) {
    form_->PrintCheque(command);
    return true;
  }
  if (command >= 43005 && command <= 43017) {
    form_->RunStateCommand(command);
    return true;
  }
  switch (command) {
    case kCmdRelatedDocuments:
    case kCmdRelatedKey:
      // The command counts as handled even when there is no record or an entry is under way, so it
      // does not go on to the base frame.
      if (form_->GetMode() == 0 && !form_->IsNoRecord()) form_->BeginGridEdit(0, 1);
      return true;
    case kCmdRepostAccount:
      form_->Repost();
      return true;
    case kCmdOpenJournalEntry:
      form_->OpenJournalEntry();
      return true;
    case kCmdRemark:
      if (form_->GetMode() == 0 && !form_->IsNoRecord())
        EditDocRemarks(*form_, FieldBytes(d4field(form_->currentTable, "CHQNUM")), form_->Paid() ? "K3" : "K2", "");
      return true;
    default:
      return CModuleFrame::OnFrameCommand(command);
  }
}

// Ties each menu command to a function that makes a new window when called; it must run before
// those commands can open anything.
void RegisterChequeRegisterWindows() {
  RegisterFrameFactory(kCmdChequeReceivable, [] { return new CBkrchqFrame; });
  RegisterFrameFactory(kCmdChequePayable, [] { return new CBkpchqFrame; });
}
