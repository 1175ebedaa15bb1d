/*
 * Keeps bank movements and cheques in BKTRN in step with their vouchers, the receipts and payments
 * they settle, and customer and supplier cheque totals. The add, edit, delete and clearing entry
 * points each open a LedgerSave, change the current BKTRN buffer, call a posting routine and write
 * the record, so a failed step fails the whole save. The posting routines work on current records:
 * BKTRN must stand on the movement and, for plain bank documents, ISRUN on its series, while BKMAS
 * is positioned here. Further functions check dates and cheque commands and collect statement
 * lines without writing anything.
 */
#include "ledger/bank.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/cp874literal.h"
#include "base/messages.h"
#include "base/rounding.h"
#include "base/textutil.h"
#include "data/actlog.h"
#include "data/company.h"
#include "data/periods.h"
#include "data/qvdata.h"
#include "data/recordlock.h"
#include "data/runno.h"
#include "ledger/bankrecord.h"
#include "ledger/journal.h"
#include "ledger/posting.h"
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
#include "qvtable_bktrnit.h"
#include "qvtable_isrun.h"
using namespace bankrec;

namespace {

// Positions BKMAS on the account of the cheque or transaction (or on none).
void RelateBank(CQVData* db, const std::string& account) {
  DATA4* bkmas = UseBKMAS(*db);
  if (bkmas == nullptr) return;
  // An account that is not found leaves BKMAS at end of file, where its fields read blank.
  // Otherwise the account number of the bank related before would slip into this voucher.
  if (!SeekOn(bkmas, "BKMAS1", PadText(account, 2))) d4goEof(bkmas);
}
void RelateOwnBank(CQVData* db) { RelateBank(db, FieldBytes(d4field(UseBKTRN(*db), "BNKACC"))); }

// The amount of a bad-debt cheque posted is the applied part only.
struct LoweredAmount {
  DATA4* d;
  double amount;
  bool lowered = false;
  // REMAMT is the part not applied, so a cheque at status 21 with AMOUNT 1000 and REMAMT 400 shows
  // 600 to the posting while this object lives. With any other status, or nothing remaining, the
  // buffer is left alone.
  explicit LoweredAmount(DATA4* bktrn) : d(bktrn), amount(f4double(d4field(bktrn, "AMOUNT"))) {
    const double remaining = f4double(d4field(d, "REMAMT"));
    if (FieldBytes(d4field(d, "CHQSTAT")) == "21" && remaining > 0) {
      AssignAmount(d4field(d, "AMOUNT"), amount - remaining);
      lowered = true;
    }
  }
  // The full amount returns to the buffer when the scope ends, on early returns too. The object
  // must therefore outlive the posting call and be gone before the caller writes the record, or
  // the lowered amount would be stored.
  ~LoweredAmount() {
    if (lowered) AssignAmount(d4field(d, "AMOUNT"), amount);
  }
};

// Posts the type 7 voucher of a transfer from its BT record. The other half is the Bx record under
// the same CHQNUM, which gives its remark to the description and is deleted together with the
// voucher. A missing Bx record is reported, but the posting goes on with an empty remark for it.
// Returns 1 on success.
int PostTransfer(CQVData* db, int mode) {
  DATA4* bktrn = UseBKTRN(*db);
  const long self = d4recNo(bktrn);
  // Going to the Bx record replaces the buffer, so the whole BT image is kept, with values not yet
  // written such as the INOUT that PostBankTransaction has just set.
  const std::string image = Image(bktrn);
  const std::string number = FieldBytes(d4field(bktrn, "CHQNUM"));
  const long target = FindByNumber(bktrn, number, "Bx", self);
  std::string targetRemark;
  if (target == 0) {
    ShowErrorBox(kMsgTransferTargetMissing);
  } else {
    d4go(bktrn, target);
    targetRemark = FieldBytes(d4field(bktrn, "REMARK"));
    if (mode == kJournalDelete) {
      LedgerSave save(db);
      std::string marked = number;
      // The number's first character becomes '*' before the record is deleted, so a later search
      // by the plain number does not meet it.
      marked[0] = '*';
      SetFieldText(d4field(bktrn, "CHQNUM"), marked);
      StampBktrnUser(db);
      if (save.scope().Write(bktrn, target) != 0 || save.scope().Delete(bktrn) != 0) save.Fail();
      if (save.Commit() != 1) {
        d4go(bktrn, self);
        return 0;
      }
    }
  }
  // The position comes back first and the image second, because d4go reloads the stored record and
  // would overwrite the restored values.
  if (self > 0) d4go(bktrn, self);
  Restore(bktrn, image);
  if (mode == kJournalDelete) return PostArVoucher(db, kJournalDelete, 7);
  // A rewrite takes the old voucher out and then falls through to the same posting as an addition.
  // If the removal fails its code is returned and nothing new is posted, so two vouchers cannot
  // stand for one transfer.
  if (mode == kJournalRewrite) {
    const int rc = PostArVoucher(db, kJournalDelete, 7);
    if (rc != 1) return rc;
  }
  const std::string description = Trimmed(targetRemark) + " " + Trimmed(FieldBytes(d4field(bktrn, "REMARK")));
  // The receiving bank (BNKCOD) gives the debit account and the own bank (BNKACC) the credit
  // account. Both use the single BKMAS record, so the debit number must be copied out before the
  // second relate. BKMAS ends on the own bank.
  RelateBank(db, FieldBytes(d4field(bktrn, "BNKCOD")));
  const std::string debit = PadText(FieldBytes(d4field(UseBKMAS(*db), "ACCNUM")), 15);
  RelateOwnBank(db);
  const std::string credit = PadText(FieldBytes(d4field(UseBKMAS(*db), "ACCNUM")), 15);
  return PostBankTransferVoucher(db, debit.c_str(), credit.c_str(), description.c_str());
}

// One side of the cheque clearing: receivables or payables.
struct ClearingSide {
  DATA4* lines;      // ARRCPCQ / APRCPCQ
  DATA4* documents;  // ARTRN / APTRN
  DATA4* items;      // ARRCPIT / APRCPIT
  // Names the field of a cheque line that holds the part of the cheque used for that document.
  const char* lineAmount;
  // Names the document field that CHQCLR is compared with: once the cleared amount reaches it, a
  // matched document counts as settled.
  const char* chequeAmount;
};

// Carries a cheque's clearing (direction 1) or un-clearing (-1) to the receipts or payments that
// used it. It gathers the cheque's lines, finds and locks every document to be changed, and only
// then changes amounts and dates. Returns 1 when the save is kept, otherwise 0. The BKTRN buffer
// must already hold the clearing date in TRNDAT.
int ApplyClearing(CQVData* db, int direction, const ClearingSide& side) {
  DATA4* bktrn = UseBKTRN(*db);
  if (side.lines == nullptr || side.documents == nullptr || side.items == nullptr) return 0;
  const std::string number = FieldBytes(d4field(bktrn, "CHQNUM"));
  const std::string clearDate = FieldBytes(d4field(bktrn, "TRNDAT"));
  const long keepDocument = d4recNo(side.documents);

  struct Line {
    std::string document;
    double amount;
  };
  std::vector<Line> lines;
  {
    TAG4* old = d4tagSelected(side.lines);
    // The handle tells receivables from payables, and with it the tag to select. The tag selected
    // before is put back after the loop, since other code shares this handle.
    d4tagSelect(side.lines, d4tag(side.lines, side.lines == db->ARRCPCQ_data ? "ARRCPCQ2" : "APRCPCQ2"));
    for (int rc = d4seekN(side.lines, number.data(), 12); rc == 0 && !d4eof(side.lines); rc = d4skip(side.lines, 1)) {
      // The tag keeps the lines of one cheque together, so the first line with another number ends
      // the walk.
      if (FieldBytes(d4field(side.lines, "CHQNUM")) != number) break;
      lines.push_back({FieldBytes(d4field(side.lines, "RCPNUM")), f4double(d4field(side.lines, side.lineAmount))});
    }
    d4tagSelect(side.lines, old);
  }

  LedgerSave save(db);
  const char* docTag = side.documents == db->ARTRN_data ? "ARTRN1" : "APTRN1";
  const char* itemTag = side.items == db->ARRCPIT_data ? "ARRCPIT1" : "APRCPIT1";
  std::vector<std::pair<long, double>> found;
  // No document is changed until each one is found and locked, so a refusal in this loop leaves
  // nothing half carried. Record numbers are kept because the next seek moves the documents table.
  for (const Line& line : lines) {
    if (!SeekOn(side.documents, docTag, line.document)) {
      // Answering yes leaves this line out and goes on with the others. Answering no fails the
      // save and gives up the whole clearing.
      if (AskYesNoMessage(kMsgPaymentDocMissing, Trimmed(line.document).c_str())) continue;
      ShowErrorBox(kMsgClearingNotCarried, Trimmed(number).c_str());
      NoteLedgerMessageShown();
      save.Fail();
      save.Commit();
      return 0;
    }
    if (LockRecord(side.documents, 0) != 0) {
      ShowErrorBox(kMsgPaymentDocLocked, Trimmed(line.document).c_str());
      NoteLedgerMessageShown();
      save.Fail();
      save.Commit();
      return 0;
    }
    found.emplace_back(d4recNo(side.documents), line.amount);
  }
  for (const auto& [rec, amount] : found) {
    d4go(side.documents, rec);
    // With CHQCLR 500 and a line of 300, clearing gives 800 and un-clearing gives 200. Rounding
    // keeps binary remainders from upsetting the comparison with the cheque total below.
    const double cleared = RoundedAmount(f4double(d4field(side.documents, "CHQCLR")) + amount * direction);
    AssignAmount(d4field(side.documents, "CHQCLR"), cleared);
    // A deposit keeps its settlement date whatever its cheques do.
    if (FieldBytes(d4field(side.documents, "RECTYP"))[0] == '0') {
      if (save.scope().Write(side.documents, rec) != 0) break;
      continue;
    }
    // The receipt or payment save keeps its settlement in DOCSTAT: 'N'
    // matched, 'M' settled; CMPLAPP only says it is matched.
    const char status = FieldBytes(d4field(side.documents, "DOCSTAT"))[0];
    const bool matched = status == 'N' || status == 'M';
    // Part of the cheques is not enough: with a cheque total of 800, a cleared amount of 500 only
    // updates CHQCLR, while 800 on a matched document settles it.
    const bool settles =
        direction == 1 && matched && cleared >= RoundedAmount(f4double(d4field(side.documents, side.chequeAmount)));
    // Un-clearing takes back a settlement; a clearing that settles nothing
    // leaves every date as it was.
    const bool unsettles = direction == -1 && status == 'M';
    if (!settles && !unsettles) {
      if (save.scope().Write(side.documents, rec) != 0) break;
      continue;
    }
    // Stays blank when a settlement is taken back. The blank is stored in CMPLDAT and also tells
    // SettledDocumentDate to clear the dates of the documents below.
    std::string settled(8, ' ');
    if (settles) {
      std::string own = FieldBytes(d4field(side.documents, "DOCDAT"));
      if (IsBlank(own)) own = FieldBytes(d4field(side.documents, "DUEDAT"));
      // The later of the document's own date and the clearing date is taken: a document of
      // 20240310 whose cheque cleared on 20240305 is settled on 20240310. Dates in CCYYMMDD order
      // compare correctly as text.
      settled = PadText(own > clearDate ? own : clearDate, 8);
      SetFieldText(d4field(side.documents, "DOCSTAT"), "M");
    } else {
      SetFieldText(d4field(side.documents, "DOCSTAT"), "N");
    }
    SetFieldText(d4field(side.documents, "CMPLDAT"), settled);
    if (save.scope().Write(side.documents, rec) != 0) break;
    // The documents the receipt or payment settled take its settlement date.
    std::vector<std::string> settledDocs;
    // The number is copied now because the loop over the settled documents moves the same table
    // away from the receipt or payment.
    const std::string payer = FieldBytes(d4field(side.documents, "DOCNUM"));
    TAG4* old = d4tagSelected(side.items);
    d4tagSelect(side.items, d4tag(side.items, itemTag));
    for (int rc = d4seekN(side.items, payer.data(), 12); rc == 0 && !d4eof(side.items); rc = d4skip(side.items, 1)) {
      if (FieldBytes(d4field(side.items, "RCPNUM")) != payer) break;
      if (!d4deleted(side.items)) settledDocs.push_back(FieldBytes(d4field(side.items, "DOCNUM")));
    }
    d4tagSelect(side.items, old);
    for (const std::string& doc : settledDocs) {
      if (!SeekOn(side.documents, docTag, doc)) continue;
      const std::string stored = FieldBytes(d4field(side.documents, "CMPLDAT"));
      const std::string wanted =
          SettledDocumentDate(FieldBytes(d4field(side.documents, "RECTYP"))[0],
                              FieldBytes(d4field(side.documents, "CMPLAPP"))[0] == 'Y', stored, settled);
      // An unchanged date needs neither lock nor write, so a document held by another user does
      // not stop the clearing without need.
      if (PadText(wanted, 8) == PadText(stored, 8)) continue;
      if (LockRecord(side.documents, 0) != 0) {
        ShowErrorBox(kMsgSettledDocLocked, Trimmed(doc).c_str());
        NoteLedgerMessageShown();
        save.Fail();
        break;
      }
      SetFieldText(d4field(side.documents, "CMPLDAT"), wanted);
      if (save.scope().Write(side.documents, d4recNo(side.documents)) != 0) break;
    }
    // The inner loop's break leaves only that loop. This test stops the remaining receipts or
    // payments as well once the save has failed.
    if (save.failed()) break;
  }
  const int kept = save.Commit();
  if (keepDocument > 0) d4go(side.documents, keepDocument);
  return kept == 1 ? 1 : 0;
}

// An empty list accepts any status. The entry "0?" accepts whatever starts with 0, so "05" passes
// it but not the list 00, 01, 02. At most four entries are looked at, and a null ends a shorter
// list.
bool StatusIn(const char* const* from, const std::string& status) {
  if (from[0] == nullptr) return true;
  for (int i = 0; i < 4 && from[i] != nullptr; ++i) {
    if (std::strcmp(from[i], "0?") == 0 ? status[0] == '0' : status == from[i]) return true;
  }
  return false;
}

// A document number of the prefix and placeholder, which the save numbers.
bool Placeholder(const std::string& number) { return number.compare(2, 8, kNewDocNumber) == 0; }

// Gives a message text as plain words for use inside a remark: outer blanks go, then one pair of
// enclosing double quotes.
std::string MessageWords(int number) {
  char text[320] = {};
  GetMessageText(number, text);
  std::string s = Trimmed(text);
  if (s.size() >= 2 && s.front() == '"' && s.back() == '"') s = s.substr(1, s.size() - 2);
  return s;
}

// Formats with two decimals and commas: 1234567.5 becomes 1,234,567.50. A comma goes in wherever
// the digits still to come are a multiple of three, here before the 2 (six left) and the 5 (three
// left). The sign is set in front afterwards, so it does not disturb the grouping.
std::string Thousands(double v) {
  char raw[32];
  std::snprintf(raw, sizeof raw, "%.2f", std::fabs(v));
  std::string whole(raw, std::strchr(raw, '.'));
  std::string out;
  for (size_t i = 0; i < whole.size(); ++i) {
    if (i > 0 && (whole.size() - i) % 3 == 0) out += ',';
    out += whole[i];
  }
  return (v < 0 ? "-" : "") + out + std::strchr(raw, '.');
}

bool InOpenPeriod(const std::string& date) { return v_datprd(date.c_str()) == 1; }


}  // namespace

