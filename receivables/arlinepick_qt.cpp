// The invoice-lines and order-lines pickers of the sales documents (see
// arlinepick_qt.h).
#include "receivables/arlinepick_qt.h"

#include <QTimer>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "base/messages.h"
#include "base/resources.h"
#include "base/rounding.h"
#include "base/textutil.h"
#include "data/actlog.h"
#include "data/company.h"
#include "data/filter.h"
#include "data/qvdata.h"
#include "data/recordlock.h"
#include "data/runno.h"
#include "data/tableplace.h"
#include "forms/codetable.h"
#include "forms/subscreen_qt.h"
#include "grid/selectlist_qt.h"
#include "ledger/journal.h"
#include "qvtable_artrn.h"
#include "qvtable_isfld.h"
#include "qvtable_istab.h"
#include "qvtable_oeso.h"
#include "qvtable_oesoit.h"
#include "qvtable_stcrd.h"
#include "qvtable_stloc.h"
#include "qvtable_stmas.h"
#include "qvtable_stmin.h"
#include "receivables/ardocform_qt.h"
#include "receivables/ardocheader_qt.h"
#include "receivables/arlines.h"
#include "receivables/arpickers.h"
#include "receivables/arrcppick_qt.h"
#include "shell/rights.h"
#include "stock/itemfiles.h"
#include "stock/linecells.h"
#include "stock/pickcells.h"
#include "stock/recalc.h"
#include "stock/stockio.h"
#include "stock/stockitems.h"
#include "stock/tradeside.h"

namespace {

constexpr int kMsgNotOnFile = 2;
constexpr int kReturnDialog = 2526;
constexpr int kDebitNoteDialog = 2530;
constexpr int kOrderLineDialog = 2511;
constexpr int kOrderLineDialogPlain = 2512;  // without the description
constexpr int kWholeOrderDialog = 2513;
constexpr int kMaxPicks = 999;
constexpr int kEntrySize = 4;  // the record number; the values are kept aside
constexpr int kKeyShowRow = 135;  // a row shown: its picked quantity in the work column

int Layout(int dialog) { return ActiveResources().FindDialog(dialog) != nullptr ? dialog : 0; }
std::string QtyText(double qty) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", GetCompanyQuantityDecimals(), qty);
  return text;
}

// The buffer of a table put back as stored: a sub-screen used it for work
// values.
void Reread(DATA4* d, long record) {
  d4changed(d, 0);
  if (record > 0) d4go(d, record);
}

// The document in edit mode for a pick: locked, its edit checks passed.
// Ended, it goes back to browse mode and lets go.
class PickEdit {
 public:
  explicit PickEdit(CArDocForm& form) : form_(form) {
    DATA4* docs = form.currentTable;
    if (docs == nullptr || d4recNo(docs) < 1 || d4eof(docs) || LockRecord(docs, 0) != 0) return;
    d4go(docs, d4recNo(docs));
    locked_ = true;
    form.SetMode(2);
    if (form.BeforeEdit() != 1) return;
    ok_ = true;
  }
  ~PickEdit() {
    // A new document handed to the picker that took no line is kept as
    // one saved on its own.
    if (locked_) KeepTradeDocWithoutLines(TradeSide::Receivables, form_.db);
    if (!posted_) {
      form_.ReleaseDocumentLocks();
      UnlockJournal(form_.db);
    }
    if (locked_) d4unlock(form_.currentTable);
    form_.SetMode(0);
    // Lines written and posted show in their grids (and the VAT they
    // carry in its own) at once.
    form_.ShowRecord(0, posted_ ? 1 : 0);
  }
  PickEdit(const PickEdit&) = delete;
  PickEdit& operator=(const PickEdit&) = delete;
  bool ok() const { return ok_; }
  // The lines written: the document spread, checked and posted as when line
  // entry ends.
  int Post() {
    posted_ = true;
    // The command that picked logs the change under the right it asked.
    return EndArLines(form_.Posting());
  }

 private:
  CArDocForm& form_;
  bool locked_ = false;
  bool ok_ = false;
  bool posted_ = false;
};

// The document type's default location (ISRUN LOCCOD), blank when none.
std::string TypeLocation(CArDocForm& form) {
  CQVData* db = form.db;
  if (SeekRunningNumber(db, form.Settings().docType, nullptr) != 0 || db->ISRUN_data == nullptr) return "";
  FIELD4* f = d4field(db->ISRUN_data, "LOCCOD");
  return f != nullptr ? FieldBytes(f) : std::string();
}

