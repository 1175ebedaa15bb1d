// The master-file lists and the remark editor over a document form of the
// demo company, driven as a user would: a customer picked from its list, the
// first-key list leaving the company's key setting alone, remark lines typed,
// changed and cleared, a standard note picked with F6 and a new one added
// from the note list.
#include "grid/masterlists_qt.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <vector>

#include "base/messages.h"
#include "base/textutil.h"
#include "data/company.h"
#include "data/recordlock.h"
#include "forms/dataform_qt.h"
#include "forms/fieldedit_qt.h"
#include "forms/remarks.h"
#include "forms/remarks_qt.h"
#include "forms/subscreen_qt.h"
#include "grid/gridctrl_qt.h"
#include "grid/selectlist_qt.h"
#include "qvtable_apmas.h"
#include "qvtable_aptrn.h"
#include "qvtable_armas.h"
#include "qvtable_artrn.h"
#include "qvtable_bkmas.h"
#include "qvtable_glacc.h"
#include "qvtable_glrep.h"
#include "qvtable_isfld.h"
#include "qvtable_isrun.h"
#include "qvtable_istab.h"
#include "qvtable_oesoit.h"
#include "qvtable_popr.h"
#include "qvtable_poprit.h"
#include "qvtable_stcrd.h"
#include "qvtable_stloc.h"
#include "qvtable_stmas.h"
#include "shell/mainframe_qt.h"
#include "shell/resources_qt.h"
#include "support/boxes.h"
#include "support/modalboxes_qt.h"
#include "support/installation.h"
#include "support/qt_app.h"
#include "support/supervisor.h"
#include "support/tempdir.h"

namespace {

// A bare document form: its one addition is the module code, set in the constructor so that it is
// in place before FirstUpdate, the tables and the screen.
class DocForm : public CDataForm {
 public:
  DocForm() {
    formDb.moduleCode = "ARTRN";
  }
};

// The global table as the program composes it from the families.
std::vector<CallbackEntry> Composed() {
  // Both family arrays end in an entry with a null name. The copy leaves those terminators out and
  // appends a single one; a terminator kept after the first family would hide the second from a
  // reader that stops at the first null name.
  std::vector<CallbackEntry> all;
  for (const CallbackEntry* family : {kMasterListCallbacks, kRemarkCallbacks})
    for (const CallbackEntry* e = family; e->name != nullptr; ++e) all.push_back(*e);
  all.push_back({nullptr, nullptr});
  return all;
}

// Each test runs on its own installation, language directory and document form. The settings that
// point at fixture members are process-wide, so SetUp installs them before a form exists and
// TearDown takes them back.
class MasterListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    qvtest::app();
    ASSERT_TRUE(install.ok());
    InstallBuiltInResources();
    SetMessagePresenter(&boxes);
    SetLockWaitPresenter(&noWait);
    SetLanguageDir(lang.path().c_str());
    // Copies, not the source files themselves, because tests change this directory: the lookup
    // test overwrites RIVOZUVE.LU.
    for (const char* name : {"IS.TXT", "LIB.TXT", "RIVOZUVE.LU", "ISREMARK.G", "ISNOTEAD.SCN"})
      std::filesystem::copy_file(std::string(QV_SOURCE_DIR) + "/resources/lang/ENG/" + name, lang.file(name));
    // A two-field screen, hence the 2 that LoadScreen must return in OpenDocForm. Binary mode
    // keeps the line ends as written on every platform, and the temporary stream closes the file
    // at the end of this statement, before a form reads it.
    std::ofstream(lang.file("TSTDOC.SCN"), std::ios::binary)
        << "[General]\nConfirmToSave=N\n[Field]\nDOCNUM,,,1,,,,,,Number\nCUSCOD,EditBt,armassl,1,,,,,,Customer\n";
    table = Composed();
    // The pointer goes straight into the vector's storage, so the table must not grow or be
    // reassigned while it is installed.
    SetScreenCallbackTable(table.data());
    RegisterMasterLists();
    ResetListStates();
    append("ARTRN", {{"DOCNUM", "IV0000001"}, {"CUSCOD", "C0001"}});
    // THANKS is appended before TERMS, so a list that shows TERMS first follows a key and not the
    // order of the records. The PO note is there to be left out of an invoice's list.
    append("ISTAB", {{"TABTYP", "51"}, {"TYPCOD", "IV"}, {"SHORTNAM", "THANKS"}, {"TYPDES", "Thank you"}});
    append("ISTAB", {{"TABTYP", "51"}, {"TYPCOD", "IV"}, {"SHORTNAM", "TERMS"}, {"TYPDES", "Net 30 days"}});
    append("ISTAB", {{"TABTYP", "51"}, {"TYPCOD", "PO"}, {"SHORTNAM", "OTHER"}, {"TYPDES", "Not for invoices"}});