// Chooses the voucher type of the current movement and adds, rewrites or deletes it. Received
// cheques (QR) go by their status, transfers (BT) go to PostTransfer, and the rest go by the
// DOCTYP of the current ISRUN record, so that record must stand on the document's series. Some
// fields are set in the BKTRN buffer and left for the caller to write. Returns 1 on success.
int PostBankTransaction(CQVData* db, int mode) {
  DATA4* bktrn = UseBKTRN(*db);
  if (bktrn == nullptr) return 0;
  BKTRN_FLD* bf = GetFldBKTRN(*db);
  const std::string kind = FieldBytes(bf->bktrntyp);
  RelateOwnBank(db);
  if (kind == "QR") {
    const std::string status = FieldBytes(bf->chqstat);
    if (status == "20") return 1;
    // A cheque that is neither cleared (10) nor bad debt (21) should have no voucher here, so both
    // kinds it may have had, types 4 and 11, are removed whatever the mode.
    if (status != "10" && status != "21") {
      int rc = PostArVoucher(db, kJournalDelete, 4);
      if (rc == 1) rc = PostArVoucher(db, kJournalDelete, 11);
      return rc == 1 ? 1 : rc;
    }
    const int type = status == "10" ? 4 : 11;
    if (mode == kJournalRewrite) {
      const int rc = PostArVoucher(db, kJournalDelete, type);
      if (rc != 1) return rc;
    }
    // The old voucher is already out by now, so a rewrite continues as a plain addition.
    const int postMode = mode == kJournalRewrite ? kJournalAdd : mode;
    if (type == 11) {
      LoweredAmount lowered(bktrn);
      return PostArVoucher(db, postMode, 11);
    }
    int rc = PostArVoucher(db, postMode, 4);
    // A positive REMCUT is merged as type 12 after the type 4 posting has succeeded. A deletion
    // has nothing to merge.
    if (rc == 1 && postMode != kJournalDelete && f4double(bf->remcut) > 0) rc = PostArVoucher(db, kJournalMerge, 12);
    return rc;
  }
  if (kind == "BT") {
    SetFieldText(bf->inout, "1");
    return PostTransfer(db, mode);
  }
  const std::string series = FieldBytes(d4field(UseISRUN(*db), "DOCTYP"));
  int type = -1;
  char direction = '0';
  if (series == "BD") type = 5;
  else if (series == "BW") type = 6, direction = '1';
  else if (series == "BU") type = 8;
  else if (series == "BV") type = 9, direction = '1';
  else if (series == "QP") type = 17, direction = '1';
  // An unknown series is reported but answered with 1, so the caller's save is not failed by it;
  // no voucher is touched.
  if (type < 0) {
    ShowErrorBox(kMsgNotBankKind, Trimmed(FieldBytes(bf->chqnum)).c_str(), "");
    return 1;
  }
  // INOUT becomes 1 for money out (BW, BV, QP) and 0 for money in (BD, BU). CollectStatement uses
  // it to choose the column.
  SetFieldText(bf->inout, std::string(1, direction));
  // A withdrawal by cheque is complete at once, so its cheque fields are filled as for a cleared
  // one, all dated with TRNDAT. The bank code "--" is what ChequeCommandRefusal later recognises
  // to keep the cheque commands away from it.
  if (type == 17) {
    const std::string date = FieldBytes(bf->trndat);
    SetFieldText(bf->getdat, date);
    SetFieldText(bf->chqdat, date);
    SetFieldText(bf->rcpnum, FieldBytes(bf->chqnum));
    SetFieldText(bf->refdoc, "~");
    SetFieldText(bf->bnkcod, "--");
    SetFieldText(bf->chqstat, "10");
    SetFieldText(bf->cmplapp, "Y");
  }
  if (mode == kJournalRewrite) {
    const int rc = PostArVoucher(db, kJournalDelete, type);
    if (rc != 1) return rc;
  }
  return PostArVoucher(db, mode == kJournalRewrite ? kJournalAdd : mode, type);
}

