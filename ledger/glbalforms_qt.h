// The windows of what no journal rebuilds: Beginning Balances (45050), Last
// Year Maintenance (45060) and the Budget File (45052).
#pragma once

#include "forms/moduleframe_qt.h"

constexpr int kCmdBeginningBalances = 45050;
constexpr int kCmdLastYearMaintenance = 45060;
constexpr int kCmdBudgetFile = 45052;
constexpr int kCmdBudgetAutoEntry = 35131;
constexpr int kCmdBudgetVerify = 35133;
// The windows' layouts.
constexpr int kGlbalDialog = 5116;
constexpr int kGllyDialog = 5004;
constexpr int kBudgetDialog = 5002;
constexpr int kAutoEntryDialog = 5009;
// The Search buttons' lists: Last Year Maintenance's, the Budget File's.
constexpr int kMenuListSearch = 28418;
constexpr int kMenuBudgetSearch = 28430;
constexpr int kCmdAccountSearchKey = 53513;

class CGlbalForm : public CDataForm {
  Q_OBJECT

 public:
  explicit CGlbalForm(QWidget* parent = nullptr);
  bool InitialUpdate();
  static const CallbackEntry* Callbacks();
};

class CGlbalFrame : public CModuleFrame {
  Q_OBJECT

 public:
  explicit CGlbalFrame(QWidget* parent = nullptr);
  CGlbalForm* BalanceForm() const { return form_; }

 private:
  CGlbalForm* form_ = nullptr;
};

class CGLLYForm : public CDataForm {
  Q_OBJECT

 public:
  explicit CGLLYForm(QWidget* parent = nullptr);
  bool InitialUpdate();
  int BeforeAdd() override;
  int OnAdd() override;
  int OnEdit() override;
  static const CallbackEntry* Callbacks();
};

class CGLLYFrame : public CModuleFrame {
  Q_OBJECT

 public:
  explicit CGLLYFrame(QWidget* parent = nullptr);
  CGLLYForm* LastYearForm() const { return form_; }
  bool OnFrameCommand(int command) override;

 private:
  CGLLYForm* form_ = nullptr;
};

class CGLBudgetForm : public CDataForm {
  Q_OBJECT

 public:
  explicit CGLBudgetForm(QWidget* parent = nullptr);
  ~CGLBudgetForm() override;
  bool InitialUpdate();
  int BeforeAdd() override;
  // Auto Entry while adding or editing: the method's amounts in the record.
  void AutoEntry();
  // Verify in browse mode.
  void Verify();
  bool OnCommand(int command);
  static const CallbackEntry* Callbacks();

 private:
  DATA4* shown_ = nullptr;  // the clone "C", never written
};

class CGLBudgetFrame : public CModuleFrame {
  Q_OBJECT

 public:
  explicit CGLBudgetFrame(QWidget* parent = nullptr);
  CGLBudgetForm* BudgetForm() const { return form_; }
  bool OnFrameCommand(int command) override;

 private:
  CGLBudgetForm* form_ = nullptr;
};

void RegisterOpeningBalanceWindows();
