// The tax register windows: Purchase Tax (45438) and Sales Tax (45439), the
// ISVAT entries of one side and VAT month in a grid with hand-made
// entries, detaching, renumbering and the monthly register prints; and
// Withholding Tax (45440), the slips of one tax form type and month with
// their register and certificate prints.
#pragma once

#include <string>

#include "forms/moduleframe_qt.h"

struct TaxRegisterRun;

constexpr int kCmdPurchaseTax = 45438;
constexpr int kCmdSalesTax = 45439;
constexpr int kCmdWithholdingTax = 45440;

constexpr int kCmdVatChangeMonth = 43585;
constexpr int kCmdVatSortByDocumentDate = 43583;
constexpr int kCmdVatSortByTaxDate = 43584;
constexpr int kCmdVatRenumber = 43580;
constexpr int kCmdVatRenumberByDocumentDate = 43581;
constexpr int kCmdVatRenumberByTaxDate = 43582;
constexpr int kCmdWhtChangeMonth = 43785;
constexpr int kCmdVatSearchInvoice = 53613;

// The register prints' "No Transaction" report (form 1, test form) and the
// maintenance of the register's forms: sales 43507-43519, purchase
// 43557-43569; the withholding register's forms 43707-43715.
constexpr int kCmdSalesNoTransaction = 43507;
constexpr int kCmdSalesFormLast = 43519;
constexpr int kCmdPurchaseNoTransaction = 43557;
constexpr int kCmdPurchaseFormLast = 43569;
constexpr int kCmdWhtFormFirst = 43707;
constexpr int kCmdWhtFormLast = 43715;

// The drop-down menus of the toolbars.
constexpr int kMenuSalesPrint = 3501;
constexpr int kMenuPurchasePrint = 3502;
constexpr int kMenuVatRenumber = 3503;
constexpr int kMenuVatSearch = 3504;
constexpr int kMenuWhtSearch = 28430;
constexpr int kCmdVatRenumberMenu = 53545;
constexpr int kMenuWhtPrint = 3703;
constexpr int kMenuWhtCertificate = 3705;

constexpr int kVatDialog = 3501;
constexpr int kTaxDialog = 3701;

class CVatForm : public CDataForm {
  Q_OBJECT

 public:
  explicit CVatForm(char side, QWidget* parent = nullptr);
  // The company's tables, the month prompt and the month's entries; false
  // (the frame closes) when the tables cannot be used or the prompt is
  // cancelled.
  bool InitialUpdate();
  bool OnCommand(int command);
  // The month prompt: true when a month was confirmed and is shown.
  bool ChangeMonth();
  void Renumber(bool byTaxDate);
  // The register print of a print command (its string names the template).
  void PrintRegister(int command);
  // "Print Report 'No Transaction'": the scope prompt, then the report of
  // the command's string over the parameter record.
  void PrintNoTransaction(int command);
  TaxRegisterRun ScopedRun(const std::string& name);
  // Edit, copy and originals of the register's and the "No Transaction"
  // forms through the document-form printing.
  void MaintainForm(int command);
  void Search(bool byInvoice);
  char Side() const { return side_; }
  const std::string& Month() const { return month_; }

  static const CallbackEntry* Callbacks();

 private:
  void ShowMonth();
  char side_;
  std::string month_;  // CCYYMM, empty: all months
  int formNumber_ = 1;
};

class CVatFrame : public CModuleFrame {
  Q_OBJECT

 public:
  explicit CVatFrame(char side, QWidget* parent = nullptr);
  CVatForm* VatForm() const { return form_; }
  bool OnFrameCommand(int command) override;

 private:
  CVatForm* form_ = nullptr;
};

class CPVatFrame : public CVatFrame {
  Q_OBJECT

 public:
  explicit CPVatFrame(QWidget* parent = nullptr) : CVatFrame('P', parent) {}
};

class CSVatFrame : public CVatFrame {
  Q_OBJECT

 public:
  explicit CSVatFrame(QWidget* parent = nullptr) : CVatFrame('S', parent) {}
};

class CTaxForm : public CDataForm {
  Q_OBJECT

 public:
  explicit CTaxForm(QWidget* parent = nullptr);
  bool InitialUpdate();
  bool OnCommand(int command);
  // The type and month prompt; true when confirmed.
  bool ChangeMonth();
  // Register prints (43700-43706, 53592-53597).
  void PrintRegister(int command);
  // Edit, copy and originals of the type's register forms (43707-43715).
  void MaintainForm(int command);
  const std::string& PrintFormBase() const { return printBase_; }

  static const CallbackEntry* Callbacks();

 private:
  void ShowKey();
  std::string type_;
  std::string month_;
  std::string printBase_;
  int formNumber_ = 1;
};

class CTaxFrame : public CModuleFrame {
  Q_OBJECT

 public:
  explicit CTaxFrame(QWidget* parent = nullptr);
  CTaxForm* TaxForm() const { return form_; }
  bool OnFrameCommand(int command) override;

 private:
  CTaxForm* form_ = nullptr;
};

// Registers the three windows for their menu commands.
void RegisterTaxRegisters();
// Fills the report window's register prints (its rows of the VAT and the
// withholding-tax registers) with this folder's registers.
void InstallTaxRegisterPrintHooks();
