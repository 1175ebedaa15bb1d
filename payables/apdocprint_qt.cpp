// Printing of the purchase document forms: the kinds' print menus and the
// keys that stand for their forms, with the print count, approval and
// re-print rules of the document type.
#include <string>

#include "base/messages.h"
#include "base/resources.h"
#include "base/textutil.h"
#include "data/company.h"
#include "payables/apdocform_qt.h"
#include "payables/apprint.h"
#include "qvtable_aptrn.h"
#include "report/docprint_qt.h"
#include "report/rwtreport.h"
#include "stock/stockio.h"

namespace {

constexpr int kMsgNotPrintable = 4239;

CApDocForm* OwnerForm(void* owner) { return dynamic_cast<CApDocForm*>(static_cast<CDataForm*>(owner)); }

// Only the form's own series is printed.
int KeepPrefixDocuments(void* owner) {
  CApDocForm* form = OwnerForm(owner);
  if (form == nullptr) return 1;
  return FieldText(GetFldAPTRN(*form->db)->docnum).compare(0, 2, std::string(form->Settings().prefix, 2)) == 0 ? 1 : 0;
}

int ApBeforePrint(CRwtReport* report, void* owner) {
  CApDocForm* form = OwnerForm(owner);
  return form != nullptr ? BeforeDocumentPrint(report, *form, form->db->APTRN_data, &form->printingRecord) : -1;
}

void ApAfterPrint(CRwtReport* report, void* owner) {
  if (CApDocForm* form = OwnerForm(owner))
    AfterDocumentPrint(report, *form, form->db->APTRN_data, form->Settings().docType, &form->printingRecord);
}

}  // namespace

void CApDocForm::OnPrintCommand(int command) {
  command = ApPrintCommandFor(kind_, command);
  if (command == 0 || GetMode() != 0 || IsNoRecord() || CheckPrintRight() < 1) return;
  APTRN_FLD* f = GetFldAPTRN(*db);
  d4go(currentTable, d4recNo(currentTable));
  const char status = f4ptr(f->docstat)[0];
  if (status == 'I') {
    ShowErrorBox(kMsgNotPrintable);
    return;
  }
  const std::string directive = SplitCommandText(LoadResourceString(command)).printSpec;
  if (directive.find('(') == std::string::npos) return;
  auto* report = new CRwtReport(db, reinterpret_cast<const unsigned char*>(rights.data()), this, kApPrintCallbacks);
  report->SetRecordFilter(&KeepPrefixDocuments);
  report->SetBeforePrintCallback(&ApBeforePrint);
  report->SetAfterPrintCallback(&ApAfterPrint);
  SetAuthorizingUser(SessionUserId());
  if (DocumentPreviewPrintBarred(DocumentPrintControl(db, settings_.docType), status))
    report->SetPreviewPrintAllowed(0);
  const long rec = d4recNo(currentTable);
  // The forms run on the document number: from the document on show to itself.
  const std::string number = FieldText(f->docnum);
  PrintDocumentForm(*this, outputKey_.c_str(), ApPrintFormCount(kind_), &printForm_, report, directive.c_str(), this,
                    ApTestFormCommand(kind_), 0, number.c_str(), number.c_str());
  if (rec > 0 && rec <= d4recCount(currentTable)) d4go(currentTable, rec);
  ShowRecord(0, 0);
}
