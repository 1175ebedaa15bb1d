// The order line cycle and whole-order cancellations shared by purchase
// orders and sales orders.
#include "stock/orderdoc.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "base/messages.h"
#include "base/rounding.h"
#include "base/textutil.h"
#include "data/actlog.h"
#include "data/company.h"
#include "data/writescope.h"
#include "engine/xbase.h"
#include "forms/remarks.h"
#include "forms/sharedcallbacks.h"
#include "stock/stockio.h"
#include "data/tableplace.h"

namespace {

// The value-returning form of RoundQuantity, which rounds in place, so a quantity can be rounded
// inside an expression.
double RoundedQuantity(double v) {
  RoundQuantity(&v);
  return v;
}

// qty is in stock units, so callers multiply by the line's factor first. A quantity that
// QuantitySign takes as zero succeeds without a call. Item and location come from the line buffer,
// so the lines table must stand on the line concerned.
int MoveLineOpen(const OrderSide& side, double qty) {
  if (QuantitySign(qty) == 0) return 0;
  return side.moveOpen(FieldBytes(side.stkcod), FieldBytes(side.loccod), qty);
}


}  // namespace

namespace {

// A cancellation's end: the header stamped with the authorising user and
// written with the lines; false with the header's buffer put back.
bool CommitCancelledOrder(const OrderSide& side, KeptRecord& header, WriteScope& save) {
  // The stamp goes into the header's buffer, so it has to come before the write.
  side.stampAuthUser();
  if (!save.failed() && save.Write(side.docs, header.rec()) != 0) save.Fail();
  if (save.Commit() == 0) return true;
  header.putBack();
  return false;
}

}  // namespace

// The copy is of the buffer as it stands, so header edits not yet written are kept with it.
KeptRecord::KeptRecord(DATA4* d) : d_(d), rec_(d4recNo(d)), buffer_(d4record(d), d4record(d) + d4recWidth(d)) {}

void KeptRecord::putBack() {
  // The move loads the record into the same buffer, so the copy must go in after it. Without a
  // record number there is nothing to move to and only the buffer is restored.
  if (rec_ > 0) d4go(d_, rec_);
  std::memcpy(d4record(d_), buffer_.data(), buffer_.size());
}

// The record numbers are gathered before any work starts, so callers can renumber, write and
// delete lines without upsetting an index walk. They go to each record themselves.
std::vector<long> LiveOrderLines(const OrderSide& side, const std::string& number) {
  DATA4* lines = side.lines;
  std::vector<long> out;
  TablePlace kept(lines);
  d4tagSelect(lines, d4tag(lines, side.lineTag));
  for (int rc = d4seekN(lines, number.data(), 12); rc == 0 && !d4eof(lines); rc = d4skip(lines, 1)) {
    // The seek matches only the 12-character number, so the walk ends at the first line of another
    // order.
    if (FieldBytes(side.lineNumber) != number) break;
    if (!d4deleted(lines) && f4ptr(side.seqnum)[0] != '@') out.push_back(d4recNo(lines));
  }
  return out;
}

int NumberNewOrderLine(const OrderSide& side) {
  // A line that already has a number keeps it, and the header's last number is left alone.
  if (!IsBlank(FieldBytes(side.seqnum))) return 1;
  DATA4* lines = side.lines;
  TAG4* old = d4tagSelected(lines);
  d4tagSelect(lines, d4tag(lines, side.lineTag));
  char number[4], copy[4];
  std::memcpy(number, f4ptr(side.nxtseq), 3);
  number[3] = 0;
  // An order without lines has a blank last number; the search then starts from "000".
  if (IsBlank(number)) std::memcpy(number, "000", 4);
  const std::string docNumber = FieldBytes(side.number);
  const int ok = NextFreeLineNumber(number, copy, lines, docNumber.c_str());
  // The caller's tag is selected again before the result is looked at, so the failing return
  // restores it too.
  d4tagSelect(lines, old);
  if (!ok) return 0;
  const std::string taken(number, 3);
  SetFieldText(side.seqnum, taken);
  const std::string last = FieldBytes(side.nxtseq);
  // The header's number only rises: with "010" there, taking "004" leaves "010". Comparing as text
  // works because both are three characters wide.
  if (IsBlank(last) || taken > last) SetFieldText(side.nxtseq, taken);
  return 1;
}

