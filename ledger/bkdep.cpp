#include "ledger/bkdep.h"

#include <algorithm>
#include <string>
#include <vector>

#include "base/messages.h"
#include "data/actlog.h"
#include "data/periods.h"
#include "data/qvdata.h"
#include "data/recordlock.h"
#include "data/runno.h"
#include "ledger/bank.h"
#include "ledger/bankrecord.h"
#include "ledger/journal.h"
#include "ledger/posting.h"
#include "ledger/vat.h"
#include "ledger/wht.h"
#include "qvtable_bktrn.h"
#include "qvtable_bktrnit.h"
#include "qvtable_isrun.h"
using namespace bankrec;

namespace {

void RecomputeNet(DATA4* slip) {
  SetNum(slip, "NETAMT",
         DepositSlipNet(Num(slip, "AMOUNT"), Num(slip, "CHARGE"), Num(slip, "VATAMT"), Num(slip, "REMCUT")));
}

bool OnHand(DATA4* bktrn) {
  return !d4deleted(bktrn) && Get(bktrn, "BKTRNTYP") == "QR" && Get(bktrn, "CHQSTAT")[0] == '0' &&
         Get(bktrn, "CHQNUM")[0] != '*';
}

// Not on a slip yet: the slip reference is blank or '~', and the cheque
// still lacks its bank or its pay-in date.
bool Unplaced(DATA4* bktrn) {
  const std::string slip = Get(bktrn, "REFDOC");
  return (Blank(slip) || slip[0] == '~') && (Blank(Get(bktrn, "BNKACC")) || Blank(Get(bktrn, "PAYINDAT")));
}

// The slip's voucher (type 16 and a type-14 set per cheque) and its VAT
// entry made again by its status; the slip is the current record and its
// buffer holds what is to be written. Joins the caller's save.
int PostSlip(CQVData* db) {
  DATA4* bktrn = UseBKTRN(*db);
  if (SeekRunningNumber(db, Get(bktrn, "BKTRNTYP").c_str(), nullptr) != 0) d4blank(UseISRUN(*db));
  const bool cleared = Get(bktrn, "CHQSTAT") == "10";
  int rc = PostReceivedCheque(db);
  if (rc == 1 && cleared) rc = PostDepositSlipCheques(db);
  if (rc == 1 && WriteBankVat(db, cleared ? kJournalAdd : kJournalDelete) != 1) rc = 0;
  return rc;
}

// Goes to the slip and takes its lock; false when it is gone or held.
bool HoldSlip(DATA4* bktrn, long slip) {
  if (d4go(bktrn, slip) != 0 || d4deleted(bktrn) || Get(bktrn, "BKTRNTYP") != "BQ") return false;
  return LockRecord(bktrn, 0) == 0 && d4go(bktrn, slip) == 0;
}

// The slip's total: the cheques its items carry.
double SlipTotal(CQVData* db, const std::string& slip) {
  DATA4* bktrn = UseBKTRN(*db);
  double total = 0;
  for (const std::string& number : SlipChequeNumbers(db, slip)) {
    const long rec = FindByNumber(bktrn, number, "QR", 0);
    if (rec != 0 && d4go(bktrn, rec) == 0) total += Num(bktrn, "AMOUNT");
  }
  return Round2(total);
}

// Clears (1) or un-clears (-1) every cheque of the slip at slip, all in the
// caller's save, and answers their total; the save fails on a refusal.
double MoveSlipCheques(CQVData* db, LedgerSave& save, long slip, int direction, const char* date) {
  DATA4* bktrn = UseBKTRN(*db);
  d4go(bktrn, slip);
  const std::string number = Get(bktrn, "CHQNUM");
  const std::string bank = Get(bktrn, "BNKACC");
  double total = 0;
  for (const std::string& chequeNumber : SlipChequeNumbers(db, number)) {
    const long rec = FindByNumber(bktrn, chequeNumber, "QR", 0);
    if (rec == 0) continue;
    // A cheque another user holds would be left behind: the whole run stops.
    if (d4go(bktrn, rec) != 0 || LockRecord(bktrn, 0) != 0 || d4go(bktrn, rec) != 0) {
      save.Fail();
      break;
    }
    if (SetReceivedChequeCleared(db, direction, bank.c_str(), date) != 1) {
      save.Fail();
      break;
    }
    if (save.scope().Write(bktrn, rec) != 0) break;
    total += Num(bktrn, "AMOUNT");
  }
  return Round2(total);
}

}  // namespace

double DepositSlipNet(double amount, double charge, double vat, double wht) {
  return Round2(amount - charge - vat + wht);
}

