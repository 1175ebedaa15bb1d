// Adding and editing code-table entries from a list through their entry
// screens, typed into as a user would: the shipped screens and captions,
// a code another user stored meanwhile refused, an entry another user
// holds refused before its screen opens.
#include "forms/codetable_qt.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>

#include "base/messages.h"
#include "base/resources.h"
#include "base/textutil.h"
#include "data/recordlock.h"
#include "forms/codetable.h"
#include "forms/dataform_qt.h"
#include "forms/fieldedit_qt.h"
#include "forms/globaltables.h"
#include "forms/sharedcallbacks.h"
#include "forms/subscreen_qt.h"
#include "qvtable_istab.h"
#include "shell/msgbox_qt.h"
#include "shell/resources_qt.h"
#include "support/boxes.h"
#include "support/modalboxes_qt.h"
#include "support/installation.h"
#include "support/qt_app.h"
#include "support/tempdir.h"

namespace {

// A small parent form over the TSTITEM table, opened in the form's own engine with CODE as its key
// field. It gives the code-table events a form to run from.
class CodeForm : public CDataForm {
 public:
  explicit CodeForm(const std::string& data) {
    formDb.moduleCode = "ISTST";
    table = d4open(&formDb.cb4, (data + "/TSTITEM").c_str());
    i4open(table, nullptr);
    currentTable = table;
    SetKeyField(d4field(table, "CODE"));
  }
  DATA4* table = nullptr;
};

// Plays two users on one installation: the form with its engine, and a second engine with its own
// handle on the same ISTAB table. Reading through the second handle shows what really reached the
// file, not what is still in the form's record buffer.
class CodeEntryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    qvtest::app();
    InstallBuiltInResources();
    ASSERT_TRUE(install.ok());
    SetMessagePresenter(&boxes);
    SetLockWaitPresenter(&noWait);
    SetLanguageDir(lang.path().c_str());
    // The language files are copied to a temporary directory so that a screen for TSTITEM can be
    // added and the language exchanged later without touching the source tree.
    for (const char* name : {"IS.TXT", "LIB.TXT", "RIVOZUVE.LU", "ISTABADD.SCN", "ISTABAD2.SCN", "ISDEPADD.SCN"})
      std::filesystem::copy_file(std::string(QV_SOURCE_DIR) + "/resources/lang/ENG/" + name, lang.file(name));
    std::ofstream(lang.file("TSTITEM.SCN"), std::ios::binary)
        << "[General]\nConfirmToSave=N\n[Field]\nCODE,,,1,,,,,,Code\n";
    InstallScreenCallbackFamilies({kSharedValidatorCallbacks, kSharedEntryCallbacks, kCodeTableCallbacks,
                                   kCodeTableEventCallbacks});
    // A short-lived engine creates the empty table and its CODE tag. It is closed again before the
    // form opens the table through its own engine.
    CODE4 cb{};
    code4init(&cb, nullptr, kEngineVersion, kCode4Size);
    static const FIELD4INFO fields[] = {{"CODE", 'C', 6, 0, 0}, {"UNIT", 'C', 4, 0, 0}, {nullptr, 0, 0, 0, 0}};
    static const TAG4INFO tags[] = {{"CODE", "CODE", nullptr, 0, 0}, {nullptr, nullptr, nullptr, 0, 0}};
    DATA4* d = d4create(&cb, (install.data() + "/TSTITEM").c_str(), fields, tags);
    ASSERT_NE(d, nullptr);
    d4close(d);
    code4initUndo(&cb);
    form = std::make_unique<CodeForm>(install.data());
    ASSERT_TRUE(form->FirstUpdate());
    ASSERT_EQ(form->LoadScreen("TSTITEM", nullptr), 1);
    // Opens the code table in the form's engine, and the tests later reach it directly as
    // ISTAB_data.
    ASSERT_NE(UseISTAB(form->formDb), nullptr);
    form->show();
    // Qt gives keyboard focus only to widgets of the active window, which the typed input depends
    // on.
    QApplication::setActiveWindow(form.get());
    // Another user: an engine of its own on the same code table.
    code4init(&other, nullptr, kEngineVersion, kCode4Size);
    otherCodes = d4open(&other, (install.data() + "/ISTAB").c_str());
    ASSERT_NE(otherCodes, nullptr);
  }
  void TearDown() override {
    // The table is closed before its engine is shut down, and the form is destroyed while the
    // callbacks and presenters are still installed.
    d4close(otherCodes);
    code4initUndo(&other);
    form.reset();
    SetScreenCallbackTable(nullptr);
    SetLockWaitPresenter(nullptr);
    SetMessagePresenter(nullptr);
    SetLanguageDir(nullptr);
  }

  // The list's lookup, as the field whose list it is loaded it.
  LookupDesc* List(const char* name, int width) {
    auto desc = std::make_unique<FieldDesc>();
    desc->name = "UNIT";
    desc->width = width;
    // The form takes over the field description, so from here on it is reached through the form's
    // list and not through the emptied pointer.
    form->fields.push_back(std::move(desc));
    FieldDesc& field = *form->fields.back();
    LookupDesc* lookup = form->LoadLookup(name, field, 1);
    // The key prefix is the table type: 50 for the department list, 21 for the other lists. The
    // tests pass the same two digits to OnFile.
    if (lookup != nullptr) lookup->keys->keys[0].prefix = name == std::string("ISDEPXSL") ? "50" : "21";
    return lookup;
  }
  // Runs the event with what the user does in its screen.
  int Event(const char* name, LookupDesc* lookup, std::function<void(CDataDlg&)> user) {
    caption.clear();
    opened = false;
    // Queued before the callback is called, because the callback does not return until its screen
    // is closed. The lambda then runs in the screen's own event loop. If no screen has opened, it
    // leaves opened false and the caption empty.
    QTimer::singleShot(0, [this, user] {
      CDataDlg* dlg = OpenSubScreen(*form);
      if (dlg == nullptr) return;
      opened = true;
      caption = dlg->windowTitle();
      QApplication::setActiveWindow(dlg);
      QCoreApplication::processEvents();
      // The dialog may be destroyed before the three seconds are over. The guarded pointer then
      // turns null and the late timer does nothing.
      QPointer<CDataDlg> guard(dlg);
      QTimer::singleShot(3000, [guard] {
        if (guard.isNull() || !guard->isVisible()) return;
        ADD_FAILURE() << "still open";
        // Closing the screen makes a stuck event end as a test failure instead of blocking the
        // whole run.
        guard->done(2);
      });
      user(*dlg);
    });
    CallbackCall call;
    call.form = form.get();
    call.lookup = lookup;
    const int result = ResolveCallback(nullptr, name)(call);
    // When the event is refused before a screen opens, the queued user action may not have run
    // yet. It runs here, finds no screen and cannot reach into the next event.
    QCoreApplication::processEvents();
    return result;
  }
  void Type(CDataDlg& dlg, const char* name, const char* text) {
    CFieldEdit* e = dlg.findChild<CFieldEdit*>(QString::fromLatin1(name));
    ASSERT_NE(e, nullptr) << name;
    e->setFocus();
    // Lets the focus change take effect, with whatever the field just left does on leaving, before
    // the text is selected and typed.
    QCoreApplication::processEvents();
    // The title is read again at each field, so the last one that was not empty is what the test
    // compares.
    if (!dlg.windowTitle().isEmpty()) caption = dlg.windowTitle();
    // Selecting everything makes the typed text replace the stored value instead of being added to
    // it.
    e->selectAll();
    QTest::keyClicks(e, text);
  }
  // Control 1 is the OK button and control 2 the cancel button.
  static void Ok(CDataDlg& dlg) { QTest::mouseClick(dlg.ControlAs<QPushButton>(1), Qt::LeftButton); }

  // The entry as another reader sees it; empty when there is none.
  std::string OnFile(const char* type, const char* code, const char* field) {
    d4tagSelect(otherCodes, d4tag(otherCodes, "ISTAB1"));
    // The key is the type followed by the code, for example 21KG. A successful seek also leaves
    // the second user's handle on that record, which the lock test relies on.
    const std::string key = std::string(type) + code;
    if (d4seek(otherCodes, key.c_str()) != 0) return {};
    return TrimmedRight(f4str(d4field(otherCodes, field)));
  }
  void AddElsewhere(const char* type, const char* code, const char* text) {
    // The buffer is blanked first so that nothing from the record read last is carried into the
    // new entry.
    d4blank(otherCodes);
    f4assign(d4field(otherCodes, "TABTYP"), type);
    f4assign(d4field(otherCodes, "TYPCOD"), code);
    f4assign(d4field(otherCodes, "TYPDES2"), text);
    ASSERT_EQ(d4append(otherCodes), 0);
  }

  qvtest::Installation install;
  qvtest::TempDir lang;
  qvtest::ModalBoxes boxes;
  qvtest::NoLockWait noWait;
  std::unique_ptr<CodeForm> form;
  CODE4 other{};
  DATA4* otherCodes = nullptr;
  QString caption;
  bool opened = false;
};

