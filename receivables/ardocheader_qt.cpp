/*
 * Checks the header values of a receivables document that point at other records and copies what
 * those records supply into the ARTRN record buffer. Most callbacks read the typed value from
 * call.text, may rewrite it there in its stored form, and return 1 to accept or 0 to refuse. The
 * customer must be in the record first, because the order, invoice and deposit checks compare
 * against it and the lists build their keys from it. The form's snapshot holds the reference and
 * deposit from the start of the edit, which tells a changed number from one merely passed through
 * again.
 */
#include "receivables/ardocheader_qt.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "base/messages.h"
#include "base/resources.h"
#include "base/rounding.h"
#include "base/textutil.h"
#include "data/actlog.h"
#include "data/company.h"
#include "data/filter.h"
#include "data/periods.h"
#include "data/qvdata.h"
#include "data/runno.h"
#include "engine/date4.h"
#include "forms/choiceboxes.h"
#include "forms/custcheck.h"
#include "forms/fieldedit.h"
#include "forms/sharedcallbacks.h"
#include "forms/sharedlists.h"
#include "forms/subscreen_qt.h"
#include "qvtable_armas.h"
#include "qvtable_artrn.h"
#include "qvtable_oeso.h"
#include "receivables/aramounts.h"
#include "receivables/arbalance.h"
#include "receivables/ardocform_qt.h"
#include "receivables/arheader.h"
#include "stock/stockio.h"

namespace {

// Gives null when the call comes from some other kind of form, so callers test the result before
// they touch the database.
CArDocForm* FormOf(CallbackCall& call) { return dynamic_cast<CArDocForm*>(call.form); }

// The first two characters are the prefix and do not count: "XX" followed by ten spaces is blank,
// and so is a text of two characters or fewer.
bool BlankAfterPrefix(const std::string& number) {
  return number.size() <= 2 || IsBlankText(number.c_str() + 2, static_cast<int>(number.size() - 2));
}

// The typed document number in its stored form.
std::string Normalized(const std::string& text) {
  // Twelve characters and a terminator, because NormalizeDocNumber edits the buffer in place. The
  // result is padded again so that comparisons with stored fields are made at full width.
  char number[13];
  const std::string padded = PadText(text, 12);
  std::memcpy(number, padded.data(), 12);
  number[12] = 0;
  NormalizeDocNumber(number);
  return PadText(number, 12);
}

// Runs the form's own due-date check on a copy of the call with an empty text, so whatever it
// writes there cannot replace the number the caller is still checking.
void SetDueDateAfterTerms(CallbackCall& call) {
  if (ScreenCallback due = FindCallback(CArDocForm::kCallbacks, "v_duedat")) {
    CallbackCall c = call;
    std::string text;
    c.text = &text;
    due(c);
  }
}

// The bill-to customer and branch of another document: taken when the
// document has none; when both are set and differ, question decides.
void TakeBillTo(ARTRN_FLD* f, const char* billTo, double branch, int question) {
  // Equal codes ask nothing and leave the branch alone too; code and branch change together or not
  // at all.
  const std::string own = FieldBytes(f->billto);
  const std::string other = PadText(billTo, 10);
  if (IsBlankText(other.c_str(), 10)) return;
  if (IsBlankText(own.c_str(), 10) || (own != other && AskOverwriteOrKeep(question) == 1)) {
    f4assignN(f->billto, other.data(), 10);
    f4assignDouble(f->orgnum, branch);
  }
}

// Gives 0 when the resources hold no such dialog; the sub-screen is then started without a layout
// number.
int LayoutOf(int dialog) { return ActiveResources().FindDialog(dialog) != nullptr ? dialog : 0; }

}  // namespace

