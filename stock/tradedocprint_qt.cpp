/*
 * Prints the sales or purchase document on show and has it stamped afterwards. PrintShownDocument
 * checks the form's mode, the print right and the document's status, then sets up a report whose
 * filter and print callbacks get the form back through an untyped owner pointer. The before-print
 * and after-print callbacks share the form's printingRecord, which ties the stamps to the record
 * that went to the printer.
 */
#include "stock/tradedocprint_qt.h"

#include <string>

#include "base/messages.h"
#include "base/resources.h"
#include "data/company.h"
#include "data/qvdata.h"
#include "forms/dataform_qt.h"
#include "qvtable_aptrn.h"
#include "qvtable_artrn.h"
#include "report/docprint_qt.h"
#include "report/rwtreport.h"
#include "stock/stockio.h"

namespace {

constexpr int kMsgNotPrintable = 4239;

// owner must hold a CDataForm pointer, as PrintShownDocument passes it. It is cast back to that
// type first and only then across to TradeDocForm, whose part of the object can lie at another
// address.
TradeDocForm* DocFormOf(void* owner) { return dynamic_cast<TradeDocForm*>(static_cast<CDataForm*>(owner)); }

// The side's documents and the fields the print reads, side by side.
struct PrintedDocs {
  DATA4* docs = nullptr;
  FIELD4* number = nullptr;
  FIELD4* status = nullptr;
};
PrintedDocs PrintedDocsOf(TradeSide side, CQVData* db) {
  if (side == TradeSide::Receivables) {
    ARTRN_FLD* f = GetFldARTRN(*db);
    return {db->ARTRN_data, f->docnum, f->docstat};
  }
  APTRN_FLD* f = GetFldAPTRN(*db);
  return {db->APTRN_data, f->docnum, f->docstat};
}

// Only the form's own series is printed.
int KeepSeriesDocuments(void* owner) {
  TradeDocForm* form = DocFormOf(owner);
  if (form == nullptr) return 1;
  const PrintedDocs docs = PrintedDocsOf(form->DocSide(), form->DocDataForm().db);
  // Compares the first two characters only: with the prefix "IV", a number starting "IV" is kept
  // and one starting "SR" is skipped.
  return FieldBytes(docs.number).compare(0, 2, std::string(form->Settings().prefix, 2)) == 0 ? 1 : 0;
}

// At the printer and after the first copy: the document's print stamps.
int TradeDocBeforePrint(CRwtReport* report, void* owner) {
  TradeDocForm* form = DocFormOf(owner);
  if (form == nullptr) return -1;
  CDataForm& data = form->DocDataForm();
  return BeforeDocumentPrint(report, data, PrintedDocsOf(form->DocSide(), data.db).docs, &form->printingRecord);
}

void TradeDocAfterPrint(CRwtReport* report, void* owner) {
  TradeDocForm* form = DocFormOf(owner);
  if (form == nullptr) return;
  CDataForm& data = form->DocDataForm();
  AfterDocumentPrint(report, data, PrintedDocsOf(form->DocSide(), data.db).docs, form->Settings().docType,
                     &form->printingRecord);
}

}  // namespace

void TradeDocForm::PrintShownDocument(int command, const RwtCallback* callbacks, const DocPrintForms& forms) {
  CDataForm& form = DocDataForm();
  if (command == 0 || form.GetMode() != 0 || form.IsNoRecord() || form.CheckPrintRight() < 1) return;
  const PrintedDocs docs = PrintedDocsOf(DocSide(), form.db);
  // Going to the record it already stands on reads the buffer again, so the status tested below is
  // the one on file.
  d4go(form.currentTable, d4recNo(form.currentTable));
  const char status = f4ptr(docs.status)[0];
  if (status == 'I') {
    ShowErrorBox(kMsgNotPrintable);
    return;
  }
  const std::string directive = SplitCommandText(LoadResourceString(command)).printSpec;
  // A command whose resource text has no "(" in its print part prints nothing; the test comes
  // before the report is created.
  if (directive.find('(') == std::string::npos) return;
  auto* report = new CRwtReport(form.db, reinterpret_cast<const unsigned char*>(form.rights.data()), &form, callbacks);
  report->SetRecordFilter(&KeepSeriesDocuments);
  report->SetBeforePrintCallback(&TradeDocBeforePrint);
  report->SetAfterPrintCallback(&TradeDocAfterPrint);
  // Starts from the session's own user, so an authoriser set earlier does not carry over into this
  // print.
  SetAuthorizingUser(SessionUserId());
  // A document over the credit limit is never printed from the preview.
  if (DocumentPreviewPrintBarred(DocumentPrintControl(form.db, Settings().docType), status))
    report->SetPreviewPrintAllowed(0);
  // The print moves through the same table, so the record number is kept to return to the document
  // before it is shown again.
  const long rec = d4recNo(form.currentTable);
  // The forms run on the document number: from the document on show to itself.
  const std::string number = FieldBytes(docs.number);
  PrintDocumentForm(form, forms.name.c_str(), forms.count, forms.number, report, directive.c_str(), &form,
                    forms.testCommand, 0, number.c_str(), number.c_str());
  if (rec > 0 && rec <= d4recCount(form.currentTable)) d4go(form.currentTable, rec);
  form.ShowRecord(0, 0);
}
