/*
 * Lets one set of rules work on sales and purchases alike. A TradeSide picks the tables, fields
 * and tags once, and the shared routines receive them as structs of field pointers. Those pointers
 * look into the live record buffers, so moving a table or changing its buffer changes what a
 * struct already built reads. On top of these structs stand the party routines (lock, code change,
 * balance, printed tax ID) and the life of a paying document: picking items, totalling them,
 * giving them back and dropping the empty header. Routines that delete or append work through a
 * save scope, and a header is deleted after what hangs on it.
 */
#include "stock/tradeside.h"

#include <cstring>

#include "base/messages.h"
#include "base/rounding.h"
#include "base/textutil.h"
#include "data/actlog.h"
#include "data/codechange.h"
#include "data/company.h"
#include "data/filter.h"
#include "data/recordlock.h"
#include "data/runno.h"
#include "data/writescope.h"
#include "forms/remarks.h"
#include "ledger/journal.h"
#include "shell/windowrights.h"
#include "qvtable_apbal.h"
#include "qvtable_apmas.h"
#include "qvtable_aprcpcq.h"
#include "qvtable_aprcpit.h"
#include "qvtable_aptrn.h"
#include "qvtable_arbal.h"
#include "qvtable_armas.h"
#include "qvtable_bktrn.h"
#include "qvtable_arrcpcq.h"
#include "qvtable_arrcpit.h"
#include "qvtable_artrn.h"
#include "stock/approvalfields.h"
#include "stock/stockio.h"
#include "data/tableplace.h"

