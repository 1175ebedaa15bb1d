// The report tree's rules, apart from its window: which rows of the report
// table the logged-in user sees (rights ORed upwards to the parents), the
// rows of the user reports, and what a click or Enter on a row does.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "report/reporttable.h"

struct CQVData;

struct ReportTreeItem {
  ReportRow* row = nullptr;
  std::string text;  // code page 874, in the user's language
  bool bold = false;
  ReportTreeItem* parent = nullptr;
  std::vector<std::unique_ptr<ReportTreeItem>> children;
};

// What the window does after a click on the selected row or Enter.
struct ReportTreeAction {
  enum Kind {
    kNothing,
    kOpenReport,     // a new scope form for reportId
    kToggle,         // expand or collapse the item
    kCommand,        // send command to the main window (45365, the user report generator)
    kUnknownSource,  // error box message (102) with text; then post command to the scope form when not 0
  };
  Kind kind = kNothing;
  int reportId = 0;
  int message = 0;
  int command = 0;
  std::string text;  // code page 874
};

constexpr int kCmdUserReportGenerator = 45365;
constexpr int kCmdEditUserReport = 53576;
constexpr int kMsgUnknownReportSource = 102;
constexpr int kMaxUserReports = 1000;

// The caption prefix ("91" + code) of the user report that the next build
// of the user-report rows selects; set by the user-report commands.
void SetUserReportSelectPrefix(const std::string& prefix);
// The user-list mark kept for the program's run: the user report generator
// clears it after each change of ISREP, and every tree then reads its list
// of user reports again on the next opening of the node.
void ClearUserReportListMark();

class ReportTree {
 public:
  ReportTree();
  ~ReportTree();
  ReportTree(const ReportTree&) = delete;
  ReportTree& operator=(const ReportTree&) = delete;

  // Builds the tree from the report table with the logged-in user's rights
  // (the rights are written into the table's rows). english: the captions.
  void fill(bool english);
  const ReportTreeItem& root() const { return root_; }
  // The first visible item of key (code page 874); null when hidden.
  ReportTreeItem* find(const char* key);
  ReportTreeItem* createReportItem() const { return create_; }     // "ร/ง9"
  ReportTreeItem* userReportNode() const { return userNode_; }     // "ร/ง91"

  // The node of type 99 is expanding: the first time (until cleared) its
  // children become the user reports of ISREP in db that the user may see
  // and whose template is in dataFolder, or the single "No User Report"
  // row. Returns the item to select, null when nothing was built.
  ReportTreeItem* expandUserReports(ReportTreeItem* item, CQVData& db, const std::string& dataFolder);
  bool userReportsBuilt() const;
  void clearUserReportsBuilt() { built_ = false; }
  int userReportCount() const { return static_cast<int>(userRows_.size()); }

  // A click that hit the selected item; maintainUserReports: the user may
  // change user reports.
  ReportTreeAction click(ReportTreeItem* item, bool maintainUserReports);
  // Enter on the selected item (null: none).
  ReportTreeAction enter(ReportTreeItem* item);

  // The open report: its id (6100 before a choice) and row.
  int currentReportId() const { return reportId_; }
  const ReportRow* currentRow() const { return current_; }

 private:
  struct UserRow;
  void fillLevel(ReportTreeItem* parent, int level, char* inherited);
  ReportTreeItem* insert(ReportTreeItem* parent, ReportRow* row, std::string text, bool bold);
  void releaseUserRows();

  ReportTreeItem root_;
  bool english_ = false;
  std::size_t cursor_ = 0;
  ReportTreeItem* create_ = nullptr;
  ReportTreeItem* userNode_ = nullptr;
  bool built_ = false;
  unsigned listMark_ = 0;  // the mark's count when the list was read
  std::vector<std::unique_ptr<UserRow>> userRows_;
  int reportId_ = kReportIdBlankForm;
  const ReportRow* current_ = nullptr;
};
