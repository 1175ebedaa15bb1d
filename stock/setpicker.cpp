// Set-component pickers of the sales document, sales order, purchase order
// and payables receipt, and the stock check of the sales details screen.
#include "stock/setpicker.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/discount.h"
#include "base/messages.h"
#include "base/rounding.h"
#include "base/textutil.h"
#include "data/company.h"
#include "data/filter.h"
#include "data/qvdata.h"
#include "data/writescope.h"
#include "forms/screendef.h"
#include "forms/sharedcallbacks.h"
#include "qvtable_artrn.h"
#include "qvtable_isfld.h"
#include "qvtable_oeso.h"
#include "qvtable_oesoit.h"
#include "qvtable_popr.h"
#include "qvtable_poprit.h"
#include "qvtable_stbom.h"
#include "qvtable_stcrd.h"
#include "qvtable_stloc.h"
#include "qvtable_stmas.h"
#include "qvtable_stmin.h"
#include "stock/itemfiles.h"
#include "stock/stockio.h"
#include "stock/stockitems.h"
#include "data/tableplace.h"

namespace {

// What differs between the four documents.
struct Twin {
  SetPickerKind kind;
  // The lookup list loaded for the field; screen is the details form opened from it. The two names
  // differ for the sales order.
  const char* list;
  const char* screen;
  // Details dialog used when the company lets item names be edited; the next one is used when it
  // does not.
  int dialogWithDescription;
  int dialogPlain;
  bool withCallbacks;
  bool priced;
  // The line table: its fields by name.
  const char* qtyField;
  // Tag of the line table under which the free line number is searched.
  const char* lineTag;
};

// The rows must stand in the order of the SetPickerKind values, because TwinOf uses the kind as
// the index.
const Twin kTwins[] = {
    {SetPickerKind::Sales, "ARBOMMK", "ARBOMMK", 2514, 2515, true, true, "TRNQTY", "STCRD3"},
    {SetPickerKind::SalesOrder, "STBOMMK", "ARBOMMK", 2003, 2004, false, true, "ORDQTY", "OESOIT1"},
    {SetPickerKind::PurchaseOrder, "POBOMMK", "POBOMMK", 1003, 1004, false, false, "ORDQTY", "POPRIT1"},
    {SetPickerKind::Payables, "APBOMMK", "APBOMMK", 1514, 1515, false, true, "TRNQTY", "STCRD3"},
};
const Twin& TwinOf(SetPickerKind kind) { return kTwins[static_cast<int>(kind)]; }

// Steps run after a card line is appended, for sales and for payables. While one is null,
// AddSetComponentLine takes the step as failed and adds no such line.
LineStockStep g_arStep = nullptr;
LineStockStep g_apStep = nullptr;
// Built on first use, so it can be set even from another file's static initialization; the same
// goes for the details runner.
SetPickerListRunner& ListRunner() {
  static SetPickerListRunner runner;
  return runner;
}
SetPickerDetailsRunner& DetailsRunner() {
  static SetPickerDetailsRunner runner;
  return runner;
}

double RoundQty(double v) {
  RoundQuantity(&v);
  return v;
}

// The document's line and header tables.
DATA4* LineTable(CQVData* db, SetPickerKind kind) {
  switch (kind) {
    case SetPickerKind::SalesOrder: return db->OESOIT_data;
    case SetPickerKind::PurchaseOrder: return db->POPRIT_data;
    // Sales and payables lines both live in the stock card, told apart by POSOPR.
    default: return db->STCRD_data;
  }
}
DATA4* HeaderTable(CQVData* db, SetPickerKind kind) {
  switch (kind) {
    case SetPickerKind::Sales: return db->ARTRN_data;
    case SetPickerKind::SalesOrder: return db->OESO_data;
    case SetPickerKind::PurchaseOrder: return db->POPR_data;
    case SetPickerKind::Payables: return db->APTRN_data;
  }
  return nullptr;
}

// The running picker: one at a time, on the user-interface thread.
struct PickerState {
  FormScreen* form = nullptr;
  FieldDesc* desc = nullptr;
  const Twin* twin = nullptr;
  // Sized once to kSetPickerMaxEntries and lent to the list runner as a plain array, so it must
  // not grow or move while the picker runs.
  std::vector<SetPickerEntry> entries;
  std::string setCode;
  std::string setLocation;
  std::string discount;  // the set line's discount text
  double setQty = 0;
  // TFACTOR of the set line: its quantity times this is the stock quantity.
  double factor = 1;
  // When true the components start at price 0 instead of the SELLPR of their STBOM row.
  bool priced = false;
  // Record number of the set line, to which the line table returns when the picker ends.
  long setLine = 0;
};
// Set only while the list runner is at work. It is how SetPickerKey and SalesLocation reach the
// state, and a non-null value makes Picker refuse a second start.
PickerState* g_picker = nullptr;

// The details sub-screen's working record: OESOIT's buffer (item, location,
// description, factor, discount) and the row's own STBOM holders.
DATA4* WorkTable(CQVData* db) { return db->OESOIT_data; }

std::string ItemName(CQVData* db) {
  // STMAS must already be on the component. The result is padded to 50 characters, which the
  // callers rely on when they copy exactly that many bytes.
  STMAS_FLD* m = GetFldSTMAS(*db);
  return PadText(FieldBytes(SessionLanguage() == 'E' ? m->stkdes2 : m->stkdes).c_str(), 50);
}

// The component of the STBOM row: its STMAS record found (the relation).
void ReadComponent(CQVData* db) { RefreshDbfRelation(db->STBOM_data); }

const CallbackEntry* DetailsCallbacks(const Twin& twin);

// Enter on an unchosen row: the details of the component. 1 confirmed.
int ComponentDetails(PickerState& p, SetPickerEntry* out) {
  // The screen edits buffers, not variables: OESOIT's for item, location, name and discount, and
  // STBOM's COSTPR and SELLPR for quantity and price. After the runner returns, the answers are
  // copied from there into the entry.
  CQVData* db = p.form->db;
  DATA4* bom = db->STBOM_data;
  OESOIT_FLD* work = GetFldOESOIT(*db);
  STBOM_FLD* b = GetFldSTBOM(*db);
  ReadComponent(db);
  SetFieldText(work->stkcod, FieldBytes(b->stkcod));
  SetFieldText(work->loccod, p.setLocation);
  f4assignDouble(work->tfactor, p.factor);
  // The quantity offered is that of the whole set line: 2 per set on a line of 3 sets gives 6.
  const double qty = RoundQty(f4double(b->bomqty) * p.setQty);
  f4assignDouble(b->costpr, qty);
  SetFieldText(work->stkdes, ItemName(db));
  SetFieldText(work->disc, p.discount);
  // The price is typed into the STBOM buffer, so the row's own one is kept here and put back after
  // the screen.
  const double keptPrice = f4double(b->sellpr);
  if (p.priced) f4assignDouble(b->sellpr, 0);
  const bool withDescription = p.twin->kind == SetPickerKind::PurchaseOrder || p.twin->kind == SetPickerKind::Payables
                                   ? Company().purchaseItemNamesEditable
                                   : Company().salesItemNamesEditable;
  const int dialog = withDescription ? p.twin->dialogWithDescription : p.twin->dialogPlain;
  // With no runner registered the screen counts as cancelled.
  const int ok = DetailsRunner() ? DetailsRunner()(p.form, p.twin->screen, dialog, DetailsCallbacks(*p.twin)) : 0;
  if (ok == 1 && out != nullptr) {
    // AddSelected finds the STBOM row again by this record number.
    out->record = static_cast<int32_t>(d4recNo(bom));
    out->unused = 0;
    out->qty = f4double(b->costpr);
    out->price = f4double(b->sellpr);
    // The entry's texts are fixed-width without a closing NUL; PadText supplies exactly the bytes
    // copied.
    std::memcpy(out->location, PadText(FieldBytes(work->loccod).c_str(), 4).data(), 4);
    std::memcpy(out->description, PadText(FieldBytes(work->stkdes).c_str(), 50).data(), 50);
    std::memcpy(out->discount, PadText(FieldBytes(work->disc).c_str(), 10).data(), 10);
  }
  f4assignDouble(b->sellpr, keptPrice);
  // The buffer still holds the quantity in COSTPR. Clearing the changed flag keeps CodeBase from
  // writing it to the file on the next move.
  d4changed(bom, 0);
  return ok == 1 ? 1 : 0;
}

// Adds one line and its amount to the header's total; 1 added.
int AddAndTotal(PickerState& p, const SetComponentValues& v) {
  CQVData* db = p.form->db;
  DATA4* lines = LineTable(db, p.twin->kind);
  // A line that could not be added leaves the total alone.
  if (AddSetComponentLine(p.form, p.twin->kind, v) != 1) return 0;
  DATA4* header = HeaderTable(db, p.twin->kind);
  FIELD4* amount = d4field(header, "AMOUNT");
  // Relies on the line buffer still holding the line just added; its TRNVAL is net of discount.
  // Only the header's buffer is changed here, not its record.
  double total = f4double(amount) + f4double(d4field(lines, "TRNVAL"));
  RoundAmount(&total);
  f4assignDouble(amount, total);
  return 1;
}

int AddSelected(PickerState& p, int count) {
  CQVData* db = p.form->db;
  DATA4* bom = db->STBOM_data;
  // The entries are added in the order they were chosen. A row that can't be reached or a line
  // that fails is passed over, and the answer is still 1.
  for (int i = 0; i < count && i < static_cast<int>(p.entries.size()); ++i) {
    const SetPickerEntry& e = p.entries[static_cast<size_t>(i)];
    if (d4go(bom, e.record) != 0) continue;
    // Brings STMAS to the component of this row.
    ReadComponent(db);
    SetComponentValues v;
    std::memcpy(v.item, PadText(FieldBytes(GetFldSTBOM(*db)->stkcod).c_str(), 20).data(), 20);
    std::memcpy(v.location, e.location, 4);
    std::memcpy(v.description, e.description, 50);
    std::memcpy(v.discount, e.discount, 10);
    v.qty = e.qty;
    v.price = e.price;
    AddAndTotal(p, v);
  }
  return 1;
}

int AddWholeSet(PickerState& p) {
  // Saying no is not a failure: it also answers 1, and nothing is added.
  if (!AskMessage(kMsgAddWholeSet)) return 1;
  CQVData* db = p.form->db;
  DATA4* bom = db->STBOM_data;
  STBOM_FLD* b = GetFldSTBOM(*db);
  // The record numbers are gathered first and the lines added afterwards, so the walk along STBOM1
  // does not depend on where adding a line leaves the tables.
  std::vector<long> rows;
  {
    TablePlace place(bom);
    d4tagSelect(bom, d4tag(bom, "STBOM1"));
    // Only the 20 characters of the set code are matched, which puts the table on the first row of
    // the set; the loop ends where the code changes.
    for (int rc = d4seekN(bom, p.setCode.data(), 20); rc == 0 && !d4eof(bom); rc = d4skip(bom, 1)) {
      if (FieldBytes(b->pstkcod) != p.setCode) break;
      rows.push_back(d4recNo(bom));
    }
  }
  for (long row : rows) {
    if (d4go(bom, row) != 0) continue;
    ReadComponent(db);
    SetComponentValues v;
    std::memcpy(v.item, PadText(FieldBytes(b->stkcod).c_str(), 20).data(), 20);
    std::memcpy(v.location, PadText(p.setLocation.c_str(), 4).data(), 4);
    std::memcpy(v.description, ItemName(db).data(), 50);
    std::memcpy(v.discount, PadText(p.discount.c_str(), 10).data(), 10);
    // The same quantity, price, name and discount as the details screen would offer, taken without
    // asking.
    v.qty = RoundQty(f4double(b->bomqty) * p.setQty);
    v.price = p.priced ? 0 : f4double(b->sellpr);
    AddAndTotal(p, v);
  }
  return 1;
}

int Picker(FormScreen* form, FieldDesc* desc, SetPickerKind kind, bool priced) {
  CQVData* db = form != nullptr ? form->db : nullptr;
  // A picker already running is refused, since the state is reached through one global pointer.
  if (db == nullptr || desc == nullptr || g_picker != nullptr) return 0;
  DATA4* lines = LineTable(db, kind);
  DATA4* bom = UseSTBOM(*db);
  if (lines == nullptr || bom == nullptr || UseSTMAS(*db) == nullptr || UseOESOIT(*db) == nullptr ||
      HeaderTable(db, kind) == nullptr)
    return 0;
  PickerState p;
  p.form = form;
  p.desc = desc;
  p.twin = &TwinOf(kind);
  p.priced = priced;
  p.entries.assign(kSetPickerMaxEntries, SetPickerEntry{});
  // The values of the set line are copied now, because its table moves on to the new lines while
  // the picker runs.
  p.setCode = PadText(FieldBytes(d4field(lines, "STKCOD")).c_str(), 20);
  p.setLocation = PadText(FieldBytes(d4field(lines, "LOCCOD")).c_str(), 4);
  p.discount = PadText(FieldBytes(d4field(lines, "DISC")).c_str(), 10);
  p.factor = f4double(d4field(lines, "TFACTOR"));
  p.setQty = f4double(d4field(lines, p.twin->qtyField));
  p.setLine = d4recNo(lines);
  // The working record must never reach the files.
  TablePlace workPlace(WorkTable(db));
  TablePlace bomPlace(bom);
  d4tagSelect(bom, d4tag(bom, "STBOM1"));
  // Ties each STBOM row to its STMAS record, so that the list can show item fields and
  // ReadComponent can refresh them.
  AddDbfRelation(bom, "STKCOD", db->STMAS_data, d4tag(db->STMAS_data, "STMAS1"));
  form->SelectFieldLookup(bom, *desc);
  // The lookup is loaded only when the field has none yet or has one over another table.
  if (!desc->lookup || !desc->lookup->entries[0].desc || desc->lookup->entries[0].table != bom)
    form->LoadLookup(p.twin->list, *desc, 1);
  int result = 0;
  if (desc->lookup && desc->lookup->entries[0].desc) {
    LookupSlot& slot = desc->lookup->entries[0];
    // The prefix is given as plain text instead of an expression and limits the list to the rows
    // of this set. The key count is raised to 1 if needed so that the prefix has a key to work on.
    slot.prefixExpr[0].reset();
    slot.keys->keys[0].prefix = p.setCode;
    if (slot.keys->count < 1) slot.keys->count = 1;
    g_picker = &p;
    result = ListRunner() ? ListRunner()(form, *slot.desc, &SetPickerKey, p.entries.data(), kSetPickerMaxEntries)
                          : 0;
    g_picker = nullptr;
    // The lookup belongs to the field and outlives this call, so the prefix and row marks of this
    // set are cleared for its next use.
    slot.keys->keys[0].prefix.clear();
    slot.desc->foundRow = 0;
    slot.desc->wholeTable = 0;
  }
  FreeDbfRelation(bom);
  // COSTPR may still hold a shown quantity; the flag is cleared so that it isn't written.
  d4changed(bom, 0);
  // Back on the set line.
  if (p.setLine > 0 && p.setLine <= d4recCount(lines)) d4go(lines, p.setLine);
  return result == 1 ? 1 : 0;
}

// A sales document's own check of a component's location comes first.
int SalesLocation(CallbackCall& call) {
  const bool document = g_picker != nullptr && g_picker->form != nullptr && g_picker->twin != nullptr &&
                        g_picker->twin->kind == SetPickerKind::Sales;
  // The check is looked up on the document's form, not on the details screen that makes the call.
  // Outside a sales picker the general one is used, and with none at all the location is accepted.
  ScreenCallback f =
      document ? g_picker->form->ResolveCallback("vso_loccod") : ResolveCallback(nullptr, "vso_loccod");
  return f != nullptr ? f(call) : 1;
}

const CallbackEntry kSalesDetailsCallbacks[] = {
    {"vso_loccod", &SalesLocation}, {"v_chkreoder", &v_chkreoder}, {nullptr, nullptr}};

const CallbackEntry* DetailsCallbacks(const Twin& twin) {
  // Only the sales row of kTwins asks for callbacks; the other kinds pass null.
  return twin.withCallbacks ? kSalesDetailsCallbacks : nullptr;
}

// The line's fields from the values, the header and the set line.
void FillStockCardLine(CQVData* db, SetPickerKind kind, const SetComponentValues& v, const std::string& seq,
                       const std::string& department, const std::string& setRef, double factor, bool lineVat) {
  DATA4* lines = db->STCRD_data;
  DATA4* header = HeaderTable(db, kind);
  // Wipes the set line from the buffer, which is why sequence, department, set reference and
  // factor come in as arguments.
  d4blank(lines);
  STCRD_FLD* f = GetFldSTCRD(*db);
  SetFieldText(f->posopr, kind == SetPickerKind::Sales ? "9" : "0");
  SetFieldText(f->docnum, FieldBytes(d4field(header, "DOCNUM")));
  SetFieldText(f->seqnum, seq);
  SetFieldText(f->docdat, FieldBytes(d4field(header, "DOCDAT")));
  SetFieldText(f->people, FieldBytes(d4field(header, kind == SetPickerKind::Sales ? "CUSCOD" : "SUPCOD")));
  SetFieldText(f->stkcod, std::string(v.item, 20));
  SetFieldText(f->stkdes, std::string(v.description, 50));
  SetFieldText(f->loccod, std::string(v.location, 4));
  SetFieldText(f->setref, setRef);
  SetFieldText(f->depcod, department);
  f4assignDouble(f->trnqty, RoundQty(v.qty));
  f4assignDouble(f->tfactor, factor);
  // The price before discount; the caller adds the discount and the net value afterwards.
  f4assignDouble(f->unitpr, v.price);
  // STMAS must be on the component, or blank, by now: the unit comes from it, and so does the VAT
  // code when lines take it from the item.
  SetFieldText(f->tqucod, FieldBytes(GetFldSTMAS(*db)->qucod));
  if (lineVat) SetFieldText(f->vatcod, FieldBytes(GetFldSTMAS(*db)->vatcod));
}

}  // namespace