    form = OpenDocForm();
    ASSERT_NE(form, nullptr);
  }
  // The invoice form on IV0000001, with the rights of whoever is logged in.
  std::unique_ptr<DocForm> OpenDocForm() {
    // Gives back null when the form or one of its tables does not open, and the callers assert on
    // that. The later checks are EXPECTs because gtest's ASSERT macros cannot be used in a
    // function that returns a value.
    auto f = std::make_unique<DocForm>();
    if (!f->FirstUpdate() || UseARMAS(f->formDb) == nullptr || UseISFLD(f->formDb) == nullptr) return nullptr;
    f->currentTable = UseARTRN(f->formDb);
    EXPECT_EQ(f->LoadScreen("TSTDOC", nullptr), 2);
    EXPECT_EQ(d4seek(f->currentTable, "IV0000001"), 0);
    f->show();
    // Qt reports a focus widget only within the active window, and the key and focus steps of the
    // tests depend on it.
    QApplication::setActiveWindow(f.get());
    return f;
  }
  // The form goes first, while the callback table, the presenters and the language directory it
  // may use are still installed. The global pointers are cleared next, before the members behind
  // them are destroyed.
  void TearDown() override {
    form.reset();
    SetNoteListHook(nullptr);
    SetScreenCallbackTable(nullptr);
    SetLockWaitPresenter(nullptr);
    SetMessagePresenter(nullptr);
    SetLanguageDir(nullptr);
  }

  void append(const char* name, const std::map<std::string, std::string>& values) {
    install.append(name, {values.begin(), values.end()});
  }
  // Remark records on file: "text" per line in key order.
  std::vector<std::string> remarks() {
    // A CODE4 of its own reads what is stored in the file, apart from the form's open tables and
    // their record buffers. Deleted records are passed over, since they stay in the file until it
    // is packed; code4initUndo closes the table as well.
    CODE4 cb{};
    code4init(&cb, nullptr, kEngineVersion, kCode4Size);
    std::vector<std::string> out;
    DATA4* d = d4open(&cb, (install.data() + "/ARTRNRM").c_str());
    for (int rc = d4top(d); rc == 0 && !d4eof(d); rc = d4skip(d, 1))
      if (!d4deleted(d)) out.push_back(TrimmedRight(f4str(d4field(d, "REMARK"))));
    code4initUndo(&cb);
    return out;
  }

  // Finds the list from outside, as a modal list is opened deep inside the call under test and
  // never handed to the test. Hidden dialogs are skipped; null means that no list is showing.
  static CSelectListDlg* OpenList() {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* l = qobject_cast<CSelectListDlg*>(w); l && l->isVisible()) return l;
    return nullptr;
  }
  // The remark edits carry object names of the form "ISFLD->TXT1". Null when the screen has no
  // such field.
  static CFieldEdit* Line(CDataDlg& dlg, const char* field) {
    return dlg.findChild<CFieldEdit*>(QString::fromLatin1("ISFLD->") + field);
  }
  // Replaces the whole text of a line. Events are processed after the focus change so that its
  // handling is over before the text is selected. Empty text needs the Delete key: keyClicks with
  // an empty string sends nothing and would leave the old text standing.
  static void Type(CDataDlg& dlg, const char* field, const char* text) {
    CFieldEdit* e = Line(dlg, field);
    ASSERT_NE(e, nullptr) << field;
    e->setFocus();
    QCoreApplication::processEvents();
    e->selectAll();
    if (*text == 0)
      QTest::keyClick(e, Qt::Key_Delete);
    else
      QTest::keyClicks(e, text);
  }
  static void Ok(CDataDlg& dlg) { QTest::mouseClick(dlg.ControlAs<QPushButton>(1), Qt::LeftButton); }

  // The remark editor of the document with what the user does in it.
  int Remarks(std::function<void(CDataDlg&)> user) {
    QTimer::singleShot(0, [this, user] {
      CDataDlg* dlg = OpenSubScreen(*form);
      ASSERT_NE(dlg, nullptr);
      QCoreApplication::processEvents();
      // Whatever the user's steps left open is closed here, as a failure
      // (not in a later test: the timer ends with this test's form).
      QTimer::singleShot(5000, form.get(), [] {
        // Works from the innermost modal dialog outwards, as done() hides one and uncovers the
        // next. The result 2 is neither Accepted (1) nor Rejected (0). A modal widget that is no
        // dialog ends the loop, which would otherwise find it again forever.
        while (QWidget* open = QApplication::activeModalWidget()) {
          ADD_FAILURE() << "still open: " << open->metaObject()->className();
          if (auto* d = qobject_cast<QDialog*>(open)) d->done(2); else break;
        }
      });
      user(*dlg);
    });
    // The document number is padded with blanks to twelve characters. The empty last argument
    // leaves the lines open for typing; the read-only test passes a text there.
    return EditDocRemarks(*form, "IV0000001   ", "", "");
  }

  // Members are destroyed in reverse order, so the form would go before the table, the presenters
  // and the installation even without TearDown.
  qvtest::Installation install;
  qvtest::UserSession session;
  qvtest::TempDir lang;
  qvtest::ModalBoxes boxes;
  qvtest::NoLockWait noWait;
  std::vector<CallbackEntry> table;
  std::unique_ptr<DocForm> form;
};

