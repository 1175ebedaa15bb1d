// Document printing through the print directives of a test form: printing
// the current document from the user's form or the shipped template into
// the preview or a file, the test-form maintenance (edit, copy, reset) with
// its questions, the form choice, the sample print without a document, the
// authorisation of maintenance below level 9, and the record filter and
// sample mode put back however a print ends. Then the print check: approval
// settings, print counts and re-print levels.
#include <QApplication>
#include <QTimer>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "data/company.h"
#include "data/company_fixture.h"
#include "data/filter.h"
#include "forms/dataform_qt.h"
#include "forms/questions_qt.h"
#include "forms/runlog.h"
#include "forms/smalldlg_qt.h"
#include "forms/templatedoors.h"
#include "qvtable_isrun.h"
#include "report/docprint_qt.h"
#include "report/formhooks_qt.h"
#include "report/rwtpreview_qt.h"
#include "report/rwtreport.h"
#include "report/sharedcallbacks.h"
#include "support/files.h"
#include "support/supervisor.h"

namespace {

namespace fs = std::filesystem;

// A document table of its own: DOC (DOCNUM, PRNCNT, APPROVE; tag DOCNUM).
class DocForm : public CDataForm {
 public:
  // The index opens together with the table because autoOpen is set, which is what lets d4tag find
  // DOCNUM. If the table can't be opened, currentTable stays null and no tag is chosen, so whoever
  // creates the form has to check it before seeking.
  explicit DocForm(const std::string& path) {
    formDb.moduleCode = "ARIV";
    formDb.cb4.autoOpen = 1;
    currentTable = d4open(&formDb.cb4, path.c_str());
    if (currentTable != nullptr) {
      currentTag = d4tag(currentTable, "DOCNUM");
      d4tagSelect(currentTable, currentTag);
    }
  }
};

// The title becomes the line above the document number, so the printed text shows which template
// was used: Template("FORM1") printed for IV000002 gives "FORM1", then "IV000002".
std::string Template(const std::string& title) {
  return "[print options]\nOutput=Screen\nLines=0\nRight=20\n"
         "[master file]\nFile=DOC\nSystem=DATA_PATH\nTag=DOCNUM\n"
         "[report frame]\nTi:" + title + "\nBo:~C\n[end frame]\n[data spec]\n~C: 8 \"\",\"DOCNUM\",\"\"\n";
}

// KeepAll and OwnFilter both keep every record; the filter test tells them apart by address, not
// by what they let through.
int KeepAll(void*) { return x4keep; }
int g_ownFilterData = 0;
int OwnFilter(void*) { return x4keep; }

class DocPrintTest : public qvtest::CompanyFixture {
 protected:
  void SetUp() override {
    CompanyFixture::SetUp();
    // The English texts are put under the THAI name, in the directory that lang points to. Tests
    // place their shipped template docf.rl there too.
    for (const char* name : {"IS.TXT", "LIB.TXT"})
      fs::copy_file(std::string(QV_SOURCE_DIR) + "/resources/lang/ENG/" + name, program + "/THAI/" + name,
                    fs::copy_options::overwrite_existing);
    lang = program + "/THAI";
    static const FIELD4INFO fields[] = {
        {"DOCNUM", 'C', 8, 0, 0}, {"PRNCNT", 'N', 4, 0, 0}, {"APPROVE", 'D', 8, 0, 0}, {nullptr, 0, 0, 0, 0}};
    static const TAG4INFO tags[] = {{"DOCNUM", "DOCNUM", nullptr, 0, 0}, {nullptr, nullptr, nullptr, 0, 0}};
    {
      Writer w;
      DATA4* d = d4create(&w.cb, (data() + "/DOC.DBF").c_str(), fields, tags);
      ASSERT_NE(d, nullptr);
      for (const char* n : {"IV000001", "IV000002", "IV000003"}) {
        // Blanking the buffer first means each record carries nothing but its number: the print
        // count reads as 0 and the approval date is blank.
        d4blank(d);
        f4assign(d4field(d, "DOCNUM"), n);
        ASSERT_EQ(d4append(d), 0);
      }
    }
    SetReportPathVariables(data(), program + "/SECURE");
    // The preview's text is read during the call, so the tests compare contents and don't depend
    // on the file lasting after the print.
    SetReportPreviewHook([this](const RwtPreviewRequest& r) { previews.push_back(qvtest::ReadFile(r.path)); });
    // A supervisor's authorisation is asked through this stand-in of its
    // dialog; the user's own level and rights come from his login.
    LogIn("YYYYYYY", 9);
    AuthorityHooks hooks;
    // Each request is noted before it is answered with granted. An answer of 1 or more also names
    // BOSS as the authorising user, while a refusal of -1 leaves that name as it was.
    hooks.reprint = [this](CQVData*, int lvl, int event, const char* text, int count) {
      authorisations.push_back({lvl, event, text != nullptr ? text : "", count});
      if (granted >= 1) SetAuthorizingUser("BOSS");
      return granted;
    };
    SetAuthorityHooks(hooks);
    TemplateEditorHooks editor;
    editor.open = [this](const std::string& path, void*, void*, int command) {
      edited.push_back(path);
      editCommand = command;
      return true;
    };
    SetTemplateEditorHooks(editor);
    form = std::make_unique<DocForm>(data() + "/DOC");
    ASSERT_NE(form->currentTable, nullptr);
    // The form stands on the middle one of three documents, so a print that falls back to the
    // first or runs on to the last shows up in the expected text.
    ASSERT_EQ(d4seek(form->currentTable, "IV000002"), 0);
  }
  void TearDown() override {
    // The form goes first, so that its table is closed before the company data is taken down. The
    // hooks have to be cleared as well, since their functions hold a pointer to this fixture.
    form.reset();
    SetTemplateEditorHooks({});
    SetAuthorityHooks({});
    SetReportPreviewHook(nullptr);
    SetReportPathVariables("", "");
    qvtest::LogOut();
    CompanyFixture::TearDown();
  }
  // A user of the level with one rights line for the whole system (letters:
  // access, add, edit, delete, print, cancel, approve), logged in; a form
  // opened after it takes his rights.
  void LogIn(const char* letters, int level) {
    // Each call makes a new user, so a test can log in again at another level without meeting the
    // rights of an earlier one. SetUp has already used USER1.
    qvtest::LogInWithRights(("USER" + std::to_string(++users)).c_str(), letters, level);
  }
  // The document form as the logged-in user opens it, on IV000002.
  std::unique_ptr<DocForm> OpenForm() {
    auto opened = std::make_unique<DocForm>(data() + "/DOC");
    EXPECT_NE(opened->currentTable, nullptr);
    EXPECT_TRUE(opened->FirstUpdate());
    EXPECT_EQ(d4seek(opened->currentTable, "IV000002"), 0);
    // Boxes shown while the form opened are dropped, so a test counts only those that come from
    // its own step.
    messages.boxes.clear();
    return opened;
  }