namespace {

// The document's amount fields both sides share by name, and its settling
// items by settled number.
template <class TrnFld, class ItemFld>
DocAmountFields DocFields(CQVData* db, DATA4* doc, TrnFld* a, DATA4* items, ItemFld* (*itemFields)(CQVData&),
                          const char* itemTag, const char* numberTag) {
  // Copies pointers, not values: each member reads whatever record the document table stands on
  // when it is used. A seek in that table therefore changes what f.open or f.paid gives without
  // the struct being rebuilt.
  DocAmountFields f;
  f.doc = doc;
  f.rectyp = a->rectyp;
  f.docnum = a->docnum;
  f.docdat = a->docdat;
  f.amount = a->amount;
  f.disc = a->disc;
  f.discamt = a->discamt;
  f.aftdisc = a->aftdisc;
  f.advamt = a->advamt;
  f.total = a->total;
  f.exempt = a->amtnovat;
  f.rate = a->vatrat;
  f.flgvat = a->flgvat;
  f.vatamt = a->vatamt;
  f.netamt = a->netamt;
  f.netval = a->netval;
  f.paid = a->payamt;
  f.open = a->remamt;
  f.settled = a->cmplapp;
  f.settledDate = a->cmpldat;
  f.chequesCleared = a->chqclr;
  f.tax = a->tax;
  f.items = items;
  // The field getter is called only when the settling table is there; otherwise the item fields
  // keep the defaults of DocAmountFields.
  if (items != nullptr) {
    f.itemPaying = itemFields(*db)->rcpnum;
    f.itemSettled = itemFields(*db)->docnum;
  }
  f.itemTag = itemTag;
  f.numberTag = numberTag;
  return f;
}

// The paying document's fields both sides share by name, its items and its
// payment lines.
template <class TrnFld, class ItemFld, class LineFld>
PayingDocFields PayingFields(CQVData* db, DATA4* doc, TrnFld* a, DATA4* items, ItemFld* (*itemFields)(CQVData&),
                             const char* itemTag, DATA4* lines, LineFld* (*lineFields)(CQVData&), const char* lineTag) {
  // The paying twin of DocFields: same header buffer, but the items are tied to their paying
  // number here, where DocFields ties them to the settled one. The tags travel as names, and the
  // routines that walk the items select them themselves.
  PayingDocFields f;
  f.doc = doc;
  f.docnum = a->docnum;
  f.docstat = a->docstat;
  f.netamt = a->netamt;
  f.tax = a->tax;
  f.advamt = a->advamt;
  f.total = a->total;
  f.netval = a->netval;
  f.exempt = a->amtnovat;
  f.vatamt = a->vatamt;
  f.advnum = a->advnum;
  f.vatdat = a->vatdat;
  if (items != nullptr) {
    ItemFld* it = itemFields(*db);
    // The braces follow the member order of PayingItemFields: table, tag, paying number, settled
    // number, kind, amount. The last four are all FIELD4 pointers, so two of them swapped would
    // still compile and mix up the documents.
    f.items = {items, itemTag, it->rcpnum, it->docnum, it->rectyp, it->payamt};
    f.itemVat = it->vatamt;
  }
  f.lines = lines;
  f.linesTag = lineTag;
  if (lines != nullptr) f.linePaying = lineFields(*db)->rcpnum;
  return f;
}

// The document header's fields both sides share by name, as a new document
// is first saved; order: the side's order number.
template <class TrnFld>
void PrepareNewDocument(TrnFld* f, FIELD4* order, bool paying, bool dueOnDate) {
  // A paying document leaves here before the order and deposit numbers are looked at, so a bare
  // prefix in its ADVNUM stays.
  if (paying) {
    f4assignN(f->docstat, "R", 1);
    f4assignN(f->cmplapp, "N", 1);
    f4assignN(f->docdat, f4ptr(f->duedat), 8);
    return;
  }
  f4assignN(f->cmplapp, "N", 1);
  // Numbers are a prefix of two characters and ten more. "AB" followed by ten spaces counts as no
  // number, and assigning a length of 0 fills the field with blanks.
  if (IsBlankText(f4ptr(order) + 2, 10)) f4assignN(order, "", 0);
  if (IsBlankText(f4ptr(f->advnum) + 2, 10)) f4assignN(f->advnum, "", 0);
  // Must follow the entry of the document date, since the eight date characters are copied as they
  // stand now.
  if (dueOnDate) f4assignN(f->duedat, f4ptr(f->docdat), 8);
}

bool Zero(FIELD4* f) { return CompareAmounts(f4double(f), 0) == 0; }

// The party file's records: the fields both master and balance tables
// share by name, and the side's code fields, tags and next code.
template <class MasterFld, class BalanceFld>
PartyFileRecords PartyFile(CQVData* db, DATA4* master, MasterFld* (*masterFields)(CQVData&),
                           FIELD4* MasterFld::*code, const char* codeTag, DATA4* balances,
                           BalanceFld* (*balanceFields)(CQVData&), FIELD4* BalanceFld::*balanceCode,
                           const char* balanceTag, int (*nextCode)(CQVData*, char*)) {
  PartyFileRecords r;
  // All or nothing: with either table missing the record goes back as constructed. That is why
  // callers need to test just one member, such as master, before they use the rest.
  if (master == nullptr || balances == nullptr) return r;
  MasterFld* m = masterFields(*db);
  BalanceFld* b = balanceFields(*db);
  r.master = master;
  r.balances = balances;
  // The code field has a different name on each side (cuscod, supcod), so it comes in as a pointer
  // to member, while the fields named alike are read directly.
  r.code = m->*code;
  r.balance = m->balance;
  r.account = m->accnum;
  r.userid = m->userid;
  r.chgdat = m->chgdat;
  r.creby = m->creby;
  r.credat = m->credat;
  r.codeTag = codeTag;
  r.balanceCode = b->*balanceCode;
  r.opening = b->begbal;
  r.balanceTag = balanceTag;
  r.nextCode = nextCode;
  return r;
}

// The party table of a print run: the one the template or the form opened,
// else opened now.
DATA4* PrintRunParties(TradeSide side, CQVData* db) {
  const bool customers = side == TradeSide::Receivables;
  // A table already open is preferred because the template's fields read from its current record;
  // a seek in some other table would not show in the print.
  if (DATA4* open = code4data(&db->cb4, customers ? "ARMAS" : "APMAS")) return open;
  return customers ? UseARMAS(*db) : UseAPMAS(*db);
}

// The display fields of the alternative screens: another table's buffer,
// which these forms never write.
void ShownIn(CQVData* db, const char* table, int baseField, DocAmountFields* f) {
  // Looks the table up without opening it. When it is not open, the two display fields keep their
  // defaults.
  if (DATA4* other = code4data(&db->cb4, table)) {
    f->shownBase = d4fieldJ(other, baseField);
    f->shownExempt = d4fieldJ(other, baseField + 1);
  }
}

}  // namespace