// A line's own location, else the document type's, else "01  ".
std::string DefaultLocation(CArDocForm& form, const std::string& own) {
  if (!IsBlank(own)) return own;
  const std::string type = TypeLocation(form);
  return IsBlank(type) ? std::string("01  ") : type;
}

// --- Invoice lines -----------------------------------------------------------

struct ReturnRun {
  CArDocForm* form = nullptr;
  char* items = nullptr;
  bool debitNote = false;
  char backToStock = 'Y';  // the answer of the previous stock line
  std::map<long, ReturnLinePick> values;
};
ReturnRun* g_return = nullptr;

// A line picked for return: its values on the sub-screen.
int TakeReturnLine(long rec) {
  ReturnRun& run = *g_return;
  CQVData* db = run.form->db;
  DATA4* cards = db->STCRD_data;
  if (d4go(cards, rec) != 0) return 0;
  STCRD_FLD* s = GetFldSTCRD(*db);
  const std::string item = FieldBytes(s->stkcod);
  const bool stockItem = !(SeekStockItem(db, item.c_str()) == 0 && f4ptr(GetFldSTMAS(*db)->stktyp)[0] >= '3');
  f4assign(s->retstk, stockItem ? std::string(1, run.backToStock).c_str() : "N");
  if (run.debitNote) f4assign(s->disc, "");
  // Goods come back to the document type's location when it has one.
  if (const std::string type = TypeLocation(*run.form); !IsBlank(type)) f4assign(s->loccod, type.c_str());
  // The quantity to return starts at the quantity invoiced.
  f4assignDouble(s->remqty, f4double(s->trnqty));
  ApplyStockLineDiscount(db);
  const int ok = RunSubScreen(*run.form, "ARRETMK", Layout(run.debitNote ? kDebitNoteDialog : kReturnDialog), nullptr,
                              0, nullptr, nullptr, 0) == 1;
  if (ok) {
    ReturnLinePick pick;
    pick.lineRec = rec;
    pick.qty = f4double(s->remqty);
    pick.price = f4double(s->unitpr);
    pick.factor = f4double(s->tfactor);
    pick.amount = f4double(s->trnval);
    pick.backToStock = f4ptr(s->retstk)[0] == 'Y';
    pick.location = FieldBytes(s->loccod);
    pick.unit = FieldBytes(s->tqucod);
    pick.disc = FieldBytes(s->disc);
    pick.description = FieldBytes(s->stkdes);
    pick.free = f4ptr(s->free)[0] == 'Y';
    pick.vatFlag = f4ptr(s->vatcod)[0];
    if (stockItem) run.backToStock = pick.backToStock ? 'Y' : 'N';
    run.values[rec] = pick;
  }
  Reread(cards, rec);
  return ok;
}

// The row's record in the list's buffer shows the quantity picked, 0 for a
// row not picked; the buffer only, never stored.
template <typename Pick>
void ShowPickedQty(DATA4* d, FIELD4* work, const char* items, int index, const std::map<long, Pick>& values) {
  double qty = 0;
  if (index >= 0) {
    int32_t rec = 0;
    std::memcpy(&rec, items + static_cast<size_t>(index) * kEntrySize, sizeof rec);
    if (auto it = values.find(rec); it != values.end()) qty = it->second.qty;
  }
  f4assignDouble(work, qty);
  d4changed(d, 0);
}

int ReturnNotify(FormScreen*, int code, int index, int count) {
  if (g_return == nullptr) return 1;
  if (code == kKeyShowRow) {
    CQVData* db = g_return->form->db;
    ShowPickedQty(db->STCRD_data, GetFldSTCRD(*db)->remqty, g_return->items, index, g_return->values);
    return 1;
  }
  if (code != 13) return 1;
  int32_t rec = 0;
  std::memcpy(&rec, g_return->items + static_cast<size_t>(index >= 0 ? index : count) * kEntrySize, sizeof rec);
  if (index >= 0) {
    g_return->values.erase(rec);
    return 1;
  }
  return TakeReturnLine(rec);
}

// --- Order lines -------------------------------------------------------------

struct OrderRun {
  CArDocForm* form = nullptr;
  char* items = nullptr;
  bool quotationWithoutDays = false;
  bool wholeOrder = false;
  std::map<long, OrderLinePick> values;
};
OrderRun* g_order = nullptr;