TEST_F(MasterListTest, ACustomerIsPickedAndTheFirstKeyListLeavesTheSettingAlone) {
  FieldDesc* desc = form->FindField("CUSCOD");
  ASSERT_NE(desc, nullptr);
  // Company() gives read access only, so the test writes through a cast to choose the key. The
  // value outlives the test and is put back at the end; an ASSERT in the queued lambdas leaves
  // only the lambda, so that last line is still reached.
  auto& key = const_cast<CompanyValues&>(Company()).customerListKey;
  const int companyKey = key;
  key = 1;
  std::string text = "C0002";
  std::string opensAt;
  // Queued before CustomerList is called, because that call blocks until the list closes. The list
  // opens on the typed code C0002, so one Down and Return pick C0003.
  QTimer::singleShot(0, [&] {
    CSelectListDlg* list = OpenList();
    ASSERT_NE(list, nullptr);
    opensAt = list->Grid()->GetItemText(list->Grid()->GetFocusCell().row, 1);
    QTest::keyClick(list->Grid(), Qt::Key_Down);
    QTest::keyClick(list->Grid(), Qt::Key_Return);
  });
  // The call carries a pointer to the text, and a pick writes the code there in place. It comes
  // back padded to ten characters: C0003 and five blanks.
  CallbackCall call{&text, desc->field, form.get(), desc};
  EXPECT_EQ(CustomerList(call), 1);
  EXPECT_EQ(TrimmedRight(opensAt), "C0002");
  EXPECT_EQ(text, "C0003     ");

  // A user who ordered the customer lists by name still gets codes here.
  key = 2;
  int keyWhileOpen = 0;
  // Reads the setting while the list is open: it must be 1 then, although the user's choice is 2,
  // and 2 again once the list has closed. Escape makes the call return 0.
  QTimer::singleShot(0, [&] {
    keyWhileOpen = Company().customerListKey;
    if (CSelectListDlg* list = OpenList()) QTest::keyClick(list->Grid(), Qt::Key_Escape);
  });
  text = "C0002";
  EXPECT_EQ(CustomerListFirstKey(call), 0);
  EXPECT_EQ(keyWhileOpen, 1);
  EXPECT_EQ(Company().customerListKey, 2);
  EXPECT_EQ(text, "C0002");  // Cancel keeps what was typed
  key = companyKey;
}