// Items come on the tag by settled number here (ARRCPIT2, APRCPIT2), whereas TradePayingDocFields
// names the tag by paying number for the same tables. Select the tag that fits the question before
// seeking.
DocAmountFields TradeDocAmountFields(TradeSide side, CQVData* db) {
  if (side == TradeSide::Receivables) {
    ARTRN_FLD* a = GetFldARTRN(*db);
    DocAmountFields f = DocFields(db, UseARTRN(*db), a, UseARRCPIT(*db), &GetFldARRCPIT, "ARRCPIT2", "ARTRN1");
    f.cash = a->cshrcv;
    f.cheques = a->chqrcv;
    f.interest = a->intrcv;
    f.documents = a->ivcamt;
    ShownIn(db, "APMAS", 20, &f);
    return f;
  }
  APTRN_FLD* a = GetFldAPTRN(*db);
  DocAmountFields f = DocFields(db, UseAPTRN(*db), a, UseAPRCPIT(*db), &GetFldAPRCPIT, "APRCPIT2", "APTRN1");
  f.cash = a->cshpay;
  f.cheques = a->chqpay;
  f.interest = a->intpay;
  f.documents = a->rcvamt;
  ShownIn(db, "ARMAS", 27, &f);
  // A credit purchase's open amount leaves out its withholding tax; a
  // credit sale's keeps it.
  f.taxOffCreditOpen = true;
  return f;
}

bool TradeDepositAmountEnterable(TradeSide side, CQVData* db) {
  DATA4* docs = side == TradeSide::Receivables ? UseARTRN(*db) : UseAPTRN(*db);
  FIELD4* number = docs != nullptr ? d4field(docs, "ADVNUM") : nullptr;
  return number != nullptr && !IsBlankText(f4ptr(number) + 2, 10);
}

int CheckTradeDepositAmount(TradeSide side, CQVData* db, const char* depositNumber, double amount,
                            const char* numberAtStart, double appliedAtStart) {
  // The numbers may be a record's field, with no end of its own.
  auto twelve = [](const char* text) { return PadText(std::string(text, strnlen(text, 12)), 12); };
  const std::string number = twelve(depositNumber);
  // No deposit number, or dots right after the prefix, is accepted before a table is touched,
  // whatever the amount.
  if (IsBlankText(number.c_str() + 2, 10) || number.compare(2, 3, "...") == 0) return 1;
  const DocAmountFields f = TradeDocAmountFields(side, db);
  if (f.doc == nullptr) return 0;
  // A deposit number not on file leaves this at 0, so a positive amount behind it is refused like
  // one that is too high.
  double available = 0;
  {
    // The seek moves the very buffer being edited, so f.open has to be read inside this block,
    // before kept puts the place back. The message further down then appears with the document's
    // own record in place again.
    TablePlace kept(f.doc);
    d4tagSelect(f.doc, d4tag(f.doc, f.numberTag));
    if (d4seekN(f.doc, number.data(), 12) == 0) available = f4double(f.open);
  }
  // What this document applied before has already been taken off the deposit's open amount. With
  // 500.00 open and 300.00 applied at the start, up to 800.00 may be entered; had the edit started
  // on another deposit, the limit would be 500.00.
  if (twelve(numberAtStart) == number) available += appliedAtStart;
  if (CompareAmounts(amount, available) > 0) {
    ShowErrorBox(kMsgDepositTooHigh, FixedText(available, 2).c_str());
    return 0;
  }
  return 1;
}

PartyFileRecords TradePartyFileRecords(TradeSide side, CQVData* db) {
  if (side == TradeSide::Receivables)
    return PartyFile(db, UseARMAS(*db), &GetFldARMAS, &ARMAS_FLD::cuscod, "ARMAS1", UseARBAL(*db), &GetFldARBAL,
                     &ARBAL_FLD::cuscod, "ARBAL1", &NextCustomerCode);
  return PartyFile(db, UseAPMAS(*db), &GetFldAPMAS, &APMAS_FLD::supcod, "APMAS1", UseAPBAL(*db), &GetFldAPBAL,
                   &APBAL_FLD::supcod, "APBAL1", &NextSupplierCode);
}

double TradePartyOpeningOnFile(TradeSide side, CQVData* db) {
  const PartyFileRecords r = TradePartyFileRecords(side, db);
  // There is no seek here: the balance table is read where it already stands, so it must have
  // followed the party record before the call. The comparison of codes below catches a record that
  // belongs to another party.
  if (r.code == nullptr || r.balanceCode == nullptr) return 0;
  return FieldBytes(r.balanceCode) == FieldBytes(r.code) ? f4double(r.opening) : 0;
}