// Order lines with something left to deliver.
int OpenOrderLine(void* data) {
  auto* d = static_cast<DATA4*>(data);
  return CompareQuantities(f4double(d4field(d, "REMQTY")), 0) > 0 ? x4keep : x4skipRecord;
}


int TakeOrderLine(long rec) {
  OrderRun& run = *g_order;
  CQVData* db = run.form->db;
  DATA4* lines = db->OESOIT_data;
  if (d4go(lines, rec) != 0) return 0;
  OESOIT_FLD* it = GetFldOESOIT(*db);
  SeekStockItem(db, FieldBytes(it->stkcod).c_str());
  // The sub-screen's work values: the most that may go in ORDQTY, the
  // quantity to deliver in CANQTY; neither is stored.
  SetPickRowMaximum(f4double(it->remqty));
  f4assignDouble(it->ordqty, f4double(it->remqty));
  f4assignDouble(it->canqty, f4double(it->remqty));
  f4assign(it->loccod, DefaultLocation(*run.form, FieldBytes(it->loccod)).c_str());
  // The description is offered only where the company lets sales lines
  // carry their own, as on the set picker.
  const int dialog = Company().salesItemNamesEditable ? kOrderLineDialog : kOrderLineDialogPlain;
  const int ok = RunSubScreen(*run.form, "ARIVCMKX", Layout(dialog), nullptr, 0, nullptr, nullptr, 0) == 1;
  if (ok) {
    OrderLinePick pick;
    pick.lineRec = rec;
    pick.qty = f4double(it->canqty);
    pick.price = f4double(it->unitpr);
    pick.disc = FieldBytes(it->disc);
    pick.location = FieldBytes(it->loccod);
    pick.description = FieldBytes(it->stkdes);
    pick.free = f4ptr(it->free)[0] == 'Y';
    run.values[rec] = pick;
  }
  Reread(lines, rec);
  return ok;
}

// The item's stock at the location on the document date against the base
// quantity: the item's shortage rule decides. 1 take the line.
int StockAllows(CQVData* db, const std::string& item, const std::string& location, double baseQty, int shortMessage,
                double* onHandOut = nullptr) {
  double onHand = 0, value = 0;
  const std::string date = FieldBytes(GetFldARTRN(*db)->docdat);
  const int answer =
      GetItemStockQty(db, PadText(item, 20).c_str(), PadText(location, 4).c_str(), date.c_str(), &onHand, &value);
  if (answer > 0) {
    ShowErrorBox(answer);
    return 0;
  }
  if (answer < 0) return 0;
  if (onHandOut != nullptr) *onHandOut = onHand;
  if (CompareQuantities(baseQty, onHand) <= 0) return 1;
  SeekStockItem(db, PadText(item, 20).c_str());
  char policy = f4ptr(GetFldSTMAS(*db)->negallow)[0];
  if (policy == ' ' || policy == '\0') policy = Company().negativeStockPolicy;
  const std::string shownItem = TrimmedRight(item), shownLocation = TrimmedRight(location);
  if (policy == 'A') {
    SetAuthorizingUser(SessionUserId());
    return AskAuthorization(db, Company().negativeStockLevel, kMsgAuthoriseShortage, shownItem.c_str(),
                            shownLocation.c_str()) == 0;
  }
  if (policy == 'N') {
    if (shortMessage == kMsgWholeOrderShort)
      ShowErrorBox(kMsgWholeOrderShort, shownItem.c_str());
    else
      ShowErrorBox(kMsgOrderLineShort, QtyText(onHand).c_str());
    return 0;
  }
  ShowWarningBox(kMsgStockShort);
  return 1;
}