  // The report gets the fixture's own rights, all 1, and not those of the logged-in user. The
  // tests hand it to PrintDocumentForm and neither delete it nor touch it afterwards.
  CRwtReport* Report() { return new CRwtReport(&form->formDb, rights, form.get(), nullptr); }
  // The form number goes in by address, so a choice made in the form dialog comes back in
  // formNumber. The 7 is the command that the editor hook receives. With current at 0 the print
  // isn't tied to the record the form stands on.
  int Print(const char* directive, int forms = 1, int current = 1, CRwtReport* report = nullptr) {
    return PrintDocumentForm(*form, "DOCF", forms, &formNumber, report ? report : Report(), directive, nullptr, 7,
                             current, nullptr, nullptr);
  }
  std::string Data(const std::string& name) { return data() + "/" + name; }

  // The activity log as written to the file: its entries, and those after
  // the first n as "event|key|text|authorising user".
  long LogEntries() {
    Writer w;
    DATA4* d = w.open(program + "/SECURE/ISLOG.DBF");
    return d != nullptr ? d4recCount(d) : 0;
  }
  std::vector<std::string> LogSince(long n) {
    std::vector<std::string> list;
    Writer w;
    DATA4* d = w.open(program + "/SECURE/ISLOG.DBF");
    if (d == nullptr) return list;
    auto field = [&](const char* name) {
      std::string s = f4str(d4field(d, name));
      // A blank field gives npos from the search, and npos + 1 is 0, so the result is an empty
      // string.
      return s.substr(0, s.find_last_not_of(' ') + 1);
    };
    // Record numbers start at 1: with 3 entries counted before and 5 now, records 4 and 5 are
    // listed.
    for (long r = n + 1; r <= d4recCount(d); ++r) {
      d4go(d, r);
      list.push_back(field("EVENT") + "|" + field("RECKEY") + "|" + field("MSGTEXT") + "|" + field("AUTHID"));
    }
    return list;
  }

