// The chart of accounts driven as a user drives it: adds by the caret with
// typing and F9, a summary account dragged to another parent and the drop
// undone twice, a drop that would pass level 9, name order, and deletes.
#include "ledger/glaccform_qt.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

#include "shell/uitext_qt.h"

#include "chart_fixture.h"
#include "forms/globaltables.h"
#include "forms/sharedcallbacks.h"
#include "support/callback_names.h"
#include "support/qt_app.h"

namespace qvtest {
namespace {

class ChartFormTest : public ChartFixture {
 public:
  void SetUp() override {
    app();
    ChartFixture::SetUp();
    std::filesystem::copy_file(std::string(QV_SOURCE_DIR) + "/resources/lang/ENG/GLACC.SCN",
                               program + "/THAI/GLACC.SCN");
    account("1000", "", true, '1');
    account("1100", "1000", true);
    account("1110", "1100", false);
    account("1120", "1100", false);
    account("1200", "1000", true);
    account("1210", "1200", true);
    account("1211", "1210", false);
    account("2000", "", true, '2');
    account("2100", "2000", true);
    account("2110", "2100", false);
    previous_ = GetScreenCallbackTable();
    SetScreenCallbackTable(kAccountCallbacks);
    frame = new CGLAccFrame;
    frame->resize(900, 600);
    frame->show();
    form = frame->AccForm();
    tree = form->Tree();
    QCoreApplication::processEvents();
    messages.boxes.clear();
  }
  void TearDown() override {
    delete frame;
    SetScreenCallbackTable(previous_);
    ChartFixture::TearDown();
  }

  QTreeWidgetItem* item(const std::string& number) { return tree->ExpandTo(number); }
  void click(QTreeWidgetItem* i, Qt::KeyboardModifiers keys = Qt::NoModifier) {
    tree->scrollToItem(i);
    const QPoint at = tree->visualItemRect(i).center();
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, keys, at);
  }
  QWidget* control(const char* name) { return form->findChild<QWidget*>(QString::fromLatin1(name)); }
  void type(const char* field, const char* text) {
    QWidget* c = control(field);
    ASSERT_NE(c, nullptr) << field;
    c->setFocus();
    if (auto* edit = qobject_cast<QLineEdit*>(c)) edit->selectAll();
    QTest::keyClicks(c, QString::fromLatin1(text));
  }
  // Drags the item's label onto another item (null: below the last one).
  void drag(QTreeWidgetItem* from, QTreeWidgetItem* onto) {
    tree->scrollToItem(from);
    const QPoint start = tree->visualItemRect(from).center();
    QTest::mousePress(tree->viewport(), Qt::LeftButton, Qt::NoModifier, start);
    QTest::mouseMove(tree->viewport(), start + QPoint(0, 12));
    QPoint end;
    if (onto != nullptr) {
      end = tree->visualItemRect(onto).center();
    } else {
      end = QPoint(start.x(), tree->viewport()->height() - 3);
    }
    QTest::mouseMove(tree->viewport(), end);
    QTest::mouseRelease(tree->viewport(), Qt::LeftButton, Qt::NoModifier, end);
    QCoreApplication::processEvents();
  }

