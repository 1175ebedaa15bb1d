#include "payables/podoc.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/discount.h"
#include "base/messages.h"
#include "base/rounding.h"
#include "base/textutil.h"
#include "data/actlog.h"
#include "data/company.h"
#include "data/ordertotals.h"
#include "data/filter.h"
#include "data/writescope.h"
#include "forms/remarks.h"
#include "forms/sharedcallbacks.h"
#include "qvtable_popr.h"
#include "qvtable_poprit.h"
#include "stock/docapproval.h"
#include "stock/orderqty.h"
#include "stock/stockio.h"
#include "stock/stockitems.h"
#include "stock/tableplace.h"

namespace {

std::string Text(FIELD4* f) { return FieldText(f); }
double Num(FIELD4* f) { return f4double(f); }
void SetText(FIELD4* f, const std::string& s) { f4assignN(f, s.data(), static_cast<int>(s.size())); }
bool Blank(const std::string& s) { return s.find_first_not_of(' ') == std::string::npos; }
std::string Fixed(std::string s, size_t n) {
  s.resize(n, ' ');
  return s;
}
const char* LocationOrNone(const std::string& loc) { return Blank(loc) ? nullptr : loc.c_str(); }
double RoundedQty(double v) {
  RoundQuantity(&v);
  return v;
}
double Rounded2(double v) {
  RoundAmount(&v);
  return v;
}

// The on-order totals of item at location moved by qty stock units. 0, or
// the failure (shown).
int MoveOnOrder(CQVData* db, const std::string& item, const std::string& location, double qty) {
  if (QuantitySign(qty) == 0) return 0;
  const int rc = AddOnOrderQty(db, item.c_str(), LocationOrNone(location), qty);
  if (rc > 0) ShowErrorBox(rc, TrimmedRight(item).c_str());
  return rc;
}
int MoveLineOnOrder(CQVData* db, double qty) {
  POPRIT_FLD* it = GetFldPOPRIT(*db);
  return MoveOnOrder(db, Text(it->stkcod), Text(it->loccod), qty);
}

// The live lines of an order (12), in line order.
std::vector<long> OrderLines(CQVData* db, const std::string& number) {
  DATA4* lines = UsePOPRIT(*db);
  POPRIT_FLD* it = GetFldPOPRIT(*db);
  std::vector<long> out;
  TablePlace kept(lines);
  d4tagSelect(lines, d4tag(lines, "POPRIT1"));
  for (int rc = d4seekN(lines, number.data(), 12); rc == 0 && !d4eof(lines); rc = d4skip(lines, 1)) {
    if (Text(it->ponum) != number) break;
    if (!d4deleted(lines) && f4ptr(it->seqnum)[0] != '@') out.push_back(d4recNo(lines));
  }
  return out;
}

// The header's buffer, given back when a command's save was put back.
class KeptHeader {
 public:
  explicit KeptHeader(DATA4* d) : d_(d), rec_(d4recNo(d)), buffer_(d4record(d), d4record(d) + d4recWidth(d)) {}
  void putBack() {
    if (rec_ > 0) d4go(d_, rec_);
    std::memcpy(d4record(d_), buffer_.data(), buffer_.size());
  }
  long rec() const { return rec_; }

 private:
  DATA4* d_;
  long rec_;
  std::vector<char> buffer_;
};

void AddHeaderAmount(CQVData* db, double amount, char itemVat) {
  POPR_FLD* o = GetFldPOPR(*db);
  f4assignDouble(o->amount, Num(o->amount) + amount);
  if (itemVat == '0') f4assignDouble(o->amtnovat, Num(o->amtnovat) + amount);
  RecalcPoTotals(db);
}

// The order's amount fields by their roles.
OrderHeaderFields PoHeaderFields(CQVData* db) {
  POPR_FLD* o = GetFldPOPR(*db);
  OrderHeaderFields f;
  f.amount = o->amount;
  f.exempt = o->amtnovat;
  f.rate = o->vatrat;
  f.disc = o->disc;
  f.discamt = o->discamt;
  f.total = o->total;
  f.flgvat = o->flgvat;
  f.vatamt = o->vatamt;
  f.netamt = o->netamt;
  f.befvat = o->befvat;
  return f;
}

OrderLineFields PoLineFields(CQVData* db) {
  POPRIT_FLD* it = GetFldPOPRIT(*db);
  return OrderLineFields{it->ordqty, it->unitpr, it->disc, it->discamt, it->trnval};
}

}  // namespace

