// The company list (SCCOMP in a grid): adding a company makes its folder and
// fills it from the sample or a backup archive or from another company;
// the copy of another company over a listed one and the conversions of
// older data start here too.
#pragma once

#include <string>

#include "forms/moduleframe_qt.h"

constexpr int kCmdCopyOverCompany = 47002;
constexpr int kCmdConvertVersion10 = 47003;
constexpr int kCmdConvertDos40 = 47004;
constexpr int kCmdUpgradeStructure = 47008;

class CIscompForm : public CDataForm {
  Q_OBJECT

 public:
  explicit CIscompForm(QWidget* parent = nullptr);
  bool InitialUpdate();
  void OnPrintCommand(int command) override;
  // Tells the other windows and the main window about an added company.
  int CanClose() override;
  // 47003 only in browse mode while the installation runs in audit mode.
  int OwnCommandState(int command) const override;

  // 47002: another company's data over the folder of the current row.
  void CopyOverCurrent();
  // 47003, 47004, 47008 on the folder of the current company.
  void RunConversion(int command);

  // The folder step of a new row: made, filled and switched to. True with
  // *final the full folder.
  bool MakeCompany(const std::string& folder, bool replace, std::string* final);

  std::string& RememberedName() { return nameBefore_; }
  void SetListChanged() { listChanged_ = true; }
  bool ListChanged() const { return listChanged_; }

  static const CallbackEntry kCallbacks[];

 private:
  std::string nameBefore_;
  bool listChanged_ = false;
  int printForm_ = 1;
};

class CIscompFrame : public CModuleFrame {
  Q_OBJECT

 public:
  explicit CIscompFrame(QWidget* parent = nullptr);
  CIscompForm* CompanyForm() const { return form_; }
  bool OnFrameCommand(int command) override;

 private:
  CIscompForm* form_ = nullptr;
};

// The company list on its command (45386).
void RegisterCompanyListFrame();
