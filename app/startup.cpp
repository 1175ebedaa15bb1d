// What the program offers its lower layers at start-up: every subsystem's
// windows, commands, callback families and hooks. The program and the
// census of windows install the same.
#include "app/startup.h"

#include <memory>
#include <string>
#include <vector>

#include "base/rounding.h"
#include "forms/codetable.h"
#include "forms/codetable_qt.h"
#include "forms/custcheck.h"
#include "forms/dataform_qt.h"
#include "forms/findkey_qt.h"
#include "forms/globaltables.h"
#include "forms/linkfile_qt.h"
#include "forms/mastercheck.h"
#include "forms/postmsg.h"
#include "forms/remarks_qt.h"
#include "forms/screendef.h"
#include "forms/sharedcallbacks.h"
#include "forms/sharedlists.h"
#include "grid/findbox_qt.h"
#include "grid/flatcombo_qt.h"
#include "grid/masterlists_qt.h"
#include "grid/selectlist_qt.h"
#include "grid/tablegrid_qt.h"
#include "ledger/balances.h"
#include "ledger/bank_qt.h"
#include "ledger/bkchqreg_qt.h"
#include "ledger/bkdep_qt.h"
#include "ledger/chequepass_qt.h"
#include "ledger/famasform_qt.h"
#include "ledger/glinvform_qt.h"
#include "ledger/glrepform_qt.h"
#include "ledger/glacc.h"
#include "ledger/glaccform_qt.h"
#include "ledger/glbalforms_qt.h"
#include "ledger/glentry_qt.h"
#include "ledger/glkeywords.h"
#include "ledger/glrecalc_qt.h"
#include "ledger/glstatement.h"
#include "ledger/gltplform_qt.h"
#include "ledger/jnlcompare.h"
#include "ledger/paylines.h"
#include "ledger/pettycash_qt.h"
#include "ledger/taxregisters_qt.h"
#include "ledger/vatreg.h"
#include "maintenance/backupdlg_qt.h"
#include "maintenance/partyrecalc_qt.h"
#include "maintenance/yearend_qt.h"
#include "maintenance/zap_qt.h"
#include "maintenance/dbmanage_qt.h"
#include "maintenance/convert_qt.h"
#include "maintenance/xfer_qt.h"
#include "payables/apmas_qt.h"
#include "payables/aplines.h"
#include "qvtable_sttrn.h"
#include "receivables/armas_qt.h"
#include "receivables/arpost.h"
#include "receivables/arsettle.h"
#include "receivables/oedocform_qt.h"
#include "report/filetype_qt.h"
#include "report/formhooks_qt.h"
#include "report/mastercallbacks.h"
#include "report/repframe_qt.h"
#include "report/rwtdialogs_qt.h"
#include "report/rwtedit_qt.h"
#include "report/rwtglobals.h"
#include "report/rwtpreview_qt.h"
#include "report/rwtprnsetup.h"
#include "report/rwtreport.h"
#include "report/rwtspool_qt.h"
#include "report/scopecallbacks.h"
#include "report/scopereport.h"
#include "report/selectprinter_qt.h"
#include "report/sharedcallbacks.h"
#include "reports/catreport.h"
#include "reports/isrepgen_qt.h"
#include "reports/stockreports.h"
#include "setup/codetypes.h"
#include "setup/fonts_qt.h"
#include "setup/gltplsl_qt.h"
#include "setup/isrun_qt.h"
#include "setup/isset_qt.h"
#include "setup/istab_qt.h"
#include "setup/companycreate.h"
#include "setup/sysinfo_qt.h"
#include "setup/iscomp_qt.h"
#include "setup/security_qt.h"
#include "setup/islog_qt.h"
#include "setup/cmpjnl_qt.h"
#include "setup/usersettings_qt.h"
#include "setup/isprn_qt.h"
#include "setup/isform_qt.h"
#include "shell/appcommands.h"
#include "shell/mainframe_qt.h"
#include "shell/qvapp_qt.h"
#include "stock/linecells.h"
#include "stock/setpicker.h"
#include "stock/setpicker_qt.h"
#include "stock/stockpost.h"
#include "stock/strecalc_qt.h"
#include "stock/streo_qt.h"