  struct Authorisation {
    int level, event;
    std::string text;
    int count;
  };
  std::unique_ptr<DocForm> form;
  std::string lang;
  unsigned char rights[8] = {1, 1, 1, 1, 1, 1, 1, 1};
  std::vector<std::string> previews;
  std::vector<std::string> edited;
  int editCommand = 0;
  std::vector<Authorisation> authorisations;
  int users = 0;
  int granted = 1;
  int formNumber = 1;
};

TEST_F(DocPrintTest, PrintsTheCurrentDocumentOnTheUsersFormOrTheShippedOne) {
  qvtest::WriteFile(Data("DOCF.RF1"), Template("FORM1"));
  qvtest::WriteFile(lang + "/docf.rl", Template("SHIPPED"));
  struct Case {
    const char* directive;
    int result;
    std::vector<std::string> previews;
    std::vector<int> boxes;
  };
  // Form 1 exists among the user's files and is preferred to the shipped template. Form 2 has
  // neither a file nor a template named in its directive, so box 40 appears, although the result
  // is still -1. Form 3 has no file but names docf.rl, which is printed instead. The second case
  // has brackets in its caption, which must not be taken for the directive.
  const Case cases[] = {
      {"Print Form 1\n( X, 1, docf.rl, DOCNUM )", -1, {"FORM1\r\nIV000002\r\n"}, {}},
      {"Print with form 1 (Alt+P)\nPrint Form 1\n( X, 1, docf.rl, DOCNUM )", -1, {"FORM1\r\nIV000002\r\n"}, {}},
      {"Print Form 2\n( X, 2 )", -1, {}, {40}},
      {"Print Form 3\n( X, 3, docf.rl, DOCNUM )", -1, {"SHIPPED\r\nIV000002\r\n"}, {}},
      {"no directive", 0, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.directive);
    previews.clear();
    messages.boxes.clear();
    EXPECT_EQ(Print(c.directive), c.result);
    EXPECT_EQ(previews, c.previews);
    EXPECT_EQ(messages.numbers(), c.boxes);
  }
}

TEST_F(DocPrintTest, PrintsIntoAFileWhenTheReportIsSentThere) {
  qvtest::WriteFile(Data("DOCF.RF1"), Template("FORM1"));
  CRwtReport* report = Report();
  // The output file has to be set before the report is handed over. The text is the same as in a
  // preview, but the preview hook must not be called.
  report->ForceOutputFile(Data("OUT.TXT"), 0);
  EXPECT_EQ(Print("( X, 1, docf.rl, DOCNUM )", 1, 1, report), -1);
  EXPECT_TRUE(previews.empty());
  EXPECT_EQ(qvtest::ReadFile(Data("OUT.TXT")), "FORM1\r\nIV000002\r\n");
}

TEST_F(DocPrintTest, TheTestFormIsMadeFromTheShippedOneBeforeItIsEdited) {
  qvtest::WriteFile(lang + "/docf.rl", Template("SHIPPED"));
  // No DOCF.RR1 exists yet, so the shipped template is copied there first and the editor opens the
  // copy, never the shipped file itself.
  EXPECT_EQ(Print("( E, docf.rl)"), 0);
  EXPECT_EQ(qvtest::ReadFile(Data("DOCF.RR1")), Template("SHIPPED"));
  ASSERT_EQ(edited.size(), 1u);
  EXPECT_EQ(edited[0], Data("DOCF.RR1"));
  EXPECT_EQ(editCommand, 7);
  // Open already: the editor's window comes forward instead.
  bool activated = false;
  TemplateEditorHooks editor;
  editor.openDocuments = [&] {
    // The open window gives its path in small letters while the test form is DOCF.RR1, so the
    // match must ignore case. A match on exact spelling would open the same file in a second
    // editor.
    return std::vector<OpenDocumentWindow>{{Data("docf.rr1"), [&] { activated = true; }, nullptr}};
  };
  editor.open = [&](const std::string& path, void*, void*, int) {
    edited.push_back(path);
    return true;
  };
  SetTemplateEditorHooks(editor);
  EXPECT_EQ(Print("( E, docf.rl)"), 0);
  EXPECT_TRUE(activated);
  EXPECT_EQ(edited.size(), 1u);
}

TEST_F(DocPrintTest, CopiesAskFirstAndReplaceTheirTarget) {
  qvtest::WriteFile(lang + "/docf.rl", Template("SHIPPED"));
  struct Case {
    const char* directive;
    int answer;
    int question;
    const char* target;
    std::string after;
  };
  // C copies the test form over the user's form, R copies the user's form over the test form, and
  // O copies the shipped template over the test form. Each target starts with contents unlike its
  // source, so the text afterwards shows whether the copy took place; after a No it is unchanged.
  const Case cases[] = {
      {"( C, docf.rl)", kButtonNo, 25, "DOCF.RF1", "form"},
      {"( C, docf.rl)", kButtonYes, 25, "DOCF.RF1", "test"},
      {"( R, docf.rl)", kButtonYes, 32, "DOCF.RR1", "form"},
      {"( O, docf.rl)", kButtonYes, 32, "DOCF.RR1", Template("SHIPPED")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.directive) + " " + std::to_string(c.answer));
    // Both files are written again for every case, since the case before may have replaced one of
    // them.
    qvtest::WriteFile(Data("DOCF.RF1"), "form");
    qvtest::WriteFile(Data("DOCF.RR1"), "test");
    messages.boxes.clear();
    messages.answers = {c.answer};
    EXPECT_EQ(Print(c.directive), 0);
    EXPECT_EQ(messages.numbers(), std::vector<int>{c.question});
    EXPECT_EQ(qvtest::ReadFile(Data(c.target)), c.after);
  }
  // A missing source asks nothing and says 40.
  fs::remove(Data("DOCF.RR1"));
  messages.boxes.clear();
  EXPECT_EQ(Print("( C, docf.rl)"), 0);
  EXPECT_EQ(messages.numbers(), std::vector<int>{40});
  // With the source missing, the user's form must survive: it may not be emptied or removed before
  // the source has been found.
  EXPECT_EQ(qvtest::ReadFile(Data("DOCF.RF1")), "form");
}