// The company's reorder warning: the item's stock at the location, on order
// in, less what is held for orders and less delivered (base units), against
// its minimum and safety stock as of the document date.
void WarnBelowReorder(CQVData* db, const std::string& item, const std::string& location, double onHand,
                      double delivered, const std::string& unitCode, int message) {
  if (!Company().warnBelowReorder || db->ISFLD_data == nullptr) return;
  f4assign(GetFldISFLD(*db)->asdate, FieldBytes(GetFldARTRN(*db)->docdat).c_str());
  if (FindItemLocation(db, PadText(item, 20).c_str(), PadText(location, 4).c_str()) != 0) return;
  const char* found = FindStockMinRecord(db);
  if (found == nullptr || found[0] != ':') return;
  STLOC_FLD* l = GetFldSTLOC(*db);
  STMIN_FLD* mn = GetFldSTMIN(*db);
  const double left = onHand + f4double(l->locreo) - f4double(l->locres) - delivered;
  if (CompareQuantities(left, f4double(mn->minqty) + f4double(mn->safeqty)) >= 0) return;
  std::string unit = Trimmed(unitCode);
  if (!unit.empty() && SeekCodeEntry(db, "20", unit.c_str()) == 0)
    unit = Trimmed(FieldBytes(SessionLanguage() == 'E' ? GetFldISTAB(*db)->typdes2 : GetFldISTAB(*db)->typdes));
  ShowWarningBox(message, TrimmedRight(item).c_str(), QtyText(left).c_str(), unit.c_str(),
                 QtyText(f4double(mn->minqty)).c_str(), QtyText(f4double(mn->safeqty)).c_str());
}

// F6: every open line of the order at its own location or the one asked.
int DeliverWholeOrder(OrderRun& run) {
  CQVData* db = run.form->db;
  ISFLD_FLD* w = GetFldISFLD(*db);
  f4assign(w->loccod1, DefaultLocation(*run.form, "").c_str());
  if (RunSubScreen(*run.form, "ARIVCMKY", Layout(kWholeOrderDialog), nullptr, 0, nullptr, nullptr, 0) != 1) return 0;
  const std::string asked = FieldBytes(w->loccod1);
  DATA4* lines = db->OESOIT_data;
  OESOIT_FLD* it = GetFldOESOIT(*db);
  run.values.clear();
  std::vector<long> records;
  const std::string order = FieldBytes(GetFldOESO(*db)->sonum);
  for (int rc = SeekDbf(lines, order.c_str()); rc >= 0 && !d4eof(lines) && FieldBytes(it->sonum) == order;
       rc = SkipDbf(lines, 1))
    records.push_back(d4recNo(lines));
  for (long rec : records) {
    d4go(lines, rec);
    const std::string location = IsBlank(FieldBytes(it->loccod)) ? asked : FieldBytes(it->loccod);
    const double qty = f4double(it->remqty);
    double onHand = 0;
    if (!StockAllows(db, FieldBytes(it->stkcod), location, qty * f4double(it->tfactor), kMsgWholeOrderShort, &onHand))
      continue;
    WarnBelowReorder(db, FieldBytes(it->stkcod), location, onHand, qty * f4double(it->tfactor), FieldBytes(it->tqucod),
                     kMsgWholeOrderBelowReorder);
    d4go(lines, rec);
    OrderLinePick pick;
    pick.lineRec = rec;
    pick.qty = qty;
    pick.price = f4double(it->unitpr);
    pick.disc = FieldBytes(it->disc);
    pick.location = location;
    pick.description = FieldBytes(it->stkdes);
    pick.free = f4ptr(it->free)[0] == 'Y';
    run.values[rec] = pick;
  }
  run.wholeOrder = true;
  return run.values.empty() ? 0 : 1;
}

int OrderNotify(FormScreen*, int code, int index, int count) {
  if (g_order == nullptr) return 1;
  if (code == 117) return DeliverWholeOrder(*g_order);
  if (code == kKeyShowRow) {
    CQVData* db = g_order->form->db;
    ShowPickedQty(db->OESOIT_data, GetFldOESOIT(*db)->canqty, g_order->items, index, g_order->values);
    return 1;
  }
  if (code != 13) return 1;
  int32_t rec = 0;
  std::memcpy(&rec, g_order->items + static_cast<size_t>(index >= 0 ? index : count) * kEntrySize, sizeof rec);
  if (index >= 0) {
    g_order->values.erase(rec);
    return 1;
  }
  return TakeOrderLine(rec);
}

}  // namespace

