// The record information of a form's record: which stamps show, under
// which label, and whose table and position with a grid active.
#include "forms/recinfo_qt.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>

#include "engine/date4.h"
#include "forms/dataform_qt.h"
#include "support/installation.h"
#include "support/qt_app.h"
#include "support/supervisor.h"
#include "support/tempdir.h"

namespace {

// Three tables with different stamps: DOC has print and approval fields but no creator, PLAIN has
// a creator but neither of those, and LINE has no stamps and plays the grid's table.
class RecInfoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The era is a setting of the whole program, so it is saved here and put back in TearDown. Era
    // 0 gives the years as stored, 2026 and not 2569.
    eraBefore = IsBuddhistEra();
    SetBuddhistEra(0);
    code4init(&cb, nullptr, kEngineVersion, kCode4Size);
    code4dateFormatSet(&cb, "DD/MM/CCYY");
    static const FIELD4INFO docFields[] = {
        {"DOCNO", 'C', 6, 0, 0},   {"USERID", 'C', 8, 0, 0}, {"DATE", 'D', 8, 0, 0},   {"USERPRN", 'C', 8, 0, 0},
        {"PRNDAT", 'D', 8, 0, 0},  {"PRNTIM", 'C', 8, 0, 0}, {"PRNCNT", 'N', 3, 0, 0}, {"AUTHID", 'C', 8, 0, 0},
        {"APPROVE", 'D', 8, 0, 0}, {nullptr, 0, 0, 0, 0}};
    static const TAG4INFO docTags[] = {{"DOCNO", "DOCNO", nullptr, 0, 0}, {nullptr, nullptr, nullptr, 0, 0}};
    doc = d4create(&cb, dir.file("DOC").c_str(), docFields, docTags);
    static const FIELD4INFO plainFields[] = {{"CODE", 'C', 6, 0, 0},   {"USERID", 'C', 8, 0, 0},
                                             {"CHGDAT", 'D', 8, 0, 0}, {"CREBY", 'C', 8, 0, 0},
                                             {"CREDAT", 'D', 8, 0, 0}, {nullptr, 0, 0, 0, 0}};
    plain = d4create(&cb, dir.file("PLAIN").c_str(), plainFields, nullptr);
    static const FIELD4INFO lineFields[] = {{"DOCNO", 'C', 6, 0, 0}, {"ITEM", 'C', 4, 0, 0}, {nullptr, 0, 0, 0, 0}};
    static const TAG4INFO lineTags[] = {{"DOCITEM", "DOCNO+ITEM", nullptr, 0, 0}, {nullptr, nullptr, nullptr, 0, 0}};
    line = d4create(&cb, dir.file("LINE").c_str(), lineFields, lineTags);
    ASSERT_TRUE(doc && plain && line);

    d4blank(doc);
    Set(doc, {{"DOCNO", "IV0001"}, {"USERID", "SOMCHAI"}, {"DATE", "20260305"}, {"USERPRN", "MALEE"},
              {"PRNDAT", "20260306"}, {"PRNTIM", "10:15:00"}, {"PRNCNT", "2"}, {"AUTHID", "BOSS"},
              {"APPROVE", "20260307"}});
    ASSERT_EQ(d4append(doc), 0);
    // The selected tag is the one whose name and expression are reported. PLAIN is made without
    // tags, so both are empty there.
    d4tagSelect(doc, d4tag(doc, "DOCNO"));
    for (const char* code : {"A1", "A2", "A3"}) {
      d4blank(plain);
      Set(plain, {{"CODE", code}, {"USERID", "NID"}, {"CHGDAT", "20251231"}, {"CREBY", "ANAN"}, {"CREDAT", "20250101"}});
      ASSERT_EQ(d4append(plain), 0);
    }
    // Record 2 of 3, so that position and total differ and cannot be taken for each other.
    d4go(plain, 2);
    for (const char* item : {"0001", "0002"}) {
      d4blank(line);
      Set(line, {{"DOCNO", "IV0001"}, {"ITEM", item}});
      ASSERT_EQ(d4append(line), 0);
    }
    d4tagSelect(line, d4tag(line, "DOCITEM"));
    d4go(line, 2);
  }
  void TearDown() override {
    // The hook may hold a pointer to this fixture, so it goes first. The tables are closed by
    // code4initUndo before the temporary folder is destroyed with the fixture's members.
    SetRecInfoGridTableHook(nullptr);
    code4initUndo(&cb);
    SetBuddhistEra(eraBefore);
  }
  static void Set(DATA4* d, std::initializer_list<std::pair<const char*, const char*>> values) {
    for (auto& [name, value] : values) f4assign(d4field(d, name), value);
  }
  // Character fields come padded to their width, SOMCHAI with one blank in its eight, and the
  // expected names are written without it.
  static std::string Trim(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
  }

  qvtest::TempDir dir;
  int eraBefore = 0;
  CODE4 cb{};
  DATA4* doc = nullptr;
  DATA4* plain = nullptr;
  DATA4* line = nullptr;
};