PoShares RecalcPoTotals(CQVData* db) { return RecalcOrderTotals(PoHeaderFields(db)); }

PoShares PoDisplayShares(CQVData* db) { return OrderDisplayShares(PoHeaderFields(db)); }

void ApplyPoLineDiscount(CQVData* db) { ApplyOrderLineDiscount(PoLineFields(db)); }

double TakePoLineAmount(CQVData* db, double typed) { return TakeOrderLineAmount(PoLineFields(db), typed); }

void TakePoSnapshot(PoDoc& doc) {
  POPR_FLD* o = GetFldPOPR(*doc.db);
  doc.image.supplier = Text(o->supcod);
  doc.image.date = Text(o->podat);
  doc.image.receiveDate = Text(o->rcvdat);
  doc.image.department = Text(o->depcod);
  doc.image.net = Num(o->netamt);
  doc.linesChanged = false;
}

int StartPoLine(PoDoc& doc) {
  d4blank(UsePOPRIT(*doc.db));
  POPRIT_FLD* it = GetFldPOPRIT(*doc.db);
  SetText(it->loccod, Fixed(Blank(doc.defaultLocation) ? "01" : doc.defaultLocation, 4));
  SetText(it->rcvdat, Text(GetFldPOPR(*doc.db)->rcvdat));
  doc.savedAmount = doc.savedOrdered = doc.savedCancelled = doc.savedOutstanding = doc.savedFactor = 0;
  return 1;
}

int NumberPoLine(PoDoc& doc) {
  POPR_FLD* o = GetFldPOPR(*doc.db);
  POPRIT_FLD* it = GetFldPOPRIT(*doc.db);
  SetText(it->ponum, Text(o->ponum));
  SetText(it->supcod, Text(o->supcod));
  SetText(it->depcod, Text(o->depcod));
  SetText(it->rectyp, Text(o->rectyp));
  if (!Blank(Text(it->seqnum))) return 1;
  DATA4* lines = doc.db->POPRIT_data;
  TAG4* old = d4tagSelected(lines);
  d4tagSelect(lines, d4tag(lines, "POPRIT1"));
  char number[4], copy[4];
  std::memcpy(number, f4ptr(o->nxtseq), 3);
  number[3] = 0;
  if (Blank(number)) std::memcpy(number, "000", 4);
  const std::string docNumber = Text(o->ponum);
  const int ok = NextFreeLineNumber(number, copy, lines, docNumber.c_str());
  d4tagSelect(lines, old);
  if (!ok) return 0;
  SetText(it->seqnum, std::string(number, 3));
  if (Blank(Text(o->nxtseq)) || std::string(number, 3) > Text(o->nxtseq)) SetText(o->nxtseq, std::string(number, 3));
  return 1;
}

int AddPoLine(PoDoc& doc) {
  CQVData* db = doc.db;
  DATA4* lines = UsePOPRIT(*db);
  POPRIT_FLD* it = GetFldPOPRIT(*db);
  POPR_FLD* o = GetFldPOPR(*db);
  const std::string lastLine = Text(o->nxtseq);
  // What was cancelled as the line was typed is not on order.
  const double ordered = Num(it->ordqty);
  const double cancelled = std::min(std::max(Num(it->canqty), 0.0), ordered);
  const double outstanding = RoundedQty(ordered - cancelled);
  f4assignDouble(it->remqty, outstanding);
  if (!NumberPoLine(doc)) return -1;
  const std::string buffer(d4record(lines), static_cast<size_t>(d4recWidth(lines)));
  const long was = d4recNo(lines);
  {
    WriteScope save;
    if (save.Append(lines) != 0) save.Fail();
    if (!save.failed() && MoveLineOnOrder(db, Num(it->tfactor) * outstanding) != 0) save.Fail();
    if (save.Commit() != 0) {
      if (was > 0 && was <= d4recCount(lines)) d4go(lines, was);
      std::memcpy(d4record(lines), buffer.data(), buffer.size());
      SetText(o->nxtseq, lastLine);
      return -1;
    }
  }
  doc.linesChanged = true;
  AddHeaderAmount(db, Num(it->trnval), f4ptr(it->itemvat)[0]);
  StampPoprUser(db);
  return 1;
}

