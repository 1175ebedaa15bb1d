// The user report generator's window (command 45365): ISREP's records on
// the screen ISREPGEN.SCN (dialog 6603), creation in the sub-screen
// ISREPADD.G, renames that take the template and the rights along, the
// report script in the template editor and the printed lists ISREP and
// ISREP_N. The logic is reports/isrepgen.h.
#pragma once

#include <string>

#include "forms/moduleframe_qt.h"
#include "reports/isrepgen.h"

constexpr int kUserReportFormDialog = 6603;
constexpr int kCmdPrintUserReportList = 46602;
constexpr int kCmdUserReportsByCode = 40002;
constexpr int kCmdUserReportsByName = 40003;
constexpr int kMenuUserReportPrint = 106;

class CIsrepForm : public CDataForm {
  Q_OBJECT

 public:
  explicit CIsrepForm(QWidget* parent = nullptr);
  // False when the company's tables or the standard reports' index cannot
  // be had (2961 shown); the frame closes.
  bool InitialUpdate();

  int BeforeAdd() override;
  int BeforeEdit() override;
  int OnEdit() override;
  int OnDelete() override;
  void OnEsc() override;

  void EditScript();
  // 40002 code order (ISREP), 40003 name order (ISREP_N).
  void PrintList(int command);
  int OwnCommandStateOf(int command) const { return OwnCommandState(command); }

 protected:
  bool OnOtherCommand(int command) override;
  int OwnCommandState(int command) const override;

 private:
  std::string remembered_;
};

class CIsrepFrame : public CModuleFrame {
  Q_OBJECT

 public:
  explicit CIsrepFrame(QWidget* parent = nullptr);
  CIsrepForm* Form() const { return form_; }
  bool OnFrameCommand(int command) override;

 private:
  CIsrepForm* form_ = nullptr;
};

// Registers the frame of 45365 and the list runner of the logic.
void RegisterUserReportGenerator();