std::vector<long> ChequesWaitingForSlip(CQVData* db) {
  std::vector<long> out;
  DATA4* bktrn = UseBKTRN(*db);
  if (bktrn == nullptr) return out;
  const long keep = d4recNo(bktrn);
  TAG4* old = d4tagSelected(bktrn);
  d4tagSelect(bktrn, d4tag(bktrn, "BKTRN4"));
  for (int rc = d4seekN(bktrn, "QR", 2); rc == 0 && !d4eof(bktrn); rc = d4skip(bktrn, 1)) {
    if (Get(bktrn, "BKTRNTYP") != "QR") break;
    if (OnHand(bktrn) && Unplaced(bktrn)) out.push_back(d4recNo(bktrn));
  }
  d4tagSelect(bktrn, old);
  if (keep > 0 && keep <= d4recCount(bktrn)) d4go(bktrn, keep);
  return out;
}

std::vector<std::string> SlipChequeNumbers(CQVData* db, const std::string& slip) {
  std::vector<std::string> out;
  DATA4* items = UseBKTRNIT(*db);
  if (items == nullptr) return out;
  const std::string key = Fixed(slip, 12);
  TAG4* old = d4tagSelected(items);
  d4tagSelect(items, d4tag(items, "BKTRNIT1"));
  for (int rc = d4seekN(items, key.data(), 12); rc == 0 && !d4eof(items); rc = d4skip(items, 1)) {
    if (Get(items, "DOCNUM") != key) break;
    if (!d4deleted(items)) out.push_back(Get(items, "CHQNUM"));
  }
  d4tagSelect(items, old);
  return out;
}

int PickChequesOntoSlip(CQVData* db, long slip, const std::vector<long>& cheques) {
  DATA4* bktrn = UseBKTRN(*db);
  DATA4* items = UseBKTRNIT(*db);
  if (bktrn == nullptr || items == nullptr || d4go(bktrn, slip) != 0) return -1;
  // A cheque put on a cleared slip would be neither cleared nor posted.
  if (Get(bktrn, "CHQSTAT") != "01") {
    ShowErrorBox(kMsgSlipNotOpen);
    return -1;
  }
  const std::string number = Get(bktrn, "CHQNUM");
  const std::string bank = Get(bktrn, "BNKACC");
  const std::string payIn = Get(bktrn, "CHQDAT");
  const std::string status = Get(bktrn, "CHQSTAT");

  LedgerSave save(db);
  int picked = 0;
  double added = 0;
  for (long rec : cheques) {
    if (d4go(bktrn, rec) != 0 || LockRecord(bktrn, 0) != 0 || d4go(bktrn, rec) != 0) continue;
    // Read again under the lock: another slip may have taken it meanwhile.
    if (!OnHand(bktrn) || !Unplaced(bktrn)) continue;
    Set(bktrn, "BNKACC", bank);
    Set(bktrn, "PAYINDAT", payIn);
    Set(bktrn, "CHQSTAT", status);
    Set(bktrn, "REFDOC", number);
    const std::string chequeNumber = Get(bktrn, "CHQNUM");
    if (save.scope().Write(bktrn, rec) != 0) break;
    d4blank(items);
    Set(items, "DOCNUM", number);
    Set(items, "CHQNUM", chequeNumber);
    if (save.scope().Append(items) != 0) break;
    added += Num(bktrn, "AMOUNT");
    ++picked;
  }
  if (picked > 0 && !save.failed()) {
    if (!HoldSlip(bktrn, slip)) {
      save.Fail();
    } else {
      SetNum(bktrn, "AMOUNT", Num(bktrn, "AMOUNT") + added);
      RecomputeNet(bktrn);
      StampBktrnUser(db);
      save.scope().Write(bktrn, slip);
    }
  }
  const int kept = save.Commit();
  d4go(bktrn, slip);
  return kept == 1 ? picked : -1;
}

int RecalculateDepositSlip(CQVData* db, long slip) {
  DATA4* bktrn = UseBKTRN(*db);
  if (bktrn == nullptr || d4go(bktrn, slip) != 0) return 0;
  LedgerSave save(db);
  const double total = SlipTotal(db, Get(bktrn, "CHQNUM"));
  if (!HoldSlip(bktrn, slip)) {
    save.Fail();
  } else {
    SetNum(bktrn, "AMOUNT", total);
    RecomputeNet(bktrn);
    if (Get(bktrn, "CHQSTAT") == "10" && PostSlip(db) != 1) save.Fail();
    if (!save.failed()) save.scope().Write(bktrn, slip);
  }
  const int kept = save.Commit();
  d4go(bktrn, slip);
  return kept == 1 ? 1 : 0;
}