// Clearing line two of three keeps an empty record in its place, as a used line follows, so the
// count stays 3. With lines one and three cleared too, nothing is left to hold a place: the count
// is 0 and no record remains.
TEST_F(MasterListTest, RemarkLinesAreTypedChangedAndCleared) {
  EXPECT_EQ(Remarks([](CDataDlg& dlg) {
              Type(dlg, "TXT1", "Deliver to the back door");
              Type(dlg, "TXT2", "Call first");
              Type(dlg, "TXT3", "Fragile");
              Ok(dlg);
            }),
            3);
  EXPECT_EQ(remarks(), (std::vector<std::string>{"Deliver to the back door", "Call first", "Fragile"}));

  std::string shown;
  EXPECT_EQ(Remarks([&](CDataDlg& dlg) {
              shown = Line(dlg, "TXT2")->GetWindowText();
              Type(dlg, "TXT2", "");
              Type(dlg, "TXT3", "Handle with care");
              Ok(dlg);
            }),
            3);
  EXPECT_EQ(TrimmedRight(shown), "Call first");
  EXPECT_EQ(remarks(), (std::vector<std::string>{"Deliver to the back door", "", "Handle with care"}));

  EXPECT_EQ(Remarks([](CDataDlg& dlg) {
              for (const char* f : {"TXT1", "TXT3"}) Type(dlg, f, "");
              Ok(dlg);
            }),
            0);
  EXPECT_TRUE(remarks().empty());
}

// A line another user holds: OK stores nothing, and the editor comes back
// with what was typed; once free, OK stores it.
TEST_F(MasterListTest, AHeldRemarkLineKeepsTheEditorOpenWithTheTypedLines) {
  append("ARTRNRM", {{"DOCNUM", "IV0000001"}, {"KEYTAIL", "@1"}, {"REMARK", "kept"}});
  // Locks belong to a CODE4, so a second one stands for another user even within this process.
  // Record 1 is the remark just appended, the only one in the table.
  CODE4 other{};
  code4init(&other, nullptr, kEngineVersion, kCode4Size);
  DATA4* held = d4open(&other, (install.data() + "/ARTRNRM").c_str());
  ASSERT_NE(held, nullptr);
  ASSERT_EQ(d4lock(held, 1), 0);

  int opened = 0;
  std::string shownAgain;
  // Runs once for each showing of the editor, both within the one EditDocRemarks call. If the
  // editor is not yet the active modal window, it tries again after 20 ms, which covers the gap
  // between the refused OK and the editor's return.
  std::function<void()> user = [&] {
    CDataDlg* dlg = OpenSubScreen(*form);
    if (dlg == nullptr || !dlg->isVisible() || QApplication::activeModalWidget() != dlg) {
      if (opened < 3) QTimer::singleShot(20, user);
      return;
    }
    ++opened;
    QCoreApplication::processEvents();
    if (opened == 1) {
      Type(*dlg, "TXT1", "changed");
      Type(*dlg, "TXT2", "added");
      // Queued before OK is pressed, so the second round is already pending when the click closes
      // this dialog.
      QTimer::singleShot(50, user);
      Ok(*dlg);
      return;
    }
    shownAgain = TrimmedRight(Line(*dlg, "TXT1")->GetWindowText()) + "|" +
                 TrimmedRight(Line(*dlg, "TXT2")->GetWindowText());
    // Line two was not locked, yet it is missing as well: one held line keeps the whole set from
    // being stored, not just itself. Reading needs no lock, so the check works while the other
    // user still holds the record.
    EXPECT_EQ(remarks(), std::vector<std::string>{"kept"});  // nothing stored meanwhile
    d4unlock(held);
    Ok(*dlg);
  };
  QTimer::singleShot(0, user);
  // Ends with this test's form: a later test's dialogs are not this one's to close.
  QTimer::singleShot(5000, form.get(), [] {
    while (QWidget* open = QApplication::activeModalWidget()) {
      ADD_FAILURE() << "still open: " << open->metaObject()->className();
      if (auto* d = qobject_cast<QDialog*>(open)) d->done(2); else break;
    }
  });
  EXPECT_EQ(EditDocRemarks(*form, "IV0000001   ", "", ""), 2);
  EXPECT_EQ(opened, 2);
  EXPECT_EQ(shownAgain, "changed|added");
  EXPECT_EQ(remarks(), (std::vector<std::string>{"changed", "added"}));
  code4initUndo(&other);
}

