// The report table and the report tree's rules over a fixture SCACCLV and
// ISREP: rights ORed upwards, hidden and bold rows, user reports, and the
// answer to a click or Enter.
#include "report/reporttree.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <set>
#include <string>

#include "base/cp874literal.h"
#include "report/reporttable.h"
#include "shell/security_fixture.h"
#include "qvtable_isrep.h"

namespace {

using qvtest::SecurityTest;

// Scans the shared table for the first row whose key matches exactly. The null test must come
// first, because separator rows have no key and strcmp needs a string. The result points into the
// table itself, so callers can subtract the table start to get an index; a missing key gives
// nullptr.
const ReportRow* rowOf(const char* key) {
  for (std::size_t i = 0; i < kReportRowCount; ++i)
    if (ReportTableRows()[i].key != nullptr && std::strcmp(ReportTableRows()[i].key, key) == 0)
      return &ReportTableRows()[i];
  return nullptr;
}

// ---------------------------------------------------------------------------
// The table.

TEST(ReportTable, HoldsEveryRowWithUniqueKeysIdsInRangeAndTemplates) {
  const ReportRow* rows = ReportTableRows();
  // The end row sits just past the last counted row, and its level of -1 is lower than any real
  // level. The run scans in the tree tests rely on that to stop without checking an index.
  EXPECT_EQ(ReportTableEnd().level, -1);
  EXPECT_EQ(&ReportTableEnd(), rows + kReportRowCount);
  std::set<std::string> keys;
  int reports = 0, separators = 0, hidden = 0, starts = 0, finishes = 0;
  for (std::size_t i = 0; i < kReportRowCount; ++i) {
    const ReportRow& r = rows[i];
    SCOPED_TRACE(r.english);
    ASSERT_GE(r.level, 0);
    ASSERT_LE(r.level, 3);
    // A deeper run follows its parent directly.
    if (i > 0) {
      // Going down, the level may rise by only one per row, while it may fall by any amount: 3
      // after 1 fails, 0 after 3 passes.
      EXPECT_LE(r.level, rows[i - 1].level + 1);
    }
    ASSERT_NE(r.english, nullptr);
    ASSERT_NE(r.thai, nullptr);
    EXPECT_GT(std::strlen(r.thai), 0u);
    // A null key marks a separator. Both captions must start with '=', since the tree test below
    // expects bold exactly where the English caption starts that way.
    if (r.key == nullptr) {
      ++separators;
      EXPECT_EQ(r.english[0], '=');
      EXPECT_EQ(r.thai[0], '=');
    } else if (std::strcmp(r.key, "XXX") == 0) {
      // Hidden rows share the key XXX, so they stay out of the uniqueness set. The type checks
      // further down still apply to them.
      ++hidden;
    } else {
      EXPECT_TRUE(keys.insert(r.key).second) << "duplicate key";
      EXPECT_EQ(std::strncmp(r.key, QV_CP874("ร/ง"), std::strlen(QV_CP874("ร/ง"))), 0);
      // Thai and English captions carry the same numbering.
      const char* space = std::strchr(r.english, ' ');
      // Compares up to and including the first space, but only when a period stands before it. For
      // "1. Sort by Number" the space is at index 2, so the three characters "1. " must match in
      // the Thai caption.
      if (space != nullptr && space[-1] == '.') {
        EXPECT_EQ(std::strncmp(r.english, r.thai, static_cast<size_t>(space - r.english + 1)), 0);
      }
    }
    if (r.isReport()) {
      ++reports;
      EXPECT_GE(r.type, 6101);
      EXPECT_LE(r.type, 6602);
      // The financial statements print through their own generator.
      if (r.type != 6514) {
        ASSERT_NE(r.templateName, nullptr);
        EXPECT_GT(std::strlen(r.templateName), 0u);
      }
    } else {
      // A row that is no report is a group, separator or command of a low type, or the user report
      // node. None of these may carry a template, a report name or a start slot.
      EXPECT_TRUE(r.type <= 3 || r.type == kReportRowUserNode) << r.type;
      EXPECT_EQ(r.templateName, nullptr);
      EXPECT_EQ(r.reportName, nullptr);
      EXPECT_FALSE(r.hasStart());
    }
    starts += r.hasStart();
    finishes += r.hasFinish();
  }
  // Exact totals over the whole table, hidden rows included. Adding or removing a row, or giving
  // one a start or finish slot, means changing these numbers as well.
  EXPECT_EQ(reports, 297);
  EXPECT_EQ(separators, 39);
  EXPECT_EQ(hidden, 2);
  EXPECT_EQ(starts, 286);
  EXPECT_EQ(finishes, 2);

  const ReportRow* first = rowOf(QV_CP874("ร/ง111"));
  ASSERT_NE(first, nullptr);
  EXPECT_STREQ(first->english, "1. Sort by Number");
  EXPECT_STREQ(first->thai, QV_CP874("1. เรียงตามเลขที่เอกสาร"));
  EXPECT_EQ(first->type, 6230);
  EXPECT_STREQ(first->reportName, "ar_trnai");
  EXPECT_STREQ(first->templateName, "artrnain");
  const ReportRow* vat = rowOf(QV_CP874("ร/ง6111"));
  ASSERT_NE(vat, nullptr);
  EXPECT_STREQ(vat->templateName, "ISVATP.RF?, 1");
  EXPECT_FALSE(vat->hasStart());
  EXPECT_STREQ(rows[kReportRowCount - 1].key, QV_CP874("ร/ง92"));
}

// The lookup is case-sensitive and compares whole names: "AR_TRNAI" and the shortened "ar_trna"
// both find nothing, and so do an empty and a null name. Where several rows share a name, table
// order decides.
TEST(ReportTable, FindsTheFirstRowOfAReportNameExactly) {
  struct Case {
    const char* name;
    const char* english;  // null: none
  } cases[] = {
      {"ar_trnai", "1. Sort by Number"},
      {"st_reptrn", "For print st_reptrn on Menu91"},  // the hidden row comes first
      {"gl_ledgerx", "2. Join Departments"},
      {"fa_pur", "8. Sort by Purchase Date"},
      {"AR_TRNAI", nullptr},
      {"ar_trna", nullptr},
      {"", nullptr},
      {nullptr, nullptr},
  };
  for (const Case& c : cases) {
    const ReportRow* row = FindReportEntryByName(c.name);
    if (c.english == nullptr) {
      EXPECT_EQ(row, nullptr) << (c.name ? c.name : "(null)");
    } else {
      ASSERT_NE(row, nullptr) << c.name;
      EXPECT_STREQ(row->english, c.english);
      EXPECT_STREQ(row->reportName, c.name);
    }
  }
}

// Neither function is called here; the test only compares their addresses to see which one a slot
// yields.
int startOne(ReportScope&) { return 1; }
void finishOne(ReportScope&) {}

TEST(ReportTable, StartAndFinishFunctionsBindByTheirSlotAndUnboundSlotsStayNamed) {
  // Registrations are not tied to any object, so the test clears them before it starts and again
  // at its end to keep other tests from seeing them.
  ClearReportFunctions();
  const ReportRow* byNumber = rowOf(QV_CP874("ร/ง111"));
  const ReportRow* byDate = rowOf(QV_CP874("ร/ง112"));
  const ReportRow* journal = rowOf(QV_CP874("ร/ง523"));
  const ReportRow* statements = rowOf(QV_CP874("ร/ง59"));
  ASSERT_TRUE(byNumber && byDate && journal && statements);
  EXPECT_EQ(ReportStartFunction(*byNumber), nullptr);
  // hasStart tells that the row names a slot, not that a function is bound to it, so it is true
  // while ReportStartFunction still gives nullptr.
  EXPECT_TRUE(byNumber->hasStart());
  EXPECT_TRUE(statements->hasStart());
  EXPECT_STREQ(journal->finishSlot, "gl_jnl3x");

  RegisterReportStartFunction("ar_trnai", startOne);
  RegisterReportFinishFunction("gl_jnl3x", finishOne);
  EXPECT_EQ(ReportStartFunction(*byNumber), &startOne);
  EXPECT_EQ(ReportStartFunction(*byDate), &startOne);  // one report name, one function
  EXPECT_EQ(ReportFinishFunction(*journal), &finishOne);
  EXPECT_EQ(ReportFinishFunction(*byNumber), nullptr);  // no finish slot
  EXPECT_EQ(ReportStartFunction(*journal), nullptr);    // its start slot is still empty
  // Registering nullptr under a name unbinds it again.
  RegisterReportStartFunction("ar_trnai", nullptr);
  EXPECT_EQ(ReportStartFunction(*byNumber), nullptr);
  ClearReportFunctions();
  EXPECT_EQ(ReportFinishFunction(*journal), nullptr);
}

// ---------------------------------------------------------------------------
// The tree.

class ReportTreeTest : public SecurityTest {
 protected:
  void SetUp() override {
    SecurityTest::SetUp();
    addUser({.id = "CLERK"});
  }
  void TearDown() override {
    // The prefix is set through a free function and outlives this test's tree, so it is reset
    // here; otherwise a later test could get another item selected on expansion.
    SetUserReportSelectPrefix("");
    SecurityTest::TearDown();
  }
  void login() { loginAs("CLERK", "pass1"); }

