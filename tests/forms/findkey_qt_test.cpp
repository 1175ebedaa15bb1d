// The Search command on a form: the record typed is found, an unknown key
// says so and the form stays, the dialog offers what was searched last for
// the kind, a form without records asks nothing, a table without an index
// says 1032, and the prefix of the key range goes in front; with the forms'
// editors a date is asked in the date edit and a code in its mask.
#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "base/messages.h"
#include "base/textutil.h"
#include "forms/dataform_qt.h"
#include "forms/dateedit_qt.h"
#include "forms/findkey.h"
#include "forms/findkey_qt.h"
#include "forms/maskedit_qt.h"
#include "forms/nav_fixture.h"
#include "shell/resources_qt.h"
#include "shell/textdlg_qt.h"
#include "support/boxes.h"
#include "support/modalboxes_qt.h"
#include "support/tempdir.h"

namespace {

class ItemForm : public CDataForm {
 public:
  ItemForm(const std::string& path, bool withIndex) {
    formDb.moduleCode = "ISTST";
    formDb.cb4.autoOpen = withIndex ? 1 : 0;
    table = d4open(&formDb.cb4, path.c_str());
    currentTable = table;
    if (table != nullptr && withIndex) {
      currentTag = d4tag(table, "CODE");
      d4tagSelect(table, currentTag);
    }
    if (table != nullptr) d4top(table);
  }
  std::string Code() const { return f4str(d4field(table, "CODE")); }
  DATA4* table = nullptr;
};

class FindKeyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetMessagePresenter(&boxes);
    SetLanguageDir(lang.path().c_str());
    for (const char* name : {"IS.TXT", "LIB.TXT"})
      std::filesystem::copy_file(std::string(QV_SOURCE_DIR) + "/resources/lang/ENG/" + name, lang.file(name));
    ASSERT_TRUE(navtest::WriteNavFixture(lang.path(), data.path(), {{"BB1", "Bolt", "9"}, {"AR2", "Nut", "7"},
                                                                    {"AA1", "Axle", "1"}, {"AR1", "Pin", "8"}}));
    ResetLastSearches();
  }
  void TearDown() override {
    SetMessagePresenter(nullptr);
    SetLanguageDir(nullptr);
    ResetLastSearches();
  }
  // Runs a search; typed null cancels the dialog. offered gets the text the
  // dialog opened with; opened whether it opened at all.
  int Search(CDataForm& form, const char* description, const char* prefix, const char* typed) {
    offered.clear();
    opened = false;
    QTimer::singleShot(0, [this, typed] {
      auto* dlg = qobject_cast<CTextInputDlg*>(QApplication::activeModalWidget());
      if (dlg == nullptr) return;
      opened = true;
      QCoreApplication::processEvents();
      offered = dlg->Editor() != nullptr ? dlg->Editor()->text().toStdString() : dlg->Value();
      if (typed == nullptr) {
        dlg->reject();
        return;
      }
      dlg->Editor()->setText(QString::fromLatin1(typed));
      dlg->accept();
    });
    const int rc = FindRecordByKey(form, description, prefix);
    QCoreApplication::processEvents();
    return rc;
  }
  std::string Trim(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
  }

  qvtest::TempDir lang, data;
  qvtest::ModalBoxes boxes;
  std::string offered;
  bool opened = false;
};

TEST_F(FindKeyTest, LandsOnTheRecordTypedAndOffersItNextTime) {
  ItemForm form(data.file("TSTNAV"), true);
  ASSERT_NE(form.table, nullptr);
  const char* description = "cc, CODE, 6, 1, Item code, ";
  EXPECT_EQ(Search(form, description, nullptr, "ar1"), -1);
  EXPECT_EQ(Trim(form.Code()), "AR1");
  EXPECT_TRUE(boxes.numbers.empty());
  // The second dialog opens with the code typed the first time, in upper case.
  EXPECT_EQ(Search(form, description, nullptr, nullptr), -1);
  EXPECT_TRUE(opened);
  EXPECT_EQ(Trim(offered), "AR1");
  EXPECT_EQ(Trim(form.Code()), "AR1");
  // The tag of before is selected again.
  EXPECT_EQ(d4tagSelected(form.table), d4tag(form.table, "CODE"));
}