// Validation comes first, then the locks of the former customer are released, and the new one is
// locked before the code reaches the record. A refused code is therefore not written to cuscod.
int CheckReceiptCustomer(CallbackCall& call) {
  CArDocForm* form = FormOf(call);
  if (form == nullptr || call.text == nullptr) return 0;
  CQVData& db = *form->db;
  if (!ValidateCustomerCode(call)) return 0;
  const std::string code = PadText(*call.text, 10);
  ARTRN_FLD* f = GetFldARTRN(db);
  // The held name is cleared along with the locks, so a refusal further down leaves no customer
  // noted as locked when none is. The branch comes from the ARMAS record, which must stand on the
  // typed customer by now.
  if (code != form->LockedCustomer()) {
    form->ReleaseDocumentLocks();
    form->SetLockedCustomer("");
    f4assignDouble(f->orgnum, f4double(GetFldARMAS(db)->orgnum));
  }
  if (form->GetMode() == 1 && !IsBlankText(code.c_str(), 10) && !CustomerHasDocuments(&db, code.c_str())) {
    ShowWarningBox(kMsgNoOpenDocument);
    return 0;
  }
  // Leaving with Escape takes no lock, and a customer already held is not locked twice. The name
  // is noted after the lock succeeds, since ReleaseDocumentLocks and later checks go by it.
  if (form->lastKey != kVkEscape && !IsBlankText(code.c_str(), 10) && form->LockedCustomer() != code) {
    if (!LockArCustomer(&db)) return 0;
    form->SetLockedCustomer(code);
  }
  f4assignN(f->cuscod, code.data(), 10);
  return 1;
}

int CheckReceiptDate(CallbackCall& call) {
  CArDocForm* form = FormOf(call);
  if (form == nullptr || call.text == nullptr) return 0;
  ARTRN_FLD* f = GetFldARTRN(*form->db);
  // In mode 2 a receipt that already carries an amount keeps its date without the v_datprd check.
  if (form->GetMode() == 2 && (f4double(f->ivcamt) > 0 || f4double(f->netamt) > 0)) return 1;
  return v_datprd(PadText(*call.text, 8).c_str());
}

int CheckReceiveDateField(CallbackCall& call) {
  CArDocForm* form = FormOf(call);
  if (form == nullptr || call.text == nullptr) return 0;
  ARTRN_FLD* f = GetFldARTRN(*form->db);
  const std::string documentDate = FieldBytes(f->duedat);
  std::string date = PadText(*call.text, 8);
  // The date from duedat replaces the text in mode 1, and otherwise when the field is blank and
  // the net amount is still zero. A blank date on a receipt with an amount goes to the check as it
  // is.
  if (form->GetMode() == 1 || (IsBlankText(date.c_str(), 8) && f4double(f->netamt) == 0)) date = documentDate;
  *call.text = date;
  return CheckReceiveDate(date.c_str(), documentDate.c_str());
}

