/*
 * Lets the user choose open documents for the receipt on the form and hands the choice to
 * WritePickedDocuments. The list, the amount screen and the receipt all use the same ARTRN table
 * and buffer, so PickOutstandingDocuments keeps the receipt's record number and bytes first and
 * puts them back before anything is written. While the list is open, Notify and TakeRow share one
 * PickRun through g_run, with the amounts kept by record number. Nothing is settled until the list
 * is accepted.
 */
#include "receivables/arrcppick_qt.h"

#include <QApplication>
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
#include "data/company.h"
#include "data/filter.h"
#include "forms/choiceboxes.h"
#include "forms/subscreen_qt.h"
#include "grid/selectlist_qt.h"
#include "qvtable_artrn.h"
#include "shell/rights.h"
#include "receivables/ardocform_qt.h"
#include "receivables/arreceipt.h"
#include "stock/pickcells.h"
#include "stock/stockio.h"

namespace {

constexpr int kMsgNotOpenForSettlement = 76;
constexpr int kMsgSalesmanDiffers = 4620;
constexpr int kMsgDatedAfterReceipt = 4627;
constexpr int kLibNoAddRight = 1020;
constexpr int kPickDialog = 2520;
constexpr int kPickVatDialog = 2519;
constexpr int kMaxPicks = 999;
constexpr int kEntrySize = 4;  // the record number; the amounts are kept aside
constexpr int kKeyShowRow = 135;  // a row shown: its picked amount in the work column

// What one run of the picker knows while its list is open.
struct PickRun {
  CArDocForm* form = nullptr;
  DATA4* docs = nullptr;
  std::string receiptDate;
  std::string salesman;
  char* items = nullptr;
  std::map<long, PickedDocument> values;
};
// Set only while the list runs, because Notify gets no argument that could carry the run. It
// points at a local of PickOutstandingDocuments and must be cleared before that returns.
PickRun* g_run = nullptr;

// Receipts are never offered; deposits only outside audit mode and without
// VAT.
int OfferedDocument(void* data) {
  DATA4* d = static_cast<DATA4*>(data);
  const char kind = f4ptr(d4field(d, "RECTYP"))[0];
  if (kind == '9') return x4skipRecord;
  if (kind == '0' && (AuditMode() || f4ptr(d4field(d, "FLGVAT"))[0] != '0')) return x4skipRecord;
  return x4keep;
}

// A row picked: its status, date and salesman checked, its amount asked.
int TakeRow(long rec) {
  PickRun& run = *g_run;
  CQVData* db = run.form->db;
  DATA4* docs = run.docs;
  if (d4go(docs, rec) != 0) return 0;
  ARTRN_FLD* f = GetFldARTRN(*db);
  const std::string number = TrimmedRight(FieldBytes(f->docnum));
  if (f4ptr(f->docstat)[0] != 'N') {
    ShowErrorBox(kMsgNotOpenForSettlement);
    return 0;
  }
  // Dates are year-first text, so comparing strings compares days: "20240315" is after "20240310".
  // A later document only warns; the pick goes on.
  if (!IsBlank(run.receiptDate) && FieldBytes(f->docdat) > run.receiptDate)
    ShowWarningBox(kMsgDatedAfterReceipt, number.c_str());
  const std::string salesman = FieldBytes(f->slmcod);
  // A receipt without a salesman takes the one of the row. On a conflict, choice 1 gives up the
  // pick, 3 takes the row's salesman and another answer keeps the run's; a row with a blank
  // salesman raises no question.
  if (IsBlank(run.salesman)) {
    run.salesman = salesman;
  } else if (salesman != run.salesman && !IsBlank(salesman)) {
    QApplication::beep();
    const int choice = AskCodeConflict(kMsgSalesmanDiffers);
    if (choice == 1) return 0;
    if (choice == 3) run.salesman = salesman;
  }
  // The amount screen edits payamt and vatamt of the row itself, so the stored figures are held
  // here and put back below whether the user accepts or cancels.
  const double paid = f4double(f->payamt), vat = f4double(f->vatamt);
  const double open = f4double(f->remamt);
  const bool onPayment = f4ptr(f->srv_vattyp)[0] == '2';
  SetPickRowMaximum(open);
  f4assignDouble(f->payamt, open);
  f4assignDouble(f->vatamt, onPayment ? ArPickedVatPart(db, open) : 0);
  const char* name = onPayment ? "ARRCPMKV" : "ARRCPMK";
  const int dialog = onPayment ? kPickVatDialog : kPickDialog;
  // Layout 0 is passed when the resources have no such dialog.
  const int layout = ActiveResources().FindDialog(dialog) != nullptr ? dialog : 0;
  const int ok = RunSubScreen(*run.form, name, layout, nullptr, 0, nullptr, nullptr, 0) == 1;
  if (ok) {
    double amount = f4double(f->payamt), part = onPayment ? f4double(f->vatamt) : 0;
    RoundAmount(&amount);
    RoundAmount(&part);
    run.values[rec] = PickedDocument{rec, amount, part};
  }
  f4assignDouble(f->payamt, paid);
  f4assignDouble(f->vatamt, vat);
  return ok ? 1 : 0;
}

// Answers the list's events: code 135 prepares a row for display and 13 toggles it. An index of 0
// or more is the place of a row already picked, a negative one means the row is not picked yet;
// other codes are let through with 1.
int Notify(FormScreen*, int code, int index, int count) {
  if (g_run == nullptr) return 1;
  if (code == kKeyShowRow) {
    // The amount picked, 0 for a row not picked: in the buffer only.
    double amount = 0;
    if (index >= 0) {
      int32_t rec = 0;
      // Entries are 4-byte record numbers in a plain char array: the third pick, index 2, starts
      // at byte 8.
      std::memcpy(&rec, g_run->items + static_cast<size_t>(index) * kEntrySize, sizeof rec);
      if (auto it = g_run->values.find(rec); it != g_run->values.end()) amount = it->second.amount;
    }
    f4assignDouble(GetFldARTRN(*g_run->form->db)->payamt, amount);
    // Clears the table's changed flag, so that moving to the next row does not flush the borrowed
    // payamt to the file.
    d4changed(g_run->docs, 0);
    return 1;
  }
  if (code != 13) return 1;
  if (index >= 0) {
    int32_t rec = 0;
    std::memcpy(&rec, g_run->items + static_cast<size_t>(index) * kEntrySize, sizeof rec);
    g_run->values.erase(rec);
    return 1;
  }
  int32_t rec = 0;
  // The row being picked stands in the first slot after the picks so far, at entry count.
  std::memcpy(&rec, g_run->items + static_cast<size_t>(count) * kEntrySize, sizeof rec);
  return TakeRow(rec);
}

}  // namespace