int AddPoSetLine(PoDoc& doc, bool keep, const std::function<int()>& pick) {
  CQVData* db = doc.db;
  DATA4* lines = UsePOPRIT(*db);
  if (!NumberPoLine(doc)) return -1;
  const std::string row(d4record(lines), static_cast<size_t>(d4recWidth(lines)));
  if (pick() != 1) return -1;
  if (keep) {
    std::memcpy(d4record(lines), row.data(), row.size());
    POPRIT_FLD* it = GetFldPOPRIT(*db);
    f4assignDouble(it->unitpr, 0);
    SetText(it->disc, std::string(10, ' '));
    f4assignDouble(it->discamt, 0);
    f4assignDouble(it->trnval, 0);
    WriteScope save;
    if (save.Append(lines) != 0) save.Fail();
    if (save.Commit() != 0) return -1;
  }
  doc.linesChanged = true;
  EndPoLines(doc);
  return 1;
}

int RememberPoLine(PoDoc& doc) {
  POPRIT_FLD* it = GetFldPOPRIT(*doc.db);
  doc.savedAmount = Num(it->trnval);
  doc.savedOrdered = Num(it->ordqty);
  doc.savedCancelled = Num(it->canqty);
  doc.savedOutstanding = Num(it->remqty);
  doc.savedFactor = Num(it->tfactor);
  return 1;
}

int ChangePoLine(PoDoc& doc) {
  CQVData* db = doc.db;
  DATA4* lines = UsePOPRIT(*db);
  POPRIT_FLD* it = GetFldPOPRIT(*db);
  const double factor = Num(it->tfactor);
  if (factor <= 0) {
    ShowErrorBox(13);
    return -1;
  }
  const double delta =
      (Num(it->ordqty) - Num(it->canqty)) * factor - (doc.savedOrdered - doc.savedCancelled) * doc.savedFactor;
  const double outstanding = RoundedQty(doc.savedFactor * doc.savedOutstanding + delta);
  if (QuantitySign(outstanding) < 0) {
    ShowErrorBox(kMsgPoBelowReceived);
    return -1;
  }
  f4assignDouble(it->remqty, outstanding / factor);
  const long rec = d4recNo(lines);
  WriteScope save;
  if (save.Write(lines, rec) != 0) save.Fail();
  if (!save.failed() && MoveLineOnOrder(db, delta) != 0) save.Fail();
  if (save.Commit() != 0) {
    f4assignDouble(it->remqty, doc.savedOutstanding);
    return -1;
  }
  d4go(lines, rec);
  AddHeaderAmount(db, Num(it->trnval) - doc.savedAmount, f4ptr(it->itemvat)[0]);
  StampPoprUser(db);
  doc.linesChanged = true;
  return 1;
}