// Works by difference, so the same call serves adding (the amount), removing (its negative) and
// changing: a line going from 100 to 80 passes -20. Only the header's buffer changes;
// EndOrderLines writes it.
void AddOrderAmount(const OrderSide& side, double amount, char itemVat) {
  f4assignDouble(side.amount, f4double(side.amount) + amount);
  if (itemVat == '0') f4assignDouble(side.exempt, f4double(side.exempt) + amount);
  side.recalcTotals();
}

int AddOrderLine(OrderDoc& doc, const OrderSide& side, const std::function<int()>& numberLine, double openQty) {
  DATA4* lines = side.lines;
  // Read before numberLine runs, because numbering may raise the header's last number and a failed
  // save has to set it back.
  const std::string lastLine = FieldBytes(side.nxtseq);
  if (!numberLine()) return -1;
  const std::string buffer(d4record(lines), static_cast<size_t>(d4recWidth(lines)));
  const long was = d4recNo(lines);
  {
    // The row and its open quantity land together.
    WriteScope save;
    if (save.Append(lines) != 0) save.Fail();
    if (!save.failed() && MoveLineOpen(side, openQty) != 0) save.Fail();
    if (save.Commit() != 0) {
      // Only a position inside the table can be returned to. The row's buffer is copied back
      // afterwards, since the move loads another record over it.
      if (was > 0 && was <= d4recCount(lines)) d4go(lines, was);
      std::memcpy(d4record(lines), buffer.data(), buffer.size());
      SetFieldText(side.nxtseq, lastLine);
      return -1;
    }
  }
  doc.linesChanged = true;
  // The amounts follow the commit, so a failed save leaves none to take out of the header.
  AddOrderAmount(side, f4double(side.trnval), f4ptr(side.itemvat)[0]);
  side.stampUser();
  return 1;
}

// The baseline ChangeOrderLine measures against. It must be taken before the row is edited, and
// again before a further change to the same row, or the earlier difference would be counted twice.
int RememberOrderLine(OrderDoc& doc, const OrderSide& side) {
  doc.savedAmount = f4double(side.trnval);
  doc.savedOrdered = f4double(side.ordqty);
  doc.savedCancelled = f4double(side.canqty);
  doc.savedOutstanding = f4double(side.remqty);
  doc.savedFactor = f4double(side.tfactor);
  return 1;
}

int ChangeOrderLine(OrderDoc& doc, const OrderSide& side) {
  DATA4* lines = side.lines;
  const double factor = f4double(side.tfactor);
  // The outstanding quantity is divided by the factor below, so zero or less is refused before
  // anything changes.
  if (factor <= 0) {
    ShowErrorBox(13);
    return -1;
  }
  // The change in stock units, so that a new unit counts as well as a new quantity. With factor
  // 12, ordered 10 and outstanding 4, lowering the order to 8 gives 96 - 120 = -24; outstanding
  // becomes 48 - 24 = 24, or 2 units. Lowering it to 5 gives 48 - 60 = -12 and is refused.
  const double delta = (f4double(side.ordqty) - f4double(side.canqty)) * factor -
                       (doc.savedOrdered - doc.savedCancelled) * doc.savedFactor;
  const double outstanding = RoundedQuantity(doc.savedFactor * doc.savedOutstanding + delta);
  if (QuantitySign(outstanding) < 0) {
    ShowErrorBox(side.msgBelowDone);
    return -1;
  }
  f4assignDouble(side.remqty, outstanding / factor);
  const long rec = d4recNo(lines);
  WriteScope save;
  if (save.Write(lines, rec) != 0) save.Fail();
  if (!save.failed() && MoveLineOpen(side, delta) != 0) save.Fail();
  if (save.Commit() != 0) {
    // Only the quantity worked out here is taken back; the user's own entries stay in the row.
    f4assignDouble(side.remqty, doc.savedOutstanding);
    return -1;
  }
  d4go(lines, rec);
  AddOrderAmount(side, f4double(side.trnval) - doc.savedAmount, f4ptr(side.itemvat)[0]);
  side.stampUser();
  doc.linesChanged = true;
  return 1;
}