int TakeChequeOffSlip(CQVData* db, long slip, const std::string& cheque) {
  DATA4* bktrn = UseBKTRN(*db);
  DATA4* items = UseBKTRNIT(*db);
  if (bktrn == nullptr || items == nullptr || d4go(bktrn, slip) != 0) return -1;
  const std::string number = Get(bktrn, "CHQNUM");
  const std::string chequeNumber = Fixed(cheque, 12);

  LedgerSave save(db);
  double amount = 0;
  const long rec = FindByNumber(bktrn, chequeNumber, "QR", 0);
  if (rec == 0) {
    if (!AskYesNoMessage(kMsgItemChequeMissing, Trimmed(chequeNumber).c_str())) save.Fail();
  } else if (d4go(bktrn, rec) != 0 || LockRecord(bktrn, 0) != 0 || d4go(bktrn, rec) != 0) {
    save.Fail();
  } else {
    if (Get(bktrn, "CHQSTAT") == "10" && SetReceivedChequeCleared(db, -1, nullptr, nullptr) != 1) save.Fail();
    if (!save.failed() && Get(bktrn, "CHQSTAT")[0] != '0') save.Fail();
    if (!save.failed()) {
      Set(bktrn, "TRNDAT", Get(bktrn, "CHQDAT"));
      Set(bktrn, "CHQSTAT", "00");
      Set(bktrn, "BNKACC", "");
      Set(bktrn, "PAYINDAT", "");
      Set(bktrn, "REFDOC", "~");
      amount = Num(bktrn, "AMOUNT");
      save.scope().Write(bktrn, rec);
    }
  }
  if (!save.failed() && SeekOn(items, "BKTRNIT1", number + chequeNumber)) save.scope().Delete(items);
  if (!save.failed()) {
    if (!HoldSlip(bktrn, slip)) {
      save.Fail();
    } else {
      SetNum(bktrn, "AMOUNT", Num(bktrn, "AMOUNT") - amount);
      RecomputeNet(bktrn);
      StampBktrnUser(db);
      // The slip's voucher is made again whole: adding the slip's lines on
      // top of those it has would count them twice.
      if (Get(bktrn, "CHQSTAT") == "10" && PostSlip(db) != 1) save.Fail();
      if (!save.failed()) save.scope().Write(bktrn, slip);
    }
  }
  const int kept = save.Commit();
  d4go(bktrn, slip);
  return kept == 1 ? 0 : -1;
}

int ClearDepositSlip(CQVData* db, long slip, const char* date) {
  DATA4* bktrn = UseBKTRN(*db);
  if (bktrn == nullptr || d4go(bktrn, slip) != 0) return 0;
  if (Get(bktrn, "CHQSTAT") != "01") {
    ShowErrorBox(kMsgSlipNotOpen);
    return 0;
  }
  const std::string clearDate = Fixed(date != nullptr ? date : "", 8);
  LedgerSave save(db);
  if (!HoldSlip(bktrn, slip)) save.Fail();
  const double total = save.failed() ? 0 : MoveSlipCheques(db, save, slip, 1, clearDate.c_str());
  if (!save.failed()) {
    d4go(bktrn, slip);
    SetNum(bktrn, "AMOUNT", total);
    RecomputeNet(bktrn);
    Set(bktrn, "TRNDAT", clearDate);
    Set(bktrn, "CHQSTAT", "10");
    if (PostSlip(db) != 1) save.Fail();
    if (!save.failed()) save.scope().Write(bktrn, slip);
  }
  const int kept = save.Commit();
  d4go(bktrn, slip);
  return kept == 1 ? 1 : 0;
}

int CancelDepositSlipClearing(CQVData* db, long slip) {
  DATA4* bktrn = UseBKTRN(*db);
  if (bktrn == nullptr || d4go(bktrn, slip) != 0) return 0;
  if (Get(bktrn, "CHQSTAT") != "10") {
    ShowErrorBox(kMsgSlipNotCleared);
    return 0;
  }
  if (v_datprd(Get(bktrn, "TRNDAT").c_str()) != 1) return 0;
  LedgerSave save(db);
  if (!HoldSlip(bktrn, slip)) save.Fail();
  const double total = save.failed() ? 0 : MoveSlipCheques(db, save, slip, -1, nullptr);
  if (!save.failed()) {
    d4go(bktrn, slip);
    SetNum(bktrn, "AMOUNT", total);
    RecomputeNet(bktrn);
    Set(bktrn, "TRNDAT", Get(bktrn, "CHQDAT"));
    Set(bktrn, "CHQSTAT", "01");
    if (PostSlip(db) != 1) save.Fail();
    if (!save.failed()) save.scope().Write(bktrn, slip);
  }
  const int kept = save.Commit();
  d4go(bktrn, slip);
  return kept == 1 ? 1 : 0;
}