// Brings the voucher of a received cheque in line with its present status. Existing postings are
// deleted before anything is added, so calling it again does not double them. Set the new status
// in the buffer before the call. Status 20 leaves the vouchers as they are.
int PostReceivedCheque(CQVData* db) {
  DATA4* bktrn = UseBKTRN(*db);
  if (bktrn == nullptr) return 0;
  BKTRN_FLD* bf = GetFldBKTRN(*db);
  RelateOwnBank(db);
  const int type = FieldBytes(bf->bktrntyp) == "QR" ? 4 : 16;
  const std::string status = FieldBytes(bf->chqstat);
  // Deletion and addition share this save, so a failed addition does not leave the cheque without
  // its former voucher.
  LedgerSave save(db);
  int rc = 1;
  if (status == "20") {
    rc = 1;
  } else if (status != "10" && status != "21") {
    rc = PostArVoucher(db, kJournalDelete, type);
    if (rc == 1) rc = PostArVoucher(db, kJournalDelete, 11);
  } else if (status == "21") {
    // Must live through both calls, so that the voucher is added with the applied part only. It
    // ends with this branch, before the commit.
    LoweredAmount lowered(bktrn);
    rc = PostArVoucher(db, kJournalDelete, 11);
    if (rc == 1) rc = PostArVoucher(db, kJournalAdd, 11);
  } else {
    const std::string slip = FieldBytes(bf->refdoc);
    // A cheque on a deposit slip gets no voucher of its own, because PostDepositSlipCheques posts
    // it under the slip's number. A REFDOC starting with '~' means there is no slip.
    const bool onSlip = type == 4 && !IsBlank(slip) && slip[0] != '~';
    rc = PostArVoucher(db, kJournalDelete, type);
    if (rc == 1 && !onSlip) rc = PostArVoucher(db, kJournalAdd, type);
    if (rc == 1 && type == 4 && f4double(bf->remcut) > 0) rc = PostArVoucher(db, kJournalMerge, 12);
  }
  if (rc != 1) save.Fail();
  // A posting error keeps its own code. A posting that went well but whose commit failed is turned
  // from 1 into 0.
  return save.Commit() == 1 ? rc : (rc == 1 ? 0 : rc);
}