TEST_F(RecInfoTest, StampsByTable) {
  // Eight entries counted from 1, with entry 0 unused. The content holds seven, so the expected
  // list is this one without its first 0.
  const std::array<char, 8> rights{0, 1, 2, 0, 1, 0, 1, 2};
  // A null shown table means that no grid is active, and the main table then gives names and
  // position too. When created is set, the last name and date are the creator's from CREBY and
  // CREDAT, not the approver's.
  struct Case {
    const char* what;
    DATA4* shown;
    DATA4* main;
    const char *alias, *tag, *expr, *savedBy, *savedDate;
    bool print, count, approval, created;
    const char *by, *byDate;
    long record, total;
  } cases[] = {
      {"document", nullptr, doc, "DOC", "DOCNO", "DOCNO", "SOMCHAI", "05/03/2026", true, true, true, false, "BOSS",
       "07/03/2026", 1, 1},
      {"no print stamps, creator", nullptr, plain, "PLAIN", "", "", "NID", "31/12/2025", false, false, true, true,
       "ANAN", "01/01/2025", 2, 3},
      // The grid's table gives the names and the position; the stamps that
      // it lacks come from the main table.
      {"grid active", line, doc, "LINE", "DOCITEM", "DOCNO+ITEM", "SOMCHAI", "", true, true, true, false, "BOSS",
       "07/03/2026", 2, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RecInfoContent info = BuildRecInfo(c.shown, c.main, "SCREEN", rights);
    EXPECT_EQ(info.alias, c.alias);
    EXPECT_EQ(info.tagName, c.tag);
    EXPECT_EQ(info.tagExpr, c.expr);
    EXPECT_EQ(info.screen, "SCREEN");
    EXPECT_EQ(Trim(info.savedBy), c.savedBy);
    EXPECT_EQ(info.savedDate, c.savedDate);
    EXPECT_EQ(info.hasPrintStamp, c.print);
    EXPECT_EQ(info.hasPrintCount, c.count);
    EXPECT_EQ(info.hasApproval, c.approval);
    EXPECT_EQ(info.created, c.created);
    EXPECT_EQ(Trim(info.approvedBy), c.by);
    EXPECT_EQ(info.approvedDate, c.byDate);
    EXPECT_EQ(info.record, c.record);
    EXPECT_EQ(info.count, c.total);
    EXPECT_EQ(info.rights, (std::array<int, 7>{1, 2, 0, 1, 0, 1, 2}));
  }
  RecInfoContent docInfo = BuildRecInfo(nullptr, doc, "S", rights);
  EXPECT_EQ(Trim(docInfo.printedBy), "MALEE");
  EXPECT_EQ(docInfo.printDate, "06/03/2026");
  EXPECT_EQ(docInfo.printTime, "10:15:00");
  // The count keeps the width of its field, three characters, so the 2 has two blanks before it.
  EXPECT_EQ(docInfo.printCount, "  2");

  // Dates follow the era rule.
  SetBuddhistEra(1);
  // The content is built anew because dates become text as it is built: 2026 + 543 = 2569.
  EXPECT_EQ(BuildRecInfo(nullptr, doc, "S", rights).savedDate, "05/03/2569");
}

TEST_F(RecInfoTest, DialogShowsAndHides) {
  qvtest::app();
  InstallBuiltInResources();
  // A clerk who may open the window but not add: the boxes show his rights.
  qvtest::Installation install;
  // Installation and session are declared before the form and the dialogs, so they are destroyed
  // after them.
  ASSERT_TRUE(install.ok());
  qvtest::UserSession session;
  qvtest::LogInWithRights("CLERK", "YNYYYYN");
  CDataForm form;
  // Run after the login, so that the form takes the clerk's rights.
  ASSERT_TRUE(form.FirstUpdate());
  form.currentTable = plain;
  form.screenName = "PLAIN";
  // Null stands for no active grid. The cast gives the lambda the return type DATA4*, which a bare
  // nullptr would not.
  SetRecInfoGridTableHook([this](CDataForm&) { return static_cast<DATA4*>(nullptr); });
  CRecInfoDlg dlg(&form);
  // A child widget counts as visible only once its window is shown. Without this the checks for
  // hidden controls would pass whatever the dialog did.
  dlg.show();
  auto text = [&](int id) { return dlg.ControlAs<QLabel>(id)->text().trimmed(); };
  EXPECT_EQ(text(28429), "PLAIN");
  EXPECT_EQ(text(28430), "");
  EXPECT_EQ(text(28432), "PLAIN");
  EXPECT_EQ(text(28441), "2");
  EXPECT_EQ(text(28442), "3");
  // PLAIN has no approval fields, so the creator stands here, and the label checked next reads
  // created by.
  EXPECT_EQ(text(28435), "ANAN");
  EXPECT_EQ(text(28573), ResourceString(kStringCreatedBy));
  for (int id : {28434, 28439, 28440, 28437}) EXPECT_FALSE(dlg.Control(id)->isVisible()) << id;
  EXPECT_TRUE(dlg.ControlAs<QCheckBox>(28443)->isChecked());
  EXPECT_FALSE(dlg.ControlAs<QCheckBox>(28444)->isChecked());
  EXPECT_TRUE(dlg.Control(28441)->styleSheet().contains("255,0,0"));

  // With a grid active its table's name and position show.
  SetRecInfoGridTableHook([this](CDataForm&) { return line; });
  // A second dialog, made after the hook was changed, takes the grid's table: LINE has 2 records
  // where PLAIN has 3. It is never shown, as only label texts are read.
  CRecInfoDlg withGrid(&form);
  EXPECT_EQ(withGrid.ControlAs<QLabel>(28429)->text(), "LINE");
  EXPECT_EQ(withGrid.ControlAs<QLabel>(28430)->text(), "DOCITEM");
  EXPECT_EQ(withGrid.ControlAs<QLabel>(28442)->text(), "2");
}

}  // namespace
