// The order picker of cash and credit purchases (41501, F6): the open
// lines of the referenced purchase order in a multi-select list, a marked
// line's quantity, price and location asked on "APRCVMKX", F6 every open
// line at one location asked on "APRCVMKY"; the confirmation receives the
// lines and posts the document in one save.
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <QApplication>

#include "base/messages.h"
#include "base/resources.h"
#include "base/rounding.h"
#include "base/textutil.h"
#include "data/filter.h"
#include "data/qvdata.h"
#include "data/recordlock.h"
#include "data/runno.h"
#include "forms/custcheck.h"
#include "forms/subscreen_qt.h"
#include "grid/selectlist_qt.h"
#include "ledger/journal.h"
#include "payables/apdocform_qt.h"
#include "payables/aplines.h"
#include "payables/aplists.h"
#include "qvtable_aptrn.h"
#include "qvtable_isfld.h"
#include "qvtable_popr.h"
#include "qvtable_poprit.h"
#include "stock/pickcells.h"
#include "stock/stockio.h"
#include "stock/stockitems.h"
#include "stock/tradeside.h"

namespace {

constexpr int kOrderLineDialog = 1511;
constexpr int kOrderLineVatDialog = 1512;  // with the line's VAT flag: series with VAT by line
constexpr int kWholeOrderDialog = 1513;
constexpr int kMaxPicks = 999;

// One marked order line; the list writes the record first.
struct OrderPickEntry {
  int32_t rec;
  int32_t spare;
  double qty;
};

struct OrderRun {
  CApDocForm* form = nullptr;
  OrderPickEntry* entries = nullptr;
  std::string order;
  std::map<long, ApOrderLinePick> values;
  bool wholeOrder = false;
};
OrderRun* g_run = nullptr;

int Layout(int dialog) { return ActiveResources().FindDialog(dialog) != nullptr ? dialog : 0; }

// The document type's location, else "01  ".
std::string TypeLocation(CApDocForm& form) {
  CQVData* db = form.db;
  std::string type;
  if (SeekRunningNumber(db, form.Settings().docType, nullptr) == 0 && db->ISRUN_data != nullptr)
    if (FIELD4* f = d4field(db->ISRUN_data, "LOCCOD")) type = FieldBytes(f);
  return IsBlank(type) ? std::string("01  ") : type;
}

int OpenOrderLine(void* data) {
  DATA4* lines = static_cast<DATA4*>(data);
  return CompareQuantities(f4double(d4field(lines, "REMQTY")), 0) > 0 ? x4keep : x4skipRecord;
}

// A marked line: the quantity to receive (its outstanding quantity at
// first, in CANQTY as a work value), price, discount, location and
// description asked; the line is read again afterwards, nothing stored.
int TakeOrderLine(long rec) {
  OrderRun& run = *g_run;
  CQVData* db = run.form->db;
  DATA4* lines = db->POPRIT_data;
  if (d4go(lines, rec) != 0) return 0;
  POPRIT_FLD* it = GetFldPOPRIT(*db);
  SeekStockItem(db, FieldBytes(it->stkcod).c_str());
  SetPickRowMaximum(f4double(it->remqty));
  f4assignDouble(it->canqty, f4double(it->remqty));
  if (IsBlank(FieldBytes(it->loccod))) f4assign(it->loccod, TypeLocation(*run.form).c_str());
  const int ok =
      RunSubScreen(*run.form, "APRCVMKX", Layout(run.form->Settings().lineVatFromItem ? kOrderLineVatDialog : kOrderLineDialog),
                   nullptr, 0, nullptr, nullptr, 0) == 1;
  if (ok) {
    ApOrderLinePick pick;
    pick.lineRec = rec;
    pick.qty = f4double(it->canqty);
    pick.price = f4double(it->unitpr);
    pick.disc = FieldBytes(it->disc);
    pick.location = FieldBytes(it->loccod);
    pick.description = FieldBytes(it->stkdes);
    pick.vatFlag = f4ptr(it->itemvat)[0];
    run.values[rec] = pick;
  }
  d4go(lines, rec);
  return ok;
}

// F6: every open line of the order, at its own location or the one asked.
int TakeWholeOrder(OrderRun& run) {
  CQVData* db = run.form->db;
  ISFLD_FLD* w = GetFldISFLD(*db);
  f4assign(w->loccod1, TypeLocation(*run.form).c_str());
  if (RunSubScreen(*run.form, "APRCVMKY", Layout(kWholeOrderDialog), nullptr, 0, nullptr, nullptr, 0) != 1) return 0;
  run.values.clear();
  for (const ApOrderLinePick& pick : AllOpenApOrderLines(db, run.order.c_str(), FieldBytes(w->loccod1).c_str()))
    run.values[pick.lineRec] = pick;
  run.wholeOrder = true;
  return run.values.empty() ? 0 : 1;
}

int OrderNotify(FormScreen*, int code, int index, int count) {
  if (g_run == nullptr) return 1;
  if (code == 117) return TakeWholeOrder(*g_run);
  if (code != 13) return 1;
  const long rec = g_run->entries[index >= 0 ? index : count].rec;
  if (index >= 0) {
    g_run->values.erase(rec);
    return 1;
  }
  return TakeOrderLine(rec);
}

}  // namespace