// The payables counterpart: the type 4 voucher is removed first and comes back only when the
// cheque stands at 10, with a positive REMCUT merged as type 9. Any other status except 20
// therefore ends with that voucher gone.
int PostPaidCheque(CQVData* db) {
  DATA4* bktrn = UseBKTRN(*db);
  if (bktrn == nullptr) return 0;
  BKTRN_FLD* bf = GetFldBKTRN(*db);
  RelateOwnBank(db);
  const std::string status = FieldBytes(bf->chqstat);
  if (status == "20") return 1;
  LedgerSave save(db);
  int rc = PostApVoucher(db, kJournalDelete, 4);
  if (status == "10") {
    if (rc == 1) rc = PostApVoucher(db, kJournalAdd, 4);
    if (rc == 1 && f4double(bf->remcut) > 0) rc = PostApVoucher(db, kJournalMerge, 9);
  }
  if (rc != 1) save.Fail();
  return save.Commit() == 1 ? rc : (rc == 1 ? 0 : rc);
}

// Puts ISRUN on the series of the current cheque, found by the first two characters of its number
// and a method that differs between paid and received cheques. When there is none the buffer is
// blanked, so the posting does not pick up the series used before.
void SeekChequeSeries(CQVData* db) {
  DATA4* bktrn = UseBKTRN(*db);
  if (bktrn == nullptr) return;
  BKTRN_FLD* bf = GetFldBKTRN(*db);
  const char* method = FieldBytes(bf->bktrntyp) == "QP" ? "ZP" : "ZR";
  if (SeekRunningNumber(db, FieldBytes(bf->chqnum).substr(0, 2).c_str(), method) != 0) d4blank(UseISRUN(*db));
}

// Posts the cheques listed on a deposit slip into one voucher under the slip's number and date.
// BKTRN must stand on the slip and ISRUN on the slip's series when it is called. An empty slip
// posts nothing and still succeeds.
int PostDepositSlipCheques(CQVData* db) {
  DATA4* bktrn = UseBKTRN(*db);
  DATA4* items = UseBKTRNIT(*db);
  DATA4* isrun = UseISRUN(*db);
  if (bktrn == nullptr || items == nullptr || isrun == nullptr) return 0;
  BKTRN_FLD* bf = GetFldBKTRN(*db);
  ISRUN_FLD* rf = GetFldISRUN(*db);
  BKTRNIT_FLD* itf = GetFldBKTRNIT(*db);
  if (db->BKTRNX_data == nullptr) {
    // The cheques are read through a second handle, so BKTRN itself can stay on the slip. The
    // clone is opened once and kept in db for later calls.
    db->BKTRNX_data = d4openClone(bktrn);
    if (db->BKTRNX_data == nullptr) return 0;
    d4aliasSet(db->BKTRNX_data, "BKTRNX");
  }
  DATA4* cheque = db->BKTRNX_data;
  const long keepSeries = d4recNo(isrun);
  const std::string keepImage = Image(isrun);
  // Journal and expression are copied from the slip's series because the loop moves ISRUN to each
  // cheque's own series and then lays these two over it.
  const std::string book = FieldBytes(rf->jnltyp);
  const std::string expression = FieldBytes(rf->jnlexp);
  const std::string slip = FieldBytes(bf->chqnum);
  const std::string slipDate = FieldBytes(bf->trndat);

  std::vector<std::string> numbers;
  TAG4* old = d4tagSelected(items);
  d4tagSelect(items, d4tag(items, "BKTRNIT1"));
  for (int rc = d4seekN(items, slip.data(), 12); rc == 0 && !d4eof(items); rc = d4skip(items, 1)) {
    if (FieldBytes(itf->docnum) != slip) break;
    numbers.push_back(FieldBytes(itf->chqnum));
  }
  d4tagSelect(items, old);

  LedgerSave save(db);
  int rc = 1;
  for (const std::string& number : numbers) {
    // A number on the slip with no cheque record is passed over without failing the slip.
    if (!SeekOn(cheque, "BKTRN3", number)) continue;
    if (SeekRunningNumber(db, number.substr(0, 2).c_str(), nullptr) != 0) d4blank(isrun);
    SetFieldText(rf->jnltyp, book);
    SetFieldText(rf->jnlexp, expression);
    // The cheque is posted under the slip's number and date; nothing of it
    // is written.
    const std::string image = Image(cheque);
    SetFieldText(d4field(cheque, "CHQNUM"), slip);
    SetFieldText(d4field(cheque, "TRNDAT"), slipDate);
    rc = PostArVoucher(db, kJournalMerge, 14);
    // The borrowed number and date are taken out before the result is looked at, so the cheque's
    // buffer is put right after a failed posting too.
    Restore(cheque, image);
    if (rc != 1) break;
  }
  if (keepSeries > 0) d4go(isrun, keepSeries);
  Restore(isrun, keepImage);
  if (rc != 1) save.Fail();
  return save.Commit() == 1 ? rc : (rc == 1 ? 0 : rc);
}

// Gives the completion date a document gets when its receipt or payment is settled, or un-settled
// with a blank date. For a fully paid document stored as 20240301, a settlement on 20240315 gives
// 20240315, while one on 20240220 keeps 20240301. For kind '0' it is the paid-in-full flag that
// decides on a blank; for other kinds a blank settlement date does.
std::string SettledDocumentDate(char kind, bool paidInFull, const std::string& stored, const std::string& settled) {
  const std::string was = PadText(stored, 8);
  const std::string date = PadText(settled, 8);
  if (kind == '0') {
    if (!paidInFull) return std::string(8, ' ');
    // A blank settlement keeps the stored date here, unlike the other kinds: a fully paid deposit
    // does not lose its date when a cheque is un-cleared.
    return !IsBlank(date) && was < date ? date : was;
  }
  if (IsBlank(date)) return std::string(8, ' ');
  return paidInFull && date > was ? date : was;
}

int ApplyReceivedChequeClearing(CQVData* db, int direction) {
  return ApplyClearing(db, direction,
                       {UseARRCPCQ(*db), UseARTRN(*db), UseARRCPIT(*db), "RCVAMT", "CHQRCV"});
}

int ApplyPaidChequeClearing(CQVData* db, int direction) {
  return ApplyClearing(db, direction,
                       {UseAPRCPCQ(*db), UseAPTRN(*db), UseAPRCPIT(*db), "PAYAMT", "CHQPAY"});
}

