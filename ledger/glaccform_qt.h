// The chart of accounts module (command 45053): the account tree beside the
// record form of GLACC, its moves by drop or parent change with the undo of
// the last one, the two orders, expand and collapse, remarks, the change of
// an account number; and the account picker that "l_accsel" opens.
#pragma once

#include <QDialog>
#include <string>
#include <vector>

#include "forms/moduleframe_qt.h"
#include "ledger/acctree_qt.h"
#include "ledger/glacc.h"

constexpr int kCmdChartAccounts = 45053;
constexpr int kCmdExpandChart = 45301;
constexpr int kCmdCollapseChart = 45302;
constexpr int kCmdUndoDrop = 45303;
constexpr int kCmdExpandChartKey = 53528;
constexpr int kCmdRemark = 53518;
constexpr int kCmdChangeCodeAlt = 53551;
constexpr int kCmdSortByName = 5403;
constexpr int kCmdSortByNumber = 5402;
constexpr int kChartDialog = 5301;
constexpr int kAccountPickerDialog = 5302;
constexpr int kTreeControlId = 10000;
constexpr int kMsgRecordDeleted = 563;
// The chart's own keys (Ctrl+L) and the texts of its own buttons.
constexpr int kChartAccelerators = 5301;
constexpr int kStrExpandChartTip = 5311;
constexpr int kStrCollapseChartTip = 5312;
constexpr int kStrUndoDropTip = 5313;
constexpr int kStrRemarkTip = 5314;
constexpr int kStrChangeCodeTip = 5315;

// The form's own callbacks: f_group, f_parent, f_usedep, v_usedep, v_accnum_x.
extern const CallbackEntry kChartFormCallbacks[];

class CGLAccForm : public CDataForm {
  Q_OBJECT

 public:
  explicit CGLAccForm(QWidget* parent = nullptr);

  // Opens the company's tables, the screen and the tree's top level; false
  // when the company data cannot be used (the frame closes).
  bool InitialUpdate();

  int BeforeAdd() override;
  int BeforeEdit() override;
  int OnAdd() override;
  int OnEdit() override;
  int OnDelete() override;
  void OnEsc() override;

  // The form's commands; false for one it does not know.
  bool OnCommand(int command);
  void SortByName();
  void SortByNumber();
  void ExpandChart(bool expand);
  void UndoLastDrop();
  void ChangeAccountCode();
  void EditAccountRemarks();

  CDragTreeCtrl* Tree() const { return tree_; }

 private:
  // The drop of items onto target (null: the top level).
  void DropItems(QTreeWidgetItem* target, const std::vector<QTreeWidgetItem*>& items);
  // One account to its new parent (blank: the top): the data, then the
  // item. The new item, or null when refused.
  QTreeWidgetItem* MoveItem(const std::string& account, const std::string& newParent, MoveOverrides overrides);
  // The parent change of OnEdit: 1 moved (or nothing to move), 0 refused.
  int MoveToNewParent(const std::string& account, const std::string& parent, MoveOverrides overrides);
  void ShowAccount(QTreeWidgetItem* item);
  void RefreshItem(QTreeWidgetItem* item);
  std::string CurrentNumber() const;

  CDragTreeCtrl* tree_;
  bool suppress_ = false;
  std::string editParent_;
  char editUseDep_ = ' ';
  // The last drop: the accounts moved and the parent they had.
  std::vector<std::string> undoAccounts_;
  std::string undoParent_;
  bool undoValid_ = false;
  MoveUndo undoAttributes_;
};

class CGLAccFrame : public CModuleFrame {
  Q_OBJECT

 public:
  explicit CGLAccFrame(QWidget* parent = nullptr);
  bool OnFrameCommand(int command) override;
  CGLAccForm* AccForm() const { return form_; }

 private:
  CGLAccForm* form_;
};

// The picker of an account: a tree of the chart (summary accounts only when
// asked) with the start account selected.
class CAccSelectDlg : public QDialog {
  Q_OBJECT

 public:
  CAccSelectDlg(CQVData* db, const std::string& start, bool summaryOnly, bool expandAll, QWidget* parent = nullptr);
  std::string Chosen() const { return chosen_; }
  CAccTreeCtrl* Tree() const { return tree_; }
  void accept() override;

 private:
  CAccTreeCtrl* tree_;
  std::string chosen_;
};

// The frame factory, the picker behind "l_accsel" and the ledger's
// callbacks of the remark and account-list events; called at start-up.
void RegisterChartOfAccounts();