int ChangeTradePartyCode(TradeSide side, CQVData* db, const char* newCode, bool logged,
                         std::vector<std::string>* notDone) {
  const PartyFileRecords r = TradePartyFileRecords(side, db);
  if (r.master == nullptr || d4recNo(r.master) < 1) return kCascadeRefused;
  // Taken as a copy before the cascade runs, because r.code points into the buffer the cascade is
  // given to change. The log and the remarks still need the old code afterwards.
  const std::string oldCode = PadText(FieldBytes(r.code), kPartyCodeWidth);
  const std::string fresh = PadText(newCode != nullptr ? newCode : "", kPartyCodeWidth);
  const CodeKind kind = side == TradeSide::Receivables ? CodeKind::Customer : CodeKind::Supplier;
  const int rc = ChangeCodeCascade(db, kind, r.code, fresh.c_str(), notDone);
  // Any answer but done goes straight back, so neither the log nor the remarks are touched after a
  // refused or partial cascade.
  if (rc != kCascadeDone) return rc;
  if (logged)
    WriteActivityLogKey(db, kMsgPartyCodeChanged, oldCode.c_str(), TrimmedRight(oldCode).c_str(),
                        TrimmedRight(fresh).c_str());
  // The remarks follow only a change that is complete, so a second run
  // still finds them under the old code.
  if (RenamePartyRemarks(db, oldCode, fresh) != 1) {
    // The remark table is reported under this one name for customers and suppliers alike.
    if (notDone != nullptr) notDone->push_back("ARTRNRM");
    return kCascadeIncomplete;
  }
  return kCascadeDone;
}

void SeekDocumentParty(TradeSide side, CQVData* db) {
  DATA4* parties = PrintRunParties(side, db);
  if (parties == nullptr) return;
  const bool customers = side == TradeSide::Receivables;
  // The document table is looked up and not opened: a table opened now would not stand on the
  // document being printed. Without it the code is sought as ten spaces.
  DATA4* docs = code4data(&db->cb4, customers ? "ARTRN" : "APTRN");
  FIELD4* party = docs != nullptr ? d4field(docs, customers ? "CUSCOD" : "SUPCOD") : nullptr;
  std::string code = party != nullptr ? FieldBytes(party) : std::string();
  code.resize(10, ' ');
  TAG4* tag = d4tagSelected(parties);
  d4tagSelect(parties, d4tag(parties, customers ? "ARMAS1" : "APMAS1"));
  // A failed seek can leave the table on the next higher code. Going to the end of file gives a
  // blank record, so the template prints empty party fields and not those of a neighbour.
  if (d4seekN(parties, code.data(), 10) != 0) d4goEof(parties);
  d4tagSelect(parties, tag);
}

std::string PrintedPartyTaxId(TradeSide side, CQVData* db, const std::string& partyIn, const std::string& billToIn) {
  DATA4* parties = db != nullptr ? PrintRunParties(side, db) : nullptr;
  if (parties == nullptr) return "";
  std::string party = partyIn, billTo = billToIn;
  party.resize(10, ' ');
  billTo.resize(10, ' ');
  // A billed party takes the place of the document's party altogether: when it is not on file the
  // answer is "***", with no falling back to the other one.
  const bool billed = !IsBlank(billTo);
  const long was = d4recNo(parties);
  TAG4* tag = d4tagSelected(parties);
  d4tagSelect(parties, d4tag(parties, side == TradeSide::Receivables ? "ARMAS1" : "APMAS1"));
  std::string out;
  if (d4seekN(parties, (billed ? billTo : party).data(), 10) != 0) {
    out = billed ? "***" : "";
  } else {
    out = FieldBytes(d4field(parties, "TAXID"));
    // Only the first 13 characters are judged, and all must be '0'. "0000000000000" prints blank
    // where the company allows it, one other digit among them keeps the ID, and a value shorter
    // than 13 is printed as it is.
    if (Company().blankTaxIdAllowed && out.size() >= 13 &&
        out.substr(0, 13).find_first_not_of('0') == std::string::npos)
      out.clear();
  }
  d4tagSelect(parties, tag);
  // The old record number is used only when it names a record in the table; at the end of file
  // d4recNo gives one more than the record count, which d4go could not reach.
  if (was > 0 && was <= d4recCount(parties)) d4go(parties, was);
  return out;
}

int UpdateTradePartyBalance(TradeSide side, CQVData* db, int group, int sign, double amount, const char* date,
                            const char* docRef) {
  // Testing master is enough below, since PartyFile fills either every table and field or none.
  const PartyFileRecords file = TradePartyFileRecords(side, db);
  if (file.master == nullptr) return 0;
  PartyBalanceRecords r;
  r.master = file.master;
  r.code = file.code;
  r.balance = file.balance;
  r.balances = file.balances;
  r.balanceCode = file.balanceCode;
  r.balanceTag = d4tag(file.balances, file.balanceTag);
  // The latest cash or credit document: the latest sale or purchase.
  if (side == TradeSide::Receivables) {
    r.lastDate = GetFldARMAS(*db)->lasivc;
    r.msgOutsideYear = kMsgArDateOutsideYear;
  } else {
    r.lastDate = GetFldAPMAS(*db)->laspur;
    r.msgOutsideYear = kMsgApDateOutsideYear;
  }
  r.cashGroup = kPartyGroupCash;
  r.creditGroup = kPartyGroupCredit;
  return UpdatePartyBalance(r, group, sign, amount, date, docRef);
}