  // Counts all descendants but not the item itself, so a root with one chain of three items gives
  // 3.
  static int count(const ReportTreeItem& item) {
    int n = 0;
    for (const auto& c : item.children) n += 1 + count(*c);
    return n;
  }
  static std::vector<std::string> texts(const ReportTreeItem* item) {
    std::vector<std::string> out;
    for (const auto& c : item->children) out.push_back(c->text);
    return out;
  }

  // An ISREP record, and its template file when withFile.
  void addUserReport(const char* code, const char* description, const char* source, bool withFile = true) {
    DATA4* d = UseISREP(qv);
    // A failed assertion here leaves only this helper, not the calling test, which then runs on
    // without the record.
    ASSERT_NE(d, nullptr);
    ISREP_FLD* f = GetFldISREP(qv);
    // Blanks the record buffer first, so that fields not assigned below hold no values from an
    // earlier record.
    d4blank(d);
    f4assign(f->fname, code);
    f4assign(f->desc, description);
    f4assign(f->repid, source);
    ASSERT_EQ(d4append(d), 0);
    if (withFile) std::ofstream(std::string(is_path) + "/" + code + ".RWT") << "[report frame]\n";
  }
  void allowUserReport(const char* code) { addRights("", QV_CP874("ร/ง91"), "CLERK", code, "YY"); }