int RemoveOrderLine(OrderDoc& doc, const OrderSide& side) {
  DATA4* lines = side.lines;
  const long rec = d4recNo(lines);
  const std::string seq = FieldBytes(side.seqnum);
  // A line numbered "@" was cancelled earlier and its open quantity and amount left the totals
  // then, so only the row goes.
  if (!seq.empty() && seq[0] == '@') {
    WriteScope save;
    if (save.Delete(lines) != 0) save.Fail();
    return save.Commit() == 0 ? 1 : -1;
  }
  // Ordered equals cancelled plus outstanding only while nothing has been received or delivered:
  // 10 against 2 + 8 is untouched, 10 against 2 + 5 means 3 are done.
  if (CompareQuantities(f4double(side.ordqty), f4double(side.canqty) + f4double(side.remqty)) != 0) {
    ShowErrorBox(side.msgBelowDone);
    if (!side.removesPartlyDone) return -1;
  }
  // Key, amount and VAT mark are copied while the line is still current; the remarks and the
  // header need them during and after the delete.
  const std::string key = FieldBytes(side.lineNumber) + seq;
  const double amount = f4double(side.trnval);
  const char vat = f4ptr(side.itemvat)[0];
  WriteScope save;
  // The open totals hold the line's outstanding part only: what was
  // cancelled left them when it was cancelled.
  if (MoveLineOpen(side, -(f4double(side.remqty) * f4double(side.tfactor))) != 0) save.Fail();
  if (!save.failed() && DeleteDocRemarks(doc.db, key.c_str(), false) != 0) save.Fail();
  // Delete works on the current record, so the table is put on the line again after the calls
  // before it.
  d4go(lines, rec);
  if (!save.failed() && save.Delete(lines) != 0) save.Fail();
  if (save.Commit() != 0) return -1;
  // The amount leaves the header as the line had it.
  AddOrderAmount(side, -amount, vat);
  side.stampUser();
  doc.linesChanged = true;
  return 1;
}

int RecalcOrderFromLines(const OrderSide& side, const char* number, WriteScope& save,
                         const std::function<void()>& fillLine) {
  DATA4* lines = side.lines;
  const std::string key(number, 12);
  // Blanked first, then overwritten by each live line in turn. The tag runs in line order, so the
  // last line's number remains, and an order without live lines stays blank.
  SetFieldText(side.nxtseq, "   ");
  bool complete = true;
  double amount = 0, exempt = 0;
  TablePlace kept(lines);
  d4tagSelect(lines, d4tag(lines, side.lineTag));
  for (int rc = d4seekN(lines, key.data(), 12); rc == 0 && !d4eof(lines); rc = d4skip(lines, 1)) {
    if (FieldBytes(side.lineNumber) != key) break;
    if (d4deleted(lines)) continue;
    // Compared with the buffer after fillLine, so that only lines it really changed are written.
    const std::string before(d4record(lines), static_cast<size_t>(d4recWidth(lines)));
    fillLine();
    if (QuantitySign(f4double(side.remqty)) > 0) complete = false;
    SetFieldText(side.nxtseq, FieldBytes(side.seqnum));
    amount += f4double(side.trnval);
    if (f4ptr(side.itemvat)[0] == '0') exempt += f4double(side.trnval);
    // A failed write is only reported by the return value; the caller marks the save failed, as
    // EndOrderLines does.
    if (std::memcmp(before.data(), d4record(lines), before.size()) != 0 && save.Write(lines, d4recNo(lines)) != 0)
      return -1;
  }
  RoundAmount(&amount);
  f4assignDouble(side.amount, amount);
  f4assignDouble(side.exempt, exempt);
  SetOrderCompleted(side, complete);
  return 0;
}

void SetOrderCompleted(const OrderSide& side, bool complete) {
  if (complete) {
    // A date already there stays, so working out a complete order again does not move its
    // completion day.
    if (IsBlank(FieldBytes(side.cmpdat))) SetFieldText(side.cmpdat, PadText(WorkingDate(), 8));
    SetFieldText(side.docstat, "M");
  } else {
    SetFieldText(side.cmpdat, std::string(8, ' '));
    SetFieldText(side.docstat, "N");
  }
}