int RemovePoLine(PoDoc& doc) {
  CQVData* db = doc.db;
  DATA4* lines = UsePOPRIT(*db);
  POPRIT_FLD* it = GetFldPOPRIT(*db);
  const long rec = d4recNo(lines);
  const std::string seq = Text(it->seqnum);
  if (!seq.empty() && seq[0] == '@') {
    WriteScope save;
    if (save.Delete(lines) != 0) save.Fail();
    return save.Commit() == 0 ? 1 : -1;
  }
  if (CompareQuantities(Num(it->ordqty), Num(it->canqty) + Num(it->remqty)) != 0) {
    ShowErrorBox(kMsgPoBelowReceived);
    return -1;
  }
  const std::string key = Text(it->ponum) + seq;
  const double amount = Num(it->trnval);
  const char vat = f4ptr(it->itemvat)[0];
  WriteScope save;
  // On order is what is still outstanding: a cancelled part left it when
  // it was cancelled.
  if (MoveLineOnOrder(db, -(Num(it->remqty) * Num(it->tfactor))) != 0) save.Fail();
  if (!save.failed() && DeleteDocRemarks(db, key.c_str(), false) != 0) save.Fail();
  d4go(lines, rec);
  if (!save.failed() && save.Delete(lines) != 0) save.Fail();
  if (save.Commit() != 0) return -1;
  AddHeaderAmount(db, -amount, vat);
  StampPoprUser(db);
  doc.linesChanged = true;
  return 1;
}

int RecalcPoFromLines(PoDoc& doc, const char* number, WriteScope& save) {
  CQVData* db = doc.db;
  DATA4* lines = UsePOPRIT(*db);
  POPR_FLD* o = GetFldPOPR(*db);
  POPRIT_FLD* it = GetFldPOPRIT(*db);
  const std::string key(number, 12);
  const bool ownDates = f4ptr(o->rcvdat_it)[0] == 'Y';
  const std::string receive = Text(o->rcvdat), dept = Text(o->depcod);
  SetText(o->nxtseq, "   ");
  bool complete = true;
  double amount = 0, zero = 0;
  TablePlace kept(lines);
  d4tagSelect(lines, d4tag(lines, "POPRIT1"));
  for (int rc = d4seekN(lines, key.data(), 12); rc == 0 && !d4eof(lines); rc = d4skip(lines, 1)) {
    if (Text(it->ponum) != key) break;
    if (d4deleted(lines)) continue;
    const std::string before(d4record(lines), static_cast<size_t>(d4recWidth(lines)));
    if (QuantitySign(Num(it->remqty)) > 0) complete = false;
    SetText(o->nxtseq, Text(it->seqnum));
    amount += Num(it->trnval);
    if (f4ptr(it->itemvat)[0] == '0') zero += Num(it->trnval);
    if (!ownDates) SetText(it->rcvdat, receive);
    SetText(it->depcod, dept);
    if (std::memcmp(before.data(), d4record(lines), before.size()) != 0 && save.Write(lines, d4recNo(lines)) != 0)
      return -1;
  }
  f4assignDouble(o->amount, Rounded2(amount));
  f4assignDouble(o->amtnovat, zero);
  if (complete) {
    if (Blank(Text(o->cmpdat))) SetText(o->cmpdat, Fixed(WorkingDate(), 8));
    SetText(o->docstat, "M");
  } else {
    SetText(o->cmpdat, "        ");
    SetText(o->docstat, "N");
  }
  return 0;
}

int EndPoLines(PoDoc& doc) {
  CQVData* db = doc.db;
  DATA4* docs = UsePOPR(*db);
  const long rec = d4recNo(docs);
  const std::string buffer(d4record(docs), static_cast<size_t>(d4recWidth(docs)));
  const std::string number = Text(GetFldPOPR(*db)->ponum);
  WriteScope save;
  if (RecalcPoFromLines(doc, number.c_str(), save) != 0) save.Fail();
  RecalcPoTotals(db);
  if (doc.linesChanged) StampPoprUser(db);
  if (!save.failed() && save.Write(docs, rec) != 0) save.Fail();
  if (save.Commit() != 0) {
    std::memcpy(d4record(docs), buffer.data(), buffer.size());
    return 0;
  }
  doc.linesChanged = false;
  return 1;
}

