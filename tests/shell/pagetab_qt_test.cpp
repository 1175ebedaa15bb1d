// The page tab control, switched by mouse, keys and form code.
#include "shell/pagetab_qt.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <vector>

#include "support/qt_app.h"

namespace {

constexpr char kPages[] =
    "dialog PAGE_A\n size 200 100\n"
    " edit 100 \"\" 10 10 80 12 tabstop\n edit 101 \"\" 10 30 80 12 tabstop\n"
    " button 150 \"Go\" 10 50 50 14 tabstop\nend\n"
    "dialog PAGE_B\n size 200 100\n"
    " edit 200 \"\" 10 10 80 12 tabstop\n edit 201 \"\" 10 30 80 12 tabstop\nend\n";

// The form: keeps the keys its pages pass on.
class Form : public QWidget {
 public:
  std::vector<int> keys;

 protected:
  void keyPressEvent(QKeyEvent* event) override { keys.push_back(event->key()); }
};

class PageTabTest : public ::testing::Test {
 protected:
  void SetUp() override {
    qvtest::app();
    saved_ = &UiResources();
    set_.Parse(ResourceKind::Dialogs, kPages, "dialogs.txt");
    ASSERT_TRUE(set_.Errors().empty()) << set_.Errors()[0].Text();
    SetActiveResources(&set_);
    form.resize(500, 360);
    header = new QLineEdit(&form);
    header->setGeometry(10, 5, 100, 22);
    tabs = new CPageTabCtrl(&form);
    tabs->setGeometry(10, 40, 420, 280);
    form.show();
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    header->setFocus();
  }
  void TearDown() override { SetActiveResources(saved_); }

  void addTwoPages() {
    ASSERT_EQ(tabs->AddPage("One", "PAGE_A"), 0);
    ASSERT_EQ(tabs->AddPage("Two", "page_b"), 1);  // names in any case
  }
  void click(int tab) { QTest::mouseClick(tabs, Qt::LeftButton, Qt::NoModifier, tabs->GetItemRect(tab).center()); }
  QWidget* control(int page, int id) { return tabs->GetPage(page)->Control(id); }

  Form form;
  QLineEdit* header = nullptr;
  CPageTabCtrl* tabs = nullptr;