int CheckSalesOrder(CallbackCall& call) {
  CArDocForm* form = FormOf(call);
  if (form == nullptr || call.text == nullptr) return 0;
  CQVData& db = *form->db;
  ARTRN_FLD* f = GetFldARTRN(db);
  std::string text = PadText(*call.text, 12);
  // A bare prefix or a placeholder number means no order, so nothing is looked up or copied.
  if (BlankAfterPrefix(text) || IsPlaceholderDocNumber(text.c_str())) return 1;
  const int mode = form->GetMode();
  if (mode != 1 && !IsBlankText(f4ptr(f->nxtseq), 3)) {
    // Lines came from the order: a change is asked first.
    if (mode != 2) return 0;
    // The number the edit began with passes without the question.
    if (Normalized(text) == PadText(form->Snapshot().reference, 12)) {
      *call.text = Normalized(text);
      return 1;
    }
    if (!AskMessage(kMsgChangeOrderWithLines)) return 0;
    *call.text = Normalized(text);
    // Once lines exist, only the new number is validated; the order's terms are not copied over
    // the header.
    return ValidateCode(call);
  }
  text = Normalized(text);
  *call.text = text;
  f4assignN(f->sonum, text.data(), 12);
  DATA4* orders = SelectOESO1(db);
  if (orders == nullptr) return 0;
  // A number not found leaves a blank record, so the reads below cannot pick up the order that was
  // current before. Its type is then not '5', and the number goes through ValidateCode.
  if (d4seekN(orders, text.data(), 12) != 0) {
    d4goEof(orders);
    d4blank(orders);
  }
  // CodeBase calls refuse to work while a negative error code stands, so it is cleared after the
  // seek.
  if (error4code(&db.cb4) < 0) error4set(&db.cb4, 0);
  OESO_FLD* o = GetFldOESO(db);
  const bool quotation = f4ptr(o->rectyp)[0] == '5';
  if (!quotation && !ValidateCode(call)) return 0;
  // Quotations skip ValidateCode and are checked here. Another customer's quotation brings a
  // message but is accepted. Dates compare as year-month-day text: a document of 20240105 against
  // a quotation of 20240110 needs authorisation, and any result but 0 refuses the number.
  if (quotation) {
    const std::string docDate = FieldBytes(f->docdat);
    if (FieldBytes(o->cuscod) != FieldBytes(f->cuscod)) ShowErrorBox(kMsgOrderOfOtherCustomer);
    if (docDate < FieldBytes(o->sodat) && AskAuthorization(&db, 5, kMsgQuotationDate) != 0) return 0;
    if (!IsBlankText(f4ptr(o->dlvdat), 8) && docDate < FieldBytes(o->dlvdat) &&
        AskAuthorization(&db, 5, kMsgOrderSecondDate) != 0)
      return 0;
  }
  // A department already entered stays; the fields after it take the order's values.
  if (IsBlankText(f4ptr(f->depcod), 4)) f4assignN(f->depcod, f4ptr(o->depcod), 4);
  f4assignN(f->flgvat, f4ptr(o->flgvat), 1);
  f4assignN(f->slmcod, f4ptr(o->slmcod), 10);
  f4assignN(f->youref, f4ptr(o->youref), 20);
  // A quotation's dlvby can hold its closed mark instead of a delivery code (see
  // HideClosedQuotations), so it is not copied, nor are the credit days and area.
  if (!quotation) {
    f4assignDouble(f->paytrm, f4double(o->paytrm));
    f4assignN(f->areacod, f4ptr(o->areacod), 4);
    f4assignN(f->dlvby, f4ptr(o->dlvby), 2);
  }
  f4assignN(f->shipto, f4ptr(o->shipto), 4);
  f4assignN(f->disc, f4ptr(o->disc), 10);
  f4assignDouble(f->vatrat, f4double(o->vatrat));
  TakeBillTo(f, FieldBytes(o->billto).c_str(), f4double(o->orgnum), kMsgOverwriteBillTo);
  // Must follow the copying of paytrm, because the due date is worked out from the credit days in
  // the record.
  SetDueDateAfterTerms(call);
  form->ShowRecord(0, 0);
  return 1;
}

namespace {

// A quotation is closed when the two bytes of dlvby are F0 F0 or higher: F0 F1 and F1 20 are
// closed, F0 20 is open. The bytes are read unsigned, as a signed char would never reach 0xF0.
// Closed ones return 40, other records 30.
int HideClosedQuotations(void* data) {
  auto* db = static_cast<CQVData*>(data);
  OESO_FLD* o = GetFldOESO(*db);
  const auto* mark = reinterpret_cast<const unsigned char*>(f4ptr(o->dlvby));
  const bool closed = f4ptr(o->rectyp)[0] == '5' && mark[0] >= 0xF0 && (mark[0] > 0xF0 || mark[1] >= 0xF0);
  return closed ? 40 : 30;
}

}  // namespace