TEST_F(MasterListTest, F6OnARemarkLinePicksAStandardNoteOfTheDocumentsGroup) {
  std::vector<std::string> offered;
  EXPECT_EQ(Remarks([&](CDataDlg& dlg) {
              CFieldEdit* line = Line(dlg, "TXT1");
              ASSERT_NE(line, nullptr);
              line->setFocus();
              QCoreApplication::processEvents();
              // Has to be queued before F6, since that key press returns only after the list is
              // closed.
              QTimer::singleShot(0, [&] {
                CSelectListDlg* list = OpenList();
                ASSERT_NE(list, nullptr);
                // Row 0 is the heading, so the notes start at row 1. Down moves from TERMS to
                // THANKS, and the remark line receives the note's description, "Thank you", not
                // its short name.
                for (int row = 1; row < list->Grid()->GetRowCount(); ++row)
                  offered.push_back(TrimmedRight(list->Grid()->GetItemText(row, 1)));
                QTest::keyClick(list->Grid(), Qt::Key_Down);
                QTest::keyClick(list->Grid(), Qt::Key_Return);
              });
              QTest::keyClick(line, Qt::Key_F6);
              QCoreApplication::processEvents();
              Ok(dlg);
            }),
            1);
  EXPECT_EQ(offered, (std::vector<std::string>{"TERMS", "THANKS"}));
  EXPECT_EQ(remarks(), std::vector<std::string>{"Thank you"});
}

TEST_F(MasterListTest, ANoteAddedFromTheListJoinsTheDocumentsGroup) {
  // The first round tries a short name the group already has and must bring message 1029; the
  // second adds a new one without a message. The numbers are gathered over both rounds, so a
  // single 1029 proves both.
  for (const char* code : {"THANKS", "WARRANTY"}) {  // the first is there already
  SCOPED_TRACE(code);
  EXPECT_EQ(Remarks([&](CDataDlg& dlg) {
              CFieldEdit* line = Line(dlg, "TXT1");
              ASSERT_NE(line, nullptr);
              line->setFocus();
              QCoreApplication::processEvents();
              QTimer::singleShot(0, [&] {
                CSelectListDlg* list = OpenList();
                ASSERT_NE(list, nullptr);
                // Three dialogs are open at the deepest point: the editor, the list and the add
                // screen. Each one blocks the step that opened it, so the steps for the inner
                // dialog are queued before the click that brings it up.
                QTimer::singleShot(0, [&] {
                  CDataDlg* add = OpenSubScreen(*form);
                  ASSERT_NE(add, nullptr);
                  for (auto [field, text] : {std::pair{"ISTAB->SHORTNAM", code},
                                             std::pair{"ISTAB->TYPDES", "One year warranty"}}) {
                    // Line() cannot be used here, as it looks for ISFLD fields and the add screen
                    // edits ISTAB.
                    auto* e = add->findChild<CFieldEdit*>(QString::fromLatin1(field));
                    ASSERT_NE(e, nullptr) << field;
                    e->setFocus();
                    QCoreApplication::processEvents();
                    QTest::keyClicks(e, text);
                  }
                  Ok(*add);
                });
                QTest::mouseClick(list->ControlAs<QPushButton>(53525), Qt::LeftButton);
                QCoreApplication::processEvents();
                QTest::keyClick(list->Grid(), Qt::Key_Escape);
              });
              QTest::keyClick(line, Qt::Key_F6);
              QCoreApplication::processEvents();
              // The editor is cancelled, so the result is 0 and only the note table can have
              // changed.
              dlg.OnCancel();
            }),
            0);
  }
  EXPECT_EQ(boxes.numbers, std::vector<int>{1029});
  CODE4 cb{};
  code4init(&cb, nullptr, kEngineVersion, kCode4Size);
  DATA4* d = d4open(&cb, (install.data() + "/ISTAB").c_str());
  // The tag orders the notes by group code, padded to four characters, and then short name, which
  // is the form of the keys sought below: "IV  WARRANTY".
  d4tagSelect(d, d4tag(d, "ISTAB3"));
  ASSERT_EQ(d4seek(d, "IV  WARRANTY"), 0);
  EXPECT_EQ(TrimmedRight(f4str(d4field(d, "TYPDES"))), "One year warranty");
  EXPECT_EQ(std::string(f4str(d4field(d, "TABTYP"))), "51");
  ASSERT_EQ(d4seek(d, "IV  THANKS"), 0);
  EXPECT_EQ(TrimmedRight(f4str(d4field(d, "TYPDES"))), "Thank you");  // not replaced, not doubled
  // A second THANKS of the same group would stand directly behind the first in this order, so
  // looking at the next record is enough to rule out a double.
  d4skip(d, 1);
  EXPECT_NE(TrimmedRight(f4str(d4field(d, "SHORTNAM"))), "THANKS");
  code4initUndo(&cb);
}

}  // namespace

