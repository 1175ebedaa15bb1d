// Printing of the sales document forms: the kinds' print menus, the keys
// that stand for their forms, and the receipt / tax-invoice menu of
// receipts, with the print count, approval and re-print rules of the
// document type.
#include <cstdlib>
#include <string>

#include "base/messages.h"
#include "base/resources.h"
#include "base/textutil.h"
#include "data/actlog.h"
#include "data/company.h"
#include "data/recordlock.h"
#include "data/runno.h"
#include "data/writescope.h"
#include "engine/date4.h"
#include "qvtables.h"
#include "receivables/ardocform_qt.h"
#include "receivables/arprint.h"
#include "report/docprint_qt.h"
#include "report/rwtreport.h"

namespace {

constexpr int kMsgNotPrintable = 4239;
constexpr int kLogReprint = 557;
constexpr int kLogPrintAuthorised = 564;

std::string Field(FIELD4* f) { return std::string(f4ptr(f), static_cast<size_t>(f4len(f))); }

std::string Fixed(std::string s, size_t n) {
  s.resize(n, ' ');
  return s;
}

CArDocForm* OwnerForm(void* owner) { return dynamic_cast<CArDocForm*>(static_cast<CDataForm*>(owner)); }

// The document type's print control (ISRUN REPRN_LEV); " " when the type has
// no record.
std::string PrintControl(CArDocForm& form) {
  CQVData* db = form.db;
  if (SeekRunningNumber(db, form.Settings().docType, nullptr) != 0 || db->ISRUN_data == nullptr) return " ";
  return Field(d4field(db->ISRUN_data, "REPRN_LEV"));
}

bool PrintControlOn(const std::string& control) { return !control.empty() && control[0] != '0'; }

// Only the form's own series is printed.
int KeepPrefixDocuments(void* owner) {
  CArDocForm* form = OwnerForm(owner);
  if (form == nullptr) return 1;
  return Field(GetFldARTRN(*form->db)->docnum).compare(0, 2, std::string(form->Settings().prefix, 2)) == 0 ? 1 : 0;
}

// At the printer: held while it prints; an incomplete document or one over
// the credit limit never reaches paper.
int ArBeforePrint(CRwtReport* report, void* owner) {
  CArDocForm* form = OwnerForm(owner);
  if (form == nullptr) return -1;
  DATA4* h = form->db->ARTRN_data;
  const long rec = d4recNo(h);
  if (LockRecord(h, 0) != 0) return -1;
  d4go(h, rec);
  const char status = f4ptr(GetFldARTRN(*form->db)->docstat)[0];
  if (status == 'I' || status == 'O') {
    ShowErrorBox(kMsgNotPrintable);
    d4unlock(h);
    return -1;
  }
  const int right = CheckDocumentPrint(report, *form, TrimmedRight(Field(GetFldARTRN(*form->db)->docnum)).c_str());
  if (right == -1) d4unlock(h);
  form->printingRecord = right == -1 ? 0 : rec;
  return right;
}

// After the first copy: a re-print under print control is logged with the
// copy number and the previous printing; the document takes its stamps.
void ArAfterPrint(CRwtReport* report, void* owner) {
  CArDocForm* form = OwnerForm(owner);
  if (form == nullptr) return;
  CQVData& db = *form->db;
  DATA4* h = db.ARTRN_data;
  if (form->printingRecord < 1) return;
  // The writer has read on to the next document by now: back to the one
  // printed, and on again afterwards.
  const long readOn = d4recNo(h);
  const bool atEnd = d4eof(h) != 0;
  d4go(h, form->printingRecord);
  form->printingRecord = 0;
  ARTRN_FLD* f = GetFldARTRN(db);
  const std::string number = Field(f->docnum);
  const int count = static_cast<int>(f4long(f->prncnt));
  const std::string control = PrintControl(*form);
  if (PrintControlOn(control)) {
    if (count > 0 && (std::atoi(control.c_str()) > 0 || Company().reprintLevel > 0)) {
      char when[16] = {};
      date4format(f4ptr(f->prndat), when, "DD/MM/YY");
      WriteActivityLogKey(&db, kLogReprint, number.c_str(), TrimmedRight(number).c_str(), count + 1,
                          TrimmedRight(Field(f->userprn)).c_str(), when, TrimmedRight(Field(f->prntim)).c_str());
    } else if (report->GetBeforePrintResult() == 2) {
      WriteActivityLogKey(&db, kLogPrintAuthorised, number.c_str(), TrimmedRight(number).c_str());
    }
  }
  f4assignN(f->userprn, Fixed(SessionUserId(), 8).c_str(), 8);
  f4assignLong(f->prncnt, count + 1);
  if (const char* d = report->GetRunDate(); d != nullptr && d[0] != 0) f4assignN(f->prndat, Fixed(d, 8).c_str(), 8);
  if (const char* t = report->GetRunTime(); t != nullptr && t[0] != 0) f4assignN(f->prntim, Fixed(t, 8).c_str(), 8);
  WriteScope save;
  if (save.Write(h, d4recNo(h)) != 0) save.Fail();
  save.Commit();
  d4unlock(h);
  if (atEnd)
    d4goEof(h);
  else if (readOn > 0)
    d4go(h, readOn);
}

}  // namespace

void CArDocForm::OnPrintCommand(int command) {
  command = ArPrintCommandFor(kind_, command);
  if (command == 0 || GetMode() != 0 || IsNoRecord() || CheckPrintRight() < 1) return;
  ARTRN_FLD* f = GetFldARTRN(*db);
  d4go(currentTable, d4recNo(currentTable));
  const char status = f4ptr(f->docstat)[0];
  if (status == 'I') {
    ShowErrorBox(kMsgNotPrintable);
    return;
  }
  const std::string directive = SplitCommandText(LoadResourceString(command)).printSpec;
  if (directive.find('(') == std::string::npos) return;
  const bool receiptVat = command >= kCmdArReceiptVatFirst && command <= kCmdArReceiptVatLast;
  auto* report = new CRwtReport(db, reinterpret_cast<const unsigned char*>(rights.data()), this, kArPrintCallbacks);
  report->SetRecordFilter(&KeepPrefixDocuments);
  report->SetBeforePrintCallback(&ArBeforePrint);
  report->SetAfterPrintCallback(&ArAfterPrint);
  SetAuthorizingUser(SessionUserId());
  const std::string control = PrintControl(*this);
  // A document over the credit limit is never printed from the preview.
  if ((PrintControlOn(control) && (std::atoi(control.c_str()) > 0 || Company().reprintLevel > 0)) || status == 'O')
    report->SetPreviewPrintAllowed(0);
  const long rec = d4recNo(currentTable);
  const std::string key = receiptVat ? Trimmed("ARRCPV" + std::string(settings_.prefix, 2)) : outputKey_;
  // The forms run on the document number: from the document on show to itself.
  const std::string number = Field(f->docnum);
  PrintDocumentForm(*this, key.c_str(), receiptVat ? 3 : ArDocKindInfoOf(kind_).printForms,
                    receiptVat ? &receiptVatForm_ : &printForm_, report, directive.c_str(), this,
                    receiptVat ? kCmdArReceiptVatTestFormPrint : kCmdArTestFormPrint, 0, number.c_str(),
                    number.c_str());
  if (rec > 0 && rec <= d4recCount(currentTable)) d4go(currentTable, rec);
  ShowRecord(0, 0);
}