int SalesOrderList(CallbackCall& call) {
  CArDocForm* form = FormOf(call);
  if (form == nullptr || call.desc == nullptr || call.text == nullptr) return 0;
  CQVData& db = *form->db;
  DATA4* orders = UseOESO(db);
  if (orders == nullptr) return 0;
  TAG4* keptTag = d4tagSelected(orders);
  SelectOESO2(db);
  LookupSlot* slot = FieldLookup(*form, *call.desc, "OESOSL", orders);
  if (slot == nullptr) {
    d4tagSelect(orders, keptTag);
    return 0;
  }
  // Set after the last early return, so the filter is always cleared again below; left on, it
  // would hide closed quotations from later reads of the table.
  SetDbfFilter(orders, &HideClosedQuotations, &db);
  EvaluateKeyPrefixes(*slot);
  // The customer replaces the prefix after EvaluateKeyPrefixes has run and for this one list; the
  // slot's own prefix is put back afterwards.
  std::string& prefix = slot->keys->keys[0].prefix;
  const std::string kept = prefix;
  prefix = FieldBytes(GetFldARTRN(db)->cuscod);
  const int result = RunSelectList(*slot->desc, call.desc, call.text, 12);
  prefix = kept;
  ClearDbfFilter(orders);
  d4tagSelect(orders, keptTag);
  return result;
}

int CheckNoteInvoice(CallbackCall& call) {
  CArDocForm* form = FormOf(call);
  if (form == nullptr || call.text == nullptr) return 0;
  CQVData& db = *form->db;
  ARTRN_FLD* f = GetFldARTRN(db);
  std::string number = PadText(*call.text, 12);
  if (!BlankAfterPrefix(number)) number = Normalized(number);
  *call.text = number;
  f4assignN(f->sonum, number.data(), 12);
  form->ShowRecord(0, 0);
  // Compared with the reference at the start of the edit. A note that has a net amount may not
  // change it, and clearing the number counts as a change because this test comes before the blank
  // one.
  const bool changed = number != PadText(form->Snapshot().reference, 12);
  if (changed && f4double(f->netamt) > 0) {
    ShowErrorBox(kMsgNoteHasAmount);
    return 0;
  }
  if (BlankAfterPrefix(number)) {
    form->SetReferencedInvoice(-1);
    return 1;
  }
  // Kept so that the old value can go back if the value screen is not confirmed.
  const double before = f4double(f->ivcamt);
  double value = before;
  ArDocumentFound invoice;
  const bool found = FindArDocument(&db, number.c_str(), &invoice);
  bool taken = false;
  if (found && PadText(invoice.customer, 10) == FieldBytes(f->cuscod)) {
    if (invoice.status == 'C') {
      ShowErrorBox(kMsgInvoiceCancelled);
      return 0;
    }
    // An equal date counts as well: a credit note and an invoice both of 20240310 bring the
    // message. It informs and does not refuse.
    if (form->Kind() == kArCreditNote && FieldBytes(f->docdat) <= std::string(invoice.date)) {
      char shown[12] = {};
      date4format(invoice.date, shown, "DD/MM/YY");
      ShowInfoBox(kMsgNoteNotAfterInvoice, shown);
    }
    // Type '3' documents are remembered by record number; for another type the note still takes
    // the header values but refers to no invoice record.
    form->SetReferencedInvoice(invoice.type == '3' ? invoice.record : -1);
    if (invoice.vatType > '0' && invoice.vatRate == 0 && invoice.vatAmount > 0) ShowInfoBox(kMsgInvoiceVatWithoutRate);
    // A value entered earlier stands: in mode 2 with 900 in the record and an invoice total of
    // 1000, 900 is kept.
    if (form->GetMode() == 1 || before == 0) value = invoice.total;
    taken = true;
  } else if (found) {
    ShowErrorBox(kMsgInvoiceOtherCustomer, invoice.customer);
    return 0;
  } else {
    // Only the answer 1 goes on with an unknown number; a note in mode 1 then starts from a value
    // of zero.
    if (AskContinueOrReenter(kMsgInvoiceNotFound) != 1) return 0;
    if (form->GetMode() == 1) value = 0;
    form->SetReferencedInvoice(-1);
  }
  // Skipped when the number is unchanged, so passing through the field again does not overwrite
  // terms edited since.
  if (taken && changed) {
    if (IsBlankText(f4ptr(f->depcod), 4)) f4assignN(f->depcod, invoice.department, std::strlen(invoice.department));
    f4assignN(f->slmcod, invoice.salesman, std::strlen(invoice.salesman));
    f4assignN(f->areacod, invoice.area, std::strlen(invoice.area));
    f4assignN(f->disc, invoice.discount, std::strlen(invoice.discount));
    f4assignN(f->flgvat, &invoice.vatType, 1);
    f4assignDouble(f->vatrat, invoice.vatRate);
    TakeBillTo(f, invoice.billTo, invoice.branch, kMsgOverwriteNoteBillTo);
  }
  // Stored before the value screen opens, so the screen starts from the proposed value.
  f4assignDouble(f->ivcamt, value);
  if (changed || !taken) {
    // The old invoice's value, confirmed or changed by the user.
    form->ShowRecord(0, 0);
    if (RunSubScreen(*form, kInvoiceValueScreen, LayoutOf(kInvoiceValueDialog), nullptr, form->GetMode() == 1 ? 1 : 0,
                     nullptr, nullptr, 0) != 1)
      f4assignDouble(f->ivcamt, before);
  }
  form->ShowRecord(0, 0);
  return 1;
}