// Commits nothing: the lines wait in save until the caller ends it, as CommitOrderHeader does
// together with the header. Unlike RecalcOrderFromLines it marks the save failed itself.
int CarryHeaderIntoLines(const OrderSide& side, WriteScope& save, const std::function<void()>& fillLine) {
  DATA4* lines = side.lines;
  const std::string key = FieldBytes(side.number);
  TablePlace kept(lines);
  d4tagSelect(lines, d4tag(lines, side.lineTag));
  for (int rc = d4seekN(lines, key.data(), 12); rc == 0 && !d4eof(lines); rc = d4skip(lines, 1)) {
    if (FieldBytes(side.lineNumber) != key) break;
    if (d4deleted(lines)) continue;
    fillLine();
    if (save.Write(lines, d4recNo(lines)) != 0) {
      save.Fail();
      return -1;
    }
  }
  return 0;
}

int CommitOrderHeader(const OrderSide& side, long rec, WriteScope& save) {
  side.stampUser();
  if (!save.failed() && save.Write(side.docs, rec) != 0) save.Fail();
  return save.Commit() == 0 ? 1 : 0;
}

int EndOrderLines(OrderDoc& doc, const OrderSide& side, const std::function<int(WriteScope&)>& recalc) {
  DATA4* docs = side.docs;
  const long rec = d4recNo(docs);
  // Taken before recalc, which changes the header's buffer, so that a failed save can undo its
  // result.
  const std::string buffer(d4record(docs), static_cast<size_t>(d4recWidth(docs)));
  WriteScope save;
  if (recalc(save) != 0) save.Fail();
  side.recalcTotals();
  // Leaving the grid without a change keeps the earlier user stamp.
  if (doc.linesChanged) side.stampUser();
  if (!save.failed() && save.Write(docs, rec) != 0) save.Fail();
  if (save.Commit() != 0) {
    std::memcpy(d4record(docs), buffer.data(), buffer.size());
    return 0;
  }
  doc.linesChanged = false;
  return 1;
}

int CancelOrderDocument(OrderDoc& doc, const OrderSide& side, int right) {
  DATA4* docs = side.docs;
  DATA4* lines = side.lines;
  KeptRecord header(docs);
  const std::string number = FieldBytes(side.number);
  // Read before the status is overwritten; the log entry below tells an order that was already
  // cancelled from one cancelled now.
  const char oldStatus = f4ptr(side.docstat)[0];
  const std::vector<long> records = LiveOrderLines(side, number);
  bool closing = false;
  for (long rec : records) {
    d4go(lines, rec);
    if (CompareQuantities(f4double(side.ordqty), f4double(side.canqty) + f4double(side.remqty)) != 0) {
      // The first partly done line settles it, so the question comes at most once however many
      // there are.
      closing = !AskMessage(side.msgAskPartlyDone);
      break;
    }
  }
  WriteScope save;
  if (!closing) {
    for (long rec : records) {
      if (save.failed()) break;
      d4go(lines, rec);
      // Never more than was ordered leaves the open totals: outstanding 12 on an order of 10
      // counts as 10.
      const double outstanding = std::min(f4double(side.remqty), f4double(side.ordqty));
      if (MoveLineOpen(side, -(f4double(side.tfactor) * outstanding)) != 0) {
        save.Fail();
        break;
      }
      // The line is made current again after the totals have moved, and only then edited, so the
      // changes land on this record.
      d4go(lines, rec);
      f4assignDouble(side.remqty, outstanding);
      SetFieldText(side.seqnum, "@@@");
      f4assignDouble(side.trnval, 0);
      if (save.Write(lines, rec) != 0 || save.Delete(lines) != 0) save.Fail();
    }
    // The header is restored before its new status is set; the other way round, the kept copy
    // would wipe the status out.
    header.putBack();
    SetFieldText(side.docstat, "C");
    SetFieldText(side.cmpdat, PadText(WorkingDate(), 8));
  } else {
    header.putBack();
    SetFieldText(side.docstat, "E");
  }
  if (!closing || side.closingBlanksAmount) {
    f4assignDouble(side.amount, 0);
    f4assignDouble(side.exempt, 0);
    side.recalcTotals();
  }
  if (!CommitCancelledOrder(side, header, save)) return 0;
  if (right == 2) LogDocumentCancel(doc.db, number.c_str(), closing ? 1 : oldStatus == 'C' ? 2 : 0);
  return closing ? 2 : 1;
}