void SetArStockLineStep(LineStockStep step) { g_arStep = step; }
void SetApStockLineStep(LineStockStep step) { g_apStep = step; }
void SetSetPickerListRunner(SetPickerListRunner runner) { ListRunner() = std::move(runner); }
void SetSetPickerDetailsRunner(SetPickerDetailsRunner runner) { DetailsRunner() = std::move(runner); }

int SetPickerKey(FormScreen* form, int key, int index, int count) {
  PickerState* p = g_picker;
  // Keys from another form are not for this picker.
  if (p == nullptr || form != p->form) return 0;
  DATA4* bom = p->form->db->STBOM_data;
  STBOM_FLD* b = GetFldSTBOM(*p->form->db);
  switch (key) {
    case kPickerEnter:
      // An index of 0 or more means the row is already chosen, and Enter then takes the choice
      // back: the shown quantity becomes 0. The entries array itself isn't changed here.
      if (index >= 0) {
        f4assignDouble(b->costpr, 0);
        d4changed(bom, 0);
        return 1;
      }
      // count is the next free slot, so a full list refuses further rows.
      if (count < 0 || count >= kSetPickerMaxEntries) return 0;
      return ComponentDetails(*p, &p->entries[static_cast<size_t>(count)]);
    case kPickerShowRow:
      // COSTPR of the buffer serves as the quantity column: the chosen quantity, or 0 for a row
      // not chosen. The flag is cleared so that showing a row never changes it.
      f4assignDouble(b->costpr, index >= 0 && index < count ? p->entries[static_cast<size_t>(index)].qty : 0);
      d4changed(bom, 0);
      return 1;
    case kPickerAddSelected: {
      TablePlace place(bom);
      return AddSelected(*p, count);
    }
    case kPickerAddWholeSet: {
      TablePlace place(bom);
      return AddWholeSet(*p);
    }
    default:
      return 0;
  }
}