int SavePoHeaderEdit(PoDoc& doc) {
  CQVData* db = doc.db;
  DATA4* docs = UsePOPR(*db);
  DATA4* lines = UsePOPRIT(*db);
  POPR_FLD* o = GetFldPOPR(*db);
  POPRIT_FLD* it = GetFldPOPRIT(*db);
  const long rec = d4recNo(docs);
  WriteScope save;
  if (Text(o->rcvdat) != doc.image.receiveDate || Text(o->depcod) != doc.image.department) {
    const std::string key = Text(o->ponum);
    const bool ownDates = f4ptr(o->rcvdat_it)[0] == 'Y';
    bool open = false;
    TablePlace kept(lines);
    d4tagSelect(lines, d4tag(lines, "POPRIT1"));
    for (int rc = d4seekN(lines, key.data(), 12); rc == 0 && !d4eof(lines) && !save.failed();
         rc = d4skip(lines, 1)) {
      if (Text(it->ponum) != key) break;
      if (d4deleted(lines)) continue;
      if (!ownDates) SetText(it->rcvdat, Text(o->rcvdat));
      SetText(it->depcod, Text(o->depcod));
      if (Num(it->remqty) >= 0.0001) open = true;
      if (save.Write(lines, d4recNo(lines)) != 0) save.Fail();
    }
    if (!open) {
      if (Blank(Text(o->cmpdat))) SetText(o->cmpdat, Fixed(WorkingDate(), 8));
      SetText(o->docstat, "M");
    } else {
      SetText(o->docstat, "N");
      SetText(o->cmpdat, "        ");
    }
  }
  StampPoprUser(db);
  if (!save.failed() && save.Write(docs, rec) != 0) save.Fail();
  if (save.Commit() != 0) return 0;
  TakePoSnapshot(doc);
  return 1;
}

// --- Commands -----------------------------------------------------------------

DocApprovalTable PoApprovalTable(CQVData* db) {
  DocApprovalTable t;
  t.docs = UsePOPR(*db);
  POPR_FLD* o = GetFldPOPR(*db);
  t.docnum = o->ponum;
  t.docdat = o->podat;
  t.rectyp = o->rectyp;
  t.docstat = o->docstat;
  t.authid = o->authid;
  t.approve = o->approve;
  t.prndat = o->prndat;
  t.dateTag = d4tag(t.docs, "POPR4");
  t.restamp = true;
  return t;
}

int CancelPoDocument(PoDoc& doc, int right) {
  CQVData* db = doc.db;
  DATA4* docs = UsePOPR(*db);
  DATA4* lines = UsePOPRIT(*db);
  POPR_FLD* o = GetFldPOPR(*db);
  POPRIT_FLD* it = GetFldPOPRIT(*db);
  KeptHeader header(docs);
  const std::string number = Text(o->ponum);
  const char oldStatus = f4ptr(o->docstat)[0];
  const std::vector<long> records = OrderLines(db, number);
  bool closing = false;
  for (long rec : records) {
    d4go(lines, rec);
    if (CompareQuantities(Num(it->ordqty), Num(it->canqty) + Num(it->remqty)) != 0) {
      closing = !AskMessage(kMsgPoPartlyReceived);
      break;
    }
  }
  WriteScope save;
  if (!closing) {
    for (long rec : records) {
      if (save.failed()) break;
      d4go(lines, rec);
      const double outstanding = std::min(Num(it->remqty), Num(it->ordqty));
      if (MoveLineOnOrder(db, -(Num(it->tfactor) * outstanding)) != 0) {
        save.Fail();
        break;
      }
      d4go(lines, rec);
      f4assignDouble(it->remqty, outstanding);
      SetText(it->seqnum, "@@@");
      f4assignDouble(it->trnval, 0);
      if (save.Write(lines, rec) != 0 || save.Delete(lines) != 0) save.Fail();
    }
    header.putBack();
    SetText(o->docstat, "C");
    SetText(o->cmpdat, Fixed(WorkingDate(), 8));
  } else {
    header.putBack();
    SetText(o->docstat, "E");
  }
  f4assignDouble(o->amount, 0);
  f4assignDouble(o->amtnovat, 0);
  RecalcPoTotals(db);
  StampPoprAuthUser(db);
  if (!save.failed() && save.Write(docs, header.rec()) != 0) save.Fail();
  if (save.Commit() != 0) {
    header.putBack();
    return 0;
  }
  if (right == 2) LogDocumentCancel(db, number.c_str(), closing ? 1 : oldStatus == 'C' ? 2 : 0);
  return closing ? 2 : 1;
}

