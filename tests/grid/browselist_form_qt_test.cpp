// A form's browse list (Alt+L) through the real select-list dialog the grid
// registers: the list opens on the form's record, Down and Enter show the
// next record, Esc leaves the form where it was.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QTimer>

#include <filesystem>
#include <fstream>
#include <functional>

#include "base/messages.h"
#include "base/textutil.h"
#include "forms/dataform_qt.h"
#include "forms/fieldedit_qt.h"
#include "forms/nav_fixture.h"
#include "forms/smalldlg_qt.h"
#include "grid/gridctrl_qt.h"
#include "grid/selectlist_qt.h"
#include "support/boxes.h"
#include "support/modalboxes_qt.h"
#include "support/installation.h"
#include "support/qt_app.h"
#include "support/tempdir.h"

namespace {

using QuietBoxes = qvtest::ModalBoxes;

class ItemForm : public CDataForm {
 public:
  explicit ItemForm(const std::string& data) {
    formDb.moduleCode = "ISTST";
    table = d4open(&formDb.cb4, (data + "/TSTNAV").c_str());
    i4open(table, nullptr);
    currentTable = table;
    currentTag = d4tag(table, "CODE");
    SetKeyField(d4field(table, "CODE"));
  }
  std::string Code() const {
    std::string s = f4str(d4field(table, "CODE"));
    return s.substr(0, s.find(' '));
  }
  DATA4* table = nullptr;
};

// The visible dialog of a kind, once the form has opened it.
template <typename Dialog>
Dialog* Shown() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* d = qobject_cast<Dialog*>(w); d != nullptr && d->isVisible()) return d;
  return nullptr;
}

// Acts on the dialog of a kind once it is shown (a command sent by key may
// open it after the events already waiting); a failure after two seconds.
template <typename Dialog>
void WhenShown(std::function<void(Dialog*)> act, int tries = 200) {
  QTimer::singleShot(10, [act, tries] {
    if (auto* d = Shown<Dialog>()) {
      act(d);
    } else if (tries > 0) {
      WhenShown<Dialog>(act, tries - 1);
    } else {
      ADD_FAILURE() << "the dialog never showed";
    }
  });
}

class BrowseListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    qvtest::app();
    ASSERT_TRUE(install.ok());
    SetMessagePresenter(&boxes);
    SetLanguageDir(lang.path().c_str());
    for (const char* name : {"IS.TXT", "LIB.TXT"})
      std::filesystem::copy_file(std::string(QV_SOURCE_DIR) + "/resources/lang/ENG/" + name, lang.file(name));
    ASSERT_TRUE(navtest::WriteNavFixture(lang.path(), install.data(), {{"AA1", "Axle", "1"}, {"AR1", "Pin", "8"}, {"AR2", "Nut", "7"}, {"AR3", "Gear", "2"}, {"BB1", "Bolt", "9"}}));
    RegisterFormBrowseList();
  }
  void TearDown() override {
    SetBrowseListRunner(nullptr);
    SetInquiryPrompt(nullptr);
    SetLanguageDir(nullptr);
    SetMessagePresenter(nullptr);
  }

  std::unique_ptr<ItemForm> Open() {
    auto form = std::make_unique<ItemForm>(install.data());
    EXPECT_TRUE(form->FirstUpdate());
    static const CallbackEntry none[] = {{nullptr, nullptr}};
    EXPECT_EQ(form->LoadScreen("TSTNAV", none), 2);
    form->resize(600, 300);
    form->show();
    QApplication::setActiveWindow(form.get());
    QCoreApplication::processEvents();
    return form;
  }

  // Runs a form command and answers the list it opens with Down and the
  // key; what the list's focus row showed when it opened.
  std::string WithList(ItemForm& form, int command, Qt::Key key) {
    std::string opened;
    QTimer::singleShot(0, [&] {
      auto* list = Shown<CSelectListDlg>();
      if (list == nullptr) {
        ADD_FAILURE() << "no list";
        return;
      }
      opened = list->Grid()->GetItemText(list->Grid()->GetFocusCell().row, 1);
      QTest::keyClick(list->Grid(), Qt::Key_Down);
      QTest::keyClick(list->Grid(), key);
    });
    form.RunCommand(command);
    QCoreApplication::processEvents();
    return opened.substr(0, opened.find(' '));
  }

  qvtest::Installation install;
  qvtest::TempDir lang;
  QuietBoxes boxes;
};

TEST_F(BrowseListTest, TheListOpensOnTheRecordAndEnterShowsTheNextOne) {
  auto form = Open();
  ASSERT_EQ(form->RunCommand(kCmdFirst), true);
  ASSERT_EQ(form->RunCommand(kCmdNext), true);
  ASSERT_EQ(form->Code(), "AR1");
  EXPECT_EQ(WithList(*form, kCmdBrowseList, Qt::Key_Return), "AR1");
  EXPECT_EQ(form->Code(), "AR2");
  const std::string shown = qobject_cast<CFieldEdit*>(form->FindField("CODE")->control)->GetWindowText();
  EXPECT_EQ(shown.substr(0, 3), "AR2");
  // Esc: the form stays on its record.
  EXPECT_EQ(WithList(*form, kCmdBrowseList, Qt::Key_Escape), "AR2");
  EXPECT_EQ(form->Code(), "AR2");
}

// Alt+K through the real inquiry box and list: the condition typed and
// confirmed with Enter lists only the records it holds for, also when the
// form's record is not among them; a broken one opens no list and says so.
TEST_F(BrowseListTest, InquiryTypedInItsBoxListsTheRecordsItHoldsFor) {
  auto form = Open();
  ASSERT_EQ(form->RunCommand(kCmdFirst), true);
  ASSERT_EQ(form->Code(), "AA1");
  std::vector<std::string> listed;
  auto inquire = [&](const char* condition, bool listOpens) {
    listed.clear();
    WhenShown<CInquiryDlg>([&, condition, listOpens](CInquiryDlg* box) {
      box->Editor()->selectAll();
      QTest::keyClicks(box->Editor(), condition);
      if (listOpens)
        WhenShown<CSelectListDlg>([&](CSelectListDlg* list) {
          CGridCtrl* grid = list->Grid();
          for (int row = grid->GetFixedRowCount(); row < grid->GetRowCount(); ++row) {
            std::string code = grid->GetItemText(row, 1);
            listed.push_back(code.substr(0, code.find(' ')));
          }
          QTest::keyClick(grid, Qt::Key_Down);
          QTest::keyClick(grid, Qt::Key_Return);
        });
      QTest::keyClick(box->Editor(), Qt::Key_Return);
    });
    // Alt+K reaches the form as this command through the frame's keys.
    form->RunCommand(kCmdInquiry);
    QCoreApplication::processEvents();
  };
  inquire("AMT > 5", true);
  EXPECT_EQ(listed, (std::vector<std::string>{"AR1", "AR2", "BB1"}));
  EXPECT_EQ(form->Code(), "AR2");
  EXPECT_EQ(form->inquiryExpression, "AMT > 5");
  EXPECT_TRUE(boxes.numbers.empty());

  inquire("AMT >", false);
  EXPECT_TRUE(listed.empty());
  EXPECT_EQ(boxes.numbers, (std::vector<int>{9125}));
  EXPECT_EQ(form->Code(), "AR2");
  EXPECT_EQ(form->table->pFilter, nullptr);
}

}  // namespace
