// The receipt picker of purchase returns and credit notes (41508, F6): the
// lines of the receiving document named in the order field in a
// multi-select list, a marked line's quantity, prices, item and location
// asked on "APRETMK"; the confirmation writes the lines and posts the
// document in one save.
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <QApplication>

#include "base/messages.h"
#include "base/resources.h"
#include "base/textutil.h"
#include "data/actlog.h"
#include "data/qvdata.h"
#include "data/recordlock.h"
#include "forms/custcheck.h"
#include "forms/subscreen_qt.h"
#include "grid/selectlist_qt.h"
#include "ledger/journal.h"
#include "payables/apcells.h"
#include "payables/apdocform_qt.h"
#include "payables/aplines.h"
#include "qvtable_aptrn.h"
#include "qvtable_stcrd.h"
#include "qvtable_stmas.h"
#include "shell/rights.h"
#include "stock/linecells.h"
#include "stock/stockio.h"
#include "stock/stockitems.h"
#include "stock/tradeside.h"

namespace {

constexpr int kMsgNotOnFile = 2;
constexpr int kReturnLineDialog = 1527;
constexpr int kCreditNoteLineDialog = 1531;
constexpr int kOldInvoiceDialog = 1526;
constexpr int kMaxPicks = 999;

// One marked received line; the list writes the record first.
struct ReturnPickEntry {
  int32_t rec;
  int32_t spare;
  double qty;
};

struct ReturnRun {
  CApDocForm* form = nullptr;
  ReturnPickEntry* entries = nullptr;
  bool creditNote = false;
  char backToStock = 'Y';  // the answer of the previous stock line
  std::map<long, ApReturnLinePick> values;
};
ReturnRun* g_run = nullptr;

int Layout(int dialog) { return ActiveResources().FindDialog(dialog) != nullptr ? dialog : 0; }

// The card line's buffer put back as stored: the sub-screen used it for
// work values (REMQTY holds the quantity to return).
void Reread(DATA4* cards, long rec) {
  d4changed(cards, 0);
  d4go(cards, rec);
}

int TakeReceivedLine(long rec) {
  ReturnRun& run = *g_run;
  CQVData* db = run.form->db;
  DATA4* cards = db->STCRD_data;
  if (d4go(cards, rec) != 0) return 0;
  STCRD_FLD* s = GetFldSTCRD(*db);
  const std::string item = FieldBytes(s->stkcod);
  SetReturnPickReceivedItem(item);
  const bool stockItem = !(SeekStockItem(db, item.c_str()) == 0 && f4ptr(GetFldSTMAS(*db)->stktyp)[0] >= '3');
  if (stockItem) f4assign(s->retstk, std::string(1, run.backToStock).c_str());
  if (run.creditNote) f4assign(s->disc, "");
  f4assignDouble(s->remqty, f4double(s->trnqty));
  ApplyStockLineDiscount(db);
  const int ok = RunSubScreen(*run.form, "APRETMK", Layout(run.creditNote ? kCreditNoteLineDialog : kReturnLineDialog),
                              nullptr, 0, nullptr, nullptr, 0) == 1;
  if (ok) {
    ApReturnLinePick pick;
    pick.lineRec = rec;
    pick.item = FieldBytes(s->stkcod);
    pick.qty = f4double(s->remqty);
    pick.price = f4double(s->unitpr);
    pick.factor = f4double(s->tfactor);
    pick.discount = f4double(s->discamt);
    pick.amount = f4double(s->trnval);
    pick.location = FieldBytes(s->loccod);
    pick.unit = FieldBytes(s->tqucod);
    pick.disc = FieldBytes(s->disc);
    pick.description = FieldBytes(s->stkdes);
    pick.backToStock = f4ptr(s->retstk)[0];
    pick.free = f4ptr(s->free)[0];
    pick.vatFlag = f4ptr(s->vatcod)[0];
    if (stockItem && (pick.backToStock == 'Y' || pick.backToStock == 'N')) run.backToStock = pick.backToStock;
    run.values[rec] = pick;
  }
  Reread(cards, rec);
  return ok;
}

int ReturnNotify(FormScreen*, int code, int index, int count) {
  if (g_run == nullptr || code != 13) return 1;
  const long rec = g_run->entries[index >= 0 ? index : count].rec;
  if (index >= 0) {
    g_run->values.erase(rec);
    return 1;
  }
  return TakeReceivedLine(rec);
}

}  // namespace