int CustomerInvoiceList(CallbackCall& call) {
  CArDocForm* form = FormOf(call);
  if (form == nullptr || call.desc == nullptr || call.text == nullptr) return 0;
  CQVData& db = *form->db;
  DATA4* docs = form->currentTable;
  TAG4* keptTag = d4tagSelected(docs);
  const std::string customer = FieldBytes(GetFldARTRN(db)->cuscod);
  d4tagSelect(docs, GetTagARTRN(db)->tag3);
  LookupSlot* slot = FieldLookup(*form, *call.desc, "ARIVCSL", docs);
  int result = 0;
  if (slot != nullptr) {
    EvaluateKeyPrefixes(*slot);
    std::string& prefix = slot->keys->keys[0].prefix;
    const std::string kept = prefix;
    // The key is the type, the customer and 'N' in that order, which limits the list to this
    // customer's type '3' documents with that flag.
    prefix = "3" + customer + "N";
    result = RunSelectList(*slot->desc, call.desc, call.text, 12);
    prefix = kept;
  }
  d4tagSelect(docs, keptTag);
  if (result == 1) f4assignN(GetFldARTRN(db)->sonum, PadText(*call.text, 12).data(), 12);
  return result;
}

int DepositList(CallbackCall& call) {
  CArDocForm* form = FormOf(call);
  if (form == nullptr || call.desc == nullptr || call.text == nullptr) return 0;
  CQVData& db = *form->db;
  DATA4* docs = form->currentTable;
  TAG4* keptTag = d4tagSelected(docs);
  // The list browses the same table that holds the document being entered, so its record number
  // and whole buffer are saved, unsaved field values included.
  const long keptRecord = d4recNo(docs);
  const std::string buffer(d4record(docs), static_cast<size_t>(d4recWidth(docs)));
  const std::string customer = FieldBytes(GetFldARTRN(db)->cuscod);
  d4tagSelect(docs, GetTagARTRN(db)->tag3);
  LookupSlot* slot = FieldLookup(*form, *call.desc, "ARADVSL", docs);
  int result = 0;
  if (slot != nullptr) {
    EvaluateKeyPrefixes(*slot);
    std::string& prefix = slot->keys->keys[0].prefix;
    const std::string kept = prefix;
    // The customer's deposits not fully used.
    prefix = "0" + customer + "N";
    result = RunSelectList(*slot->desc, call.desc, call.text, 12);
    prefix = kept;
  }
  d4tagSelect(docs, keptTag);
  // Going back reads the stored record over the buffer, so the saved buffer must be copied in
  // afterwards. A number outside 1 to the record count, such as the 0 of a record not yet
  // appended, is skipped and only the buffer returns.
  if (keptRecord >= 1 && keptRecord <= d4recCount(docs)) d4go(docs, keptRecord);
  std::memcpy(d4record(docs), buffer.data(), buffer.size());
  return result;
}

