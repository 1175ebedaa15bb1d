// Printing of the sales document forms: the kinds' print menus, the keys
// that stand for their forms, and the receipt / tax-invoice menu of
// receipts, with the print count, approval and re-print rules of the
// document type.
#include <cstdlib>
#include <string>

#include "base/messages.h"
#include "base/resources.h"
#include "base/textutil.h"
#include "data/company.h"
#include "qvtable_artrn.h"
#include "receivables/ardocform_qt.h"
#include "receivables/arprint.h"
#include "report/docprint_qt.h"
#include "report/rwtreport.h"
#include "stock/stockio.h"

namespace {

constexpr int kMsgNotPrintable = 4239;

CArDocForm* OwnerForm(void* owner) { return dynamic_cast<CArDocForm*>(static_cast<CDataForm*>(owner)); }

// Only the form's own series is printed.
int KeepPrefixDocuments(void* owner) {
  CArDocForm* form = OwnerForm(owner);
  if (form == nullptr) return 1;
  return FieldText(GetFldARTRN(*form->db)->docnum).compare(0, 2, std::string(form->Settings().prefix, 2)) == 0 ? 1 : 0;
}

// At the printer and after the first copy: the document's print stamps.
int ArBeforePrint(CRwtReport* report, void* owner) {
  CArDocForm* form = OwnerForm(owner);
  return form != nullptr ? BeforeDocumentPrint(report, *form, form->db->ARTRN_data, &form->printingRecord) : -1;
}

void ArAfterPrint(CRwtReport* report, void* owner) {
  if (CArDocForm* form = OwnerForm(owner))
    AfterDocumentPrint(report, *form, form->db->ARTRN_data, form->Settings().docType, &form->printingRecord);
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
  // A document over the credit limit is never printed from the preview.
  if (DocumentPreviewPrintBarred(DocumentPrintControl(db, settings_.docType), status))
    report->SetPreviewPrintAllowed(0);
  const long rec = d4recNo(currentTable);
  const std::string key = receiptVat ? Trimmed("ARRCPV" + std::string(settings_.prefix, 2)) : outputKey_;
  // The forms run on the document number: from the document on show to itself.
  const std::string number = FieldText(f->docnum);
  PrintDocumentForm(*this, key.c_str(), receiptVat ? 3 : ArDocKindInfoOf(kind_).printForms,
                    receiptVat ? &receiptVatForm_ : &printForm_, report, directive.c_str(), this,
                    receiptVat ? kCmdArReceiptVatTestFormPrint : kCmdArTestFormPrint, 0, number.c_str(),
                    number.c_str());
  if (rec > 0 && rec <= d4recCount(currentTable)) d4go(currentTable, rec);
  ShowRecord(0, 0);
}