namespace {

// The stock pass of the journal comparison: a stock document's voucher is
// its card lines' voucher, removed or cancelled as a whole.
int PostStockDocumentForJournal(CQVData* db, CompareModule, int, int mode) {
  if (mode == kJournalDelete) return DeleteTransferVoucher(db) == 0 ? 1 : 0;
  if (mode == kJournalCancel) {
    char book[2];
    GetStockJournalBook(db, book);
    STTRN_FLD* t = GetFldSTTRN(*db);
    VoucherHeader h = MakeVoucherHeader(std::string(book, 2).c_str(), std::string(f4ptr(t->docdat), 8).c_str(),
                                        std::string(f4ptr(t->docnum), 12).c_str());
    return WriteJournalVoucher(db, kJournalCancel, &h, nullptr, 0, 1);
  }
  const std::string number(f4ptr(GetFldSTTRN(*db)->docnum), 12);
  const std::string department(f4ptr(GetFldSTTRN(*db)->depcod), 4);
  return PostStockVoucher(db, number.c_str(), department.c_str()) == 0 ? 1 : 0;
}

// The global callback tables: every subsystem's family of shared screen
// callbacks and report values, lowest layer first. A name no family gives
// keeps a stand-in that says it is not available yet; a later subsystem adds
// its family to the list.
void InstallGlobalCallbackTables() {
  InstallScreenCallbackFamilies({
      kCodeCheckCallbacks,
      kSharedValidatorCallbacks,
      kSharedEntryCallbacks,
      kCodeTableCallbacks,
      kLinkMessageCallbacks,
      kSharedListCallbacks,
      kCodeTableEventCallbacks,
      kSelectListCallbacks,
      kMasterCallbacks,
      kCustomerCheckCallbacks,
      kRemarkCallbacks,
      kMasterListCallbacks,
      kAccountCallbacks,
      kSetupCallbacks,
      kSetPickerCallbacks,
      kPostMessageCallbacks,
      kPaymentLineCallbacks,
  });
  InstallReportCallbackFamilies({
      kCodeTextReportCallbacks,
      kMasterReportCallbacks,
      kSharedReportCallbacks,
      kStockPriceReportCallbacks,
  });
  // The scope screens' table: the report window's own checks and lists,
  // then the shared lists it names.
  InstallScopeCallbackFamilies({
      kScopeFieldCallbacks,
      kSharedListCallbacks,
      kMasterListCallbacks,
      kVatScopeCallbacks,
  });
}

std::unique_ptr<QtReportDialogs> g_reportDialogs;

}  // namespace