// Moves a received cheque into the cleared state (direction 1) or back (-1), carrying the change
// to its receipts and the customer's total. The cheque itself is changed in the buffer only; the
// caller must write it, and post it if needed. Returns 1 when done or already in that state, and 0
// with the buffer put back on failure.
int SetReceivedChequeCleared(CQVData* db, int direction, const char* bank, const char* date) {
  DATA4* bktrn = UseBKTRN(*db);
  if (bktrn == nullptr) return 0;
  BKTRN_FLD* bf = GetFldBKTRN(*db);
  const std::string status = FieldBytes(bf->chqstat);
  // Already in the asked state: nothing moves a second time.
  if ((direction == 1 && status == "10") || (direction == -1 && status != "10")) return 1;

  const std::string image = Image(bktrn);
  const std::string customer = FieldBytes(bf->cuscod);
  // A REMAMT of -1 or a blank customer code means that no customer total is kept for this cheque,
  // so ARMAS is neither sought nor locked.
  const bool followed = f4double(bf->remamt) != -1 && !IsBlank(customer);
  DATA4* armas = followed ? UseARMAS(*db) : nullptr;
  LedgerSave save(db);
  // The customer is locked before the cheque's buffer is altered, so this refusal needs no
  // restore.
  if (followed && (!SeekOn(armas, "ARMAS1", customer) || LockRecord(armas, 0) != 0)) {
    ShowErrorBox(kMsgCustomerNotLockable, Trimmed(customer).c_str());
    NoteLedgerMessageShown();
    save.Fail();
    save.Commit();
    return 0;
  }
  if (direction == -1) {
    SetFieldText(bf->chqstat, "01");
    // Un-clearing returns the movement to its pay-in date. It comes before the receipts are
    // handled because ApplyClearing reads TRNDAT.
    SetFieldText(bf->trndat, FieldBytes(bf->payindat));
  } else {
    if (bank != nullptr && bank[0] != '\0') SetFieldText(bf->bnkacc, bank);
    if (date != nullptr && date[0] != '\0') SetFieldText(bf->trndat, date);
    SetFieldText(bf->chqstat, "10");
  }
  const double amount = f4double(bf->amount);
  // When the remaining amount equals the whole amount, no part was applied to a receipt and there
  // is nothing to carry.
  if (RoundedAmount(f4double(bf->remamt)) != RoundedAmount(amount) && ApplyReceivedChequeClearing(db, direction) != 1) {
    save.Fail();
  }
  if (!save.failed() && followed) {
    // CHQRCV holds the customer's cheques not yet cleared: with 5000 there, clearing a cheque of
    // 1000 leaves 4000 and un-clearing it brings 5000 back.
    AssignAmount(d4field(armas, "CHQRCV"), f4double(d4field(armas, "CHQRCV")) - amount * direction);
    save.scope().Write(armas, d4recNo(armas));
  }
  if (save.Commit() != 1) {
    Restore(bktrn, image);
    return 0;
  }
  // Only a warning, shown after the commit; the clearing stands.
  if (direction == 1 && FieldBytes(bf->chqdat) > FieldBytes(bf->trndat))
    ShowWarningBox(kMsgClearedBeforeChequeDate, Trimmed(FieldBytes(bf->chqnum)).c_str());
  return 1;
}

// Clears the marked paid cheques, each in a save of its own, so one that fails or is locked does
// not undo the others. Returns how many were kept, which may be fewer than were marked.
int ClearPaidCheques(CQVData* db, const std::vector<PaidChequeMark>& marks) {
  DATA4* bktrn = UseBKTRN(*db);
  DATA4* apmas = UseAPMAS(*db);
  if (bktrn == nullptr || apmas == nullptr) return 0;
  APMAS_FLD* apf = GetFldAPMAS(*db);
  BKTRN_FLD* bf = GetFldBKTRN(*db);
  int done = 0;
  for (const PaidChequeMark& mark : marks) {
    if (d4go(bktrn, mark.record) != 0) continue;
    LedgerSave save(db);
    // Read again under the lock: another user may have cleared it meanwhile.
    if (LockRecord(bktrn, 0) != 0 || d4go(bktrn, mark.record) != 0 || d4deleted(bktrn) ||
        FieldBytes(bf->bktrntyp) != "QP" || FieldBytes(bf->chqstat)[0] != '0') {
      // A refused cheque still has its save closed through Commit before the loop goes on to the
      // next mark.
      save.Fail();
      save.Commit();
      continue;
    }
    const std::string supplier = FieldBytes(bf->cuscod);
    const bool partner = !IsBlank(supplier);
    if (partner && (!SeekOn(apmas, "APMAS1", supplier) || LockRecord(apmas, 0) != 0)) {
      ShowErrorBox(kMsgSupplierNotLockable);
      NoteLedgerMessageShown();
      save.Fail();
      save.Commit();
      continue;
    }
    // The series must be in place before PostPaidCheque below, as the marks may belong to
    // different series.
    SeekChequeSeries(db);
    SetFieldText(bf->chqstat, "10");
    SetFieldText(bf->refdoc, "~");
    SetFieldText(bf->trndat, mark.clearDate);
    // The mark's cheque date only fills a gap; a date already on the cheque stays.
    if (IsBlank(FieldBytes(bf->chqdat)) && !mark.chequeDate.empty()) SetFieldText(bf->chqdat, mark.chequeDate);
    const double amount = f4double(bf->amount);
    if (partner && RoundedAmount(f4double(bf->remamt)) != RoundedAmount(amount) && ApplyPaidChequeClearing(db, 1) != 1)
      save.Fail();
    // The status and dates set above must be in the buffer by now, because PostPaidCheque adds the
    // voucher only for status 10. The record is written after it, so changes the posting makes in
    // the buffer are stored too.
    if (!save.failed() && PostPaidCheque(db) != 1) save.Fail();
    if (!save.failed()) save.scope().Write(bktrn, mark.record);
    if (!save.failed() && partner) {
      // The supplier's total of outstanding cheques falls by the full cheque amount, not just by
      // the part applied to payments.
      AssignAmount(apf->chqpay, f4double(apf->chqpay) - amount);
      save.scope().Write(apmas, d4recNo(apmas));
    }
    if (save.Commit() == 1) ++done;
  }
  return done;
}

