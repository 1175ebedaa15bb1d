// The customer file: the customer record with its address, terms and
// opening balance, its period statistics, its cheques and open documents,
// and its ship-to addresses; Change Code renames the customer everywhere.
#pragma once

#include <string>

#include "forms/moduleframe_qt.h"
#include "report/docprint_qt.h"

constexpr unsigned kCmdCustomerFile = 45020;
constexpr int kCustomerDialog = 2517;
constexpr int kShipToDialog = 2532;
constexpr int kCustomerCodeDialog = 2533;
constexpr int kCmdEditShipTo = 53589;
constexpr int kCmdEditOpenDocuments = 53590;
constexpr int kCmdFindByName = 53613;
constexpr int kCmdChangeCodeKey = 53551;
constexpr int kCmdRemarks = 53518;

class CArmasForm : public CDataForm {
  Q_OBJECT

 public:
  explicit CArmasForm(QWidget* parent = nullptr);
  bool InitialUpdate();

  int BeforeAdd() override;
  int BeforeEdit() override;
  int OnAdd() override;
  int OnEdit() override;
  int OnDelete() override;

  // Change Code (53550, 53551): the right or a level-9 approval, the new
  // code on "GARFIX", the cascade, then the record shown again.
  void ChangeCode();
  // Ctrl+F7: the ship-to addresses edited through their grid.
  void EditShipTo();
  // Ctrl+F8: the same through the open documents.
  void EditOpenDocuments();
  // F6 while the open documents are edited: the stock-card lines of the
  // invoice on the row; nothing is written back.
  void ShowOpenDocumentItems();
  // Alt+R: the customer's remarks.
  void EditCustomerRemarks();
  // Whether the document the open-documents list is on may be printed
  // beside the customer (not one marked "I"); 4239 otherwise.
  bool MayPrint();

  const std::string& StoredType() const { return storedType_; }
  double StoredCreditLine() const { return storedCreditLine_; }

  static const CallbackEntry kCallbacks[];

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  std::string storedType_ = "  ";
  double storedCreditLine_ = 0;
  double storedOpening_ = 0;
};

class CArmasFrame : public CModuleFrame {
  Q_OBJECT

 public:
  explicit CArmasFrame(QWidget* parent = nullptr);
  CArmasForm* CustomerForm() const { return form_; }
  bool OnFrameCommand(int command) override;

 private:
  CArmasForm* form_ = nullptr;
  // The credit-line check, the envelope and the label, each with the form
  // chosen last.
  PrintFamily families_[3] = {{42891, 42899, "ARMASCRE", 42895},
                              {42902, 42909, "ARMASENV", 42906},
                              {42912, 42920, "ARMASSTI", 42916}};
};

// The customer file and the receivables windows on their menu commands,
// the code change's open routines and the receivables callbacks of the
// global screen table.
void RegisterReceivablesFrames();