void InstallProgramParts() {
  RegisterFlatComboBox();
  RegisterTableGrid();
  RegisterGridFindBox();
  RegisterFormBrowseList();
  InstallGlobalCallbackTables();
  RegisterChartOfAccounts();
  RegisterGlRecalc();
  RegisterReportWindow();
  RegisterBankWindows();
  RegisterChequePassCommands();
  RegisterDepositSlipWindow();
  RegisterChequeRegisterWindows();
  RegisterPettyCashWindows();
  RegisterFixedAssetFrame();
  SetDocumentPostingHook(CompareModule::Stock, &PostStockDocumentForJournal);
  SetCompareReportViewer([](const std::string& path) { ShowReportPreview(path, 1, -1, 0, -1, 0, CMainFrame::Instance()); });
  // Another company: the integrity test offers its defaults again.
  SetCompanyChangedHook(&RequestCompareDefaults);
  SetBalanceRunLogSink(&BalanceRunLogToRunLog);
  SetBalanceRunLogEnd(&EndBalanceRunLog);
  RegisterTaxRegisters();
  RegisterOpeningBalanceWindows();
  InstallTaxRegisterPrintHooks();
  RegisterLinkFileChooser();
  RegisterThaiKeyboardQuery();
  RegisterTextInputEditors();
  RegisterMasterLists();
  RegisterFileTypeDialog();
  InstallReportWriterHooks();
  RegisterSetupCodeChangeOpeners();
  RegisterSetupFrames();
  RegisterReceivablesFrames();
  RegisterSalesOrderFrames();
  RegisterPayablesFrames();
  RegisterSeriesSetupFrame();
  RegisterCodeTableFrames();
  RegisterStockItemFrames();
  RegisterUserFontChoices();
  RegisterBackupCommands();
  InstallReportPrinterHooks();
  InstallProcessSpooler();
  InstallReportPreview([]() -> QWidget* { return CMainFrame::Instance(); });
  RegisterTemplateEditor([]() -> QWidget* { return CMainFrame::Instance(); });
  InstallFormReportHooks([]() -> QWidget* { return CMainFrame::Instance(); });
  InstallSelectPrinterCommand();
  // The sales set-component picker posts each component line as a sales
  // line is posted.
  SetArStockLineStep([](FormScreen* form, int mode, int ignoreShortage) {
    return ApplyArStockLineOfDocument(form != nullptr ? form->db : nullptr, mode, ignoreShortage);
  });
  SetDocumentPostingHook(CompareModule::Receivables, &PostArDocumentForJournal);
  // The purchase picker posts each component line as a purchase line is
  // posted; the journal comparison re-posts purchase documents as their
  // re-post does.
  SetApStockLineStep([](FormScreen* form, int mode, int ignoreShortage) {
    return ApplyApStockLineOfDocument(form != nullptr ? form->db : nullptr, mode, ignoreShortage);
  });
  SetDocumentPostingHook(CompareModule::Payables, &PostApDocumentForJournal);
  RegisterJournalEntryWindows();
  RegisterJournalTemplateWindow();
  RegisterEndingInventoryWindow();
  RegisterStatementDesignerWindow();
  InstallReportCatalogue();
  g_reportDialogs = std::make_unique<QtReportDialogs>();
  SetReportDialogs(g_reportDialogs.get());
  RegisterLineLookupWidgets();
  RegisterStockDocumentFrames();
  // Report 6514 runs the statement generator on the scope form's tables.
  SetGlStatementPrintHook(
      [](CDataForm* scope, const char rights[8]) { return PrintGlStatement(&scope->formDb, rights); });
  // The ledger templates' balance values, unless the catalogue gave the
  // family a table of its own.
  if (ReportFamilyTable(ReportFamily::kLedger) == nullptr)
    RegisterReportFamilyTable(ReportFamily::kLedger, kGlBalanceReportCallbacks);
  RegisterPartyRecalcFrames();
  RegisterYearEndFrame();
  RegisterZapFrame();
  RegisterDbManageCommands();
  // The company list's conversions live in the maintenance, which the list
  // may not reach.
  SetCompanyConversionHook(CompanyConversion::kVersion10, &ConvertData10To15);
  SetCompanyConversionHook(CompanyConversion::kStructureUpgrade, &UpgradeDataStructure);
  SetCompanyConversionHook(CompanyConversion::kDos40, &ConvertDos4Data);
  RegisterTransferFrames();
  // Deposits, payment lines and order completion of the sales documents' saves.
  InstallArSettlementHooks();
  RegisterSysInfoCommands();
  RegisterCompanyListFrame();
  RegisterSecurityFrames();
  RegisterUserReportGenerator();
  RegisterActivityLogFrame();
  RegisterJournalCompareFrames();
  RegisterUserSettingFrames();
  RegisterPrinterSetupFrames();
  RegisterEntryFormFrames();
  // A new company from the sample or a backup archive: the restore dialog,
  // whose restore is all or nothing, on the archive proposed.
  SetCompanyRestoreHook(&RestoreNewCompany);
}

void ReleaseProgramParts() {
  SetReportDialogs(nullptr);
  g_reportDialogs.reset();
}