int CancelPoGoods(PoDoc& doc, const char* reason, const char* date, int right) {
  CQVData* db = doc.db;
  DATA4* docs = UsePOPR(*db);
  DATA4* lines = UsePOPRIT(*db);
  POPR_FLD* o = GetFldPOPR(*db);
  POPRIT_FLD* it = GetFldPOPRIT(*db);
  KeptHeader header(docs);
  const std::string number = Text(o->ponum);
  WriteScope save;
  for (long rec : OrderLines(db, number)) {
    if (save.failed()) break;
    d4go(lines, rec);
    const double ordered = Num(it->ordqty);
    const double outstanding = RoundedQty(std::min(Num(it->remqty), ordered));
    if (QuantitySign(outstanding) <= 0) continue;
    if (MoveLineOnOrder(db, -(Num(it->tfactor) * outstanding)) != 0) {
      save.Fail();
      break;
    }
    d4go(lines, rec);
    f4assignDouble(it->canqty, std::min(Num(it->canqty) + outstanding, ordered));
    f4assignDouble(it->remqty, 0);
    SetText(it->canceldat, Fixed(date != nullptr ? date : "", 8));
    SetText(it->canceltyp, Fixed(reason != nullptr ? reason : "", 2));
    if (save.Write(lines, rec) != 0) save.Fail();
  }
  header.putBack();
  SetText(o->docstat, "M");
  SetText(o->cmpdat, Fixed(WorkingDate(), 8));
  RecalcPoTotals(db);
  StampPoprAuthUser(db);
  if (!save.failed() && save.Write(docs, header.rec()) != 0) save.Fail();
  if (save.Commit() != 0) {
    header.putBack();
    return 0;
  }
  if (right == 2) LogDocumentCancel(db, number.c_str(), 0);
  return 1;
}

int AutoAdjustPo(PoDoc& doc) {
  CQVData* db = doc.db;
  DATA4* docs = UsePOPR(*db);
  DATA4* lines = UsePOPRIT(*db);
  POPR_FLD* o = GetFldPOPR(*db);
  POPRIT_FLD* it = GetFldPOPRIT(*db);
  KeptHeader header(docs);
  const std::string number = Text(o->ponum);
  bool complete = true;
  WriteScope save;
  for (long rec : OrderLines(db, number)) {
    if (save.failed()) break;
    d4go(lines, rec);
    const double ordered = Num(it->ordqty), cancelled = Num(it->canqty);
    const double before = Num(it->remqty);
    double outstanding = RoundedQty(ordered - ReceivedOnOrderLine(db) - cancelled);
    outstanding = std::max(0.0, std::min(outstanding, RoundedQty(ordered - cancelled)));
    if (QuantitySign(outstanding) != 0) complete = false;
    if (CompareQuantities(outstanding, before) == 0) continue;
    // The on-order totals follow the line, so they stay equal to the lines.
    if (MoveLineOnOrder(db, Num(it->tfactor) * (outstanding - before)) != 0) {
      save.Fail();
      break;
    }
    d4go(lines, rec);
    f4assignDouble(it->remqty, outstanding);
    if (save.Write(lines, rec) != 0) save.Fail();
  }
  header.putBack();
  SetText(o->cmpdat, complete ? Fixed(WorkingDate(), 8) : std::string(8, ' '));
  if (!save.failed() && save.Write(docs, header.rec()) != 0) save.Fail();
  if (save.Commit() != 0) {
    header.putBack();
    return 0;
  }
  WriteActivityLogKey(db, kLogPoAutoAdjust, number.c_str(), TrimmedRight(number).c_str());
  return 1;
}