int CApDocForm::PickOrderLines() {
  if ((kind_ != kApCashPurchase && kind_ != kApCreditPurchase) || GetMode() != 0 || IsNoRecord()) return 0;
  if (rights[kRightEdit] == 0 && rights[kRightAdd] == 0) return 0;
  if (BeforeEdit() != 1) return 0;
  // "..." in the order number: the supplier's orders listed first; the
  // one chosen goes into the document.
  if (FieldBytes(GetFldAPTRN(*db)->ponum).compare(2, 3, "...") == 0 && ChooseListedOrder() != 1) {
    ReleaseDocumentLocks();
    return 0;
  }
  const std::string order = FieldBytes(GetFldAPTRN(*db)->ponum);
  if (IsBlankText(order.c_str() + 2, 10) || CheckApPickOrder(db) != 1) {
    ReleaseDocumentLocks();
    return 0;
  }
  DATA4* docs = currentTable;
  const long docRec = d4recNo(docs);
  DATA4* orders = UsePOPR(*db);
  DATA4* lines = UsePOPRIT(*db);
  if (orders == nullptr || lines == nullptr || LockRecord(docs, 0) != 0) {
    ReleaseDocumentLocks();
    return 0;
  }
  d4go(docs, docRec);
  OrderRun run;
  run.form = this;
  run.order = order;
  std::vector<OrderPickEntry> entries(kMaxPicks);
  run.entries = entries.data();
  std::vector<ApOrderLinePick> picks;
  TAG4* lineTag = d4tagSelected(lines);
  d4tagSelect(lines, d4tag(lines, "POPRIT1"));
  SetDbfFilter(lines, &OpenOrderLine, lines);
  FieldDesc desc;
  desc.name = "STKCOD";
  desc.width = 20;
  if (LookupDesc* lookup = LoadLookup("APRCVMK", desc, 1)) {
    if (lookup->keys != nullptr)
      for (int i = 0; i < lookup->keys->count; ++i) lookup->keys->keys[static_cast<size_t>(i)].prefix = order;
    lookup->form = this;
    g_run = &run;
    CMultiSelectDlg list(this);
    list.Setup(lookup, &OrderNotify, reinterpret_cast<char*>(entries.data()), static_cast<int>(sizeof(OrderPickEntry)),
               kMaxPicks, 1);
    if (list.exec() == 1) {
      if (run.wholeOrder) {
        for (const auto& [rec, pick] : run.values) picks.push_back(pick);
      } else {
        for (int i = 0; i < list.ItemCount(); ++i) {
          auto it = run.values.find(list.ItemRecord(i));
          if (it != run.values.end()) picks.push_back(it->second);
        }
      }
    }
    g_run = nullptr;
    DeleteLookupHolder(desc);
  }
  SetDbfFilter(lines, nullptr, nullptr);
  d4tagSelect(lines, lineTag);
  d4go(docs, docRec);
  int done = 0;
  if (!picks.empty()) {
    // The lines received and the document posted in one save.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    LedgerSave save(db);
    if (WritePickedApOrderLines(db, kind_, picks) != 1) save.Fail();
    if (!save.failed()) {
      d4go(docs, docRec);
      if (EndApLines(db, kind_, snapshot_) != 1) save.Fail();
    }
    done = save.Commit() == 1 ? 1 : 0;
    QApplication::restoreOverrideCursor();
    if (done == 1) snapshot_ = RememberApDocument(db, kind_, GetApDocVatRate(db));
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

int CApDocForm::ChooseListedOrder() {
  FieldDesc* field = FindField("PONUM");
  DATA4* docs = currentTable;
  if (field == nullptr || docs == nullptr) return 0;
  std::string chosen;
  CallbackCall call;
  call.form = this;
  call.desc = field;
  call.text = &chosen;
  if (poprsl(call) != 1 || IsBlankText(chosen.c_str(), static_cast<int>(chosen.size()))) return 0;
  const long rec = d4recNo(docs);
  const unsigned long long mark = d4lockMark();
  if (LockRecord(docs, 0) != 0) return 0;
  d4go(docs, rec);
  f4assign(GetFldAPTRN(*db)->ponum, chosen.c_str());
  const int written = StockWrite(docs) == 0 ? 1 : 0;
  d4unlockAfter(docs, mark);
  d4go(docs, rec);
  return written;
}

int vrcvmk_remqty(CallbackCall& call) {
  if (call.form == nullptr || call.form->db == nullptr || call.text == nullptr) return 0;
  CQVData* db = call.form->db;
  const double qty = std::atof(call.text->c_str());
  if (CompareQuantities(qty, PickRowMaximum()) > 0) {
    ShowErrorBox(kMsgPickAboveOutstanding, GetCompanyQuantityDecimals(), PickRowMaximum());
    return 0;
  }
  if (ScreenCallback notZero = call.form->ResolveCallback("notzero"))
    if (notZero(call) != 1) return 0;
  f4assignDouble(GetFldPOPRIT(*db)->canqty, qty);
  return 1;
}

int vrcvmk_free(CallbackCall& call) {
  if (call.form == nullptr || call.form->db == nullptr) return 0;
  return TakePickedFreeMark(call, PickedLineFieldsOf(GetFldPOPRIT(*call.form->db)));
}