int PickArSetComponents(FormScreen* form, FieldDesc* desc, int priced) {
  return Picker(form, desc, SetPickerKind::Sales, priced != 0);
}
int PickSoSetComponents(FormScreen* form, FieldDesc* desc, int priced) {
  return Picker(form, desc, SetPickerKind::SalesOrder, priced != 0);
}
int PickPoSetComponents(FormScreen* form, FieldDesc* desc) {
  // Never priced, so the components start at the SELLPR of their STBOM rows.
  return Picker(form, desc, SetPickerKind::PurchaseOrder, false);
}
int PickApSetComponents(FormScreen* form, FieldDesc* desc, int priced) {
  return Picker(form, desc, SetPickerKind::Payables, priced != 0);
}

int AddSetComponentLine(FormScreen* form, SetPickerKind kind, const SetComponentValues& v) {
  CQVData* db = form != nullptr ? form->db : nullptr;
  if (db == nullptr) return 0;
  DATA4* lines = LineTable(db, kind);
  DATA4* header = HeaderTable(db, kind);
  if (lines == nullptr || header == nullptr || UseSTMAS(*db) == nullptr) return 0;
  const Twin& twin = TwinOf(kind);
  const bool stockLine = kind == SetPickerKind::Sales || kind == SetPickerKind::Payables;
  // What the new line keeps of the set line.
  const std::string department = FieldBytes(d4field(lines, "DEPCOD"));
  const std::string setRef = FieldBytes(d4field(lines, "SETREF"));
  const double factor = f4double(d4field(lines, "TFACTOR"));
  const std::string number =
      FieldBytes(d4field(header, kind == SetPickerKind::Sales || kind == SetPickerKind::Payables
                                     ? "DOCNUM"
                                     : (kind == SetPickerKind::SalesOrder ? "SONUM" : "PONUM")));
  // The component's item record, for the unit, the VAT flag and the name.
  {
    DATA4* items = db->STMAS_data;
    d4tagSelect(items, d4tag(items, "STMAS1"));
    // An item that isn't found doesn't stop the line; the blank record just leaves its unit and
    // VAT code empty.
    if (d4seekN(items, v.item, 20) != 0) d4blank(items);
  }
  char seq[4] = {0};
  std::memcpy(seq, PadText(FieldBytes(d4field(header, "NXTSEQ")).c_str(), 3).data(), 3);
  // Drops pending changes in the line buffer, since CodeBase would otherwise write them to the set
  // line's record when the search for a number moves the table.
  d4changed(lines, 0);
  d4tagSelect(lines, d4tag(lines, twin.lineTag));
  // The search starts from the header's NXTSEQ and leaves the number found in seq; without one no
  // line is made.
  if (NextFreeLineNumber(seq, nullptr, lines, number.c_str()) != 1) return 0;

  const double qty = RoundQty(v.qty);
  double amount = qty * v.price;
  RoundAmount(&amount);
  // The discount text has no closing NUL, and ApplyDiscountText gets a buffer it may change; the
  // line stores the text as it stands after the call.
  char disc[11];
  std::memcpy(disc, v.discount, 10);
  disc[10] = '\0';
  double discountAmount = 0;
  ApplyDiscountText(disc, 10, amount, &discountAmount);
  const bool lineVat = Company().lineVatFromItem;

  if (stockLine) {
    FillStockCardLine(db, kind, v, seq, department, setRef, factor, lineVat);
  } else {
    d4blank(lines);
    if (kind == SetPickerKind::SalesOrder) {
      OESO_FLD* h = GetFldOESO(*db);
      OESOIT_FLD* l = GetFldOESOIT(*db);
      SetFieldText(l->rectyp, FieldBytes(h->rectyp));
      SetFieldText(l->sonum, FieldBytes(h->sonum));
      SetFieldText(l->sodat, FieldBytes(h->sodat));
      SetFieldText(l->dlvdat, FieldBytes(h->dlvdat));
      SetFieldText(l->cuscod, FieldBytes(h->cuscod));
      SetFieldText(l->depcod, FieldBytes(h->depcod));
    } else {
      POPR_FLD* h = GetFldPOPR(*db);
      POPRIT_FLD* l = GetFldPOPRIT(*db);
      SetFieldText(l->rectyp, FieldBytes(h->rectyp));
      SetFieldText(l->ponum, FieldBytes(h->ponum));
      SetFieldText(l->rcvdat, FieldBytes(h->rcvdat));
      SetFieldText(l->supcod, FieldBytes(h->supcod));
      SetFieldText(l->depcod, FieldBytes(h->depcod));
    }
    SetFieldText(d4field(lines, "SEQNUM"), seq);
    SetFieldText(d4field(lines, "STKCOD"), std::string(v.item, 20));
    SetFieldText(d4field(lines, "LOCCOD"), std::string(v.location, 4));
    SetFieldText(d4field(lines, "STKDES"), std::string(v.description, 50));
    f4assignDouble(d4field(lines, "ORDQTY"), qty);
    // Nothing has been delivered yet, so the remaining quantity starts equal to the ordered one.
    f4assignDouble(d4field(lines, "REMQTY"), qty);
    f4assignDouble(d4field(lines, "TFACTOR"), factor);
    f4assignDouble(d4field(lines, "UNITPR"), v.price);
    SetFieldText(d4field(lines, "TQUCOD"), FieldBytes(GetFldSTMAS(*db)->qucod));
    if (lineVat) SetFieldText(d4field(lines, "ITEMVAT"), FieldBytes(GetFldSTMAS(*db)->vatcod));
  }
  SetFieldText(d4field(lines, "DISC"), disc);
  f4assignDouble(d4field(lines, "DISCAMT"), discountAmount);
  // For example, 3 at 100 with a discount amount of 30 gives 300 - 30 = 270, the value AddAndTotal
  // adds to the header.
  double net = amount - discountAmount;
  RoundAmount(&net);
  f4assignDouble(d4field(lines, "TRNVAL"), net);

  // The line and its step land together or not at all.
  WriteScope save;
  if (save.Append(lines) != 0) {
    save.Commit();
    return 0;
  }
  int step = 0;
  if (stockLine) {
    LineStockStep run = kind == SetPickerKind::Sales ? g_arStep : g_apStep;
    // A missing step counts as failed, so no card line is kept without its effect on stock.
    step = run != nullptr ? run(form, 1, 0) : -1;
  } else if (!(kind == SetPickerKind::SalesOrder && FieldBytes(GetFldOESO(*db)->rectyp) == "5")) {
    // Quotation lines never count as back orders.
    const std::string location(v.location, 4);
    // A blank location is passed as null, not as four blanks.
    const char* where = IsBlank(location) ? nullptr : location.c_str();
    // Order quantities are kept in the line's unit, the item's totals in stock units: 2 with a
    // factor of 12 counts as 24.
    const double stockQty = factor * qty;
    step = kind == SetPickerKind::SalesOrder ? AddBackOrderQty(db, v.item, where, stockQty)
                                             : AddOnOrderQty(db, v.item, where, stockQty);
  }
  if (step != 0) save.Fail();
  if (save.Commit() != 0) {
    // The line was not kept, so the relation is refreshed instead of leaving the buffer as it was
    // filled here.
    RefreshDbfRelation(lines);
    return 0;
  }
  return 1;
}