int LockTradeParty(TradeSide side, CQVData* db) {
  DATA4* mas = side == TradeSide::Receivables ? UseARMAS(*db) : UseAPMAS(*db);
  // A table that cannot be opened answers 0 as well, so 0 does not tell the caller which of the
  // two happened, only that no lock is held.
  if (mas == nullptr) return 0;
  return LockRecord(mas, 0) == 0 ? 1 : 0;
}

int UnlockTradeParty(TradeSide side, CQVData* db) {
  // Letting go never opens a table: one that is not open has no lock to release. d4unlock works on
  // the whole table, so a lock taken there for another purpose goes too.
  if (DATA4* mas = code4data(&db->cb4, side == TradeSide::Receivables ? "ARMAS" : "APMAS")) d4unlock(mas);
  if (Company().ledgerLink) UnlockJournal(db);
  return 1;
}

bool HoldTradeDocumentParty(TradeSide side, CQVData* db, DATA4* docs, bool takesParty, std::string* held) {
  const std::string party =
      FieldBytes(side == TradeSide::Receivables ? GetFldARTRN(*db)->cuscod : GetFldAPTRN(*db)->supcod);
  // In these cases the answer is true though nothing was locked and held is unchanged. A second
  // call within the same save thus keeps the first party's lock.
  if (!held->empty() || IsBlankText(party.c_str(), 10) || !takesParty) return true;
  RefreshDbfRelation(docs);
  // The relation cannot follow a buffer not on file yet: the party is
  // sought then. A code no longer in the party file (another user deleted
  // it after it was typed) is said, not locked.
  DATA4* mas = side == TradeSide::Receivables ? UseARMAS(*db) : UseAPMAS(*db);
  // Being on a record is not enough: the relation may have left the table on another party, so the
  // code is compared too.
  const auto onParty = [&] {
    return IsOnRecord(mas) &&
           FieldBytes(side == TradeSide::Receivables ? GetFldARMAS(*db)->cuscod : GetFldAPMAS(*db)->supcod) == party;
  };
  if (mas != nullptr && !onParty()) {
    TAG4* kept = d4tagSelected(mas);
    d4tagSelect(mas, d4tag(mas, side == TradeSide::Receivables ? "ARMAS1" : "APMAS1"));
    // The seek's answer is not needed, as onParty judges the result below, including a seek that
    // stopped on a neighbouring code.
    d4seek(mas, party.c_str());
    d4tagSelect(mas, kept);
  }
  if (mas == nullptr || !onParty()) {
    const std::string number =
        FieldBytes(side == TradeSide::Receivables ? GetFldARTRN(*db)->docnum : GetFldAPTRN(*db)->docnum);
    ShowErrorBox(side == TradeSide::Receivables ? kMsgTradeCustomerMissing : kMsgTradeSupplierMissing,
                 TrimmedRight(party).c_str(), TrimmedRight(number).c_str());
    return false;
  }
  // held takes the code only after the lock is won. A refusal leaves it empty, so the caller can
  // see that there is no party lock to release.
  if (LockTradeParty(side, db) != 1) return false;
  *held = party;
  return true;
}

void PrepareNewTradeDocument(TradeSide side, CQVData* db, bool paying, bool dueOnDate) {
  if (side == TradeSide::Receivables) {
    ARTRN_FLD* f = GetFldARTRN(*db);
    PrepareNewDocument(f, f->sonum, paying, dueOnDate);
  } else {
    APTRN_FLD* f = GetFldAPTRN(*db);
    PrepareNewDocument(f, f->ponum, paying, dueOnDate);
  }
}

DocApprovalTable TradeApprovalTable(TradeSide side, CQVData* db) {
  if (side == TradeSide::Receivables)
    return ApprovalTableOver(UseARTRN(*db), GetFldARTRN(*db), &ARTRN_FLD::docnum, &ARTRN_FLD::docdat,
                             &ARTRN_FLD::rectyp, "ARTRN5", false);
  return ApprovalTableOver(UseAPTRN(*db), GetFldAPTRN(*db), &APTRN_FLD::docnum, &APTRN_FLD::docdat, &APTRN_FLD::rectyp,
                           "APTRN5", false);
}