TEST_F(CodeEntryTest, ADepartmentAddedFromItsListOpensTheDepartmentScreen) {
  LookupDesc* lookup = List("ISDEPXSL", 4);
  ASSERT_NE(lookup, nullptr);
  EXPECT_EQ(Event("istab_Add", lookup, [this](CDataDlg& dlg) {
              Type(dlg, "TYPCOD", "D9");
              Type(dlg, "TYPDES2", "Shipping");
              Ok(dlg);
            }),
            0);
  EXPECT_EQ(caption, ResourceString(28531));
  EXPECT_EQ(OnFile("50", "D9", "TYPDES2"), "Shipping");
  EXPECT_EQ(OnFile("50", "D9", "CODEKIND"), "");  // the work byte is not stored
  EXPECT_TRUE(boxes.numbers.empty());
}

TEST_F(CodeEntryTest, ACodeAnotherUserStoredMeanwhileIsRefused) {
  LookupDesc* lookup = List("QUTABXSL", 2);
  ASSERT_NE(lookup, nullptr);
  // The count is taken before the event, so one record more at the end proves that only the other
  // user's entry was added.
  const long before = d4recCount(otherCodes);
  EXPECT_EQ(Event("istab_Add2", lookup, [this](CDataDlg& dlg) {
              Type(dlg, "TYPCOD", "BX");
              Type(dlg, "TYPDES2", "Mine");
              // The code has been typed and its field left while it was still free, so only a
              // second look when saving can find the duplicate. The event then shows box 1029,
              // returns -1 and leaves the other user's text in place.
              AddElsewhere("21", "BX", "Theirs");  // between the check and OK
              Ok(dlg);
            }),
            -1);
  EXPECT_EQ(caption, ResourceString(28530) + "21");
  EXPECT_EQ(OnFile("21", "BX", "TYPDES2"), "Theirs");
  EXPECT_EQ(boxes.numbers, std::vector<int>{1029});
  EXPECT_EQ(d4recCount(otherCodes), before + 1);  // only theirs
}