TEST_F(DocPrintTest, ThreeFormsAskWhichAndCancelDoesNothing) {
  qvtest::WriteFile(Data("DOCF.RF2"), "form 2");
  qvtest::WriteFile(Data("DOCF.RR2"), "test 2");
  formNumber = 1;
  for (bool cancel : {true, false}) {
    // The timer is set before Print because the dialog holds up the call until it is answered; the
    // timer then fires inside the dialog's own event loop.
    QTimer::singleShot(0, [cancel] {
      auto* dlg = qobject_cast<CSelectFormDlg*>(QApplication::activeModalWidget());
      ASSERT_NE(dlg, nullptr);
      if (cancel) {
        dlg->done(4);
      } else {
        dlg->chosen = 2;
        dlg->done(1);
      }
    });
    messages.boxes.clear();
    messages.answers = {kButtonYes};
    EXPECT_EQ(Print("( C, docf.rl)", 3), 0);
    EXPECT_EQ(qvtest::ReadFile(Data("DOCF.RF2")), cancel ? "form 2" : "test 2");
    // A cancelled choice leaves the form number at 1 and gets no further, so the copy question
    // isn't asked. Choosing form 2 moves the number to 2 and copies DOCF.RR2 over DOCF.RF2.
    EXPECT_EQ(formNumber, cancel ? 1 : 2);
    EXPECT_EQ(messages.numbers(), cancel ? std::vector<int>{} : std::vector<int>{25});
  }
}