bool SetPayingDocMatchStatus(FIELD4* documents, FIELD4* netamt, FIELD4* docstat, FIELD4* cmplapp, FIELD4* remamt) {
  // With documents of 1000.00 and a net of 950.00 the status is 'R', not complete, with 50.00
  // open; a net of 1050.00 leaves -50.00 open. Equal amounts give 'N', complete and 0.
  const bool differs = CompareAmounts(f4double(documents), f4double(netamt)) != 0;
  SetFieldText(docstat, differs ? "R" : "N");
  SetFieldText(cmplapp, differs ? "N" : "Y");
  AssignAmount(remamt, differs ? f4double(documents) - f4double(netamt) : 0);
  return differs;
}

int SeekPaidCheque(CQVData* db, const std::string& number, int sign, int notOnFile, int askRemove, int logEvent) {
  DATA4* bank = db->BKTRN_data;
  SelectBKTRN3(*db);
  // The seek compares as many characters as number holds, so pass the cheque number at its full
  // width; a shorter one would match any cheque that begins with it.
  if (d4seekN(bank, number.data(), static_cast<int>(number.size())) == 0) return 1;
  ShowErrorBox(notOnFile, TrimmedRight(number).c_str());
  NoteLedgerMessageShown();
  // The order of the tests matters: a line being posted (sign not below 0) is never offered the
  // way out, and authority is asked for only after the user has confirmed.
  if (sign < 0 && AskMessageBox(askRemove, TrimmedRight(number).c_str()) &&
      AuthorizeDeleteLogged(db, 9, logEvent, number.c_str()) >= 1)
    return 2;
  return 0;
}

PayingDocFields TradePayingDocFields(TradeSide side, CQVData* db) {
  if (side == TradeSide::Receivables) {
    ARTRN_FLD* a = GetFldARTRN(*db);
    PayingDocFields f = PayingFields(db, UseARTRN(*db), a, UseARRCPIT(*db), &GetFldARRCPIT, "ARRCPIT1",
                                     UseARRCPCQ(*db), &GetFldARRCPCQ, "ARRCPCQ1");
    f.documents = a->ivcamt;
    f.cash = a->cshrcv;
    f.cheques = a->chqrcv;
    return f;
  }
  APTRN_FLD* a = GetFldAPTRN(*db);
  PayingDocFields f = PayingFields(db, UseAPTRN(*db), a, UseAPRCPIT(*db), &GetFldAPRCPIT, "APRCPIT1",
                                   UseAPRCPCQ(*db), &GetFldAPRCPCQ, "APRCPCQ1");
  f.documents = a->rcvamt;
  f.cash = a->cshpay;
  f.cheques = a->chqpay;
  return f;
}

bool PayingDocPaysNothing(const PayingDocFields& f) {
  // Cash and cheques are not looked at themselves; the net and the applied deposit stand for them.
  // Documents of 500.00 with both at 0 give true, a deposit of 500.00 gives false, and so does a
  // document that settles nothing.
  double paid = f4double(f.netamt) + f4double(f.advamt);
  RoundAmount(&paid);
  return !Zero(f.documents) && CompareAmounts(paid, 0) == 0;
}

bool PayingDocHeaderCarriesAmounts(const PayingDocFields& f) {
  // The settled total is left out on purpose of the test: it says what was picked, not what was
  // paid. A negative amount counts as money too.
  for (FIELD4* amount : {f.netamt, f.advamt, f.cash, f.cheques, f.tax})
    if (amount != nullptr && CompareAmounts(f4double(amount), 0) != 0) return true;
  return false;
}

bool PayingDocStoppedAfterPick(const PayingDocFields& f) {
  // A header not yet on file, at the end of file or deleted is turned away before its fields are
  // read. The search for payment lines comes last, as it has to go to another table.
  if (f.doc == nullptr || d4recNo(f.doc) < 1 || d4eof(f.doc) || d4deleted(f.doc)) return false;
  if (f4ptr(f.docstat)[0] == 'C' || !PayingDocPaysNothing(f)) return false;
  return !HasLiveRecordsUnder(f.lines, f.linesTag, f.linePaying, FieldBytes(f.docnum));
}

ItemDeposits DepositsOfPayingDoc(const PayingDocFields& f, const std::string& number) {
  if (f.items.items == nullptr) return {};
  return DepositsOfPayingItems(f.items, number);
}

