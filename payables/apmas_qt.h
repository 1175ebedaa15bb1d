// The supplier file: the supplier record with its address, terms,
// withholding-tax defaults and opening balance; Change Code renames the
// supplier everywhere.
#pragma once

#include <string>

#include "forms/moduleframe_qt.h"
#include "report/docprint_qt.h"

constexpr unsigned kCmdSupplierFile = 45006;
constexpr int kSupplierDialog = 1517;
constexpr int kSupplierCodeDialog = 1532;
constexpr int kCmdSupplierChangeCodeKey = 53551;
constexpr int kCmdSupplierFindByName = 53613;
constexpr int kCmdSupplierRemarks = 53518;
constexpr int kSupplierPrintMenu = 9940;

class CApmasForm : public CDataForm {
  Q_OBJECT

 public:
  explicit CApmasForm(QWidget* parent = nullptr);
  bool InitialUpdate();

  int BeforeAdd() override;
  int BeforeEdit() override;
  int OnAdd() override;
  int OnEdit() override;

  // Change Code (53550, 53551): the right or a level-9 approval, the new
  // code on "GAPFIX", the cascade, then the record shown again.
  void ChangeCode();
  // The supplier's remarks (code "F1").
  void EditSupplierRemarks();
  // Find by code or by name.
  void FindSupplier(bool byName);
  // Whether the envelope or label may be printed beside the document the
  // open-documents list is on (not one marked "I"); 4239 otherwise.
  bool MayPrint();

  const std::string& StoredType() const { return storedType_; }

  static const CallbackEntry kCallbacks[];

 private:
  std::string storedType_ = "  ";
  double storedOpening_ = 0;
};

class CApmasFrame : public CModuleFrame {
  Q_OBJECT

 public:
  explicit CApmasFrame(QWidget* parent = nullptr);
  CApmasForm* SupplierForm() const { return form_; }
  bool OnFrameCommand(int command) override;

 private:
  CApmasForm* form_ = nullptr;
  // The envelope and the label, each with the form chosen last.
  PrintFamily families_[2] = {{41887, 41894, "APMASENV", 41891}, {41895, 41903, "APMASSTI", 41899}};
};

// The supplier file and the seven purchase documents on their menu
// commands, and the code change's open
// routines and billed-supplier entries.
void RegisterPayablesFrames();