namespace {

// Shared by pay-in and clearing. Each mark is locked, read again and accepted only if it is still
// an undeleted QR cheque with a status starting with 0. Both paths store bank, pay-in date and
// charge, and then either set status 01 or clear and post. Each cheque has its own save, and the
// result counts those kept.
int ProcessReceived(CQVData* db, const std::vector<ReceivedChequeMark>& marks, bool clearing) {
  DATA4* bktrn = UseBKTRN(*db);
  if (bktrn == nullptr) return 0;
  BKTRN_FLD* bf = GetFldBKTRN(*db);
  int done = 0;
  for (const ReceivedChequeMark& mark : marks) {
    if (d4go(bktrn, mark.record) != 0) continue;
    LedgerSave save(db);
    if (LockRecord(bktrn, 0) != 0 || d4go(bktrn, mark.record) != 0 || d4deleted(bktrn) ||
        FieldBytes(bf->bktrntyp) != "QR" || FieldBytes(bf->chqstat)[0] != '0') {
      save.Fail();
      save.Commit();
      continue;
    }
    SetFieldText(bf->bnkacc, PadText(mark.bank, 2));
    SetFieldText(bf->refdoc, "~");
    SetFieldText(bf->payindat, mark.payInDate);
    AssignAmount(bf->charge, mark.charge);
    // A cheque of 1000 with a charge of 15 gives a net amount of 985, the figure CollectStatement
    // shows.
    AssignAmount(bf->netamt, f4double(bf->amount) - mark.charge);
    if (!clearing) {
      const std::string chequeDate = FieldBytes(bf->chqdat);
      // A cheque cannot count at the bank before its own date: paid in on 20240305 but dated
      // 20240310, it moves on 20240310.
      SetFieldText(bf->trndat, mark.payInDate > chequeDate ? mark.payInDate : chequeDate);
      SetFieldText(bf->chqstat, "01");
    } else {
      SeekChequeSeries(db);
      // The clearing sets status 10 and the date in the buffer, and PostReceivedCheque reads them
      // to choose the voucher, so the two calls cannot be swapped.
      if (SetReceivedChequeCleared(db, 1, mark.bank.c_str(), mark.clearDate.c_str()) != 1) save.Fail();
      if (!save.failed() && PostReceivedCheque(db) != 1) save.Fail();
    }
    if (!save.failed()) save.scope().Write(bktrn, mark.record);
    if (save.Commit() == 1) ++done;
  }
  return done;
}

}  // namespace

int PayInReceivedCheques(CQVData* db, const std::vector<ReceivedChequeMark>& marks) {
  return ProcessReceived(db, marks, false);
}

int ClearReceivedCheques(CQVData* db, const std::vector<ReceivedChequeMark>& marks) {
  return ProcessReceived(db, marks, true);
}

// Checks one clearing date for a batch of cheques. Null or blank gives 0. A date before the
// working date only warns, and the answer is then that of v_datprd.
int CheckClearingDate(const char* date) {
  const std::string d = date != nullptr ? date : "";
  if (IsBlank(d)) return 0;
  if (d < std::string(WorkingDate())) ShowWarningBox(kMsgClearBeforeWorkingDate);
  return v_datprd(d.c_str());
}

namespace {
// Turns 20240315 into 15/03/2024 for messages. Blank or shorter text is returned unchanged, which
// also keeps substr within range.
std::string Shown(const std::string& date) {
  if (date.size() < 8 || IsBlank(date)) return date;
  return date.substr(6, 2) + "/" + date.substr(4, 2) + "/" + date.substr(0, 4);
}
}  // namespace

// Checks the clearing date against one cheque. A date before the pay-in is refused outright, one
// before the cheque's date only if the user says no. Blank or null comparison dates skip their
// test. 0 means refused; otherwise the answer is that of v_datprd.
int CheckClearingDateOfCheque(const char* date, const char* payInDate, const char* chequeDate,
                              const char* chequeNumber) {
  const std::string d = date != nullptr ? date : "";
  if (IsBlank(d)) return 0;
  const std::string payIn = payInDate != nullptr ? payInDate : "";
  const std::string cheque = chequeDate != nullptr ? chequeDate : "";
  if (!IsBlank(payIn) && d < payIn) {
    ShowErrorBox(kMsgClearBeforePayIn);
    return 0;
  }
  if (!IsBlank(cheque) && d < cheque &&
      !AskYesNoMessage(kMsgClearBeforeChequeDate, Shown(d).c_str(), Shown(cheque).c_str(),
                       Trimmed(chequeNumber != nullptr ? chequeNumber : "").c_str()))
    return 0;
  return v_datprd(d.c_str());
}

// Without a ledger link or audit mode any voucher may be changed. Otherwise only the answer -3
// from CheckVoucherFree forbids it.
bool BankVoucherChangeable(CQVData* db) {
  if (!Company().ledgerLink || !AuditMode()) return true;
  const std::string number = FieldBytes(d4field(UseBKTRN(*db), "CHQNUM"));
  const int rc = CheckVoucherFree(db, number.c_str());
  // The check is only a question, so the journal is released again before the answer is used.
  UnlockJournal(db);
  return rc != -3;
}

// Gives the entry in the BKTRN buffer its final number without writing it. A placeholder draws
// from the series until a number not yet in BKTRN comes up; a typed number must be unused. Returns
// 1, or -1 with the entry as it was typed.
int NumberBankDocument(CQVData* db) {
  DATA4* bktrn = UseBKTRN(*db);
  DATA4* isrun = UseISRUN(*db);
  if (bktrn == nullptr || isrun == nullptr) return -1;
  BKTRN_FLD* bf = GetFldBKTRN(*db);
  const std::string typed = Image(bktrn);
  // Each number is drawn from this same ISRUN record, however often the loop repeats.
  const long seriesRec = d4recNo(isrun);
  std::string number = FieldBytes(bf->chqnum);
  if (Placeholder(number)) {
    for (;;) {
      char issued[13] = {};
      if (NextRunningNumberAt(db, issued, seriesRec) != 0) {
        Restore(bktrn, typed);
        return -1;
      }
      number = PadText(issued, 12);
      if (FindByNumber(bktrn, number, nullptr, 0) == 0) break;
    }
  } else if (FindByNumber(bktrn, number, nullptr, 0) != 0) {
    Restore(bktrn, typed);
    ShowErrorBox(kMsgDuplicateDocument);
    return -1;
  }
  // The seeks moved the buffer: the entry is put back with its number.
  Restore(bktrn, typed);
  SetFieldText(bf->chqnum, number);
  return 1;
}