int PickInvoiceLinesIntoReturn(CArDocForm& form) {
  const ArDocKind kind = form.Kind();
  if (kind != kArDebitNote && kind != kArCreditNote) return 0;
  PickEdit edit(form);
  if (!edit.ok()) return 0;
  CQVData* db = form.db;
  DATA4* docs = form.currentTable;
  ARTRN_FLD* f = GetFldARTRN(*db);
  const std::string invoice = FieldBytes(f->sonum);
  if (IsBlank(invoice)) return 0;
  // The old invoice's value is confirmed before its lines are offered,
  // unless the header was just saved with it.
  form.ShowRecord(0, 0);
  if (!form.pickerPending &&
      RunSubScreen(form, kInvoiceValueScreen, Layout(kInvoiceValueDialog), nullptr, 0, nullptr, nullptr, 0) != 1)
    return 0;
  const double invoiceValue = f4double(f->ivcamt);
  std::vector<ReturnLinePick> picks;
  {
    // The document the form shows, kept while a picker moves ARTRN about.
    TablePlace kept(docs, TablePlace::kBuffer | TablePlace::kOnlyWhenAsked);
    d4tagSelect(docs, d4tag(docs, "ARTRN1"));
    const bool found = d4seek(docs, invoice.c_str()) == 0;
    kept.PutBack();
    if (!found) {
      ShowErrorBox(kMsgNotOnFile, TrimmedRight(invoice).c_str());
      return 0;
    }
    DATA4* cards = UseSTCRD(*db);
    TablePlace cardsKept(cards, TablePlace::kPosition | TablePlace::kOnlyWhenAsked);
    ReturnRun run;
    run.form = &form;
    run.debitNote = kind == kArDebitNote;
    std::vector<char> items(static_cast<size_t>(kEntrySize) * kMaxPicks, 0);
    run.items = items.data();
    FieldDesc desc;
    desc.name = "STKCOD";
    desc.width = 20;
    if (LookupDesc* lookup = form.LoadLookup(run.debitNote ? "ARDNMK" : "ARRETMK", desc, 1)) {
      if (lookup->keys != nullptr)
        for (int i = 0; i < lookup->keys->count; ++i) lookup->keys->keys[static_cast<size_t>(i)].prefix = invoice;
      g_return = &run;
      CMultiSelectDlg list(nullptr);
      list.Setup(lookup, &ReturnNotify, items.data(), kEntrySize, kMaxPicks, 0);
      if (list.exec() == 1)
        for (int i = 0; i < list.ItemCount(); ++i) {
          auto it = run.values.find(list.ItemRecord(i));
          if (it != run.values.end()) picks.push_back(it->second);
        }
      g_return = nullptr;
      form.DeleteLookupHolder(desc);
    }
    cardsKept.PutBack();
    kept.PutBack();
  }
  if (picks.empty()) return 0;
  if (WritePickedReturnLines(form.Posting(), picks) != 1) return 0;
  f4assignDouble(f->ivcamt, invoiceValue);
  return edit.Post();
}

int PickOrderLinesIntoInvoice(CArDocForm& form) {
  const ArDocKind kind = form.Kind();
  if (kind != kArCashSale && kind != kArCreditSale) return 0;
  PickEdit edit(form);
  if (!edit.ok()) return 0;
  CQVData* db = form.db;
  std::string order = FieldBytes(GetFldARTRN(*db)->sonum);
  if (IsBlank(order)) return 0;
  // "..." after the series: the order is chosen from the page field's list
  // and kept as the document's order.
  if (order.size() >= 5 && order.compare(2, 3, "...") == 0) {
    FieldDesc* field = form.FindField("SONUM");
    if (field == nullptr || field->selectList == nullptr) return 0;
    std::string chosen = order;
    CallbackCall call;
    call.text = &chosen;
    call.field = field->field;
    call.form = &form;
    call.desc = field;
    if (field->selectList(call) != 1) return 0;
    order = PadText(chosen, order.size());
    if (order.compare(2, 3, "...") == 0 || IsBlank(order)) return 0;
    f4assign(GetFldARTRN(*db)->sonum, order.c_str());
    form.ShowRecord(0, 0);
  }
  DATA4* orders = UseOESO(*db);
  DATA4* lines = UseOESOIT(*db);
  if (orders == nullptr || lines == nullptr) return 0;
  d4tagSelect(orders, d4tag(orders, "OESO1"));
  if (d4seek(orders, order.c_str()) != 0) {
    ShowErrorBox(kMsgNotOnFile, TrimmedRight(order).c_str());
    return 0;
  }
  OESO_FLD* o = GetFldOESO(*db);
  if (f4ptr(o->docstat)[0] == 'C') {
    ShowErrorBox(kMsgOrderCancelled, TrimmedRight(order).c_str());
    return 0;
  }
  if (LockRecord(orders, 0) != 0) return 0;
  d4go(orders, d4recNo(orders));
  OrderRun run;
  run.form = &form;
  run.quotationWithoutDays = f4ptr(o->rectyp)[0] == '5' && f4double(o->paytrm) < 1;
  std::vector<char> items(static_cast<size_t>(kEntrySize) * kMaxPicks, 0);
  run.items = items.data();
  std::vector<OrderLinePick> picks;
  TAG4* lineTag = d4tagSelected(lines);
  d4tagSelect(lines, d4tag(lines, "OESOIT1"));
  SetDbfFilter(lines, &OpenOrderLine, lines);
  FieldDesc desc;
  desc.name = "STKCOD";
  desc.width = 20;
  if (LookupDesc* lookup = form.LoadLookup("ARIVCMK", desc, 1)) {
    if (lookup->keys != nullptr)
      for (int i = 0; i < lookup->keys->count; ++i) lookup->keys->keys[static_cast<size_t>(i)].prefix = order;
    g_order = &run;
    CMultiSelectDlg list(nullptr);
    list.Setup(lookup, &OrderNotify, items.data(), kEntrySize, kMaxPicks, 1);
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
    g_order = nullptr;
    form.DeleteLookupHolder(desc);
  }
  SetDbfFilter(lines, nullptr, nullptr);
  d4tagSelect(lines, lineTag);
  d4unlock(orders);
  if (picks.empty()) return 0;
  // The lines and the order's state in one save, then the document posted.
  if (WritePickedOrderLines(form.Posting(), picks, form.Posting().altForm) != 1) return 0;
  return edit.Post();
}