int RepostDepositSlip(CQVData* db, long slip) {
  DATA4* bktrn = UseBKTRN(*db);
  if (bktrn == nullptr || d4go(bktrn, slip) != 0) return 0;
  if (v_datprd(Get(bktrn, "TRNDAT").c_str()) != 1) return 0;
  LedgerSave save(db);
  if (PostSlip(db) != 1) save.Fail();
  const int kept = save.Commit();
  d4go(bktrn, slip);
  return kept == 1 ? 1 : 0;
}

int AddDepositSlip(CQVData* db) {
  DATA4* bktrn = UseBKTRN(*db);
  if (bktrn == nullptr) return -1;
  const std::string typed = Image(bktrn);
  if (NumberBankDocument(db) != 1) return -1;
  Set(bktrn, "TRNDAT", Get(bktrn, "CHQDAT"));
  SetNum(bktrn, "AMOUNT", Num(bktrn, "AMOUNT"));
  RecomputeNet(bktrn);
  StampBktrnUser(db);
  LedgerSave save(db);
  save.scope().Append(bktrn);
  if (save.Commit() != 1) {
    Restore(bktrn, typed);
    return -1;
  }
  return 1;
}

bool DepositSlipEditable(CQVData* db) {
  DATA4* bktrn = UseBKTRN(*db);
  if (bktrn == nullptr) return false;
  if (Get(bktrn, "CHQSTAT") != "10") return true;
  return v_datprd(Get(bktrn, "TRNDAT").c_str()) == 1 && BankVoucherChangeable(db);
}

int EditDepositSlip(CQVData* db, const std::string& oldBank) {
  DATA4* bktrn = UseBKTRN(*db);
  if (bktrn == nullptr) return -1;
  const long slip = d4recNo(bktrn);
  const std::string typed = Image(bktrn);
  const std::string bank = Get(bktrn, "BNKACC");
  LedgerSave save(db);
  if (Fixed(oldBank, 2) != bank) {
    // The cheques lie in the slip's account: they move with it.
    for (const std::string& number : SlipChequeNumbers(db, Get(bktrn, "CHQNUM"))) {
      const long rec = FindByNumber(bktrn, number, "QR", 0);
      if (rec == 0) continue;
      if (d4go(bktrn, rec) != 0 || LockRecord(bktrn, 0) != 0 || d4go(bktrn, rec) != 0) {
        save.Fail();
        break;
      }
      Set(bktrn, "BNKACC", bank);
      if (save.scope().Write(bktrn, rec) != 0) break;
    }
    d4go(bktrn, slip);
    Restore(bktrn, typed);
  }
  RecomputeNet(bktrn);
  if (Get(bktrn, "CHQSTAT") == "10") {
    if (!save.failed() && PostSlip(db) != 1) save.Fail();
  } else {
    Set(bktrn, "TRNDAT", Get(bktrn, "CHQDAT"));
  }
  StampBktrnUser(db);
  if (!save.failed()) save.scope().Write(bktrn, slip);
  if (save.Commit() != 1) {
    d4go(bktrn, slip);
    Restore(bktrn, typed);
    return -1;
  }
  return 1;
}

int DeleteDepositSlip(CQVData* db) {
  DATA4* bktrn = UseBKTRN(*db);
  if (bktrn == nullptr) return -1;
  const long slip = d4recNo(bktrn);
  const std::string number = Get(bktrn, "CHQNUM");
  const bool cleared = Get(bktrn, "CHQSTAT") == "10";
  if (cleared && v_datprd(Get(bktrn, "CHQDAT").c_str()) != 1) return 0;
  if (!SlipChequeNumbers(db, number).empty()) {
    ShowErrorBox(kMsgSlipHasCheques);
    return 0;
  }
  LedgerSave save(db);
  if (cleared) {
    if (SeekRunningNumber(db, Get(bktrn, "BKTRNTYP").c_str(), nullptr) != 0) d4blank(UseISRUN(*db));
    if (PostArVoucher(db, kJournalDelete, 16) != 1 || WriteBankVat(db, kJournalDelete) != 1) save.Fail();
  }
  if (!save.failed() && DeleteDocumentWhtSlips(db, number.c_str()) < 0) save.Fail();
  if (!save.failed()) {
    d4go(bktrn, slip);
    std::string marked = number;
    marked[0] = '*';
    Set(bktrn, "CHQNUM", marked);
    StampBktrnUser(db);
    if (save.scope().Write(bktrn, slip) != 0 || save.scope().Delete(bktrn) != 0) save.Fail();
  }
  const int kept = save.Commit();
  d4go(bktrn, slip);
  return kept == 1 ? 1 : -1;
}