TEST_F(CodeEntryTest, EditWritesUnderItsLockAndAHeldEntryIsRefused) {
  AddElsewhere("21", "KG", "Kilo");
  LookupDesc* lookup = List("ISTABSL", 2);
  ASSERT_NE(lookup, nullptr);
  DATA4* codes = form->formDb.ISTAB_data;
  d4tagSelect(codes, d4tag(codes, "ISTAB1"));
  // The call passes no code, so the entry to edit is the one the form's own ISTAB handle stands
  // on.
  ASSERT_EQ(d4seek(codes, "21KG"), 0);

  // Held by the other user: no screen, nothing written.
  ASSERT_FALSE(OnFile("21", "KG", "TYPDES2").empty());
  // OnFile has just moved the second user's handle to the entry, so this is the number of the KG
  // record.
  const long held = d4recNo(otherCodes);
  ASSERT_EQ(d4lock(otherCodes, held), 0);
  // If a screen opened in spite of the lock, this action would close it at once and the check on
  // opened would report it.
  EXPECT_EQ(Event("istab_Edit", lookup, [](CDataDlg& dlg) { dlg.done(2); }), -1);
  EXPECT_FALSE(opened);
  d4unlock(otherCodes);

  EXPECT_EQ(Event("istab_Edit", lookup, [this](CDataDlg& dlg) {
              Type(dlg, "TYPDES2", "Kilogram");
              Ok(dlg);
            }),
            0);
  EXPECT_EQ(caption, ResourceString(28532) + "21");
  EXPECT_EQ(OnFile("21", "KG", "TYPDES2"), "Kilogram");
  // The entry is free again for the other user.
  EXPECT_EQ(d4lock(otherCodes, held), 0);
  d4unlock(otherCodes);
}