// The program's editors: the date typed is sought as the date key it
// gives, the code typed takes its mask's dash and upper case.
TEST_F(FindKeyTest, TheFormsEditorsGiveTheKeysOfDatesAndMaskedCodes) {
  {
    CODE4 cb{};
    code4init(&cb, nullptr, kEngineVersion, kCode4Size);
    static const FIELD4INFO fields[] = {{"CODE", 'C', 7, 0, 0}, {"DOCDAT", 'D', 8, 0, 0}, {nullptr, 0, 0, 0, 0}};
    static const TAG4INFO tags[] = {{"CODE", "CODE", nullptr, 0, 0},
                                    {"DOCDAT", "DTOS(DOCDAT)", nullptr, 0, 0},
                                    {nullptr, nullptr, nullptr, 0, 0}};
    DATA4* d = d4create(&cb, data.file("DATED").c_str(), fields, tags);
    ASSERT_NE(d, nullptr);
    for (const auto& [code, date] : {std::pair{"AB-1200", "20240101"}, {"AB-1234", "20240315"}, {"CD-0001", "20250601"}}) {
      d4blank(d);
      f4assign(d4field(d, "CODE"), code);
      f4assign(d4field(d, "DOCDAT"), date);
      ASSERT_EQ(d4append(d), 0);
    }
    code4initUndo(&cb);
  }
  InstallBuiltInResources();  // the dialog's own template, whatever a test before put in place
  RegisterTextInputEditors();
  ItemForm form(data.file("DATED"), true);
  ASSERT_NE(form.table, nullptr);
  struct Case {
    const char* description;
    const char* typed;
    const char* editor;  // class of the dialog's editor
    const char* code;    // the record landed on
  };
  const Case cases[] = {
      {"dt, DOCDAT, 8, 1, Date, DD/MM/YY", "150324", "CDateEdit", "AB-1234"},
      {"cc, CODE, 7, 1, Code, !!-9999", "cd0001", "CMaskEdit", "CD-0001"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.description);
    d4top(form.table);
    std::string editor;
    QTimer::singleShot(0, [&] {
      auto* dlg = qobject_cast<CTextInputDlg*>(QApplication::activeModalWidget());
      if (dlg == nullptr) return;
      QCoreApplication::processEvents();
      editor = dlg->Editor()->metaObject()->className();
      dlg->Editor()->home(false);
      QTest::keyClicks(dlg->Editor(), c.typed);
      QTest::keyClick(dlg->Editor(), Qt::Key_Return);
    });
    EXPECT_EQ(FindRecordByKey(form, c.description, nullptr), -1);
    EXPECT_EQ(editor, c.editor);
    EXPECT_EQ(Trim(form.Code()), c.code);
    EXPECT_TRUE(boxes.numbers.empty());
  }
  SetTextInputEditorFactory(nullptr);
}

TEST_F(FindKeyTest, AnUnknownKeySaysSoAndTheFormStays) {
  ItemForm form(data.file("TSTNAV"), true);
  ASSERT_EQ(Search(form, "cc, CODE, 6, 1, Item code, ", nullptr, "ar1"), -1);
  boxes.numbers.clear();
  EXPECT_EQ(Search(form, "cc, CODE, 6, 1, Item code, ", nullptr, "ZZ9"), -1);
  EXPECT_EQ(Trim(form.Code()), "AR1");
  EXPECT_FALSE(boxes.numbers.empty());
}

TEST_F(FindKeyTest, NoRecordAsksNothingAndNoIndexSays1032) {
  ItemForm form(data.file("TSTNAV"), false);
  ASSERT_NE(form.table, nullptr);
  EXPECT_EQ(Search(form, "cc, CODE, 6, 1, Item code, ", nullptr, "AR1"), -1);
  EXPECT_FALSE(opened);
  EXPECT_EQ(boxes.numbers, std::vector<int>{1032});
  qvtest::TempDir empty;
  ASSERT_TRUE(navtest::WriteNavFixture(lang.path(), empty.path(), {}));
  ItemForm none(empty.file("TSTNAV"), true);
  ASSERT_NE(none.table, nullptr);
  boxes.numbers.clear();
  EXPECT_EQ(Search(none, "cc, CODE, 6, 1, Item code, ", nullptr, "AR1"), 0);
  EXPECT_FALSE(opened);
  EXPECT_TRUE(boxes.numbers.empty());
}

TEST_F(FindKeyTest, TheDocumentTypeGoesInFrontWithTheTwoAtSigns) {
  ItemForm form(data.file("TSTNAV"), true);
  // A blank prefix: the kind's own two letters.
  EXPECT_EQ(Search(form, "XY, CODE, 6, 0, Item code, @@", "  ", nullptr), -1);
  EXPECT_EQ(offered.substr(0, 2), "XY");
  EXPECT_EQ(Search(form, "XY, CODE, 6, 0, Item code, @@", "AR", "AR2"), -1);
  EXPECT_EQ(Trim(form.Code()), "AR2");
}

TEST_F(FindKeyTest, TheKeyRangePrefixGoesInFrontOnlyWhenTheFormHasARange) {
  ItemForm form(data.file("TSTNAV"), true);
  // Without a range the prefix flag gives no prefix.
  EXPECT_EQ(Search(form, "cc, CODE, 6, 1, Item code, , 1, 1", nullptr, "AR2"), -1);
  EXPECT_EQ(Trim(form.Code()), "AR2");
  form.SetKeyRange("A", "A");
  EXPECT_EQ(Search(form, "cc, CODE, 6, 1, Item code, , 1", nullptr, "R1"), -1);
  EXPECT_EQ(Trim(form.Code()), "AR1");
}

}  // namespace