int AddSoSetComponentLine(FormScreen* form, const SetComponentValues& values) {
  return AddSetComponentLine(form, SetPickerKind::SalesOrder, values);
}
int AddPoSetComponentLine(FormScreen* form, const SetComponentValues& values) {
  return AddSetComponentLine(form, SetPickerKind::PurchaseOrder, values);
}
int AddApSetComponentLine(FormScreen* form, const SetComponentValues& values) {
  return AddSetComponentLine(form, SetPickerKind::Payables, values);
}

// Only warns, with no result, so the quantity stays accepted whatever is shown. Both quantities
// must be in stock units.
void WarnStockLeftAfterLine(CQVData* db, const char* item, const char* location, const char* date, double onHand,
                            double needed) {
  // A plain shortage has been dealt with by the caller. Here the stock is enough by itself but
  // perhaps not after back orders: 10 on hand, 5 back-ordered and 8 needed leaves 5, less than 8,
  // and the box appears.
  if (CompareQuantities(needed, onHand) <= 0) {
    const double backOrdered =
        FindItemLocation(db, item, location) == 0 ? f4double(GetFldSTLOC(*db)->locres) : 0;
    if (CompareQuantities(needed, onHand - backOrdered) > 0) {
      STMAS_FLD* m = GetFldSTMAS(*db);
      const std::string unit = m != nullptr ? Trimmed(FieldBytes(m->qucod)) : std::string();
      ShowErrorBox(kMsgBackOrdersTakeIt, unit.c_str(), onHand, backOrdered, needed);
    }
  }
  if (Company().warnBelowReorder && db->ISFLD_data != nullptr && FindItemLocation(db, item, location) == 0) {
    // The date must be in ISFLD before FindStockMinRecord is called, which gets no date of its
    // own.
    SetFieldText(GetFldISFLD(*db)->asdate, date);
    const char* status = FindStockMinRecord(db);
    // Compares what is left after the line with the minimum: 10 on hand less 8 needed is 2, below
    // a minimum of 5. This test also runs after a shortage that was let through.
    if (status != nullptr && status[0] == ':' &&
        CompareQuantities(onHand - needed, f4double(GetFldSTMIN(*db)->minqty)) < 0)
      ShowWarningBox(kMsgBelowReorderLevel);
  }
}