// Numbers, posts and stores a new movement; a transfer becomes two records under one number.
// Returns 1, or -1 with the buffer back as typed.
int AddBankTransaction(CQVData* db, bool english) {
  DATA4* bktrn = UseBKTRN(*db);
  DATA4* isrun = UseISRUN(*db);
  if (bktrn == nullptr || isrun == nullptr) return -1;
  BKTRN_FLD* bf = GetFldBKTRN(*db);
  // Taken before the numbering, so after a failure the entry shows the placeholder again and can
  // be saved anew.
  const std::string typed = Image(bktrn);
  if (NumberBankDocument(db) != 1) return -1;
  AssignAmount(bf->netamt, f4double(bf->amount));
  StampBktrnUser(db);

  LedgerSave save(db);
  if (FieldBytes(bf->bktrntyp) != "BT") {
    // Appended first: the posting reads the amounts from a current record,
    // and what it sets in the buffer is written after it.
    if (save.scope().Append(bktrn) != 0 || PostBankTransaction(db, kJournalAdd) != 1 ||
        save.scope().Write(bktrn, d4recNo(bktrn)) != 0)
      save.Fail();
  } else {
    // The one buffer serves for both records, so the values of the entry are copied before it is
    // rearranged.
    const std::string source = FieldBytes(bf->bnkacc);
    const std::string target = FieldBytes(bf->bnkcod);
    const double charge = f4double(bf->charge);
    const double amount = f4double(bf->amount);
    RelateBank(db, source);
    const std::string fromText = Trimmed(FieldBytes(d4field(UseBKMAS(*db), "BNKNUM")));
    RelateBank(db, target);
    std::string toRemark =
        MessageWords(kMsgTransferToText) + " " + Trimmed(FieldBytes(d4field(UseBKMAS(*db), "BNKNUM")));
    if (charge > 0) toRemark += (english ? std::string(" BankFee ") : std::string(QV_CP874(" ธรรมเนียม "))) + Thousands(charge);
    // The target record ("Bx"): money in, no fee.
    SetFieldText(bf->bktrntyp, "Bx");
    SetFieldText(bf->bnkacc, target);
    SetFieldText(bf->bnkcod, source);
    SetFieldText(bf->inout, "0");
    SetFieldText(bf->remark, PadText(MessageWords(kMsgTransferFromText) + " " + fromText, 50));
    AssignAmount(bf->charge, 0);
    AssignAmount(bf->remamt, 0);
    AssignAmount(bf->netamt, amount);
    // The Bx record must be stored first, because PostTransfer looks it up by number when the BT
    // record is posted.
    if (save.scope().Append(bktrn) != 0) save.Fail();
    // The source record ("BT"): money out, with the fee.
    SetFieldText(bf->bktrntyp, "BT");
    SetFieldText(bf->bnkacc, source);
    SetFieldText(bf->bnkcod, target);
    SetFieldText(bf->inout, "1");
    AssignAmount(bf->charge, charge);
    // The fee falls on the source account: moving 1000 with a charge of 25 gives 1000 net on the
    // Bx record and 1025 on this one.
    AssignAmount(bf->netamt, amount + charge);
    SetFieldText(bf->remark, PadText(toRemark, 50));
    if (!save.failed() && save.scope().Append(bktrn) != 0) save.Fail();
    if (!save.failed() && (PostBankTransaction(db, kJournalAdd) != 1 || save.scope().Write(bktrn, d4recNo(bktrn)) != 0))
      save.Fail();
  }
  if (save.Commit() != 1) {
    Restore(bktrn, typed);
    return -1;
  }
  return 1;
}

// Stores a changed movement and rewrites its voucher. Returns 1 when saved, 0 when refused and -1
// when the save fails. Transfers are refused because their second record would not follow the
// change.
int EditBankTransaction(CQVData* db) {
  DATA4* bktrn = UseBKTRN(*db);
  if (bktrn == nullptr) return -1;
  BKTRN_FLD* bf = GetFldBKTRN(*db);
  if (FieldBytes(bf->bktrntyp) == "BT") {
    ShowErrorBox(kMsgTransferNotEditable);
    return 0;
  }
  if (!InOpenPeriod(FieldBytes(bf->trndat)) || !BankVoucherChangeable(db)) return 0;
  const long rec = d4recNo(bktrn);
  LedgerSave save(db);
  if (PostBankTransaction(db, kJournalRewrite) != 1) save.Fail();
  AssignAmount(bf->netamt, f4double(bf->amount) + f4double(bf->charge));
  StampBktrnUser(db);
  if (!save.failed()) save.scope().Write(bktrn, rec);
  return save.Commit() == 1 ? 1 : -1;
}

// Removes the movement and its voucher in one save, under the same period and voucher conditions
// as an edit. Returns 1, 0 when refused, or -1 when the save fails.
int DeleteBankTransaction(CQVData* db) {
  DATA4* bktrn = UseBKTRN(*db);
  if (bktrn == nullptr) return -1;
  BKTRN_FLD* bf = GetFldBKTRN(*db);
  if (!InOpenPeriod(FieldBytes(bf->trndat)) || !BankVoucherChangeable(db)) return 0;
  const long rec = d4recNo(bktrn);
  LedgerSave save(db);
  // The voucher goes first, while CHQNUM still holds the plain number.
  if (PostBankTransaction(db, kJournalDelete) != 1) save.Fail();
  if (!save.failed()) {
    // The posting may have moved the table or set fields in the buffer, so the record is read
    // afresh before it is marked and deleted.
    d4go(bktrn, rec);
    std::string number = FieldBytes(bf->chqnum);
    number[0] = '*';
    SetFieldText(bf->chqnum, number);
    StampBktrnUser(db);
    if (save.scope().Write(bktrn, rec) != 0 || save.scope().Delete(bktrn) != 0) save.Fail();
  }
  return save.Commit() == 1 ? 1 : -1;
}

// Deletes listed movements that have no live voucher. Those refused are reported and left out; the
// rest go in one save, all or none. Returns how many were deleted, 0 when none qualified, or -1
// when the save failed.
int DeleteBankMovements(CQVData* db, const std::vector<long>& records) {
  DATA4* bktrn = UseBKTRN(*db);
  if (bktrn == nullptr) return -1;
  BKTRN_FLD* bf = GetFldBKTRN(*db);
  // The refusals first, so that the save holds only what may go.
  std::vector<long> deletable;
  for (long rec : records) {
    if (d4go(bktrn, rec) != 0 || d4deleted(bktrn)) continue;
    const std::string number = FieldBytes(bf->chqnum);
    if (number[0] == '*') continue;
    const std::string kind = FieldBytes(bf->bktrntyp);
    std::string shown = number;
    while (!shown.empty() && shown.back() == ' ') shown.pop_back();
    // A cheque with a status starting with 0 is not yet cleared and still counts in the customer's
    // or supplier's total, so it may not simply vanish.
    if ((kind == "QR" || kind == "QP") && FieldBytes(bf->chqstat)[0] == '0') {
      ShowErrorBox(kMsgMovementChequeOutstanding, shown.c_str());
      continue;
    }
    const int voucher = GetVoucherStatus(db, number.c_str());
    // Only -1 and 'C' let the movement go; any other voucher status keeps it.
    if (voucher != -1 && voucher != 'C') {
      ShowErrorBox(kMsgMovementHasVoucher, shown.c_str());
      continue;
    }
    deletable.push_back(rec);
  }
  if (deletable.empty()) return 0;
  LedgerSave save(db);
  for (long rec : deletable) {
    d4go(bktrn, rec);
    std::string number = FieldBytes(bf->chqnum);
    number[0] = '*';
    SetFieldText(bf->chqnum, number);
    StampBktrnUser(db);
    if (save.scope().Write(bktrn, rec) != 0 || save.scope().Delete(bktrn) != 0) {
      save.Fail();
      break;
    }
  }
  return save.Commit() == 1 ? static_cast<int>(deletable.size()) : -1;
}

