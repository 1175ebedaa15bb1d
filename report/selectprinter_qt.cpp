/*
 * Lets the user pick a report printer from a list, using a form that serves only as owner of the
 * tables and of the lookup. OnInitDialog opens the printer table, loads the list once, places it
 * on the current printer, and passes the choice to the report writer and the user's settings.
 */
#include "report/selectprinter_qt.h"

#include <string>

#include "base/messages.h"
#include "forms/dataform_qt.h"
#include "qvtable_isfld.h"
#include "qvtable_scprn.h"
#include "report/rwtprnsetup.h"
#include "shell/launcher_qt.h"
#include "shell/rights.h"

CSelectPrinterDlg::CSelectPrinterDlg() : form_(std::make_unique<CDataForm>()) {
  auto desc = std::make_unique<FieldDesc>();
  desc->controlId = 1;
  // The raw pointer is taken before the move; the form owns the field from then on.
  desc_ = desc.get();
  form_->fields.push_back(std::move(desc));
}

// The form closes its tables and frees its fields.
CSelectPrinterDlg::~CSelectPrinterDlg() = default;

bool CSelectPrinterDlg::OnInitDialog() {
  CQVData& db = form_->formDb;
  DATA4* printers = nullptr;
  {
    // A printer table that is missing or unreadable ends the command quietly.
    QuietEngineErrors quiet(&db.cb4);
    UseISFLD(db);
    printers = SelectSCPRN1(db);
    if (printers == nullptr || error4code(&db.cb4) < 0) {
      // CodeBase calls refuse to work while a negative error code stands, so it is cleared before
      // leaving.
      error4set(&db.cb4, 0);
      return true;
    }
  }
  if (d4top(printers) != 0 || d4eof(printers) || d4recNo(printers) < 1) return true;
  LookupDesc* list = desc_->lookup ? desc_->lookup->entries[0].desc.get() : nullptr;
  if (list == nullptr) list = form_->LoadLookup("ISPRNSL", *desc_, 1);
  if (list == nullptr) return true;
  // The list opens on the user's printer.
  const std::string code(1, CurrentUser().printerCode[0] != '\0' ? CurrentUser().printerCode[0] : ' ');
  // A failed seek leaves no usable record, so the list then starts at the top.
  if (d4seek(printers, code.c_str()) != 0) d4top(printers);
  if (RunBrowseListDialog(*form_, *list, false) != 1 || d4eof(printers)) return true;
  const std::string chosen = f4str(reinterpret_cast<SCPRN_FLD*>(printers->pFld)->prnnum);
  SelectReportPrinter(chosen.c_str(), false, false, &db);
  SetUserPrinterCode(chosen.empty() ? ' ' : chosen[0]);
  return true;
}

void RunSelectPrinter() {
  CSelectPrinterDlg dialog;
  dialog.OnInitDialog();
}

void InstallSelectPrinterCommand() { RegisterCommandHandler(kCmdSelectPrinter, [] { RunSelectPrinter(); }); }