int CApDocForm::PickReceivedLines() {
  if (!IsApReturnKind(kind_) || GetMode() != 0 || IsNoRecord()) return 0;
  if (rights[kRightEdit] == 0 && rights[kRightAdd] == 0) return 0;
  if (BeforeEdit() != 1) return 0;
  APTRN_FLD* f = GetFldAPTRN(*db);
  const std::string receipt = FieldBytes(f->ponum);
  DATA4* docs = currentTable;
  DATA4* received = db->APTRNX_data;
  DATA4* cards = UseSTCRD(*db);
  const long docRec = d4recNo(docs);
  if (IsBlankText(receipt.c_str() + 2, 10) || received == nullptr || cards == nullptr ||
      LockRecord(docs, 0) != 0) {
    ReleaseDocumentLocks();
    return 0;
  }
  d4go(docs, docRec);
  const std::string header(d4record(docs), static_cast<size_t>(d4recWidth(docs)));
  int done = 0;
  // The old invoice's amount is confirmed first and kept over the pick.
  ShowRecord(0, 0);
  const bool asked = RunSubScreen(*this, "APRCVAMT", Layout(kOldInvoiceDialog), nullptr, 0, nullptr, nullptr, 0) == 1;
  const double invoiceAmount = f4double(f->rcvamt);
  const long receivedRec = d4recNo(received);
  TAG4* receivedTag = d4tagSelected(received);
  d4tagSelect(received, d4tag(received, "APTRN1"));
  const bool found = asked && d4seek(received, receipt.c_str()) == 0;
  if (asked && !found) ShowErrorBox(kMsgNotOnFile, TrimmedRight(receipt).c_str());
  std::vector<ApReturnLinePick> picks;
  const unsigned long long lockMark = d4lockMark();
  if (found && LockRecord(received, 0) == 0) {
    ReturnRun run;
    run.form = this;
    run.creditNote = kind_ == kApCreditNote;
    std::vector<ReturnPickEntry> entries(kMaxPicks);
    run.entries = entries.data();
    const long cardRec = d4recNo(cards);
    TAG4* cardTag = d4tagSelected(cards);
    FieldDesc desc;
    desc.name = "STKCOD";
    desc.width = 20;
    if (LookupDesc* lookup = LoadLookup(run.creditNote ? "APCNMK" : "APRETMK", desc, 1)) {
      if (lookup->keys != nullptr)
        for (int i = 0; i < lookup->keys->count; ++i) lookup->keys->keys[static_cast<size_t>(i)].prefix = receipt;
      lookup->form = this;
      g_run = &run;
      CMultiSelectDlg list(this);
      list.Setup(lookup, &ReturnNotify, reinterpret_cast<char*>(entries.data()),
                 static_cast<int>(sizeof(ReturnPickEntry)), kMaxPicks, 0);
      if (list.exec() == 1)
        for (int i = 0; i < list.ItemCount(); ++i) {
          auto it = run.values.find(list.ItemRecord(i));
          if (it != run.values.end()) picks.push_back(it->second);
        }
      g_run = nullptr;
      DeleteLookupHolder(desc);
    }
    d4tagSelect(cards, cardTag);
    if (cardRec > 0 && cardRec <= d4recCount(cards)) d4go(cards, cardRec);
    d4unlockAfter(received, lockMark);
  }
  d4tagSelect(received, receivedTag);
  if (receivedRec > 0 && receivedRec <= d4recCount(received)) d4go(received, receivedRec);
  // The document as it was until the save takes the picked lines.
  std::memcpy(d4record(docs), header.data(), header.size());
  d4changed(docs, 0);
  if (!picks.empty()) {
    // The lines written and the document posted in one save.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    LedgerSave save(db);
    if (WritePickedApReturnLines(db, kind_, picks) != 1) save.Fail();
    f4assignDouble(f->rcvamt, invoiceAmount);
    if (!save.failed()) {
      d4go(docs, docRec);
      f4assignDouble(f->rcvamt, invoiceAmount);
      if (EndApLines(db, kind_, snapshot_) != 1) save.Fail();
    }
    done = save.Commit() == 1 ? 1 : 0;
    QApplication::restoreOverrideCursor();
    // The command that picked logs the change under the right it asked.
    if (done == 1) snapshot_ = RememberApDocument(db, kind_, GetApDocVatRate(db));
  }
  if (done != 1) {
    std::memcpy(d4record(docs), header.data(), header.size());
    d4changed(docs, 0);
  }
  // A new document whose lines were to come from the picker and that took
  // none is kept as one saved on its own.
  KeepTradeDocWithoutLines(TradeSide::Payables, db);
  d4unlock(docs);
  ReleaseDocumentLocks();
  d4go(docs, docRec);
  ShowRecord(0, 0);
  return done;
}