int CheckDepositNumber(CallbackCall& call) {
  CArDocForm* form = FormOf(call);
  if (form == nullptr || call.text == nullptr) return 0;
  CQVData& db = *form->db;
  ARTRN_FLD* f = GetFldARTRN(db);
  std::string number = PadText(*call.text, 12);
  const int mode = form->GetMode();
  const std::string customer = FieldBytes(f->cuscod);
  if (BlankAfterPrefix(number)) {
    if (mode == 1 && number[2] != '?' && CustomerHasOpenDeposit(&db, customer.c_str()) &&
        AskMessage(kMsgApplyOpenDeposit)) {
      // The '?' makes the number's check open the list of deposits.
      number[2] = '?';
      *call.text = number;
      return ValidateCode(call);
    }
    // No deposit: the prefix and ten spaces are stored, the amount is zeroed and the totals are
    // worked out again, so an earlier deposit no longer counts.
    number = number.substr(0, 2) + std::string(10, ' ');
    *call.text = number;
    f4assignN(f->advnum, number.data(), 12);
    f4assignDouble(f->advamt, 0);
    form->Recalculate();
    return 1;
  }
  // The deposit must carry the document's VAT type.
  RefDocument ref;
  ref.expectedType = f4ptr(f->flgvat)[0];
  std::memcpy(ref.partyCode, PadText(customer, 10).data(), 10);
  // Three dots after the prefix stand in place of a number. They are kept and accepted whatever
  // the lookup returns, and the deposit amount is not touched.
  if (number.compare(2, 3, "...") == 0) {
    number = number.substr(0, 5) + std::string(7, ' ');
    *call.text = number;
    f4assignN(f->advnum, number.data(), 12);
    LookupArRefDocument(&db, &ref);
    return 1;
  }
  number = Normalized(number);
  *call.text = number;
  const ArDocSnapshot& s = form->Snapshot();
  if (mode != 1 && f4double(f->advamt) > 0) {
    // The deposit the document began with is accepted as it stands, so its applied amount is not
    // replaced by the full available one.
    if (mode == 2 && number == PadText(s.depositNumber, 12)) return 1;
    if (BlankAfterPrefix(FieldBytes(f->advnum))) return 1;
  }
  // ValidateCode may put another number into the text, for example one picked from the list, so
  // the typed one is kept for the comparison at the end.
  const std::string typed = number;
  if (!ValidateCode(call)) return 0;
  number = PadText(*call.text, 12);
  f4assignN(f->advnum, number.data(), 12);
  ArDocumentFound deposit;
  if (!FindArDocument(&db, number.c_str(), &deposit) || deposit.type != '0') {
    ShowErrorBox(kMsgNotADeposit);
    return 0;
  }
  if (!LookupArRefDocument(&db, &ref)) return 0;
  // An amount already applied is kept; only the number has changed in the record.
  if (mode != 1 && f4double(f->advamt) > 0) return 1;
  // The part this document had already taken is added back to the open amount: with 300 open and
  // 700 applied here at the start, 1000 is available. Another deposit's number adds nothing.
  double available = deposit.open + (number == PadText(s.depositNumber, 12) ? s.deposit : 0);
  RoundAmount(&available);
  f4assignDouble(f->advamt, available);
  form->Recalculate();
  // Returns 0 when validation changed the number, although the new number and amount are already
  // in the record.
  return number == typed ? 1 : 0;
}

int ShowWorkAmounts(CallbackCall& call) {
  CArDocForm* form = FormOf(call);
  // Works the amounts out for the form's kind; the return value is 1 even when there is no such
  // form, so this step never holds up the screen.
  if (form != nullptr) CalcArWorkAmounts(form->Kind(), form->db);
  return 1;
}