bool GiveBackPayingItems(const PayingDocFields& f, const std::string& number, WriteScope& save,
                         const std::function<bool(double paid, const std::string& doc)>& giveBack) {
  DATA4* items = f.items.items;
  if (items == nullptr) return false;
  struct Item {
    long rec;
    std::string doc;
    double paid;
  };
  // The items are listed first and changed afterwards. Giving back and deleting during the walk
  // could move the table or its tag and make the skip miss an item.
  std::vector<Item> live;
  TAG4* kept = d4tagSelected(items);
  d4tagSelect(items, d4tag(items, f.items.byPayingTag));
  for (int rc = d4seekN(items, number.data(), static_cast<int>(number.size())); rc == 0 && !d4eof(items);
       rc = d4skip(items, 1)) {
    // The tag keeps one paying number's items together, so the first other number ends the walk.
    // Deleted items are passed over without ending it.
    if (FieldBytes(f.items.paying) != number) break;
    if (!d4deleted(items)) live.push_back({d4recNo(items), FieldBytes(f.items.settled), f4double(f.items.amount)});
  }
  d4tagSelect(items, kept);
  // giveBack may move the items table, so each item's record is fetched again before it is
  // deleted. After a failure the earlier items have already been written through save, and the
  // caller must fail that save to keep both sides in step. A document without items answers true.
  for (const Item& item : live)
    if (!giveBack(item.paid, item.doc) || d4go(items, item.rec) != 0 || save.Delete(items) != 0) return false;
  return true;
}

void ClearPayingDocTotals(const PayingDocFields& f) {
  for (FIELD4* amount : {f.documents, f.total, f.netval, f.exempt, f.vatamt, f.advamt}) f4assignDouble(amount, 0);
  // "AB0000000012" becomes "AB" and ten blanks. The net, cash, cheques and withholding are not
  // touched, so a document that still has payments keeps them.
  const std::string prefix = FieldBytes(f.advnum).substr(0, 2);
  f4assignN(f.advnum, prefix.c_str(), prefix.size());
  f4assignN(f.vatdat, "", 0);
}

int DropEmptyPayingDoc(const PayingDocFields& f, CQVData* db, const std::function<int()>& unpost) {
  DATA4* docs = f.doc;
  if (docs == nullptr || d4recNo(docs) < 1 || d4eof(docs) || d4deleted(docs)) return 0;
  // Copied now, because the remarks and the searches need the number independently of the header's
  // buffer.
  const std::string number = FieldBytes(f.docnum);
  if (f4ptr(f.docstat)[0] == 'C') return 0;
  for (FIELD4* amount : {f.documents, f.netamt, f.cash, f.cheques, f.tax, f.advamt})
    if (!Zero(amount)) return 0;
  // A table that is not open counts as holding something: without it nobody can tell that the
  // document is empty, so it is kept.
  if (f.items.items == nullptr || f.lines == nullptr ||
      HasLiveRecordsUnder(f.items.items, f.items.byPayingTag, f.items.paying, number) ||
      HasLiveRecordsUnder(f.lines, f.linesTag, f.linePaying, number))
    return 0;
  LedgerSave save(db);
  // The voucher is taken back while the header is still on file. Each later step is skipped once
  // one has failed, and Commit is reached either way to settle the save.
  if (unpost() != 1) save.Fail();
  if (!save.failed() && DeleteDocRemarks(db, number.c_str(), true) != 0) save.Fail();
  if (!save.failed() && save.scope().Delete(docs) != 0) save.Fail();
  return save.Commit() == 1 ? 1 : 0;
}

bool TradeDocIsEmpty(TradeSide side, CQVData* db) {
  // Two views of the same buffer: p brings the items and payment lines by paying number, a brings
  // the amounts that the paying view lacks.
  const PayingDocFields p = TradePayingDocFields(side, db);
  const DocAmountFields a = TradeDocAmountFields(side, db);
  DATA4* docs = p.doc;
  if (docs == nullptr || d4recNo(docs) < 1 || d4eof(docs) || d4deleted(docs)) return false;
  if (f4ptr(p.docstat)[0] == 'C') return false;
  FIELD4* counter = d4field(docs, "NXTSEQ");
  // NXTSEQ must be entirely blank. A counter that has been used keeps the document even when its
  // amounts are back at 0.
  if (counter == nullptr || !IsBlankText(f4ptr(counter), f4len(counter))) return false;
  for (FIELD4* amount : {a.amount, a.total, a.netamt, a.advamt, a.vatamt, a.cash, a.cheques, a.tax, a.paid})
    if (amount != nullptr && !Zero(amount)) return false;
  const std::string number = FieldBytes(p.docnum);
  return p.items.items != nullptr && p.lines != nullptr &&
         !HasLiveRecordsUnder(p.items.items, p.items.byPayingTag, p.items.paying, number) &&
         !HasLiveRecordsUnder(p.lines, p.linesTag, p.linePaying, number);
}

