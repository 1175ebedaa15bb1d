// The standard texts of a group driven as a user would: the group taken
// from the command's title, only its own texts listed, a new text stored
// under the group with a code the group does not have yet, a deleted code
// free again at once, and the printed list of the group in both languages.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "base/textutil.h"
#include "data/company.h"
#include "frame_fixture.h"
#include "qvdef.h"
#include "report/rwtreport.h"
#include "setup/istab_qt.h"
#include "shell/uitext_qt.h"
#include "support/files.h"

namespace {

// Works the text form through a frame opened on a command number, typing into the grid's editor,
// and compares the grid and the table on disk with the expected texts. SetUp() puts its two rows
// on file before a frame exists. open() has to come before the helpers that use the grid or the
// form, since they reach both through frame. A new row is entered with type() and completed with
// finishRow(); stored() then reads the file in a database session of its own, so it reports what
// was written and not what the grid shows.
class StandardTextTest : public qvtest::SetupFrameTest<CIsmsgFrame> {
 protected:
  void SetUp() override {
    qvtest::SetupFrameTest<CIsmsgFrame>::SetUp();
    // One text of group 00 and one of group K3 already on file (the
    // installation has none of its own in either).
    append("ISTAB", {{"TABTYP", "51"}, {"TYPCOD", "00"}, {"SHORTNAM", "EXT1"}, {"TYPDES", "Delivered in one lot"}});
    // Both rows have TABTYP 51 and differ in TYPCOD, so a list that ignored the group would show
    // both codes.
    append("ISTAB", {{"TABTYP", "51"}, {"TYPCOD", "K3"}, {"SHORTNAM", "MR"}, {"TYPDES", "Mister"}});
  }
  void TearDown() override {
    // The print test's hook holds a reference to a local vector; clearing it here keeps a later
    // print from writing into a test that has ended, even after a failed ASSERT.
    SetReportPreviewHook(nullptr);
    qvtest::SetupFrameTest<CIsmsgFrame>::TearDown();
  }
  CIsmsgForm* open(unsigned command) {
    // The new frame is built before the assignment releases the old one, so tests that open a
    // second frame reset the first beforehand.
    frame = std::make_unique<CIsmsgFrame>(command);
    showFrame();
    CIsmsgForm* f = frame->TextForm();
    return f;
  }
  CGridCtrl* grid() { return firstGrid(frame->TextForm()); }
  // Codes in grid order, read from column 1 below the fixed rows. Lines with a blank code are left
  // out, so a group without texts gives an empty list.
  std::vector<std::string> rows() {
    std::vector<std::string> out;
    CGridCtrl* g = grid();
    for (int row = g->GetFixedRowCount(); row < g->GetRowCount(); ++row) {
      const std::string code = TrimmedRight(g->GetItemText(row, 1));
      if (!code.empty()) out.push_back(code);
    }
    return out;
  }
  // Searches only the rows the grid holds now, without paging. On a match both the focus cell and
  // the selection are set to the row, so that a following delete command acts on it.
  bool focusCode(const char* code) {
    CGridCtrl* g = grid();
    for (int row = g->GetFixedRowCount(); row < g->GetRowCount(); ++row)
      if (TrimmedRight(g->GetItemText(row, 1)) == code) {
        g->SetFocusCell(row, 1);
        g->SetSelectedRange(row, 0, row, g->GetColumnCount() - 1);
        g->setFocus();
        Settle();
        return true;
      }
    return false;
  }
  void type(const std::string& text) {
    CGridCtrl* g = grid();
    // A failed ASSERT leaves this helper only; the calling test carries on with the failure
    // recorded.
    ASSERT_NE(g->EditorWindow(), nullptr);
    // Select all first, so that the typed text replaces the old content. The Tab afterwards leaves
    // the cell, and messages about the entry are expected by then.
    QTest::keyClick(g->EditorWindow(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(g->EditorWindow(), QString::fromStdString(text));
    QTest::keyClick(g->EditorWindow(), Qt::Key_Tab);
    Settle();
  }
  void finishRow() {
    CGridCtrl* g = grid();
    const long before = d4recCount(frame->TextForm()->currentTable);
    // A higher record count means the row was appended. The limit of 8 Tabs and the check for a
    // closed editor end the loop when a row is never accepted.
    for (int i = 0; i < 8 && d4recCount(frame->TextForm()->currentTable) == before && g->EditorWindow() != nullptr; ++i) {
      QTest::keyClick(g->EditorWindow(), Qt::Key_Tab);
      Settle();
    }
    // Ends any entry still open after the Tabs; the row already appended stays on file.
    frame->TextForm()->RunCommand(kCmdCancel);
    Settle();
  }
  // The standard texts of groups 00 and K3 on disk: "group/code=text".
  std::vector<std::string> stored() {
    std::vector<std::string> out;
    CODE4 cb{};
    code4init(&cb, nullptr, kEngineVersion, kCode4Size);
    if (DATA4* d = d4open(&cb, (install.data() + "/ISTAB").c_str()))
      for (int rc = d4top(d); rc == 0 && !d4eof(d); rc = d4skip(d, 1)) {
        // A deleted record stays in the file with a mark, so without this check a deleted text
        // would still be reported.
        if (d4deleted(d) || TrimmedRight(f4str(d4field(d, "TABTYP"))) != "51") continue;
        const std::string group = TrimmedRight(f4str(d4field(d, "TYPCOD")));
        if (group != "00" && group != "K3") continue;
        out.push_back(TrimmedRight(f4str(d4field(d, "TYPCOD"))) + "/" + TrimmedRight(f4str(d4field(d, "SHORTNAM"))) +
                      "=" + TrimmedRight(f4str(d4field(d, "TYPDES"))));
      }
    code4initUndo(&cb);
    // Sorting makes the result independent of record order: "00/EXT1" comes before "K3/EXT1", and
    // that before "K3/MR".
    std::sort(out.begin(), out.end());
    return out;
  }
};

TEST_F(StandardTextTest, TheGroupComesFromTheTitleAndListsOnlyItsTexts) {
  struct Case {
    unsigned command;
    const char* group;
    std::vector<std::string> listed;
  } cases[] = {{45445, "00", {"EXT1"}}, {45528, "K3", {"MR"}}, {45527, "K2", {}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    CIsmsgForm* form = open(c.command);
    // The message after << is evaluated only on failure, so warnings[0] is not read from an empty
    // list.
    EXPECT_TRUE(form->warnings.empty()) << form->warnings[0];
    EXPECT_EQ(form->Group(), c.group);
    EXPECT_EQ(form->GetTitle().substr(0, 2), c.group);
    EXPECT_EQ(rows(), c.listed);
    frame.reset();
  }
}

TEST_F(StandardTextTest, ANewTextIsStoredUnderTheGroupAndACodeRepeatsNowhereInIt) {
  CIsmsgForm* form = open(45528);
  // "EXT1" is a code of group 00 only: free in group K3.
  boxes.numbers.clear();
  form->RunCommand(kCmdAdd);
  Settle();
  type("EXT1");
  EXPECT_TRUE(boxes.numbers.empty());
  type("Doctor");
  finishRow();
  // EXT1 now stands once in each group, which shows that a code has to be unique within its group
  // only.
  EXPECT_EQ(stored(), (std::vector<std::string>{"00/EXT1=Delivered in one lot", "K3/EXT1=Doctor", "K3/MR=Mister"}));
  // A code of the group is refused, and so is a blank one.
  for (auto [typed, message] : {std::pair{"MR", 1029}, std::pair{" ", 1015}}) {
    SCOPED_TRACE(typed);
    boxes.numbers.clear();
    form->RunCommand(kCmdAdd);
    Settle();
    type(typed);
    EXPECT_EQ(boxes.numbers, std::vector<int>{message});
    EXPECT_EQ(grid()->GetFocusCell().col, 1) << "kept on the code";
    // The refused entry is still open, so it is cancelled before the next round adds again.
    form->RunCommand(kCmdCancel);
    Settle();
  }
  // The two rows of SetUp() and "Doctor"; neither refused entry left a record.
  EXPECT_EQ(stored().size(), 3u);
}

TEST_F(StandardTextTest, ADeletedCodeCanBeGivenAgainAtOnce) {
  CIsmsgForm* form = open(45445);
  ASSERT_TRUE(focusCode("EXT1"));
  form->RunCommand(kCmdDelete);
  Settle();
  EXPECT_EQ(stored(), std::vector<std::string>{"K3/MR=Mister"});
  boxes.numbers.clear();
  form->RunCommand(kCmdAdd);
  Settle();
  type("EXT1");
  EXPECT_TRUE(boxes.numbers.empty());
  type("Two lots");
  finishRow();
  EXPECT_EQ(stored(), (std::vector<std::string>{"00/EXT1=Two lots", "K3/MR=Mister"}));
}

TEST_F(StandardTextTest, ThePrintedListHoldsTheGroupsTextsUnderItsTitle) {
  SetReportPathVariables(install.data(), install.secure());
  std::vector<std::string> printed;
  SetReportPreviewHook([&](const RwtPreviewRequest& r) { printed.push_back(qvtest::ReadFile(r.path)); });
  CIsmsgForm* form = open(45445);
  const std::string title = form->GetTitle();
  form->RunCommand(kCmdPrint);
  Settle();
  // Stops here unless exactly one report came, because printed[0] is read below.
  ASSERT_EQ(printed.size(), 1u) << boxes.numbers.size();
  EXPECT_EQ(title.substr(0, 3), "00-");
  EXPECT_NE(printed[0].find(title), std::string::npos);
  EXPECT_NE(printed[0].find("Delivered in one lot"), std::string::npos);
  // "Mister" is the text of group K3 and would appear if the report took every group.
  EXPECT_EQ(printed[0].find("Mister"), std::string::npos);
  frame.reset();
  // The Thai template prints as well.
  const std::string utf8 = qvtest::ReadFile(std::string(QV_SOURCE_DIR) + "/resources/lang/THAI/ISMSG.RWT");
  // The template is kept as UTF-8 but is put in place in code page 874, so the Thai text looked
  // for below is converted the same way before the bytes are compared.
  qvtest::WriteFile(lang.file("ISMSG.RWT"), ToCp874(QString::fromUtf8(utf8.c_str())));
  printed.clear();
  boxes.numbers.clear();
  open(45528)->RunCommand(kCmdPrint);
  Settle();
  ASSERT_EQ(printed.size(), 1u);
  EXPECT_TRUE(boxes.numbers.empty());
  EXPECT_NE(printed[0].find(ToCp874(QStringLiteral("ข้อความ (ไทย)"))), std::string::npos);
  EXPECT_NE(printed[0].find("Mister"), std::string::npos);
  SetReportPathVariables("", "");
}

}  // namespace
