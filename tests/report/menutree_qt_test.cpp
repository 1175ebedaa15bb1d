// The report tree widget over a fixture SCACCLV and ISREP: the list font,
// bold separators, a second click or Enter opening a report, a group
// toggling, the user report generator, and F12's user reports.
#include "report/menutree_qt.h"

#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

#include <fstream>
#include <vector>

#include "base/cp874literal.h"
#include "data/company.h"
#include "shell/msgbox_qt.h"
#include "shell/programfonts_qt.h"
#include "shell/security_fixture.h"
#include "qvtable_isrep.h"

namespace {

using qvtest::SecurityTest;

QFont g_listFont;
const QFont* listFont() { return &g_listFont; }

class MenuTreeTest : public SecurityTest {
 protected:
  void SetUp() override {
    SecurityTest::SetUp();
    addUser({.id = "CLERK", .language = 'E'});
    addRights("", QV_CP874("ร/ง"), "CLERK", "", "YY");
    g_listFont = QFont(QApplication::font().family(), 9);
    g_listFont.setItalic(true);
    SetProgramFontSources(nullptr, listFont);
    MenuTreeHooks hooks;
    hooks.openReport = [this](int id) { opened.push_back(id); };
    hooks.sendToMainWindow = [this](int command) { sent.push_back(command); };
    hooks.postToScopeForm = [this](int command) { posted.push_back(command); };
    hooks.mayMaintainUserReports = [] { return true; };
    hooks.reportRunning = [this] { return running; };
    hooks.focusProgress = [this] { ++progressFocused; };
    tree.setHooks(hooks);
    tree.resize(400, 600);
  }
  void TearDown() override {
    SetProgramFontSources(nullptr, nullptr);
    SecurityTest::TearDown();
  }
  void open() {
    loginAs("CLERK", "pass1");
    tree.OnInitialUpdate();
    tree.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&tree));
  }
  void click(QTreeWidgetItem* item) {
    tree.scrollToItem(item);
    QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, tree.visualItemRect(item).center());
    QApplication::processEvents();
  }
  void key(int k) {
    QTest::keyClick(&tree, static_cast<Qt::Key>(k));
    QApplication::processEvents();
  }

  CMenuTree tree;
  std::vector<int> opened, sent, posted;
  bool running = false;
  int progressFocused = 0;
};

TEST_F(MenuTreeTest, ShowsTheRowsInTheListFontWithBoldSeparators) {
  open();
  EXPECT_TRUE(tree.font().italic());
  EXPECT_EQ(tree.font().pointSize(), 9);
  ASSERT_EQ(tree.topLevelItemCount(), 9);
  EXPECT_EQ(tree.topLevelItem(0)->text(0), "1. Accounts Receivable");
  QTreeWidgetItem* orders = tree.itemOf(QV_CP874("ร/ง13"));
  ASSERT_NE(orders, nullptr);
  QTreeWidgetItem* separator = orders->child(6);
  EXPECT_EQ(separator->text(0), "=======================");
  EXPECT_TRUE(separator->font(0).bold());
  EXPECT_FALSE(orders->child(5)->font(0).bold());
  for (QTreeWidgetItemIterator it(&tree); *it; ++it) EXPECT_NE((*it)->text(0), "For print st_reptrn on Menu91");

  // Module rows are raised grey bars on the tree's blue.
  tree.setCurrentItem(nullptr);
  tree.clearSelection();
  QImage shot = tree.viewport()->grab().toImage();
  QRect bar = tree.visualItemRect(tree.topLevelItem(1));
  const int x = bar.right() - 3;
  EXPECT_EQ(QColor(shot.pixel(x, bar.center().y())), QColor(192, 192, 192));
  EXPECT_EQ(QColor(shot.pixel(x, bar.top())), QColor(250, 250, 250));
  EXPECT_EQ(QColor(shot.pixel(x, bar.bottom())), QColor(Qt::black));
  QRect last = tree.visualItemRect(tree.topLevelItem(8));
  EXPECT_EQ(QColor(shot.pixel(x, last.bottom() + 20)), QColor(192, 203, 238));
}