 private:
  ResourceSet set_;
  const ResourceSet* saved_ = nullptr;
};

TEST_F(PageTabTest, EachPageKeepsItsFocus) {
  addTwoPages();
  EXPECT_EQ(tabs->GetItemCount(), 2);
  EXPECT_EQ(tabs->GetCurSel(), 0);
  EXPECT_TRUE(tabs->GetPage(0)->isVisible());
  EXPECT_FALSE(tabs->GetPage(1)->isVisible());
  EXPECT_EQ(tabs->GetPage(1)->parentWidget(), tabs);
  EXPECT_EQ(tabs->GetPage(2), nullptr);
  EXPECT_TRUE(header->hasFocus());  // adding pages leaves the focus alone

  QSignalSpy changed(tabs, &CPageTabCtrl::currentChanged);
  control(0, 101)->setFocus();
  click(1);
  EXPECT_EQ(tabs->GetCurSel(), 1);
  EXPECT_FALSE(tabs->GetPage(0)->isVisible());
  EXPECT_TRUE(tabs->GetPage(1)->isVisible());
  // A page never shown takes the focus that was there when it was added.
  EXPECT_TRUE(header->hasFocus());
  control(1, 201)->setFocus();
  click(0);
  EXPECT_TRUE(control(0, 101)->hasFocus());
  click(1);
  EXPECT_TRUE(control(1, 201)->hasFocus());
  EXPECT_EQ(changed.count(), 3);

  // Keys on the focused tabs: a page left this way keeps the focus on the
  // tabs for its return.
  tabs->setFocus();
  QTest::keyClick(tabs, Qt::Key_Left);
  EXPECT_EQ(tabs->GetCurSel(), 0);
  EXPECT_TRUE(control(0, 101)->hasFocus());  // page 0's own entry
  tabs->setFocus();
  QTest::keyClick(tabs, Qt::Key_Right);
  EXPECT_EQ(tabs->GetCurSel(), 1);
  EXPECT_TRUE(tabs->hasFocus());
  QTest::keyClick(tabs, Qt::Key_Right);  // no tab beyond the last
  EXPECT_EQ(tabs->GetCurSel(), 1);
  QTest::keyClick(tabs, Qt::Key_Up);
  EXPECT_EQ(tabs->GetCurSel(), 0);
  EXPECT_TRUE(tabs->hasFocus());
  EXPECT_EQ(changed.count(), 6);
}

TEST_F(PageTabTest, TabKeyEntersTheShownPage) {
  addTwoPages();
  header->setFocus();
  QTest::keyClick(header, Qt::Key_Tab);
  EXPECT_TRUE(tabs->hasFocus());
  QTest::keyClick(tabs, Qt::Key_Tab);
  EXPECT_TRUE(control(0, 100)->hasFocus());
  QTest::keyClick(control(0, 100), Qt::Key_Tab);
  EXPECT_TRUE(control(0, 101)->hasFocus());
  // The hidden page is passed over.
  QTest::keyClick(control(0, 101), Qt::Key_Tab);
  QTest::keyClick(control(0, 150), Qt::Key_Tab);
  EXPECT_TRUE(header->hasFocus());
}

TEST_F(PageTabTest, SelectPageFromFormCode) {
  addTwoPages();
  EXPECT_EQ(tabs->SelectPage(-1), 0);
  EXPECT_EQ(tabs->SelectPage(2), 0);
  EXPECT_EQ(tabs->GetCurSel(), 0);
  control(0, 100)->setFocus();
  // The selected page: 1, and the focus stays.
  header->setFocus();
  EXPECT_EQ(tabs->SelectPage(0), 1);
  EXPECT_TRUE(header->hasFocus());
  EXPECT_TRUE(tabs->GetPage(0)->isVisible());

  EXPECT_EQ(tabs->SelectPage(1), 1);
  EXPECT_TRUE(tabs->GetPage(1)->isVisible());
  EXPECT_FALSE(tabs->GetPage(0)->isVisible());
  control(1, 200)->setFocus();
  EXPECT_EQ(tabs->SelectPage(0), 1);
  EXPECT_TRUE(header->hasFocus());  // page 0 was left with the focus on the header
  EXPECT_EQ(tabs->SelectPage(1), 1);
  EXPECT_TRUE(control(1, 200)->hasFocus());
}

TEST_F(PageTabTest, DisabledTabs) {
  addTwoPages();
  ASSERT_EQ(tabs->AddPage("Three", "PAGE_A"), 2);
  tabs->DisableTab(1);
  tabs->DisableTab(1);
  click(1);
  EXPECT_EQ(tabs->GetCurSel(), 0);
  QTest::mouseDClick(tabs, Qt::LeftButton, Qt::NoModifier, tabs->GetItemRect(1).center());
  EXPECT_EQ(tabs->GetCurSel(), 0);
  // The keys pass over it.
  tabs->setFocus();
  QTest::keyClick(tabs, Qt::Key_Right);
  EXPECT_EQ(tabs->GetCurSel(), 2);
  QTest::keyClick(tabs, Qt::Key_Left);
  EXPECT_EQ(tabs->GetCurSel(), 0);
  // Form code still selects it.
  EXPECT_EQ(tabs->SelectPage(1), 1);
  EXPECT_TRUE(tabs->GetPage(1)->isVisible());
  EXPECT_EQ(tabs->SelectPage(0), 1);

  // Disabled twice: one enable leaves it disabled.
  tabs->EnableTab(1);
  EXPECT_TRUE(tabs->IsTabDisabled(1));
  click(1);
  EXPECT_EQ(tabs->GetCurSel(), 0);
  tabs->EnableTab(1);
  EXPECT_FALSE(tabs->IsTabDisabled(1));
  click(1);
  EXPECT_EQ(tabs->GetCurSel(), 1);
  tabs->EnableTab(7);  // not in the list: nothing
}

TEST_F(PageTabTest, PageThatCannotBeMadeLeavesNoTab) {
  EXPECT_EQ(tabs->AddPage("Missing", "NO_SUCH_PAGE"), -1);
  EXPECT_EQ(tabs->GetItemCount(), 0);
  EXPECT_EQ(tabs->GetCurSel(), -1);
  ASSERT_EQ(tabs->AddPage("One", "PAGE_A"), 0);
  std::vector<std::string> asked;
  tabs->SetPageFactory([&](const std::string& name, QWidget* owner, QColor background) -> CResourceDialog* {
    asked.push_back(name);
    EXPECT_EQ(owner, &form);
    EXPECT_EQ(background, QColor(170, 170, 170));
    return nullptr;
  });
  EXPECT_EQ(tabs->AddPage("Two", "PAGE_B"), -1);
  EXPECT_EQ(asked, std::vector<std::string>{"PAGE_B"});
  EXPECT_EQ(tabs->GetItemCount(), 1);
  EXPECT_EQ(tabs->GetCurSel(), 0);
}

TEST_F(PageTabTest, PagesFillTheDisplayArea) {
  addTwoPages();
  const QRect item = tabs->GetItemRect(0);
  EXPECT_EQ(tabs->GetRowCount(), 1);
  const QPalette colours = tabs->GetPage(0)->palette();
  EXPECT_EQ(colours.color(QPalette::Window), QColor(170, 170, 170));
  struct Case {
    CPageTabCtrl::TabPosition position;
    QRect page;  // with w, h the control's size and t the tab's height or width
  };
  const int w = 420, h = 280;
  for (CPageTabCtrl::TabPosition position : {CPageTabCtrl::TabPosition::Top, CPageTabCtrl::TabPosition::Bottom,
                                             CPageTabCtrl::TabPosition::Left, CPageTabCtrl::TabPosition::Right}) {
    tabs->SetTabPosition(position);
    const QRect tab = tabs->GetItemRect(1);
    QRect expected;
    switch (position) {
      case CPageTabCtrl::TabPosition::Top:
        expected = QRect(4, tab.height() + 4, w - 8, h - tab.height() - 8);
        break;
      case CPageTabCtrl::TabPosition::Bottom:
        expected = QRect(4, 4, w - 8, h - tab.height() - 8);
        break;
      case CPageTabCtrl::TabPosition::Left:
        expected = QRect(tab.width() + 4, 4, w - tab.width() - 8, h - 8);
        break;
      case CPageTabCtrl::TabPosition::Right:
        expected = QRect(4, 4, w - tab.width() - 8, h - 8);
        break;
    }
    EXPECT_EQ(tabs->GetPage(0)->geometry(), expected) << static_cast<int>(position);
    EXPECT_EQ(tabs->GetPage(1)->geometry(), expected) << static_cast<int>(position);
    EXPECT_FALSE(tabs->GetPage(0)->geometry().intersects(tab));
  }
  tabs->SetTabPosition(CPageTabCtrl::TabPosition::Top);
  EXPECT_EQ(tabs->GetItemRect(0), item);

  // The pages follow the control's size.
  tabs->resize(300, 200);
  EXPECT_EQ(tabs->GetPage(0)->geometry(), QRect(4, item.height() + 4, 292, 200 - item.height() - 8));
}

TEST_F(PageTabTest, TwoRowsOfTabs) {
  for (const char* caption : {"General", "Address", "Credit", "Contacts", "Notes"}) {
    ASSERT_GE(tabs->AddPage(caption, "PAGE_A"), 0);
  }
  ASSERT_EQ(tabs->GetRowCount(), 1);
  // Room for about three of the five tabs.
  const int all = tabs->GetItemRect(4).right() - tabs->GetItemRect(0).left();
  const int width = all * 3 / 5 + 4;
  tabs->resize(width, 240);
  ASSERT_EQ(tabs->GetRowCount(), 2);
  const int tab_height = tabs->GetItemRect(0).height();
  // The page starts below both rows.
  EXPECT_EQ(tabs->GetPage(0)->geometry(), QRect(4, 2 * tab_height + 4, width - 8, 240 - 2 * tab_height - 8));
  for (int i = 0; i < 5; ++i) EXPECT_LE(tabs->GetItemRect(i).bottom(), 2 * tab_height + 2) << i;

  // The first tab's row lies next to the page; the last tab is in the
  // other, so the row search gives the last tab of the first row.
  const int bottom = tabs->GetItemRect(0).bottom();
  int last_of_first_row = 0;
  while (tabs->GetItemRect(last_of_first_row + 1).bottom() == bottom) ++last_of_first_row;
  QRect found;
  tabs->GetLastTabRect(&found);
  EXPECT_LT(found.bottom(), bottom);
  tabs->FindRowTabRect(&found);
  EXPECT_EQ(found, tabs->GetItemRect(last_of_first_row));

  // Choosing a tab of the far row brings that row next to the page.
  click(4);
  EXPECT_EQ(tabs->GetCurSel(), 4);
  EXPECT_EQ(tabs->GetItemRect(4).bottom(), bottom);
  EXPECT_LT(tabs->GetItemRect(0).bottom(), bottom);
  QRect selected;
  tabs->GetSelectedTabRect(&selected);
  EXPECT_EQ(selected, tabs->GetItemRect(4));
  tabs->FindRowTabRect(&found);
  EXPECT_EQ(found, tabs->GetItemRect(4));
  EXPECT_TRUE(tabs->GetPage(4)->isVisible());
}

TEST_F(PageTabTest, PageCommandsAndKeysReachTheForm) {
  addTwoPages();
  QSignalSpy commands(tabs, &CPageTabCtrl::commandTriggered);
  QTest::mouseClick(static_cast<QPushButton*>(control(0, 150)), Qt::LeftButton);
  ASSERT_EQ(commands.count(), 1);
  EXPECT_EQ(commands.at(0).at(0).toInt(), 150);
  // Enter and Esc in a page go on to the form; the page stays open.
  control(0, 100)->setFocus();
  QTest::keyClick(control(0, 100), Qt::Key_Escape);
  QTest::keyClick(control(0, 100), Qt::Key_Return);
  EXPECT_EQ(form.keys, (std::vector<int>{Qt::Key_Escape, Qt::Key_Return}));
  EXPECT_TRUE(tabs->GetPage(0)->isVisible());
}

TEST_F(PageTabTest, Painting) {
  const QImage empty = tabs->grab().toImage();
  EXPECT_EQ(empty.pixelColor(5, 5), QColor(255, 190, 190));
  EXPECT_EQ(empty.pixelColor(400, 260), QColor(255, 190, 190));

  addTwoPages();
  const QImage shown = tabs->grab().toImage();
  const QRect last = tabs->GetItemRect(1);
  // Beside the tabs and above them: the band colour.
  EXPECT_EQ(shown.pixelColor(tabs->width() - 2, last.center().y()), QColor(254, 226, 188));
  EXPECT_EQ(shown.pixelColor(last.right() + 5, last.center().y()), QColor(254, 226, 188));
  EXPECT_EQ(shown.pixelColor(0, last.center().y()), QColor(254, 226, 188));
  EXPECT_EQ(shown.pixelColor(last.center().x(), 0), QColor(254, 226, 188));
  // The page's own grey.
  const QRect page = tabs->GetPage(0)->geometry();
  EXPECT_EQ(shown.pixelColor(page.right() - 3, page.bottom() - 3), QColor(170, 170, 170));
}

}  // namespace

namespace {

// Pages added before their form is shown: showing the form shows the first
// page alone, so a later page never covers it.
TEST_F(PageTabTest, PagesAddedBeforeTheFormIsShownStayHiddenButTheFirst) {
  QWidget hidden;
  hidden.resize(500, 360);
  auto* early = new CPageTabCtrl(&hidden);
  early->setGeometry(10, 40, 420, 280);
  ASSERT_EQ(early->AddPage("One", "PAGE_A"), 0);
  ASSERT_EQ(early->AddPage("Two", "PAGE_B"), 1);
  hidden.show();
  QCoreApplication::processEvents();
  EXPECT_TRUE(early->GetPage(0)->isVisible());
  EXPECT_FALSE(early->GetPage(1)->isVisible());
  QWidget* first = early->GetPage(0)->Control(100);
  EXPECT_EQ(QApplication::widgetAt(first->mapToGlobal(first->rect().center())), first);
}

}  // namespace