int DropEmptyTradeDoc(TradeSide side, CQVData* db, const char* docType) {
  if (!TradeDocIsEmpty(side, db)) return 0;
  const PayingDocFields p = TradePayingDocFields(side, db);
  // The number is needed after the header is deleted, when the buffer can no longer be relied on,
  // so it is copied first.
  const std::string number = FieldBytes(p.docnum);
  LedgerSave save(db);
  if (DeleteDocRemarks(db, number.c_str(), true) != 0) save.Fail();
  if (!save.failed() && save.scope().Delete(p.doc) != 0) save.Fail();
  if (save.Commit() != 1) return 0;
  // Given back only after the commit: returned earlier, the number could be issued again while a
  // failed save leaves its document on file. The answer is 1 whatever comes of this, since the
  // document is gone.
  GiveBackRunningNumber(db, docType, number.c_str());
  return 1;
}

void PaidTotals::Add(char kind, const std::string& doc, double paid, double vatPart, double vatBase,
                     double exemptPart) {
  // An invoice of type '3' for 1070.00 with 70.00 VAT adds 1070.00 to settled, 1000.00 to base and
  // 70.00 to vat. A deposit '0' of 200.00 then brings settled down to 870.00 and deposits up to
  // 200.00.
  const int sign = kind == '3' || kind == '4' ? 1 : -1;
  settled += sign * paid;
  base += sign * vatBase;
  exempt += sign * exemptPart;
  vat += sign * vatPart;
  if (kind == '0') {
    // Counted up here although the same amount went down in settled. Several deposits add up, but
    // depositDoc keeps just the latest number.
    deposits += paid;
    depositDoc = doc;
  }
}

void SetPaidTotals(const PayingDocFields& f, const PaidTotals& t) {
  const std::string deposit =
      t.depositDoc.empty() ? FieldBytes(f.advnum).substr(0, 2) + std::string(10, ' ') : t.depositDoc;
  f4assignN(f.advnum, deposit.data(), deposit.size());
  // These assignments replace what the header held, so totals must cover every item of the
  // document; for items added to earlier ones use AddPaidTotals.
  AssignAmount(f.documents, t.settled);
  AssignAmount(f.total, t.base);
  AssignAmount(f.netval, t.base);
  AssignAmount(f.exempt, t.exempt);
  AssignAmount(f.vatamt, t.vat);
  AssignAmount(f.advamt, t.deposits);
}

int AppendPickedItem(const PayingDocFields& f, WriteScope& save, const std::string& number, const std::string& doc,
                     char kind, double amount, double vatPart, PaidTotals* totals) {
  // 1070.00 with 70.00 VAT gives a base of 1000.00; without VAT the base is 0 and the amount shows
  // in settled alone. Totals are raised before the append is tried, so they must be dropped when
  // the answer is not 0.
  totals->Add(kind, doc, amount, vatPart, CompareAmounts(vatPart, 0) != 0 ? amount - vatPart : 0, 0);
  DATA4* items = f.items.items;
  // Blanks the whole buffer first, so that a field not assigned below does not carry over the
  // value of the record the table stood on.
  d4blank(items);
  f4assignN(f.items.paying, number.data(), number.size());
  f4assignN(f.items.settled, doc.data(), doc.size());
  f4assignN(f.items.kind, &kind, 1);
  AssignAmount(f.items.amount, amount);
  AssignAmount(f.itemVat, vatPart);
  return save.Append(items);
}

void AddPaidTotals(const PayingDocFields& f, const PaidTotals& t) {
  // Adds to the buffer, so each set of totals may be applied once: 1000.00 settled before and
  // 870.00 picked make 1870.00, and a second call would make 2740.00.
  AssignAmount(f.documents, f4double(f.documents) + t.settled);
  AssignAmount(f.total, f4double(f.total) + t.base);
  // Has to come after the line above, as it copies the total just raised; the two fields stay
  // equal.
  AssignAmount(f.netval, f4double(f.total));
  AssignAmount(f.vatamt, f4double(f.vatamt) + t.vat);
  AssignAmount(f.advamt, f4double(f.advamt) + t.deposits);
  // With no deposit among the picked documents the number already in the header stays, unlike in
  // SetPaidTotals, which cuts it to its prefix.
  if (!t.depositDoc.empty()) f4assignN(f.advnum, t.depositDoc.data(), t.depositDoc.size());
}
