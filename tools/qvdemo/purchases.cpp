// The demonstration company's purchasing (see purchases.h).
#include "tools/qvdemo/purchases.h"

#include "tools/qvdemo/documents.h"

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/cp874literal.h"
#include "base/textutil.h"
#include "forms/partyfile.h"
#include "data/actlog.h"
#include "data/company.h"
#include "data/runno.h"
#include "engine/date4.h"
#include "ledger/bank.h"
#include "ledger/docappend.h"
#include "ledger/journal.h"
#include "ledger/wht.h"
#include "payables/apbalance.h"
#include "payables/apbfdoc.h"
#include "payables/apdockind.h"
#include "payables/apheader.h"
#include "payables/aplines.h"
#include "payables/appayment.h"
#include "payables/apslip.h"
#include "payables/apsnapshot.h"
#include "payables/podoc.h"
#include "qvtable_apbal.h"
#include "qvtable_apbil.h"
#include "qvtable_apmas.h"
#include "qvtable_aprcpcq.h"
#include "qvtable_aprcpit.h"
#include "qvtable_aptrn.h"
#include "qvtable_bkmas.h"
#include "qvtable_bktrn.h"
#include "qvtable_isrun.h"
#include "qvtable_isvat.h"
#include "qvtable_popr.h"
#include "qvtable_poprit.h"
#include "qvtable_stcrd.h"
#include "qvtable_stloc.h"
#include "qvtable_stmas.h"
#include "stock/docapproval.h"
#include "stock/recalc.h"
#include "stock/stockio.h"