namespace {

TEST_F(MasterListTest, EveryLookupOfTheListsReadsInBothLanguages) {
  // A lookup refers to its table through a pointer to the form's table pointer. The tables are
  // opened first so that the check of *lookup->table below finds them filled in.
  for (DATA4* (*use)(CQVData&) : {&UseAPMAS, &UseBKMAS, &UseGLACC, &UseSTMAS, &UseSTLOC, &UseSTCRD, &UseISRUN,
                                  &UseGLREP, &UseISTAB, &UseOESOIT, &UsePOPRIT, &UseAPTRN, &UsePOPR})
    ASSERT_NE(use(form->formDb), nullptr);
  const char* const names[] = {"ARMASSL", "ARMASXSL", "APMASSL",  "APMASXSL", "BKMASSL",     "BKMASXSL", "GLACCSL",
                               "GLACCXSL", "STMASSL", "STMASXSL", "STMASXSL0", "STMASSLX",   "STMASSL5PTT",
                               "STLOCSL",  "SOLOCSL", "POLOCSL",  "STCRDAR",  "STCRDRE",     "STCRDAP",  "STCRDPS",
                               "ISRUNCQ",  "ISRUNSL", "ISRUNSLX", "ISRUNGL",  "GLREPSL",     "ISNOTESL",
                               "STMASSL4", "APADVSL", "APRCVSL", "POPRSL"};
  for (const char* language : {"THAI", "ENG"}) {
    // SetUp has already put the English file here, and copy_file fails on an existing target
    // unless told to overwrite.
    std::filesystem::copy_file(std::string(QV_SOURCE_DIR) + "/resources/lang/" + language + "/RIVOZUVE.LU",
                               lang.file("RIVOZUVE.LU"), std::filesystem::copy_options::overwrite_existing);
    for (const char* name : names) {
      SCOPED_TRACE(std::string(language) + " " + name);
      FieldDesc desc;
      desc.name = "TEST";
      // Cleared for each name, so that a warning is reported under the lookup that caused it. The
      // message below calls front() only when the check fails, which is when there is a warning to
      // show.
      form->warnings.clear();
      LookupDesc* lookup = form->LoadLookup(name, desc, 1);
      ASSERT_NE(lookup, nullptr);
      EXPECT_TRUE(form->warnings.empty()) << form->warnings.front();
      ASSERT_NE(lookup->table, nullptr);
      EXPECT_NE(*lookup->table, nullptr);
      ASSERT_NE(lookup->keys, nullptr);
      EXPECT_GE(lookup->keys->count, 1);
      EXPECT_GE(lookup->columnCount, 2);
    }
  }
  EXPECT_TRUE(boxes.numbers.empty());
}

}  // namespace