bool RunArPickerCommand(CArDocForm& form, int command) {
  const ArDocKind kind = form.Kind();
  const bool sale = kind == kArCashSale || kind == kArCreditSale;
  const bool note = kind == kArDebitNote || kind == kArCreditNote;
  // A pick that wrote is a change of the document, logged under the right
  // the command asks.
  if (command == kCmdArPickAfterAdd) {
    if (kind != kArReceipt || form.GetMode() != 0) return true;
    form.SetMode(2);
    const int picked = PickOutstandingDocuments(form);
    form.SetMode(0);
    form.ShowRecord(0, 0);
    if (picked == 1) form.LogWritingCommand(command);
    return true;
  }
  if (form.GetMode() != 0) return false;
  if ((command == kCmdArPickOrderLines || command == kCmdArPickKey) && sale) {
    const int picked = PickOrderLinesIntoInvoice(form);
    form.pickerPending = false;
    if (picked == 1) form.LogWritingCommand(command);
    return true;
  }
  if ((command == kCmdArPickInvoiceLines || command == kCmdArPickKey) && note) {
    const int picked = PickInvoiceLinesIntoReturn(form);
    form.pickerPending = false;
    if (picked == 1) form.LogWritingCommand(command);
    return true;
  }
  return false;
}

int vivcmk_remqty(CallbackCall& call) {
  if (call.form == nullptr || call.form->db == nullptr || call.text == nullptr) return 0;
  CQVData* db = call.form->db;
  OESOIT_FLD* it = GetFldOESOIT(*db);
  const double qty = std::atof(call.text->c_str());
  const bool quotationWithoutDays = g_order != nullptr && g_order->quotationWithoutDays;
  if (!quotationWithoutDays && CompareQuantities(qty, PickRowMaximum()) > 0) {
    ShowErrorBox(kMsgAboveRemaining, QtyText(PickRowMaximum()).c_str());
    return 0;
  }
  if (ScreenCallback notZero = call.form->ResolveCallback("notzero"))
    if (notZero(call) != 1) return 0;
  double onHand = 0;
  if (!StockAllows(db, FieldBytes(it->stkcod), FieldBytes(it->loccod), qty * f4double(it->tfactor), kMsgOrderLineShort, &onHand))
    return 0;
  WarnBelowReorder(db, FieldBytes(it->stkcod), FieldBytes(it->loccod), onHand, 0, FieldBytes(it->tqucod), kMsgOrderLineBelowReorder);
  f4assignDouble(it->canqty, qty);
  return 1;
}

int vivcmk_free(CallbackCall& call) {
  if (call.form == nullptr || call.form->db == nullptr) return 0;
  return TakePickedFreeMark(call, PickedLineFieldsOf(GetFldOESOIT(*call.form->db)));
}
