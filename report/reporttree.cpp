// The report tree's rules: rights per row ORed upwards, hidden and bold
// rows, the user-report rows and the answer to a click or Enter.
#include "report/reporttree.h"

#include <cctype>
#include <cstring>

#include "base/cp874literal.h"
#include "base/textutil.h"
#include "data/company.h"
#include "data/qvdata.h"
#include "engine/file4.h"
#include "qvtable_isrep.h"
#include "report/userreports.h"
#include "shell/rights.h"

// The row's char pointers point into the strings beside it, so a UserRow must stay at one address
// and its strings must not change once the row is filled; hence each is held through a unique_ptr.
struct ReportTree::UserRow {
  ReportRow row{};
  std::string caption, reportName, templateName;
};

namespace {

std::string g_selectPrefix;

bool startsWith(const char* text, const char* prefix) {
  return text != nullptr && std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

void orInto(char* to, const char* from) {
  for (int i = 0; i < kReportRightsSize; ++i) to[i] |= from[i];
}

// A user report's code becomes a file name only when it is one a user
// could have typed: letters, digits, '_' and '-'.
bool plainCode(const std::string& code) {
  if (code.empty()) return false;
  // Bytes from 0x80 up, Thai letters in code page 874 among them, are refused even if the locale's
  // isalnum accepts them.
  for (unsigned char c : code)
    if (!(std::isalnum(c) || c == '_' || c == '-') || c >= 0x80) return false;
  return true;
}

// This key is the beginning of the three below, so a prefix test for it matches them too.
const char* const kCreateKey = QV_CP874("ร/ง9");
const char* const kUserNodeKey = QV_CP874("ร/ง91");
const char* const kGeneratorKey = QV_CP874("ร/ง92");
const char* const kNoUserReportKey = QV_CP874("ร/ง9x");

}  // namespace

void SetUserReportSelectPrefix(const std::string& prefix) { g_selectPrefix = prefix; }

ReportTree::ReportTree() = default;
ReportTree::~ReportTree() = default;

// The item is held by pointer, so the address returned stays valid as siblings are added; the row
// is only referred to, not owned.
ReportTreeItem* ReportTree::insert(ReportTreeItem* parent, ReportRow* row, std::string text, bool bold) {
  auto item = std::make_unique<ReportTreeItem>();
  item->row = row;
  item->text = std::move(text);
  item->bold = bold;
  item->parent = parent;
  parent->children.push_back(std::move(item));
  return parent->children.back().get();
}

void ReportTree::fill(bool english) {
  english_ = english;
  // The items go before the user rows because they point into them.
  root_.children.clear();
  releaseUserRows();
  built_ = false;
  create_ = userNode_ = nullptr;
  cursor_ = 0;
  char rights[kReportRightsSize];
  const char* user = CurrentUser().userId;
  GetModuleRights(QV_CP874("ทุกระบบ"), user, rights, nullptr);
  char own[kReportRightsSize];
  // Rights found under this key replace the general ones as what the rows of level 0 inherit.
  if (GetModuleRights(QV_CP874("ร/ง"), user, own, nullptr) >= 0) std::memcpy(rights, own, sizeof rights);
  fillLevel(&root_, 0, rights);
}

// Adds the rows of one level from cursor_ on and recurses for deeper ones; the shared cursor_
// moves through the table once, and the end row's -1 stops it. inherited works both ways: rows
// without rights of their own copy it, and at the end the rights of the rows kept here are ORed
// into it, so a parent whose first byte is 0 still shows when a child has it set.
void ReportTree::fillLevel(ReportTreeItem* parent, int level, char* inherited) {
  char together[kReportRightsSize] = {};
  ReportRow* rows = ReportTableRows();
  const char* user = CurrentUser().userId;
  while (rows[cursor_].level == level) {
    ReportRow& row = rows[cursor_];
    if (startsWith(row.key, "XXX")) {
      ++cursor_;
      continue;
    }
    // A separator has no rights record of its own.
    if (row.key == nullptr || GetModuleRights(row.key, user, row.rights, nullptr) < 0)
      std::memcpy(row.rights, inherited, kReportRightsSize);
    ReportTreeItem* item =
        insert(parent, &row, english_ ? row.english : row.thai, row.english != nullptr && row.english[0] == '=');
    if (startsWith(row.key, kCreateKey)) {
      if (row.level == 0) create_ = item;
      if (row.level == 1 && startsWith(row.key, kUserNodeKey)) userNode_ = item;
    }
    ++cursor_;
    if (rows[cursor_].level > level) fillLevel(item, rows[cursor_].level, row.rights);
    // Tested only after the children have added their rights. The item is still its parent's last
    // child, so pop_back removes exactly this one, once the pointers to it are cleared.
    if (row.rights[0] == 0) {
      if (item == create_) create_ = nullptr;
      if (item == userNode_ || (userNode_ != nullptr && userNode_->parent == item)) userNode_ = nullptr;
      parent->children.pop_back();
    } else {
      orInto(together, row.rights);
    }
  }
  orInto(inherited, together);
}

// Children are stacked in reverse, so items are visited from top to bottom and the first match
// wins; user report rows share one key, so it cannot tell them apart.
ReportTreeItem* ReportTree::find(const char* key) {
  std::vector<ReportTreeItem*> todo{&root_};
  while (!todo.empty()) {
    ReportTreeItem* item = todo.back();
    todo.pop_back();
    if (item->row != nullptr && item->row->key != nullptr && std::strcmp(item->row->key, key) == 0) return item;
    for (auto it = item->children.rbegin(); it != item->children.rend(); ++it) todo.push_back(it->get());
  }
  return nullptr;
}

void ReportTree::releaseUserRows() {
  // current_ may point at a row about to be freed; a standard row stays chosen.
  if (current_ != nullptr)
    for (const auto& u : userRows_)
      if (current_ == &u->row) current_ = nullptr;
  userRows_.clear();
}

namespace {
unsigned g_userListMark = 0;
}  // namespace

// Moving the counter on puts any list already built out of date; a tree notices when it compares
// its own mark.
void ClearUserReportListMark() { ++g_userListMark; }

bool ReportTree::userReportsBuilt() const { return built_ && listMark_ == g_userListMark; }

ReportTreeItem* ReportTree::expandUserReports(ReportTreeItem* item, CQVData& db, const std::string& dataFolder) {
  if (item == nullptr || item->row == nullptr || item->row->type != kReportRowUserNode || userReportsBuilt())
    return nullptr;
  userNode_ = item;
  built_ = true;
  listMark_ = g_userListMark;

  // Files a dead command left half moved follow their records first.
  RecoverUserReportFiles(db);
  std::vector<long> records;
  const char* user = CurrentUser().userId;
  DATA4* rep = SelectISREP2(db);
  ISREP_FLD* f = rep != nullptr ? GetFldISREP(db) : nullptr;
  if (f != nullptr) {
    // This pass keeps only record numbers. The limit counts records the user has rights to, so
    // those dropped below for a bad code or absent file still use up places.
    for (int rc = d4top(rep); rc == 0 && !d4eof(rep) && records.size() < kMaxUserReports; rc = d4skip(rep, 1)) {
      char rights[kRightsSize];
      std::string code = FieldTrimmed(f->fname);
      if (GetModuleRights(kUserNodeKey, user, rights, code.c_str()) >= 0 && rights[1] != 0)
        records.push_back(d4recNo(rep));
    }
  }

  item->children.clear();
  releaseUserRows();
  ReportTreeItem* chosen = nullptr;
  for (long rec : records) {
    if (d4go(rep, rec) != 0) continue;
    std::string code = FieldTrimmed(f->fname);
    if (!plainCode(code)) continue;
    std::string path = xb::resolvePath(dataFolder + "/" + code + ".RWT");
    if (!FileExists(path.c_str())) continue;
    auto u = std::make_unique<UserRow>();
    std::string name = FieldTrimmed(f->repid);
    // Code ABC described as Sales gives "91ABC.RWT  Sales"; the tree shows it from the third
    // character, while the select prefix is compared with the whole.
    u->caption = "91" + code + ".RWT  " + FieldTrimmed(f->desc);
    u->templateName = FieldBytes(f->fname);
    ReportRow& row = u->row;
    row.key = kUserNodeKey;
    row.level = 2;
    row.english = row.thai = u->caption.c_str();
    row.templateName = u->templateName.c_str();
    std::memcpy(row.rights, item->row->rights, kReportRightsSize);
    // A known source lends its report id and function slots. Otherwise the row has no start slot,
    // and a click ends in the unknown source message.
    if (const ReportRow* source = FindReportEntryByName(name.c_str())) {
      row.type = source->type;
      row.startSlot = source->startSlot;
      row.finishSlot = source->finishSlot;
    } else {
      u->reportName = name;
      row.type = kReportRowUserOnly;
      row.reportName = u->reportName.c_str();
    }
    ReportTreeItem* child = insert(item, &row, u->caption.substr(2), false);
    // The first row is the default; a later one matching the prefix replaces it, so the last match
    // wins.
    if (chosen == nullptr || (!g_selectPrefix.empty() && startsWith(u->caption.c_str(), g_selectPrefix.c_str())))
      chosen = child;
    userRows_.push_back(std::move(u));
  }
  // The placeholder's type is below 100, so it cannot be opened as a report, and chosen stays
  // null.
  if (userRows_.empty()) {
    auto u = std::make_unique<UserRow>();
    u->caption = "No User Report";
    u->templateName = u->caption;
    ReportRow& row = u->row;
    row.key = kNoUserReportKey;
    row.level = 2;
    row.english = u->caption.c_str();
    row.thai = QV_CP874("ไม่มีรายงานของผู้ใช้");
    row.type = kReportRowModule;
    row.templateName = u->templateName.c_str();
    std::memcpy(row.rights, item->row->rights, kReportRightsSize);
    insert(item, &row, english_ ? row.english : row.thai, false);
    userRows_.push_back(std::move(u));
  }
  return chosen;
}

ReportTreeAction ReportTree::click(ReportTreeItem* item, bool maintainUserReports) {
  ReportTreeAction action;
  if (item == nullptr || item->row == nullptr || item->row->key == nullptr) return action;
  const ReportRow& row = *item->row;
  // Type 9999 also passes isReport, so it must be caught before the row can become the current
  // report.
  if (row.type == kReportRowUserOnly && !row.hasStart()) {
    action.kind = ReportTreeAction::kUnknownSource;
    action.message = kMsgUnknownReportSource;
    action.text = row.reportName != nullptr ? row.reportName : "";
    action.command = maintainUserReports ? kCmdEditUserReport : 0;
    return action;
  }
  return enter(item);
}

ReportTreeAction ReportTree::enter(ReportTreeItem* item) {
  ReportTreeAction action;
  if (item == nullptr || item->row == nullptr) return action;
  ReportRow& row = *item->row;
  if (startsWith(row.key, kGeneratorKey)) {
    action.kind = ReportTreeAction::kCommand;
    action.command = kCmdUserReportGenerator;
  } else if (row.type == kReportRowUserOnly && !row.hasStart()) {
    // No standard report to run it with: told as on a click.
    return click(item, false);
  } else if (row.isReport()) {
    // Of the branches here only this one changes the current report; toggles, commands and unknown
    // sources leave the earlier choice in place.
    current_ = &row;
    reportId_ = row.type;
    action.kind = ReportTreeAction::kOpenReport;
    action.reportId = row.type;
  } else if (row.key != nullptr) {
    action.kind = ReportTreeAction::kToggle;
  }
  return action;
}