  const CallbackEntry* previous_ = nullptr;
  CGLAccFrame* frame = nullptr;
  CGLAccForm* form = nullptr;
  CDragTreeCtrl* tree = nullptr;
};

TEST_F(ChartFormTest, AddsAChildOfASummaryAndASiblingOfAPostingAccount) {
  ASSERT_GE(tree->topLevelItemCount(), 2);
  click(item("1100"));
  form->RecordAdd();
  ASSERT_EQ(form->GetMode(), 1);
  type("ACCNUM", "1130");
  type("ACCNAM", "Deposits");
  QTest::keyClick(control("ACCNAM"), Qt::Key_F9);
  QCoreApplication::processEvents();
  auto c = chart();
  ASSERT_EQ(c.count("1130"), 1u);
  EXPECT_EQ(c["1130"].parent, "1100");
  EXPECT_EQ(c["1130"].level, 3);
  EXPECT_NE(tree->FindItem("1130"), nullptr);

  click(item("2110"));
  form->RecordAdd();
  ASSERT_EQ(form->GetMode(), 1);
  type("ACCNUM", "2120");
  QTest::keyClick(control("ACCNUM"), Qt::Key_F9);
  QCoreApplication::processEvents();
  c = chart();
  ASSERT_EQ(c.count("2120"), 1u);
  EXPECT_EQ(c["2120"].parent, "2100");
  EXPECT_EQ(c["2120"].level, 3);
  EXPECT_EQ(c["2120"].group, '2');
  EXPECT_EQ(c["2120"].side, '1');
  EXPECT_EQ(treeFaults(), "");
}

TEST_F(ChartFormTest, ADamagedChartWithAnAccountUnderItselfStillExpandsFully) {
  // A second "1000" record filed under 1100: its children would be 1100's
  // parent's children again, without end.
  appendRecord(data() + "/GLACC.DBF", {{"ACCNUM", "1000"}, {"PARENT", "1100"}, {"LEVEL", "3"}, {"GROUP", "1"},
                                        {"ACCTYP", "1"}, {"NATURE", "0"}});
  tree->Empty();
  tree->FillLevel(std::string(15, ' '), nullptr);
  tree->ExpandAll(true);
  int shown = 0;
  for (QTreeWidgetItemIterator it(tree); *it != nullptr; ++it) ++shown;
  EXPECT_EQ(shown, 10);
  QTreeWidgetItem* i1100 = tree->FindItem("1100");
  ASSERT_NE(i1100, nullptr);
  EXPECT_TRUE(i1100->isExpanded());
  EXPECT_EQ(i1100->childCount(), 2);
}

TEST_F(ChartFormTest, DraggingABranchMovesItAndUndoGoesBackAndForth) {
  item("2100")->setExpanded(true);
  click(item("1200"));
  drag(item("1200"), item("2100"));
  auto c = chart();
  EXPECT_EQ(c["1200"].parent, "2100");
  for (const char* n : {"1200", "1210", "1211"}) {
    EXPECT_EQ(c[n].group, '2') << n;
    EXPECT_EQ(c[n].side, '1') << n;
  }
  EXPECT_EQ(c["1211"].level, 5);
  EXPECT_EQ(treeFaults(), "");

  form->OnCommand(kCmdUndoDrop);
  c = chart();
  EXPECT_EQ(c["1200"].parent, "1000");
  EXPECT_EQ(c["1211"].level, 4);
  EXPECT_EQ(c["1211"].group, '1');
  form->OnCommand(kCmdUndoDrop);
  c = chart();
  EXPECT_EQ(c["1200"].parent, "2100");
  EXPECT_EQ(c["1211"].level, 5);
  EXPECT_EQ(treeFaults(), "");
}

TEST_F(ChartFormTest, ADropReachingLevelTenChangesNothing) {
  std::string parent = "2100";
  for (int level = 3; level <= 9; ++level) {
    const std::string n = "L" + std::to_string(level);
    account(n, parent, true);
    parent = n;
  }
  const auto before = chart();
  QTreeWidgetItem* deep = item("L9");
  ASSERT_NE(deep, nullptr);
  click(item("1200"));
  drag(item("1200"), deep);
  const auto after = chart();
  for (const auto& [n, a] : before) EXPECT_EQ(after.at(n).level, a.level) << n;
  bool told = false;
  for (const auto& b : messages.boxes) told = told || b.text == "Level greater than 9";
  EXPECT_TRUE(told);
}

TEST_F(ChartFormTest, InNameOrderNothingMovesAndTheParentCannotBeEntered) {
  form->OnCommand(kCmdSortByName);
  EXPECT_EQ(tree->order, 1);
  const auto before = chart();
  drag(tree->FindItem("1200"), tree->FindItem("2100"));
  EXPECT_EQ(chart().at("1200").parent, before.at("1200").parent);
  CallbackCall call;
  call.form = form;
  EXPECT_EQ(FindCallback(kChartFormCallbacks, "f_parent")(call), 0);
  form->OnCommand(kCmdSortByNumber);
  EXPECT_EQ(FindCallback(kChartFormCallbacks, "f_parent")(call), 1);
}

TEST_F(ChartFormTest, DeleteIsRefusedWithChildrenOrPostingsAndTakesAZeroOpening) {
  appendRecord(data() + "/GLJNLIT.DBF", {{"ACCNUM", "1110"}, {"VOUCHER", "JV1"}, {"AMOUNT", "10"}});
  appendRecord(data() + "/GLBAL.DBF", {{"ACCNUM", "1120"}, {"BEGLY", "0"}});
  click(item("1100"));
  messages.answers = {kButtonOk};
  form->RecordDelete();
  EXPECT_EQ(messages.numbers().back(), kMsgAccountHasChildren);
  click(item("1110"));
  messages.answers = {kButtonOk};
  form->RecordDelete();
  EXPECT_EQ(messages.numbers().back(), kMsgAccountHasPostings);
  EXPECT_EQ(chart().count("1110"), 1u);
  click(item("1120"));
  messages.answers = {kButtonOk};
  form->RecordDelete();
  EXPECT_EQ(chart().count("1120"), 0u);
  EXPECT_EQ(tree->FindItem("1120"), nullptr);
}

TEST_F(ChartFormTest, PickerStartsAtTheNextAccountAndShowsSummaryAccountsOnly) {
  CAccSelectDlg picker(form->db, "1150", true, false);
  QTreeWidgetItem* caret = picker.Tree()->currentItem();
  ASSERT_NE(caret, nullptr);
  EXPECT_TRUE(caret->text(0).startsWith(QStringLiteral("1200")));  // 1150 is no account: the next one
  QTreeWidgetItem* branch = picker.Tree()->FindItem("1100");
  ASSERT_NE(branch, nullptr);
  branch->setExpanded(true);
  EXPECT_EQ(branch->childCount(), 0);  // only posting accounts below: no button once expanded
  EXPECT_EQ(picker.Tree()->FindItem("1110"), nullptr);
  picker.Tree()->setCurrentItem(picker.Tree()->FindItem("1210") != nullptr ? picker.Tree()->FindItem("1210")
                                                                          : picker.Tree()->ExpandTo("1210"));
  picker.accept();
  EXPECT_EQ(Trim(picker.Chosen()), "1210");
}

// The picture of the chart for the documentation: the demonstration
// company's chart in Thai, expanded, saved where QV_CHART_PICTURE says
// (nothing is saved without it).
class ChartPictureTest : public ChartFixture {};

TEST_F(ChartPictureTest, ThaiChartPicture) {
  const char* target = std::getenv("QV_CHART_PICTURE");
  if (target == nullptr) GTEST_SKIP() << "QV_CHART_PICTURE not set";
  app();
  auto utf8File = [](const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  };
  std::ofstream(program + "/THAI/GLACC.SCN", std::ios::binary)
      << ToCp874(QString::fromStdString(utf8File(std::string(QV_SOURCE_DIR) + "/resources/lang/THAI/GLACC.SCN")));
  std::istringstream seed(utf8File(std::string(QV_SOURCE_DIR) + "/resources/seed/DAT/GLACC.tsv"));
  std::string line;
  std::vector<std::string> names;
  while (std::getline(seed, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> cells;
    std::stringstream row(line);
    std::string cell;
    while (std::getline(row, cell, '\t')) cells.push_back(cell);
    if (names.empty()) {
      names = cells;
      continue;
    }
    FieldValues v;
    for (size_t i = 0; i < cells.size() && i < names.size(); ++i) v[names[i]] = ToCp874(QString::fromStdString(cells[i]));
    appendRecord(data() + "/GLACC.DBF", v);
  }
  SetSessionUser("ADMIN", 9, 'T');
  SetScreenCallbackTable(kAccountCallbacks);
  auto* frame = new CGLAccFrame;
  frame->resize(980, 640);
  frame->show();
  frame->AccForm()->ExpandChart(true);
  frame->AccForm()->Tree()->SelectOnly(frame->AccForm()->Tree()->FindItem("1113-01"));
  QCoreApplication::processEvents();
  EXPECT_TRUE(frame->grab().save(QString::fromLocal8Bit(target), "PNG"));
  delete frame;
  SetScreenCallbackTable(nullptr);
}

TEST(ChartContent, EveryNameOfTheChartScreensResolves) {
  const CallbackEntry* previous = GetScreenCallbackTable();
  InstallScreenCallbackFamilies({kSharedValidatorCallbacks, kSharedEntryCallbacks, kAccountCallbacks});
  int files = 0;
  for (const char* language : {"THAI", "ENG"})
    for (const char* name : {"GLACC.SCN", "GLACCADD.SCN", "GGLFIX.G"}) {
      const auto path = std::filesystem::path(QV_SOURCE_DIR) / "resources" / "lang" / language / name;
      ASSERT_TRUE(std::filesystem::exists(path)) << path;
      ++files;
      const CallbackEntry* own = std::string(name) == "GLACCADD.SCN" ? nullptr : kChartFormCallbacks;
      for (const NameUse& use : CallbackNames(path)) {
        ScreenCallback f = ResolveCallback(own, use.name);
        EXPECT_NE(f, nullptr) << use.where << " " << use.name;
        EXPECT_FALSE(f != nullptr && IsUnavailableScreenCallback(f)) << use.where << " " << use.name;
      }
    }
  EXPECT_EQ(files, 6);
  SetScreenCallbackTable(previous);
}

}  // namespace
}  // namespace qvtest
