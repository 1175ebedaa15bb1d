// "Database Management" (dialog 101): the company's tables by module group,
// their indexes rebuilt, packed and repaired on request. Command 45049 opens
// it for the user, 45066 runs every group without the user and closes it.
#pragma once

#include <memory>
#include <string>

#include "maintenance/dbmanage.h"
#include "shell/resources_qt.h"

struct CODE4;
struct DATA4;
class QListWidget;

constexpr unsigned kCmdDbManage = 45049;
constexpr unsigned kCmdDbManageAuto = 45066;

class CDbManageDlg : public CResourceDialog {
  Q_OBJECT

 public:
  explicit CDbManageDlg(QWidget* parent = nullptr);
  ~CDbManageDlg() override;

  // Set by the opener before the dialog is shown.
  void SetDataFolder(const std::string& folder);
  void SetAutomatic(bool on) { automatic_ = on; }

  const DbManageSelection& selection() const { return selection_; }
  // The last run's result (RunSelectedRebuilds), -1 before any.
  int lastRun() const { return lastRun_; }
  QListWidget* list() const;

 protected:
  void OnCommand(int id) override;
  void showEvent(QShowEvent* event) override;

 private:
  void OnInitDialog();
  void ShowCompanyName();
  void FillTableList();
  void UpdateProcessButton();
  void SelectModuleGroup(int id);
  void SelectAllModules();
  void ResetSelection();
  void syncList();
  void OnOK();

  std::string folder_;
  bool automatic_ = false;
  int lastRun_ = -1;
  bool initialised_ = false;
  bool syncing_ = false;
  const char* keptModule_ = nullptr;
  DbManageSelection selection_;
  std::unique_ptr<CODE4> cb_;
  DATA4* dbinf_ = nullptr;
};

// Commands 45049 and 45066.
void RegisterDbManageCommands();

// Sends 45066 to the main window and waits for it: true only when every
// table of the five groups was rebuilt; false when the run was cancelled,
// a table could not be held or rebuilt, or the command did not run.
bool RunAutomaticRebuild();