  ReportTree tree;
};

// The denial on ร/ง1 also covers ร/ง11 and ร/ง112, which have no record of their own. ร/ง111 has
// its own grant, which is ORed into ร/ง11 and ร/ง1 so the path to it shows. ร/ง112 keeps the
// inherited denial and does not gain from what its sibling passed up.
TEST_F(ReportTreeTest, AChildsAccessShowsItsDeniedParentsButNotItsInheritingSiblings) {
  addRights("", QV_CP874("ร/ง1"), "CLERK", "", "N");
  addRights("", QV_CP874("ร/ง111"), "CLERK", "", "YYYYY");
  login();
  tree.fill(true);
  ASSERT_EQ(tree.root().children.size(), 1u);
  const ReportTreeItem* ar = tree.root().children[0].get();
  EXPECT_EQ(ar->text, "1. Accounts Receivable");
  ASSERT_EQ(texts(ar), std::vector<std::string>{"1. Deposit Receipts"});
  EXPECT_EQ(texts(ar->children[0].get()), std::vector<std::string>{"1. Sort by Number"});
  EXPECT_EQ(count(tree.root()), 3);
  // The child's rights reached its parents.
  EXPECT_EQ(rowOf(QV_CP874("ร/ง1"))->rights[1], 1);
  // Index 4 is the last of the five rights granted to ร/ง111, so the whole set rises, not just the
  // first flag. fill leaves the resulting rights in the shared table, where rowOf can see them.
  EXPECT_EQ(rowOf(QV_CP874("ร/ง11"))->rights[4], 1);
  EXPECT_EQ(tree.find(QV_CP874("ร/ง112")), nullptr);
  EXPECT_EQ(tree.createReportItem(), nullptr);
  EXPECT_EQ(tree.userReportNode(), nullptr);
}

TEST_F(ReportTreeTest, RowsWithoutRecordsInheritHiddenRowsNeverShowAndSeparatorsAreBold) {
  addRights("", QV_CP874("ร/ง"), "CLERK", "", "YY");
  addRights("", QV_CP874("ร/ง2"), "CLERK", "", "N");  // payables and all below
  addRights("", QV_CP874("ร/ง13"), "CLERK", "", "N");
  addRights("", QV_CP874("ร/ง136"), "CLERK", "", "Y");
  login();
  tree.fill(false);
  EXPECT_EQ(tree.find(QV_CP874("ร/ง2")), nullptr);
  EXPECT_EQ(tree.find(QV_CP874("ร/ง21")), nullptr);
  EXPECT_NE(tree.find(QV_CP874("ร/ง5")), nullptr);
  ReportTreeItem* salesOrders = tree.find(QV_CP874("ร/ง13"));
  ASSERT_NE(salesOrders, nullptr);
  // ร/ง136 alone keeps its denied parent visible. The separators below ร/ง13 vanish with the other
  // rows, as they follow the parent's denial.
  EXPECT_EQ(texts(salesOrders), std::vector<std::string>{QV_CP874("6. แยกตามเขตการขาย, ลูกค้า")});
  EXPECT_EQ(tree.find(QV_CP874("ร/ง137")), nullptr);

  // Every row but the hidden ones and those under the denials shows; the
  // separators in bold with their parent's rights.
  int bold = 0;
  // Walks the tree with an explicit stack; the visiting order does not matter, as the checks
  // concern single items. Items without a table row are skipped.
  std::vector<const ReportTreeItem*> todo{&tree.root()};
  while (!todo.empty()) {
    const ReportTreeItem* item = todo.back();
    todo.pop_back();
    for (const auto& c : item->children) todo.push_back(c.get());
    if (item->row == nullptr) continue;
    EXPECT_STRNE(item->row->key ? item->row->key : "", "XXX");
    EXPECT_EQ(item->bold, item->row->english[0] == '=');
    if (item->bold) {
      ++bold;
      EXPECT_EQ(item->row->key, nullptr);
      // Reads the parent's row without a null check, so a separator must always lie below an item
      // that has a row.
      EXPECT_EQ(std::memcmp(item->row->rights, item->parent->row->rights, kReportRightsSize), 0);
    }
  }
  // Hidden: the payables section whole and the sales orders but one.
  const ReportRow* rows = ReportTableRows();
  const std::size_t payables = static_cast<std::size_t>(rowOf(QV_CP874("ร/ง2")) - rows);
  std::size_t payablesEnd = payables + 1;
  while (rows[payablesEnd].level > 0) ++payablesEnd;
  const std::size_t orders = static_cast<std::size_t>(rowOf(QV_CP874("ร/ง13")) - rows);
  std::size_t ordersEnd = orders + 1;
  while (rows[ordersEnd].level > 1) ++ordersEnd;
  // Takes off the two hidden rows, the whole payables run with its heading, and the sales orders
  // run less two, because ร/ง13 and ร/ง136 stay visible. If that run had 9 rows, 7 would go. The
  // sum holds only while the hidden rows lie outside both runs.
  EXPECT_EQ(count(tree.root()),
            static_cast<int>(kReportRowCount - 2 - (payablesEnd - payables) - (ordersEnd - orders - 2)));
  // A loose bound, since some of the table's 39 separators fall under the two denials.
  EXPECT_GT(bold, 20);
  ASSERT_NE(tree.createReportItem(), nullptr);
  ASSERT_NE(tree.userReportNode(), nullptr);
  EXPECT_EQ(tree.userReportNode()->row->type, kReportRowUserNode);
}

// One report lacks a rights record and the other its template file; either lack alone keeps it off
// the list. The node then gets a single placeholder child, and expansion returns nullptr because
// there is no report to select.
TEST_F(ReportTreeTest, TheUserReportNodeShowsNoUserReportWhenNoneIsVisible) {
  addRights("", QV_CP874("ร/ง"), "CLERK", "", "YY");
  addUserReport("HIDDEN", "Not for this user", "ar_trnai");     // no rights record
  addUserReport("NOFILE", "Template gone", "ar_trnai", false);  // allowed, no file
  allowUserReport("NOFILE");
  login();
  tree.fill(true);
  ReportTreeItem* node = tree.userReportNode();
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(tree.expandUserReports(node, qv, is_path), nullptr);
  EXPECT_TRUE(tree.userReportsBuilt());
  ASSERT_EQ(texts(node), std::vector<std::string>{"No User Report"});
  EXPECT_EQ(tree.enter(node->children[0].get()).kind, ReportTreeAction::kToggle);

  // Only the first expansion builds; the rows stay until cleared.
  allowUserReport("HIDDEN");
  EXPECT_EQ(tree.expandUserReports(node, qv, is_path), nullptr);
  EXPECT_EQ(texts(node), std::vector<std::string>{"No User Report"});
  tree.clearUserReportsBuilt();
  // The rebuild picks up the right added after login and replaces the placeholder. NOFILE stays
  // out, as it still has no template.
  ASSERT_NE(tree.expandUserReports(node, qv, is_path), nullptr);
  EXPECT_EQ(texts(node), std::vector<std::string>{"HIDDEN.RWT  Not for this user"});

  // The user report generator's change clears the mark every tree shares.
  addUserReport("LATER", "Made in the generator", "ar_trnai");
  allowUserReport("LATER");
  EXPECT_TRUE(tree.userReportsBuilt());
  ClearUserReportListMark();
  EXPECT_FALSE(tree.userReportsBuilt());
  tree.expandUserReports(node, qv, is_path);
  EXPECT_EQ(texts(node).size(), 2u);
  EXPECT_TRUE(tree.userReportsBuilt());
}

TEST_F(ReportTreeTest, UserReportsTakeTheirSourcesReportIdAndAnUnknownSourceGivesMessage102) {
  addRights("", QV_CP874("ร/ง"), "CLERK", "", "YY");
  addUserReport("BYNUM", "Deposits by number  ", "ar_trnai");
  addUserReport("ODD", "From nowhere", "no_such");
  // This code gets a record, a template and a right like the others, so only its path characters
  // can account for its absence from the list below.
  addUserReport("../X", "A code no user could type", "ar_trnai");
  for (const char* code : {"BYNUM", "ODD", "../X"}) allowUserReport(code);
  login();
  tree.fill(true);
  ReportTreeItem* node = tree.userReportNode();
  ASSERT_NE(node, nullptr);
  // The prefix includes the 91 that begins the bound row's English caption but is left out of the
  // item's displayed text. It picks ODD, the second child, instead of the first.
  SetUserReportSelectPrefix("91ODD");
  ReportTreeItem* chosen = tree.expandUserReports(node, qv, is_path);
  ASSERT_EQ(texts(node), (std::vector<std::string>{"BYNUM.RWT  Deposits by number", "ODD.RWT  From nowhere"}));
  EXPECT_EQ(tree.userReportCount(), 2);
  EXPECT_EQ(chosen, node->children[1].get());

  // This reference points into a row that the rebuild at the end of the test releases, so it must
  // not be read after that.
  const ReportRow& bound = *node->children[0]->row;
  EXPECT_STREQ(bound.english, "91BYNUM.RWT  Deposits by number");
  EXPECT_EQ(bound.type, 6230);
  EXPECT_STREQ(bound.startSlot, "ar_trnai");
  EXPECT_EQ(bound.reportName, nullptr);
  // The template name is padded with blanks to eight characters: five for BYNUM and three spaces.
  EXPECT_STREQ(bound.templateName, "BYNUM   ");
  ReportTreeAction open = tree.click(node->children[0].get(), true);
  EXPECT_EQ(open.kind, ReportTreeAction::kOpenReport);
  EXPECT_EQ(open.reportId, 6230);
  EXPECT_EQ(tree.currentRow(), &bound);

  const ReportRow& odd = *node->children[1]->row;
  // With no table row for its source, the report gets the user-only type and keeps the unknown
  // name, which the message then shows. A resolved report has a null reportName and uses the
  // source's type and start slot.
  EXPECT_EQ(odd.type, kReportRowUserOnly);
  EXPECT_STREQ(odd.reportName, "no_such");
  for (bool maintain : {true, false}) {
    ReportTreeAction told = tree.click(node->children[1].get(), maintain);
    EXPECT_EQ(told.kind, ReportTreeAction::kUnknownSource);
    EXPECT_EQ(told.message, 102);
    EXPECT_EQ(told.text, "no_such");
    // The second argument of click decides whether the edit command comes along with the message;
    // without it the command is 0.
    EXPECT_EQ(told.command, maintain ? kCmdEditUserReport : 0);
  }
  EXPECT_EQ(tree.enter(node->children[1].get()).message, 102);
  EXPECT_EQ(tree.currentReportId(), 6230);  // the open report stays

  // A rebuild releases the old rows: the open report's row is forgotten.
  SetUserReportSelectPrefix("");
  tree.clearUserReportsBuilt();
  ReportTreeItem* first = tree.expandUserReports(node, qv, is_path);
  ASSERT_EQ(node->children.size(), 2u);
  // With an empty prefix, expansion returns the first user report.
  EXPECT_EQ(first, node->children[0].get());
  EXPECT_EQ(tree.currentRow(), nullptr);
}

TEST_F(ReportTreeTest, AClickOrEnterOpensReportsTogglesGroupsAndStartsTheGenerator) {
  addRights("", QV_CP874("ร/ง"), "CLERK", "", "YY");
  login();
  tree.fill(true);
  EXPECT_EQ(tree.currentReportId(), kReportIdBlankForm);
  // The separator has no key, so find cannot reach it and the test takes it by position. Index 6
  // depends on the table order below ร/ง13 and on all its rows being visible.
  ReportTreeItem* separator = tree.find(QV_CP874("ร/ง13"))->children[6].get();
  ASSERT_TRUE(separator->bold);
  struct Case {
    ReportTreeItem* item;
    ReportTreeAction::Kind kind;
    int value;  // report id or command
  } cases[] = {
      {tree.find(QV_CP874("ร/ง111")), ReportTreeAction::kOpenReport, 6230},
      {tree.find(QV_CP874("ร/ง6111")), ReportTreeAction::kOpenReport, 6601},
      {tree.find(QV_CP874("ร/ง59")), ReportTreeAction::kOpenReport, 6514},
      {tree.find(QV_CP874("ร/ง11")), ReportTreeAction::kToggle, 0},
      {tree.find(QV_CP874("ร/ง1")), ReportTreeAction::kToggle, 0},
      {tree.find(QV_CP874("ร/ง92")), ReportTreeAction::kCommand, kCmdUserReportGenerator},
      {separator, ReportTreeAction::kNothing, 0},
      {nullptr, ReportTreeAction::kNothing, 0},
  };
  for (const Case& c : cases) {
    for (bool byClick : {true, false}) {
      ReportTreeAction a = byClick ? tree.click(c.item, false) : tree.enter(c.item);
      SCOPED_TRACE(c.item ? c.item->text : "(none)");
      EXPECT_EQ(a.kind, c.kind);
      // Only a command action is checked by its command; the others are checked by report id,
      // which must be 0 for toggles and for actions that do nothing.
      EXPECT_EQ(c.kind == ReportTreeAction::kCommand ? a.command : a.reportId, c.value);
      if (c.kind == ReportTreeAction::kOpenReport) {
        EXPECT_EQ(tree.currentReportId(), c.value);
        EXPECT_EQ(tree.currentRow(), c.item->row);
      }
    }
  }
}

}  // namespace