namespace qvdemo {
namespace {

bool SeekItem(CQVData* db, const char* code) {
  DATA4* items = db->STMAS_data;
  d4tagSelect(items, d4tag(items, "STMAS1"));
  return d4seek(items, PadText(code, 20).c_str()) == 0;
}

// --- Purchasing ----------------------------------------------------------------

bool SeekSupplier(CQVData* db, const char* code) {
  DATA4* suppliers = db->APMAS_data;
  d4tagSelect(suppliers, d4tag(suppliers, "APMAS1"));
  return d4seek(suppliers, PadText(code, 10).c_str()) == 0;
}

// An order saved as its form saves it: the header appended under the
// series' next number, each line through the line event, the lines ended;
// then approved as the approve command does.
bool SavePurchaseOrder(DemoContext& c, const char* supplier, int day, int days, const std::vector<BuyLine>& lines,
                       std::string* number) {
  CQVData* db = c.db;
  if (!SeekSupplier(db, supplier)) return false;
  DATA4* docs = db->POPR_data;
  d4blank(docs);
  POPR_FLD* o = GetFldPOPR(*db);
  const std::string date = c.Day(day);
  f4assign(o->rectyp, "0");
  f4assign(o->ponum, (std::string("PO") + kNewDocNumber).c_str());
  f4assign(o->podat, date.c_str());
  f4assign(o->rcvdat, c.Day(day + days).c_str());
  f4assign(o->supcod, supplier);
  f4assign(o->flgvat, "2");
  f4assignDouble(o->vatrat, 7);
  f4assignLong(o->paytrm, std::atol(FieldBytes(GetFldAPMAS(*db)->paytrm).c_str()));
  f4assign(o->docstat, "N");
  StampPoprUser(db);
  if (AppendDocumentHeader(db, docs, o->ponum, "POPR1", "PO") != 1) return false;
  PoDoc doc;
  doc.db = db;
  TakePoSnapshot(doc);
  DATA4* items = db->STMAS_data;
  for (const BuyLine& l : lines) {
    if (!SeekItem(db, l.item)) return false;
    StartPoLine(doc);
    POPRIT_FLD* it = GetFldPOPRIT(*db);
    f4assign(it->stkcod, l.item);
    f4assign(it->loccod, l.location);
    f4assign(it->stkdes, FieldBytes(GetFldSTMAS(*db)->stkdes).c_str());
    f4assign(it->tqucod, FieldBytes(GetFldSTMAS(*db)->pqucod).c_str());
    const double factor = f4double(d4field(items, "PFACTOR"));
    f4assignDouble(it->tfactor, factor > 0 ? factor : 1);
    f4assign(it->itemvat, FieldBytes(GetFldSTMAS(*db)->vatcod).c_str());
    f4assignDouble(it->ordqty, l.qty);
    f4assignDouble(it->unitpr, l.price);
    ApplyPoLineDiscount(db);
    if (AddPoLine(doc) != 1) return false;
  }
  if (EndPoLines(doc) != 1) return false;
  *number = FieldBytes(GetFldPOPR(*db)->ponum);
  return WriteDocumentApproval(db, PoApprovalTable(db), true, 1) == 1;
}

}  // namespace

bool NewApDocument(DemoContext& c, ApDocKind kind, const char* supplier, int day, const std::string& order,
                   const char* invoice) {
  CQVData* db = c.db;
  const ApDocKindInfo& info = ApDocKindInfoOf(kind);
  if (!SeekSupplier(db, supplier)) return false;
  const bool cash = kind == kApCashPurchase || kind == kApOtherExpense;
  const long days = cash ? 0 : std::atol(FieldBytes(GetFldAPMAS(*db)->paytrm).c_str());
  DATA4* docs = db->APTRN_data;
  d4blank(docs);
  APTRN_FLD* f = GetFldAPTRN(*db);
  const std::string date = c.Day(day);
  // The supplier as the window's supplier field takes it.
  if (CheckDocumentPartyTaxId(supplier, FieldBytes(GetFldAPMAS(*db)->taxid).c_str(), '2', date.c_str()) != 1)
    return false;
  f4assignN(f->rectyp, &info.type, 1);
  f4assign(f->docnum, (std::string(info.docType) + kNewDocNumber).c_str());
  f4assign(f->bilref, "~");
  f4assign(f->docdat, date.c_str());
  f4assign(f->docstat, "N");
  f4assign(f->cmplapp, "N");
  f4assign(f->srv_vattyp, "-");
  f4assign(f->pvatprorat, "-");
  f4assign(f->flgvat, "2");
  f4assignDouble(f->vatrat, 7);
  f4assign(f->supcod, supplier);
  f4assignLong(f->paytrm, days);
  char due[9] = {};
  date4assign(due, date4long(date.c_str()) + days);
  f4assignN(f->duedat, due, 8);
  f4assign(f->ponum, order.c_str());
  f4assign(f->refnum, invoice);
  if (kind == kApPayment) {
    f4assign(f->docstat, "R");
    f4assign(f->duedat, date.c_str());
  }
  // A return settles as the company's setting says, as its form starts it.
  if (kind == kApReturn) {
    const int digit = Company().supplierNoteHandling;
    const char type = static_cast<char>('0' + (digit >= 0 && digit <= 9 ? digit : 0));
    f4assignN(f->dntyp, &type, 1);
  }
  if (kind != kApOtherExpense && LockSupplierBalance(db) != 1) return false;
  StampAptrnUser(db);
  return AppendApDocumentHeader(db, info.docType) == 1;
}

bool AddApTypedLine(CQVData* db, ApDocKind kind, const BuyLine& l) {
  if (!SeekItem(db, l.item)) return false;
  DATA4* items = db->STMAS_data;
  ApLineEdit edit;
  StartApLine(db, kind, edit, l.location);
  STCRD_FLD* s = GetFldSTCRD(*db);
  f4assign(s->stkcod, l.item);
  f4assign(s->loccod, l.location);
  f4assign(s->stkdes, FieldBytes(GetFldSTMAS(*db)->stkdes).c_str());
  const std::string unit = FieldBytes(GetFldSTMAS(*db)->pqucod);
  const bool noUnit = IsBlank(unit);
  f4assign(s->tqucod, noUnit ? FieldBytes(GetFldSTMAS(*db)->qucod).c_str() : unit.c_str());
  const double factor = f4double(d4field(items, "PFACTOR"));
  f4assignDouble(s->tfactor, factor > 0 ? factor : 1);
  f4assign(s->vatcod, FieldBytes(GetFldSTMAS(*db)->vatcod).c_str());
  f4assignDouble(s->trnqty, l.qty);
  f4assignDouble(s->unitpr, l.price);
  f4assignDouble(s->trnval, std::round(l.qty * l.price * 100) / 100);
  if (AddApLine(db, kind) != 1) return false;
  LedgerSave save(db);
  if (save.scope().Append(db->STCRD_data) != 0) save.Fail();
  const char type = FieldBytes(GetFldSTMAS(*db)->stktyp)[0];
  if (!save.failed() && type == '0' && ApplyApStockLineOfDocument(db, kCardAdd, 1) != 0) save.Fail();
  return save.Commit() == 1;
}

namespace {

ApDocSnapshot NewApSnapshot() {
  ApDocSnapshot s;
  s.vatRate = 7;
  return s;
}

}  // namespace

// The supplier and the documents are let go as they are when a window's
// save ends. The one save around the steps would otherwise keep them
// locked through the handle that wrote them: a note's posting writes its receiving document through
// the second handle, a payment its documents through the first, and
// neither can lock a record the other holds.
bool EndApDocument(CQVData* db, ApDocKind kind, std::string* number) {
  const long rec = d4recNo(db->APTRN_data);
  const bool posted = EndApLines(db, kind, NewApSnapshot()) == 1;
  UnlockSupplierBalance(db);
  d4unlock(db->APTRN_data);
  if (db->APTRNX_data != nullptr) d4unlock(db->APTRNX_data);
  d4go(db->APTRN_data, rec);
  if (number != nullptr) *number = FieldBytes(GetFldAPTRN(*db)->docnum);
  return posted;
}

namespace {

// The card line of an item on a document, as the receipt picker lists it.
long CardLineOf(CQVData* db, const std::string& number, const char* item) {
  DATA4* cards = db->STCRD_data;
  d4tagSelect(cards, d4tag(cards, "STCRD3"));
  const std::string key = PadText(number, 12);
  for (int rc = d4seek(cards, key.c_str()); rc == 0 && !d4eof(cards); rc = d4skip(cards, 1)) {
    if (FieldBytes(GetFldSTCRD(*db)->docnum) != key) break;
    if (FieldBytes(GetFldSTCRD(*db)->stkcod) == PadText(item, 20)) return d4recNo(cards);
  }
  return -1;
}

}  // namespace

bool SaveReturn(DemoContext& c, const char* supplier, int day, const std::string& received, const char* item,
                double qty, std::string* number) {
  CQVData* db = c.db;
  const long line = CardLineOf(db, received, item);
  if (line < 0 || !NewApDocument(c, kApReturn, supplier, day, received)) return false;
  DATA4* cards = db->STCRD_data;
  d4go(cards, line);
  ApReturnLinePick pick;
  pick.lineRec = line;
  pick.item = item;
  pick.location = FieldBytes(GetFldSTCRD(*db)->loccod);
  pick.unit = FieldBytes(GetFldSTCRD(*db)->tqucod);
  pick.description = FieldBytes(GetFldSTCRD(*db)->stkdes);
  pick.qty = qty;
  pick.price = f4double(d4field(cards, "UNITPR"));
  pick.factor = f4double(d4field(cards, "TFACTOR"));
  pick.amount = std::round(qty * pick.price * 100) / 100;
  pick.backToStock = 'Y';
  pick.vatFlag = FieldBytes(GetFldSTCRD(*db)->vatcod)[0];
  const long rec = d4recNo(db->APTRN_data);
  if (WritePickedApReturnLines(db, kApReturn, {pick}) != 1 || d4go(db->APTRN_data, rec) != 0) return false;
  return EndApDocument(db, kApReturn, number);
}

namespace {

// An expense paid at once with tax withheld: its line, the tax on the
// document, and the supplier's slip saved as the slip dialog saves it.
bool SaveOtherExpenseWithTax(DemoContext& c, const char* supplier, int day, const char* invoice, const BuyLine& line,
                             const char* what, double rate, std::string* number) {
  CQVData* db = c.db;
  if (!NewApDocument(c, kApOtherExpense, supplier, day, "", invoice)) return false;
  const double base = std::round(line.qty * line.price * 100) / 100;
  f4assignDouble(d4field(db->APTRN_data, "TAX"), std::round(base * rate) / 100);
  if (!AddApTypedLine(db, kApOtherExpense, line) || !EndApDocument(db, kApOtherExpense, number)) return false;
  return SaveSupplierWhtSlip(db, {base, rate, "S53", '1', what}) == 1;
}

long DocumentRecord(CQVData* db, const std::string& number) {
  DATA4* docs = db->APTRN_data;
  d4tagSelect(docs, d4tag(docs, "APTRN1"));
  return d4seek(docs, PadText(number, 12).c_str()) == 0 ? d4recNo(docs) : -1;
}

// January's purchasing: an approved order of fish sauce partly received on
// a credit purchase with a carton sent back, a cash purchase at the shop,
// packing work paid with tax withheld, the rest of the credit purchase paid
// by a "QP" cheque that clears before the month ends, an invoice of the
// rice mill brought forward from before the year, and a billing slip of
// the rice mill's documents.
}  // namespace

long SaveApBroughtForward(DemoContext& c, const ApBroughtForward& b) {
  CQVData* db = c.db;
  if (!SeekSupplier(db, b.supplier) || LockSupplierBalance(db) != 1) return 0;
  DATA4* docs = db->APTRN_data;
  d4blank(docs);
  APTRN_FLD* f = GetFldAPTRN(*db);
  f4assign(f->rectyp, "3");
  f4assign(f->docnum, b.number);
  f4assign(f->docdat, b.date.c_str());
  f4assign(f->vatdat, b.date.c_str());
  f4assign(f->duedat, b.date.c_str());
  f4assign(f->supcod, b.supplier);
  f4assign(f->bilref, "~");
  f4assign(f->nxtseq, kBfNextLine);
  f4assign(f->docstat, "N");
  f4assign(f->flgvat, "0");
  f4assignDouble(f->amount, b.amount);
  f4assignDouble(f->payamt, b.paid);
  if (AppendBroughtForwardDocument(db) != 1) return 0;
  const long rec = d4recNo(docs);
  UnlockSupplierBalance(db);
  return rec;
}

bool Purchases(DemoContext& c) {
  CQVData* db = c.db;
  for (DATA4* (*use)(CQVData&) : {&UseAPMAS, &UseAPBAL, &UseAPTRN, &UseAPRCPIT, &UseAPRCPCQ, &UseISVAT,
                                  &UseBKTRN, &UseBKMAS, &UsePOPR, &UsePOPRIT, &UseAPBIL, &UseISRUN, &UseSTCRD,
                                  &UseSTLOC, &UseSTMAS})
    if (use(*db) == nullptr) return false;
  OpenApClones(db, true);
  OpenStockClones(db);
  std::string order;
  if (!SavePurchaseOrder(c, "V0002", 2, 7, {{"SAU-0001", "01", 10, 300.00}, {"SAU-0002", "01", 5, 330.00}}, &order))
    return false;
  // Six cartons of the first sauce and all of the second arrive.
  std::string credit;
  if (!NewApDocument(c, kApCreditPurchase, "V0002", 8, order, "IV6901-0158")) return false;
  std::vector<ApOrderLinePick> picks = AllOpenApOrderLines(db, order.c_str(), "01");
  if (picks.size() != 2) return false;
  picks[0].qty = 6;
  if (CheckApPickOrder(db) != 1 || WritePickedApOrderLines(db, kApCreditPurchase, picks) != 1 ||
      !EndApDocument(db, kApCreditPurchase, &credit))
    return false;
  // A carton of the first sauce goes back damaged before the payment.
  std::string returned;
  if (!SaveReturn(c, "V0002", 10, credit, "SAU-0001", 1, &returned)) return false;
  std::string cashBuy;
  if (!NewApDocument(c, kApCashPurchase, "V0004", 12, "", "TI6901-0077") ||
      !AddApTypedLine(db, kApCashPurchase, {"DRY-0001", "02", 2, 450.00}) ||
      !EndApDocument(db, kApCashPurchase, &cashBuy))
    return false;
  // The packing of a promotion by the oil supplier's crew, paid at once
  // less 3 % withheld.
  std::string expense;
  if (!SaveOtherExpenseWithTax(c, "V0003", 14, "INV-256901-031", {"EXP-0001", "01", 1, 2000.00},
                               QV_CP874("ค่าจ้างบรรจุหีบห่อสินค้า"), 3, &expense))
    return false;
  // The credit purchase paid in full by a cheque of the main bank.
  const long creditRec = DocumentRecord(db, credit);
  if (creditRec < 0) return false;
  const double owed = f4double(d4field(db->APTRN_data, "REMAMT"));
  if (!NewApDocument(c, kApPayment, "V0002", 24, "")) return false;
  const long payment = d4recNo(db->APTRN_data);
  const ApDocSnapshot before = RememberApDocument(db, kApPayment, 7);
  if (WritePickedApDocuments(db, {{creditRec, owed, 0}}) != 1 || d4go(db->APTRN_data, payment) != 0) return false;
  d4blank(db->BKTRN_data);
  f4assign(d4field(db->BKTRN_data, "CHQDAT"), c.Day(24).c_str());
  if (AddApChequeLine(db, kApPayment, {"QP" + PadText("0000101", 10), owed, true}) != 1 ||
      d4go(db->APTRN_data, payment) != 0 || EndPaymentCheques(db, before) != 1)
    return false;
  UnlockSupplierBalance(db);
  // The supplier banks the cheque before the month ends: cleared as the
  // bank's clearing of paid cheques does.
  DATA4* cheques = db->BKTRN_data;
  d4tagSelect(cheques, d4tag(cheques, "BKTRN3"));
  if (d4seek(cheques, ("QP" + PadText("0000101", 10)).c_str()) != 0 ||
      ClearPaidCheques(db, {{d4recNo(cheques), c.Day(28), ""}}) != 1)
    return false;
  // The rice mill's invoice of December, 1,000.00 of 5,000.00 paid then.
  const std::string lastYear = std::to_string(std::stoi(c.monthStart.substr(0, 4)) - 1) + "1220";
  const long broughtForward = SaveApBroughtForward(c, {"V0001", "RR0099001", lastYear, 5000.00, 1000.00});
  if (broughtForward == 0) return false;
  // The rice mill's slip: its invoice brought forward.
  DATA4* slips = db->APBIL_data;
  d4blank(slips);
  APBIL_FLD* b = GetFldAPBIL(*db);
  f4assign(b->bilnum, (std::string("BR") + kNewDocNumber).c_str());
  f4assign(b->bildat, c.Day(26).c_str());
  f4assign(b->supcod, "V0001");
  f4assign(b->docstat, "N");
  StampApbilUser(db);
  if (AppendDocumentHeader(db, slips, b->bilnum, "APBIL1", "BR") != 1) return false;
  std::vector<std::string> skipped;
  return PickSlipDocuments(db, {broughtForward}, &skipped) == 1 && skipped.empty();
}

}  // namespace qvdemo