namespace {
// clang-format off
const ChequeTransition kReceived[] = {
    {45038, {"00"}, kMsgChequeNotOnHand, "01", 0},              // deposit on a slip
    {45039, {"0?"}, kMsgChequeNotOnHand, "01", 0},              // pay-in without a slip
    {45043, {"0?"}, kMsgChequeNotOnHand, "10", 0},              // clear one cheque
    {43005, {"01", "02"}, 7027, "00", 0},                        // cancel pay-in
    {43006, {"10"}, 7008, "00", 0},                              // cancel clearing
    {43007, {"0?"}, 7022, "02", 0},                              // record returned
    {43008, {"20"}, 7046, nullptr, 0},                           // delete returned
    {43009, {"10"}, 7008, nullptr, 604},                         // outstanding to income
    {43010, {}, 0, nullptr, 4229},                               // cancel post to income
    {43011, {"00", "01", "02"}, kMsgChequeNotOnHand, "21", 0},   // bad debt
    {43012, {"21"}, 7044, "00", 0},                              // cancel bad debt
    {0, {}, 0, nullptr, 0}};
// Each row gives the command, the statuses it may start from, the message when the status does not
// fit, and last the message when the needed amount is missing. The loop in ChequeCommandRefusal
// runs until a command of 0, so that closing row must stay last.
const ChequeTransition kPaid[] = {
    {45040, {"0?"}, kMsgChequeNotOnHand, "10", 0},               // clear
    {43013, {"10"}, 7008, "05", 0},                              // cancel clearing
    {43014, {"0?"}, 7038, "02", 0},                              // void or return
    {43015, {"20", "22"}, 7046, nullptr, 0},                     // delete void or returned
    {43016, {"10"}, 7008, nullptr, 604},                         // outstanding to expense
    {43017, {}, 0, nullptr, 4230},                               // cancel post to expense
    {0, {}, 0, nullptr, 0}};
// clang-format on
}  // namespace

const ChequeTransition* ReceivedChequeTransitions() { return kReceived; }
const ChequeTransition* PaidChequeTransitions() { return kPaid; }

// Answers whether a cheque command is allowed: 0 for yes, otherwise the number of the message to
// show. For a received cheque at status 10 with nothing remaining, command 43009 passes the status
// test and then gives 604. A command not in the table is not refused.
int ChequeCommandRefusal(const char* kind, int command, const char* status, double remaining, double remcut,
                         const char* bankCode) {
  const bool paid = kind != nullptr && std::strncmp(kind, "QP", 2) == 0;
  if (paid && bankCode != nullptr && std::strncmp(bankCode, "--", 2) == 0) return kMsgWithdrawChequeLocked;
  const std::string s = PadText(status != nullptr ? status : "", 2);
  for (const ChequeTransition* t = paid ? kPaid : kReceived; t->command != 0; ++t) {
    if (t->command != command) continue;
    if (!StatusIn(t->from, s)) return t->message;
    if (t->amountMessage != 0) {
      // Outstanding to income or expense needs a remaining amount; the
      // cancelling needs what was posted.
      const bool cancelling = t->from[0] == nullptr;
      if ((cancelling ? remcut : remaining) <= 0) return t->amountMessage;
    }
    return 0;
  }
  return 0;
}

// Decides whether a movement appears on the statement for the two dates, both included. Statuses
// starting with 2 are left out, and so is a received cheque on a deposit slip, because the slip
// itself stands for it.
bool StatementKeepsMovement(const char* kind, const char* status, const char* slip, const char* date,
                            const char* date1, const char* date2, char pendingCheques) {
  const std::string d = PadText(date != nullptr ? date : "", 8);
  if (d < PadText(date1 != nullptr ? date1 : "", 8) || d > PadText(date2 != nullptr ? date2 : "", 8)) return false;
  const std::string s = PadText(status != nullptr ? status : "", 2);
  if (s[0] == '2') return false;
  const std::string k = PadText(kind != nullptr ? kind : "", 2);
  const std::string onSlip = slip != nullptr ? slip : "";
  if (k == "QR" && !IsBlank(onSlip) && onSlip[0] != '~') return false;
  // With 'N' uncleared cheques are left out too, and BQ movements count only from a status
  // starting with 1. Any other value keeps them all.
  if (pendingCheques != 'N') return true;
  const bool cheque = k == "QR" || k == "QP";
  if (cheque && s[0] == '0') return false;
  if (k == "BQ" && s[0] != '1') return false;
  return true;
}

// Gives the three-letter code of a movement. The three characters after the first bracket of the
// series description win, so "Deposit (DEP)" gives DEP; without a bracket the kind decides, and an
// unknown kind gives dashes.
std::string MovementMnemonic(const char* kind, const char* seriesDescription) {
  const std::string text = seriesDescription != nullptr ? seriesDescription : "";
  const size_t open = text.find('(');
  if (open != std::string::npos) return PadText(text.substr(open + 1, 3), 3);
  const std::string k = PadText(kind != nullptr ? kind : "", 2);
  if (k == "QR" || k == "QP") return "CHQ";
  if (k == "Bx") return "TRD";
  if (k == "BT") return "TRW";
  return "---";
}

// Lists the statement lines of one bank account in the order of tag BKTRN5. The table's tag and
// position are put back at the end, so a caller may use it while working on a movement.
std::vector<StatementLine> CollectStatement(CQVData* db, const char* bank, const char* date1, const char* date2,
                                            char pendingCheques) {
  std::vector<StatementLine> lines;
  DATA4* bktrn = UseBKTRN(*db);
  if (bktrn == nullptr) return lines;
  const std::string account = PadText(bank != nullptr ? bank : "", 2);
  const std::string from = PadText(date1 != nullptr ? date1 : "", 8);
  const std::string to = PadText(date2 != nullptr ? date2 : "", 8);
  TAG4* old = d4tagSelected(bktrn);
  const long keep = d4recNo(bktrn);
  d4tagSelect(bktrn, d4tag(bktrn, "BKTRN5"));
  const std::string start = account + from;
  // The key is account and date: bank 01 from 20240101 seeks 0120240101. No exact hit is needed,
  // since the seek then stops at the next higher key. The walk therefore starts unless the end of
  // the file is reached, and the first test in the loop stops it at another account or a later
  // date.
  for (int rc = d4seekN(bktrn, start.data(), static_cast<int>(start.size())); rc != r4eof && !d4eof(bktrn);
       rc = d4skip(bktrn, 1)) {
    if (FieldBytes(d4field(bktrn, "BNKACC")) != account || FieldBytes(d4field(bktrn, "TRNDAT")) > to) break;
    const std::string kind = FieldBytes(d4field(bktrn, "BKTRNTYP"));
    if (!StatementKeepsMovement(kind.c_str(), FieldBytes(d4field(bktrn, "CHQSTAT")).c_str(),
                                FieldBytes(d4field(bktrn, "REFDOC")).c_str(),
                                FieldBytes(d4field(bktrn, "TRNDAT")).c_str(), from.c_str(), to.c_str(), pendingCheques))
      continue;
    StatementLine line{d4recNo(bktrn), kind, FieldBytes(d4field(bktrn, "TRNDAT")), FieldBytes(d4field(bktrn, "CHQNUM")),
                       Trimmed(FieldBytes(d4field(bktrn, "REMARK")))};
    const double net = f4double(d4field(bktrn, "NETAMT"));
    // Movements without a net amount fall back to the gross amount, so they do not show as zero.
    const double amount = net != 0 ? net : f4double(d4field(bktrn, "AMOUNT"));
    (FieldBytes(d4field(bktrn, "INOUT")) == "1" || kind == "QP" ? line.out : line.in) = amount;
    lines.push_back(line);
  }
  d4tagSelect(bktrn, old);
  if (keep > 0) d4go(bktrn, keep);
  return lines;
}