// Each entry screen over the shared add and edit layouts, in Thai and in
// English: every field of the screen in its place, no row left naming a
// field the screen does not carry, no warning, the buttons in the user's
// language, and the typed code stored.
TEST_F(CodeEntryTest, EachEntryScreenLaysOutOverItsTemplateInBothLanguages) {
  struct Case {
    const char* add;
    const char* edit;
    const char* list;
    const char* type;
    std::vector<std::string> fields;
  };
  // The first and third cases run the same two events, yet expect different fields and a different
  // type. The list decides which layout appears, not the event alone.
  const Case cases[] = {
      {"istab_Add", "istab_Edit", "ISTABSL", "21", {"TYPCOD", "TYPDES", "TYPDES2", "SHORTNAM", "SHORTNAM2"}},
      {"istab_Add2", "istab_Edit2", "QUTABXSL", "21",
       {"TYPCOD", "TYPDES", "TYPDES2", "SHORTNAM", "SHORTNAM2", "RATIO"}},
      {"istab_Add", "istab_Edit", "ISDEPXSL", "50", {"TYPCOD", "TYPDES", "TYPDES2"}},
  };
  // Every field the layouts can carry. Those a case does not name must be absent or hidden.
  const std::vector<std::string> all = {"TYPCOD", "TYPDES", "TYPDES2", "SHORTNAM", "SHORTNAM2", "RATIO"};
  struct Language {
    const char* dir;
    const char* ok;
    const char* cancel;
  };
  const Language languages[] = {{"THAI", "ตกลง", "ยกเลิก"}, {"ENG", "OK", "Cancel"}};
  // Runs on across both languages, because the entries added in the first pass are still in the
  // table during the second and a repeated code would be refused.
  int serial = 0;
  for (const Language& language : languages) {
    // The Thai pass runs on the built-in resources. The English pass loads the language library
    // and frees it again at its end.
    if (std::string(language.dir) == "ENG") { ASSERT_TRUE(LoadLanguageLibrary(QV_LNGPACK_DIR, false)); }
    // SetUp has already copied files with these names, so the copy would fail without the
    // overwrite option.
    for (const char* name : {"IS.TXT", "LIB.TXT", "RIVOZUVE.LU", "ISTABADD.SCN", "ISTABAD2.SCN", "ISDEPADD.SCN"})
      std::filesystem::copy_file(std::string(QV_SOURCE_DIR) + "/resources/lang/" + language.dir + "/" + name,
                                 lang.file(name), std::filesystem::copy_options::overwrite_existing);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(language.dir) + " " + c.add + " " + c.list);
      LookupDesc* lookup = List(c.list, 4);
      ASSERT_NE(lookup, nullptr);
      const std::string code = "C" + std::to_string(++serial);
      auto laidOut = [&](CDataDlg& dlg) {
        EXPECT_EQ(dlg.layout(), nullptr);  // no plain layout: the template's own
        int lowest = 0;
        for (const std::string& field : all) {
          QWidget* w = dlg.findChild<QWidget*>(QString::fromStdString(field));
          const bool carried = std::find(c.fields.begin(), c.fields.end(), field) != c.fields.end();
          // A field counts as carried only when its widget exists and is visible, so a dropped row
          // may be either missing or hidden.
          EXPECT_EQ(w != nullptr && w->isVisible(), carried) << field;
          if (w != nullptr && carried) {
            EXPECT_TRUE(dlg.rect().contains(w->geometry())) << field;
            lowest = std::max(lowest, w->geometry().bottom());
          }
        }
        for (QLabel* label : dlg.findChildren<QLabel*>())
          if (label->isVisible()) {
            // A visible label whose text is a bare field name belongs to a row that never got its
            // caption.
            EXPECT_TRUE(std::find(all.begin(), all.end(), label->text().toStdString()) == all.end())
                << label->text().toStdString();
          }
        EXPECT_EQ(dlg.ControlAs<QPushButton>(1)->text(), QString::fromUtf8(language.ok));
        EXPECT_EQ(dlg.ControlAs<QPushButton>(2)->text(), QString::fromUtf8(language.cancel));
        QWidget* ok = dlg.ControlAs<QPushButton>(1);
        EXPECT_TRUE(dlg.rect().contains(ok->geometry()));
        // The buttons follow the last row the screen uses, with no gap of dropped rows.
        EXPECT_LT(ok->geometry().top() - lowest, 2 * ok->height());
      };
      // Warnings gather on the form, so they are emptied for each case to tie a failure to its own
      // screens.
      form->warnings.clear();
      EXPECT_EQ(Event(c.add, lookup, [&](CDataDlg& dlg) {
                  laidOut(dlg);
                  Type(dlg, "TYPCOD", code.c_str());
                  Type(dlg, "TYPDES2", "Added");
                  Ok(dlg);
                }),
                0);
      EXPECT_TRUE(opened);
      EXPECT_EQ(OnFile(c.type, code.c_str(), "TYPDES2"), "Added");

      DATA4* codes = form->formDb.ISTAB_data;
      d4tagSelect(codes, d4tag(codes, "ISTAB1"));
      // The edit event works on the current record, so the form's handle is moved to the entry
      // just added.
      ASSERT_EQ(d4seek(codes, (c.type + code).c_str()), 0);
      EXPECT_EQ(Event(c.edit, lookup, [&](CDataDlg& dlg) {
                  laidOut(dlg);
                  Type(dlg, "TYPDES2", "Changed");
                  Ok(dlg);
                }),
                0);
      EXPECT_EQ(OnFile(c.type, code.c_str(), "TYPDES2"), "Changed");
      // The streamed text is evaluated only when the check fails, so front is not called on an
      // empty list.
      EXPECT_TRUE(form->warnings.empty()) << form->warnings.front();
    }
    if (std::string(language.dir) == "ENG") FreeLanguageLibrary();
  }
  // Covers all twelve screens, an add and an edit for three cases in two languages.
  EXPECT_TRUE(boxes.numbers.empty());
}

}  // namespace