TEST_F(DocPrintTest, WithoutADocumentTheTestFormPrintsASampleAndFormsPrintNothing) {
  qvtest::WriteFile(Data("DOCF.RR1"), Template("TEST"));
  qvtest::WriteFile(Data("DOCF.RF1"), Template("FORM1"));
  // At the end of the table: no document.
  d4goEof(form->currentTable);
  EXPECT_EQ(Print("( P, docf.rl)", 1, 0), 0);
  ASSERT_EQ(previews.size(), 1u);
  EXPECT_EQ(previews[0].substr(0, 6), "TEST\r\n");
  // The sample fills the 8 character document number with X, so the layout can be judged without a
  // record.
  EXPECT_NE(previews[0].find("XXXXXXXX"), std::string::npos);
  // Calling SetSampleMode with -1 serves to read the mode. It must be back at 0, or the next real
  // print would still be a sample.
  EXPECT_EQ(SetSampleMode(-1), 0);
  previews.clear();
  // A real form has no sample to fall back on: without a document it returns -1 as usual but
  // produces no preview.
  EXPECT_EQ(Print("( X, 1, docf.rl, DOCNUM )"), -1);
  EXPECT_TRUE(previews.empty());
}

TEST_F(DocPrintTest, FormMaintenanceBelowLevelNineNeedsAnAuthorisation) {
  qvtest::WriteFile(lang + "/docf.rl", Template("SHIPPED"));
  qvtest::WriteFile(Data("DOCF.RF1"), "form");
  // The form was opened in SetUp under a level 9 user and isn't opened again, so the authorisation
  // asked for below comes from the level of the user now logged in.
  LogIn("YYYYYYY", 8);
  granted = -1;
  EXPECT_EQ(Print("( E, docf.rl)"), 0);
  EXPECT_EQ(Print("( O, docf.rl)"), 0);
  EXPECT_TRUE(edited.empty());
  // A refusal must come before any work: neither the edit nor the copy of the shipped template may
  // have created the test form.
  EXPECT_FALSE(fs::exists(Data("DOCF.RR1")));
  ASSERT_EQ(authorisations.size(), 2u);
  EXPECT_EQ(authorisations[0].level, 9);
  EXPECT_EQ(authorisations[0].event, 564);
  // Printing needs none.
  authorisations.clear();
  qvtest::WriteFile(Data("DOCF.RF1"), Template("FORM1"));
  EXPECT_EQ(Print("( X, 1, docf.rl, DOCNUM )"), -1);
  EXPECT_EQ(previews.size(), 1u);
  EXPECT_TRUE(authorisations.empty());
}