namespace {

// The two rights strings differ in the third letter alone, so that letter decides between the
// refusal and an open editor.
TEST_F(MasterListTest, RemarksNeedTheAddOrEditRightAndAReadOnlyEditorStoresNothing) {
  append("ARTRNRM", {{"DOCNUM", "IV0000001"}, {"KEYTAIL", "@1"}, {"REMARK", "kept"}});
  // A clerk who may neither add nor edit is refused; one who may edit only
  // opens the editor.
  qvtest::LogInWithRights("READER", "YNNYYYY");
  // The form is opened after the login because it takes the rights of the user logged in at that
  // moment; the fixture's form was made earlier, under the first session.
  std::unique_ptr<DocForm> readerForm = OpenDocForm();
  ASSERT_NE(readerForm, nullptr);
  // Refusal gives -1, distinct from the 0 of an editor closed without a store. No steps are
  // queued, since no editor should open.
  EXPECT_EQ(EditDocRemarks(*readerForm, "IV0000001   ", "", ""), -1);
  EXPECT_EQ(boxes.numbers, std::vector<int>{1021});
  readerForm.reset();
  qvtest::LogInWithRights("EDITOR", "YNYYYYY");
  form = OpenDocForm();
  ASSERT_NE(form, nullptr);

  // Starts as true so that the test fails if the queued steps never run.
  bool editable = true;
  std::string shown;
  QTimer::singleShot(0, [&] {
    CDataDlg* dlg = OpenSubScreen(*form);
    ASSERT_NE(dlg, nullptr);
    CFieldEdit* line = Line(*dlg, "TXT1");
    ASSERT_NE(line, nullptr);
    shown = line->GetWindowText();
    editable = !line->isReadOnly();
    Ok(*dlg);
  });
  // The last argument is not empty, which makes the lines read-only. OK then returns 0 although a
  // line is on file: nothing was stored, and the record stays as it was.
  EXPECT_EQ(EditDocRemarks(*form, "IV0000001   ", "", "posted"), 0);
  EXPECT_EQ(TrimmedRight(shown), "kept");
  EXPECT_FALSE(editable);
  EXPECT_EQ(remarks(), std::vector<std::string>{"kept"});
}

TEST_F(MasterListTest, LineDeleteAndLineAddMoveTheLinesAndGiveTheFocusBack) {
  std::vector<std::string> afterDelete, afterAdd;
  bool focusBackAfterDelete = false, focusBackAfterAdd = false;
  // Reads one line more than the test fills, so the place left empty by a delete is seen as well.
  auto shown = [](CDataDlg& dlg) {
    std::vector<std::string> lines;
    for (const char* f : {"TXT1", "TXT2", "TXT3", "TXT4"}) lines.push_back(TrimmedRight(Line(dlg, f)->GetWindowText()));
    return lines;
  };
  EXPECT_EQ(Remarks([&](CDataDlg& dlg) {
              Type(dlg, "TXT1", "one");
              Type(dlg, "TXT2", "two");
              Type(dlg, "TXT3", "three");
              // The new text of line two has not been left with Tab when the button is pressed.
              // Delete must still take that line, not bring back "two": "three" moves up to line
              // two, and Add then pushes it down to line three again, leaving line two empty.
              Type(dlg, "TXT2", "second");  // typed, then straight to the button
              QTest::mouseClick(dlg.ControlAs<QPushButton>(kCmdRemarkLineDelete), Qt::LeftButton);
              QCoreApplication::processEvents();
              afterDelete = shown(dlg);
              // The click moves the focus to the button, so the command has to return it to the
              // line it worked on for the user to go on typing there.
              focusBackAfterDelete = QApplication::focusWidget() == Line(dlg, "TXT2");
              QTest::mouseClick(dlg.ControlAs<QPushButton>(kCmdRemarkLineAdd), Qt::LeftButton);
              QCoreApplication::processEvents();
              afterAdd = shown(dlg);
              focusBackAfterAdd = QApplication::focusWidget() == Line(dlg, "TXT2");
              QTest::keyClicks(Line(dlg, "TXT2"), "inserted");
              QTest::keyClick(Line(dlg, "TXT2"), Qt::Key_Tab);
              QCoreApplication::processEvents();
              Ok(dlg);
            }),
            3);
  EXPECT_EQ(afterDelete, (std::vector<std::string>{"one", "three", "", ""}));
  EXPECT_TRUE(focusBackAfterDelete);
  EXPECT_EQ(afterAdd, (std::vector<std::string>{"one", "", "three", ""}));
  EXPECT_TRUE(focusBackAfterAdd);
  EXPECT_EQ(remarks(), (std::vector<std::string>{"one", "inserted", "three"}));
}

TEST_F(MasterListTest, LineAddWithTenLinesUsedSaysSoAndMovesNothing) {
  std::vector<std::string> before, after;
  EXPECT_EQ(Remarks([&](CDataDlg& dlg) {
              // The tenth field is TXTA, so the names cannot be made from the line number. The
              // list must hold at least kRemarkLines names, as the loop below indexes it up to
              // that count.
              const char* names[] = {"TXT1", "TXT2", "TXT3", "TXT4", "TXT5", "TXT6", "TXT7", "TXT8", "TXT9", "TXTA"};
              for (int i = 0; i < kRemarkLines; ++i) Type(dlg, names[i], std::to_string(i + 1).c_str());
              // With the focus on line three, an insert would push the text of line ten off the
              // end. The command refuses with message 4216 and leaves all ten lines in place.
              Line(dlg, "TXT3")->setFocus();
              QCoreApplication::processEvents();
              for (const char* f : names) before.push_back(TrimmedRight(Line(dlg, f)->GetWindowText()));
              QTest::mouseClick(dlg.ControlAs<QPushButton>(kCmdRemarkLineAdd), Qt::LeftButton);
              QCoreApplication::processEvents();
              for (const char* f : names) after.push_back(TrimmedRight(Line(dlg, f)->GetWindowText()));
              Ok(dlg);
            }),
            kRemarkLines);
  EXPECT_EQ(after, before);
  EXPECT_EQ(std::count(boxes.numbers.begin(), boxes.numbers.end(), 4216), 1);
}

// Shift+F2 hands the calculator command to the main window's commands.
std::vector<int>& SentToMain() {
  // A static list, which a receiver without captures can reach. It keeps its contents from one use
  // to the next, so the test empties it first.
  static std::vector<int> commands;
  return commands;
}

TEST_F(MasterListTest, ShiftF2InASubScreenSendsTheCalculatorCommandToTheMainWindow) {
  SentToMain().clear();
  SetMainWindowCommandReceiver([](int command) { SentToMain().push_back(command); });
  std::vector<int> whileOpen;
  bool stillOpen = false;
  EXPECT_EQ(Remarks([&](CDataDlg& dlg) {
              Type(dlg, "TXT1", "12");
              QTest::keyClick(Line(dlg, "TXT1"), Qt::Key_F2, Qt::ShiftModifier);
              QCoreApplication::processEvents();
              // Copied before OK, to show that the command arrives while the sub-screen is still
              // open. The check after closing compares the whole list again, so a second sending
              // on the way out would be noticed.
              whileOpen = SentToMain();
              stillOpen = dlg.isVisible();
              Ok(dlg);
            }),
            1);
  // Taken out before the checks, so that no later test reports to this list.
  SetMainWindowCommandReceiver(nullptr);
  EXPECT_EQ(whileOpen, std::vector<int>{kCommandCalculator});
  EXPECT_TRUE(stillOpen);
  EXPECT_EQ(SentToMain(), std::vector<int>{kCommandCalculator});  // once
}

}  // namespace