int PickOutstandingDocuments(CArDocForm& form) {
  if (form.rights[kRightEdit] == 0 && form.rights[kRightAdd] == 0) {
    ShowLibErrorBox(kLibNoAddRight, TrimmedRight(CurrentUser().userId).c_str(), "ARTRN");
    return -1;
  }
  CQVData* db = form.db;
  DATA4* docs = form.currentTable;
  if (db == nullptr || docs == nullptr || d4recNo(docs) < 1 || d4eof(docs)) return 0;
  ARTRN_FLD* f = GetFldARTRN(*db);
  const long receipt = d4recNo(docs);
  // A copy of the bytes, because returning with d4go reads the record from the file and would not
  // bring back values that are only in the buffer.
  const std::string receiptBuffer(d4record(docs), static_cast<size_t>(d4recWidth(docs)));
  const std::string customer = FieldBytes(f->cuscod);
  PickRun run;
  run.form = &form;
  run.docs = docs;
  run.receiptDate = FieldBytes(f->duedat);
  run.salesman = FieldBytes(f->slmcod);
  std::vector<char> items(static_cast<size_t>(kEntrySize) * kMaxPicks, 0);
  run.items = items.data();
  TAG4* tag = d4tagSelected(docs);
  SetDbfFilter(docs, &OfferedDocument, docs);
  FieldDesc desc;
  desc.name = "DOCNUM";
  desc.width = 12;
  std::vector<PickedDocument> picks;
  if (LookupDesc* lookup = form.LoadLookup("ARRCPMK", desc, 1)) {
    // The customer code becomes the prefix of the list's keys, which holds the list to this
    // customer.
    if (lookup->keys != nullptr)
      for (int i = 0; i < lookup->keys->count; ++i) lookup->keys->keys[static_cast<size_t>(i)].prefix = customer;
    g_run = &run;
    CMultiSelectDlg list(nullptr);
    list.Setup(lookup, &Notify, items.data(), kEntrySize, kMaxPicks, 0);
    if (list.exec() == 1)
      for (int i = 0; i < list.ItemCount(); ++i) {
        // The order comes from the list and the amounts from the map; a row without a kept amount
        // is left out.
        auto it = run.values.find(list.ItemRecord(i));
        if (it != run.values.end()) picks.push_back(it->second);
      }
    g_run = nullptr;
    form.DeleteLookupHolder(desc);
  }
  // The filter comes off before the return to the receipt, since it skips the receipt's own kind
  // '9'.
  SetDbfFilter(docs, nullptr, nullptr);
  d4tagSelect(docs, tag);
  d4go(docs, receipt);
  std::memcpy(d4record(docs), receiptBuffer.data(), receiptBuffer.size());
  form.ShowOwnCustomer();
  if (picks.empty()) return 0;
  std::vector<std::string> skipped;
  const int written = WritePickedDocuments(form.Posting(), picks, run.salesman.c_str(), &skipped);
  form.ShowOwnCustomer();
  if (written == 1) form.NoteOwnPick();
  if (!skipped.empty()) {
    std::string names;
    for (const std::string& s : skipped) names += (names.empty() ? "" : ", ") + TrimmedRight(s);
    ShowWarningBox(kMsgPickedDocumentsInUse, names.c_str());
  }
  return written == 1 ? 1 : 0;
}

int ArReceiptLineBeforeAdd(CallbackCall& call) {
  auto* form = dynamic_cast<CArDocForm*>(call.form);
  if (form == nullptr || form->Kind() != kArReceipt) return 0;
  // The zero timer redraws the form once control is back in the event loop, not inside the grid's
  // callback. With the form as its context, the call is dropped if the form is gone by then.
  if (PickOutstandingDocuments(*form) == 1) QTimer::singleShot(0, form, [form] { form->ShowRecord(); });
  return 0;
}

int varrcpmk_calvat(CallbackCall& call) {
  if (varrcpmk_maxamt(call) != 1) return 0;
  // Without a form, table or text the checked amount is still accepted; only the VAT part is left
  // as it was.
  if (call.form == nullptr || call.form->db == nullptr || call.text == nullptr) return 1;
  CQVData* db = call.form->db;
  f4assignDouble(GetFldARTRN(*db)->vatamt, ArPickedVatPart(db, std::atof(call.text->c_str())));
  return 1;
}