TEST_F(MenuTreeTest, ASecondClickOrEnterOpensTheReportAndAGroupToggles) {
  open();
  QTreeWidgetItem* group = tree.itemOf(QV_CP874("ร/ง11"));
  QTreeWidgetItem* report = tree.itemOf(QV_CP874("ร/ง111"));
  ASSERT_TRUE(group && report);
  tree.expandItem(tree.itemOf(QV_CP874("ร/ง1")));
  // Enter on a group opens and closes it.
  tree.setCurrentItem(group);
  key(Qt::Key_Return);
  EXPECT_TRUE(group->isExpanded());
  click(report);
  EXPECT_TRUE(opened.empty());  // the first click selects
  click(report);
  EXPECT_EQ(opened, std::vector<int>{6230});
  EXPECT_EQ(tree.currentReportId(), 6230);
  tree.setCurrentItem(tree.itemOf(QV_CP874("ร/ง112")));
  key(Qt::Key_Enter);
  EXPECT_EQ(opened, (std::vector<int>{6230, 6230}));
  // While a report prints a click only brings its progress forward.
  running = true;
  click(tree.itemOf(QV_CP874("ร/ง112")));
  EXPECT_EQ(progressFocused, 1);
  EXPECT_EQ(opened.size(), 2u);
  running = false;
  tree.setCurrentItem(group);
  key(Qt::Key_Return);
  EXPECT_FALSE(group->isExpanded());
  tree.setCurrentItem(tree.itemOf(QV_CP874("ร/ง92")));
  key(Qt::Key_Return);
  EXPECT_EQ(sent, std::vector<int>{45365});
}

TEST_F(MenuTreeTest, F12OpensTheUserReportsAndAReportOfNoStandardSourceIsRefusedWith102) {
  DATA4* d = UseISREP(qv);
  ASSERT_NE(d, nullptr);
  d4blank(d);
  f4assign(GetFldISREP(qv)->fname, "ODD");
  f4assign(GetFldISREP(qv)->desc, "From nowhere");
  f4assign(GetFldISREP(qv)->repid, "no_such");
  ASSERT_EQ(d4append(d), 0);
  std::ofstream(std::string(is_path) + "/ODD.RWT") << "[report frame]\n";
  addRights("", QV_CP874("ร/ง91"), "CLERK", "ODD", "YY");
  open();
  tree.OpenUserReports();
  QTreeWidgetItem* node = tree.itemOf(QV_CP874("ร/ง91"));
  ASSERT_NE(node, nullptr);
  EXPECT_TRUE(node->isExpanded());
  ASSERT_EQ(node->childCount(), 1);
  EXPECT_EQ(node->child(0)->text(0), "ODD.RWT  From nowhere");
  EXPECT_EQ(tree.currentItem(), node->child(0));
  EXPECT_EQ(boxes.numbers, std::vector<int>{102});
  EXPECT_TRUE(opened.empty());
  // A second click on it: the message again, then the edit of its source.
  click(node->child(0));
  EXPECT_EQ(boxes.numbers, (std::vector<int>{102, 102}));
  EXPECT_EQ(posted, std::vector<int>{53576});
}

// A report added or removed while the user-report node is open shows in the
// list at once: the list is built again, not left as it was.
TEST_F(MenuTreeTest, TheOpenUserReportListFollowsAnAddAndADelete) {
  DATA4* d = UseISREP(qv);
  ASSERT_NE(d, nullptr);
  auto addReport = [&](const char* name, const char* description) {
    d4blank(d);
    f4assign(GetFldISREP(qv)->fname, name);
    f4assign(GetFldISREP(qv)->desc, description);
    f4assign(GetFldISREP(qv)->repid, "no_such");
    ASSERT_EQ(d4append(d), 0);
    std::ofstream(std::string(is_path) + "/" + name + ".RWT") << "[report frame]\n";
    addRights("", QV_CP874("ร/ง91"), "CLERK", name, "YY");
  };
  addReport("ODD", "From nowhere");
  open();
  tree.OpenUserReports();
  QTreeWidgetItem* node = tree.itemOf(QV_CP874("ร/ง91"));
  ASSERT_NE(node, nullptr);
  ASSERT_TRUE(node->isExpanded());
  ASSERT_EQ(node->childCount(), 1);

  // As the report window does after an add: the list is marked stale and
  // opened again while its node is open.
  addReport("ODD2", "Second one");
  tree.ClearUserReportsBuilt();
  tree.OpenUserReports();
  ASSERT_EQ(node->childCount(), 2);
  EXPECT_EQ(node->child(1)->text(0), "ODD2.RWT  Second one");

  ASSERT_EQ(d4go(d, 1), 0);
  ASSERT_EQ(d4delete(d), 0);
  ASSERT_EQ(d4write(d, 1, 0), 0);
  tree.ClearUserReportsBuilt();
  tree.OpenUserReports();
  ASSERT_EQ(node->childCount(), 1);
  EXPECT_EQ(node->child(0)->text(0), "ODD2.RWT  Second one");
}

}  // namespace