TEST_F(DocPrintTest, TheRecordFilterAndSampleModeComeBackAlsoAfterAFailedRun) {
  qvtest::WriteFile(Data("DOCF.RF1"), Template("FORM1"));
  qvtest::WriteFile(Data("DOCF.RF2"), "[print options]\nnot a template");
  SetDbfFilter(form->currentTable, &OwnFilter, &g_ownFilterData);
  // Form 1 prints normally and form 2 has a broken template. The report's own filter KeepAll must
  // give way to the form's filter after both, and the routine and its data pointer have to come
  // back together, since one is called with the other.
  for (const char* directive : {"( X, 1, docf.rl, DOCNUM )", "( X, 2, docf.rl, DOCNUM )"}) {
    SCOPED_TRACE(directive);
    CRwtReport* report = Report();
    report->SetRecordFilter(&KeepAll);
    Print(directive, 1, 1, report);
    ASSERT_NE(form->currentTable->pFilter, nullptr);
    EXPECT_EQ(form->currentTable->pFilter->routine, &OwnFilter);
    EXPECT_EQ(form->currentTable->pFilter->data, &g_ownFilterData);
    EXPECT_EQ(SetSampleMode(-1), 0);
  }
  ClearDbfFilter(form->currentTable);
}

// The hooks the program installs at start-up: a report printed for a form
// takes the form's print right, record and table, its copy number is the
// form's print count plus one (1 on the first print, 2 on the re-print),
// and closing the form while its report runs stops the run.
CDataFrame* g_closing = nullptr;
// The report calls this while it builds a line, so the form closes in the middle of the run. The
// empty string it returns adds nothing to the printed line.
const void* CloseTheForm(CRwtReport*, const char*) {
  if (g_closing != nullptr) g_closing->close();
  return "";
}

TEST_F(DocPrintTest, TheStartUpHooksLetTheFormAnswerForItsReport) {
  InstallFormReportHooks(nullptr);
  // The global callback table is shared by all tests in the program, so the old one is kept and
  // put back at the end. The report itself is given no callbacks here, which leaves the global
  // table as the place where n_prncnt() can be found.
  const RwtCallback* global = GlobalReportCallbacks;
  GlobalReportCallbacks = kSharedReportCallbacks;
  const std::string head =
      "[print options]\nOutput=Screen\nLines=0\nRight=30\n"
      "[master file]\nFile=DOC\nSystem=DATA_PATH\nTag=DOCNUM\n[report frame]\n";
  qvtest::WriteFile(Data("DOCF.RF1"), head + "Bo:~C       copy ~N\n[end frame]\n[data spec]\n"
                                              "~C: 8 \"\",\"DOCNUM\",\"\"\n~N: 1 \"\",\"n_prncnt()\",\"\"\n");
  for (int printed : {0, 1}) {
    // The after-print update of a document form counts the print.
    f4assignDouble(d4field(form->currentTable, "PRNCNT"), printed);
    // The count is written to the file, so it isn't lost if the print reads the record again. A
    // stored 0 prints as copy 1 and a stored 1 as copy 2.
    ASSERT_EQ(d4write(form->currentTable, d4recNo(form->currentTable), 1), 0);
    previews.clear();
    EXPECT_EQ(Print("( X, 1, docf.rl, DOCNUM )"), -1);
    EXPECT_EQ(previews, std::vector<std::string>{"IV000002 copy " + std::to_string(printed + 1) + "\r\n"});
  }

  {
    CRwtReport report(&form->formDb, rights, form.get(), nullptr);
    EXPECT_EQ(report.GetOwnerTable(), form->currentTable);
    EXPECT_FALSE(report.IsOwnerWithoutRecord());
    EXPECT_EQ(report.CheckOwnerPrintRight(), 1);
    // Record numbers start at 1, so going to 0 leaves the form with a table but no document.
    d4go(form->currentTable, 0);
    EXPECT_TRUE(report.IsOwnerWithoutRecord());
  }
  {
    // A user without the print right is told so.
    writeCompany();
    // The fifth letter is the print right. The report still gets the fixture's rights, all 1, so
    // the refusal can only come from the form that owns it.
    LogIn("YYYYNYY", 9);
    std::unique_ptr<DocForm> refused = OpenForm();
    CRwtReport report(&refused->formDb, rights, refused.get(), nullptr);
    EXPECT_EQ(report.CheckOwnerPrintRight(), 0);
    EXPECT_EQ(messages.numbers(), std::vector<int>{1023});
  }

  // A list of all three documents whose first line closes the form.
  qvtest::WriteFile(Data("DOCF.RF2"), head + "Bo:~C~X\n[end frame]\n[data spec]\n"
                                              "~C: 8 \"\",\"DOCNUM\",\"\"\n~X: 1 \"\",\"c_close()\",\"\"\n");
  static const RwtCallback closing[] = {{"c_close", &CloseTheForm}, {nullptr, nullptr}};
  auto* listed = new DocForm(data() + "/DOC");
  CDataFrame frame;
  frame.SetForm(listed);
  frame.show();
  ASSERT_EQ(d4top(listed->currentTable), 0);
  g_closing = &frame;
  previews.clear();
  auto* report = new CRwtReport(&listed->formDb, rights, listed, closing);
  // With current at 0 the run starts at IV000001 and would go on through all three documents if
  // the form stayed open.
  EXPECT_EQ(PrintDocumentForm(*listed, "DOCF", 1, &formNumber, report, "( X, 2 )", nullptr, 7, 0, nullptr, nullptr), -1);
  g_closing = nullptr;
  // The closed form may be gone by now, so it is only looked up by its pointer and not used.
  EXPECT_FALSE(CDataForm::IsOpen(listed));
  // No preview at all is accepted as well as one that breaks off after the first document; what
  // may not appear is the second.
  for (const std::string& p : previews) EXPECT_EQ(p.find("IV000002"), std::string::npos) << p;

  GlobalReportCallbacks = global;
  SetReportOwnerHooks({});
  SetSelectLineHook(nullptr);
  SetAskPrintOrTestHook(nullptr);
  SetRunLogHooks({});
}