// The lines stay on the order; their outstanding part turns into cancelled quantity, and what was
// received or delivered is untouched.
int CancelOrderOutstanding(OrderDoc& doc, const OrderSide& side, const char* reason, const char* date, int right) {
  DATA4* docs = side.docs;
  DATA4* lines = side.lines;
  KeptRecord header(docs);
  const std::string number = FieldBytes(side.number);
  WriteScope save;
  for (long rec : LiveOrderLines(side, number)) {
    if (save.failed()) break;
    d4go(lines, rec);
    const double ordered = f4double(side.ordqty);
    const double outstanding = RoundedQuantity(std::min(f4double(side.remqty), ordered));
    if (QuantitySign(outstanding) <= 0) continue;
    if (MoveLineOpen(side, -(f4double(side.tfactor) * outstanding)) != 0) {
      save.Fail();
      break;
    }
    d4go(lines, rec);
    // Ordered 10, cancelled 2 and outstanding 5 become cancelled 7 and outstanding 0, which still
    // shows 3 done. The cap keeps cancelled from passing ordered.
    f4assignDouble(side.canqty, std::min(f4double(side.canqty) + outstanding, ordered));
    f4assignDouble(side.remqty, 0);
    SetFieldText(side.canceldat, PadText(date != nullptr ? date : "", 8));
    SetFieldText(side.canceltyp, PadText(reason != nullptr ? reason : "", 2));
    if (save.Write(lines, rec) != 0) save.Fail();
  }
  header.putBack();
  SetFieldText(side.docstat, "M");
  SetFieldText(side.cmpdat, PadText(WorkingDate(), 8));
  side.recalcTotals();
  if (!CommitCancelledOrder(side, header, save)) return 0;
  if (right == 2) LogDocumentCancel(doc.db, number.c_str(), 0);
  return 1;
}

int AdjustOrderOutstanding(CQVData* db, const OrderSide& side, const std::function<double()>& outstandingOfLine,
                           int logEvent) {
  KeptRecord header(side.docs);
  const std::string number = FieldBytes(side.number);
  bool complete = true;
  WriteScope save;
  for (long rec : LiveOrderLines(side, number)) {
    if (save.failed()) break;
    d4go(side.lines, rec);
    const double outstanding = outstandingOfLine();
    const double before = f4double(side.remqty);
    // Tested before unchanged lines are skipped, since such a line can still be outstanding and
    // keep the order open.
    if (QuantitySign(outstanding) != 0) complete = false;
    if (CompareQuantities(outstanding, before) == 0) continue;
    // The open totals follow the line, so they stay equal to the lines.
    if (side.moveOpen(FieldBytes(side.stkcod), FieldBytes(side.loccod), f4double(side.tfactor) * (outstanding - before)) !=
        0) {
      save.Fail();
      break;
    }
    d4go(side.lines, rec);
    f4assignDouble(side.remqty, outstanding);
    if (save.Write(side.lines, rec) != 0) save.Fail();
  }
  header.putBack();
  // Unlike SetOrderCompleted, this replaces a completion date already set and leaves the status as
  // it is.
  SetFieldText(side.cmpdat, complete ? PadText(WorkingDate(), 8) : std::string(8, ' '));
  if (!save.failed() && save.Write(side.docs, header.rec()) != 0) save.Fail();
  if (save.Commit() != 0) {
    header.putBack();
    return 0;
  }
  // Logged only once the save has been committed, so a failed adjustment leaves no entry from
  // here.
  WriteActivityLogKey(db, logEvent, number.c_str(), TrimmedRight(number).c_str());
  return 1;
}