// Check of a typed quantity: 1 accepts it, 0 refuses it. The item, location and factor come from
// the OESOIT buffer that ComponentDetails fills, the date from the ARTRN document.
int v_chkreoder(CallbackCall& call) {
  CQVData* db = call.form != nullptr ? call.form->db : nullptr;
  if (db == nullptr || call.text == nullptr) return 0;
  // Either table may be closed on the screen that asks: its fields read blank.
  const OESOIT_FLD noLine{};
  const ARTRN_FLD noDocument{};
  const OESOIT_FLD* work = GetFldOESOIT(*db) != nullptr ? GetFldOESOIT(*db) : &noLine;
  const ARTRN_FLD* document = GetFldARTRN(*db) != nullptr ? GetFldARTRN(*db) : &noDocument;
  const std::string item = PadText(FieldBytes(work->stkcod).c_str(), 20);
  const std::string location = PadText(FieldBytes(work->loccod).c_str(), 4);
  const std::string date = PadText(FieldBytes(document->docdat).c_str(), 8);
  double onHand = 0, value = 0;
  const int answer = GetItemStockQty(db, item.c_str(), location.c_str(), date.c_str(), &onHand, &value);
  // A positive answer is the number of a message to show; a negative one refuses without a box.
  if (answer > 0) {
    ShowErrorBox(answer);
    return 0;
  }
  if (answer < 0) return 0;
  const double typed = std::atof(call.text->c_str());
  // Converted to stock units before comparing: 2 typed with a factor of 12 needs 24. Text that
  // isn't a number reads as 0.
  const double needed = RoundQty(typed * f4double(work->tfactor));
  if (CompareQuantities(needed, onHand) > 0) {
    // The item was found above: its table is open.
    char policy = FieldBytes(GetFldSTMAS(*db)->negallow)[0];
    // The item's own rule goes first; the company's applies only when it is blank.
    if (policy == ' ' || policy == '\0') policy = Company().negativeStockPolicy;
    const std::string shownItem = Trimmed(item), shownLocation = Trimmed(location);
    // 'A' asks for authorization and refuses unless it is given, 'N' always refuses, and any other
    // policy warns and goes on.
    if (policy == 'A') {
      SetAuthorizingUser(SessionUserId());
      if (AskAuthorization(db, Company().negativeStockLevel, kMsgShortageAuthorize, shownItem.c_str(),
                           shownLocation.c_str()) != 0)
        return 0;
    } else if (policy == 'N') {
      ShowErrorBox(kMsgShortageRefused);
      return 0;
    } else {
      ShowWarningBox(kMsgStockShortage);
    }
  }
  WarnStockLeftAfterLine(db, item.c_str(), location.c_str(), date.c_str(), onHand, needed);
  return 1;
}

const CallbackEntry kSetPickerCallbacks[] = {{"v_chkreoder", &v_chkreoder}, {nullptr, nullptr}};