// --- The print check ----------------------------------------------------------

TEST_F(DocPrintTest, ThePrintCheckFollowsApprovalPrintCountAndReprintLevel) {
  // The field right is a position in "NYL": 0 is no print right, 1 the plain right and 2 the
  // logged right. A result of 1 lets the print go ahead, 2 lets it go ahead as one to be logged,
  // and -1 stops it.
  struct Case {
    const char* name;
    const char* approve;
    const char* typeSetting;     // ISRUN APPROV_MET
    const char* companySetting;  // ISINFO APPROV_MET
    int printed;
    const char* typeLevel;       // ISRUN REPRN_LEV
    const char* companyLevel;    // ISINFO REPRNAUTH
    int right, userLevel, granted;
    int result;
    std::vector<int> boxes;
    std::vector<int> asked;  // level, event, count
    // The check writes no entry: a print is logged once, after it has
    // printed (a check whose print then fails logs nothing).
    std::vector<std::string> log;  // event, key, text, authorising user
  };
  // The document type's setting comes before the company's, which counts only when the type's is
  // blank. Setting 2 stops an unapproved document with box 77, and setting 1 stops an approved one
  // with box 78. Otherwise the result is the user's own right, or the supervisor's answer if one
  // was asked. The count passed to him on a re-print is the copy about to be made: printed once
  // before gives 2, printed twice gives 3.
  const Case cases[] = {
      {"first print with the right", "", "", "", 0, "", "", 1, 3, 0, 1, {}, {}, {}},
      {"not approved, type approves first", "", "2", "", 0, "", "", 1, 9, 0, -1, {77}, {}, {}},
      {"not approved, company approves first", "", "", "2", 0, "", "", 1, 9, 0, -1, {77}, {}, {}},
      {"not approved, type prints first, logged right", "", "1", "2", 0, "", "", 2, 9, 0, 2, {}, {},
       {}},
      {"approved, type prints first", "20261214", "1", "", 0, "", "", 2, 9, 0, -1, {78}, {}, {}},
      {"approved, approve first", "20261214", "2", "", 0, "", "", 1, 9, 0, 1, {}, {}, {}},
      {"re-print below the level, authorised and logged", "", "", "", 1, "5", "", 1, 3, 2, 2, {}, {5, 557, 2},
       {}},
      {"re-print below the level, refused", "", "", "", 1, "5", "", 2, 3, -1, -1, {}, {5, 557, 2}, {}},
      {"re-print at the level", "", "", "", 3, "5", "", 1, 5, 0, 1, {}, {}, {}},
      {"re-print at the level, logged right", "", "", "", 3, "5", "", 2, 5, 0, 2, {}, {},
       {}},
      {"re-print at the company's level", "", "", "", 2, "", "4", 1, 3, 1, 1, {}, {4, 557, 3}, {}},
      {"re-print without a level", "", "", "", 2, "", "", 2, 0, 0, 2, {}, {},
       {}},
      {"first print without the right", "", "", "", 0, "", "", 0, 9, 1, 1, {1023}, {0, 564, 0}, {}},
      {"first print without the right, authorised and logged", "", "", "", 0, "", "", 0, 9, 2, 2, {1023},
       {0, 564, 0}, {}},
      {"first print without the right, refused", "", "", "", 0, "", "", 0, 9, -1, -1, {1023}, {0, 564, 0}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The previous case's form still holds its tables, so it is closed before the company files
    // are emptied and filled again.
    form.reset();
    {
      Writer w;
      w.cb.safety = 0;
      DATA4* info = w.open(data() + "/ISINFO.DBF");
      ASSERT_NE(info, nullptr);
      // Emptying the file leaves writeCompany's record as the only one; otherwise the settings of
      // an earlier case would still stand before it.
      d4zap(info, 1, d4recCount(info));
    }
    writeCompany({{"APPROV_MET", c.companySetting}, {"REPRNAUTH", c.companyLevel}});
    // The company data is opened again after the new record is written, so the check works with
    // this case's settings.
    ASSERT_EQ(OpenCompanyData(&db), 0);
    {
      Writer w;
      w.cb.safety = 0;
      DATA4* run = w.open(data() + "/ISRUN.DBF");
      ASSERT_NE(run, nullptr);
      d4zap(run, 1, d4recCount(run));
    }
    appendRecord(data() + "/ISRUN.DBF", {{"DOCTYP", "IV"}, {"APPROV_MET", c.typeSetting}, {"REPRN_LEV", c.typeLevel}});
    std::string letters = "YYYYYYY";
    // Only the print letter changes: a right of 2 gives "YYYYLYY". The form keeps that right at
    // position 5 of its own array, which the assertion after opening confirms.
    letters[4] = "NYL"[c.right];
    LogIn(letters.c_str(), c.userLevel);
    form = OpenForm();
    ASSERT_EQ(form->rights[5], c.right);
    DATA4* types = UseISRUN(form->formDb);
    ASSERT_NE(types, nullptr);
    // The type table is left open on its single record for the check, and closed at the end of the
    // case so that the next one can empty the file.
    ASSERT_EQ(d4top(types), 0);
    // Approval and print count are set in the form's current record without being written, so the
    // check has to go by what the form holds. Both are set in every case, so nothing carries over.
    f4assign(d4field(form->currentTable, "APPROVE"), c.approve);
    f4assignDouble(d4field(form->currentTable, "PRNCNT"), c.printed);
    granted = c.granted;
    authorisations.clear();
    messages.boxes.clear();
    // A name left from some earlier authorisation is planted here. The log is then compared from
    // this point on, and each case expects no new entry, whether the print was allowed, authorised
    // or refused.
    SetAuthorizingUser("OTHER");
    const long logged = LogEntries();
    EXPECT_EQ(CheckDocumentPrint(nullptr, *form, "IV000002"), c.result);
    EXPECT_EQ(LogSince(logged), c.log);
    EXPECT_EQ(messages.numbers(), c.boxes);
    std::vector<int> asked;
    for (const Authorisation& a : authorisations) asked.insert(asked.end(), {a.level, a.event, a.count});
    EXPECT_EQ(asked, c.asked);
    if (!authorisations.empty()) { EXPECT_EQ(authorisations[0].text, "IV000002"); }
    CloseISRUN(form->formDb);
  }
}

}  // namespace
