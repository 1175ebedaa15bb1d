// The salesman file: the salesman's particulars and sales targets with
// their totals, three print families, and Change Code, which renames the
// salesman everywhere the code is used.
#pragma once

#include "forms/moduleframe_qt.h"
#include "report/docprint_qt.h"

constexpr unsigned kCmdSalesmanFile = 45029;
constexpr int kSalesmanDialog = 2007;
constexpr int kSalesmanCodeDialog = 2011;

class COeslmForm : public CDataForm {
  Q_OBJECT

 public:
  explicit COeslmForm(QWidget* parent = nullptr);
  bool InitialUpdate();

  // A salesman on screen is copied into the new record (its deletion mark
  // cleared); otherwise the record starts blank.
  int BeforeAdd() override;
  // Level 9 or an authorisation (event 563); the remarks go with it.
  int OnDelete() override;

  // Change Code (53550, 53551): the right or a level-9 approval (559), the
  // new code on "GOEFIX", the cascade, then the record shown again.
  void ChangeCode();
  // Alt+R: the salesman's remarks.
  void EditSalesmanRemarks();

  static const CallbackEntry kCallbacks[];
};

class COeslmFrame : public CModuleFrame {
  Q_OBJECT

 public:
  explicit COeslmFrame(QWidget* parent = nullptr);
  COeslmForm* SalesmanForm() const { return form_; }
  bool OnFrameCommand(int command) override;

 private:
  COeslmForm* form_ = nullptr;
  // The salesman report, the envelope and the label, each with the form
  // chosen last.
  PrintFamily families_[3] = {{42401, 42408, "OESLM", 42405},
                              {42409, 42416, "OESLMENV", 42413},
                              {42417, 42425, "OESLMSTI", 42421}};
};

// The salesman file on its menu command.
void RegisterSalesmanFrame();
