// The posting, approval and cancel questions over a document form: rights,
// user levels, document states and the user's answers decide what is asked
// and what is answered; the approval range fills the work record and runs
// its sub-screen.
#include "forms/questions_qt.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/textutil.h"
#include "data/company.h"
#include "data/company_fixture.h"
#include "forms/dataform_qt.h"
#include "forms/subscreen_qt.h"
#include "qvtable_artrn.h"
#include "qvtable_isfld.h"
#include "shell/rights.h"
#include "support/supervisor.h"

namespace {

// The smallest document form: module code ARIV with ARTRN as its current table. The table pointer
// is null when ARTRN cannot be opened, which NewForm checks.
class DocForm : public CDataForm {
 public:
  DocForm() {
    formDb.moduleCode = "ARIV";
    currentTable = UseARTRN(formDb);
  }
};

struct Asked {
  int level;
  int parameter;
};

class QuestionsTest : public qvtest::CompanyFixture {
 protected:
  void SetUp() override {
    CompanyFixture::SetUp();
    // The application's own message files replace those in the fixture's language folder, so the
    // texts a question shows and those a test expects come from the same file. The base SetUp runs
    // first because it sets the program folder.
    for (const char* name : {"IS.TXT", "LIB.TXT"})
      std::filesystem::copy_file(std::string(QV_SOURCE_DIR) + "/resources/lang/ENG/" + name,
                                 program + "/THAI/" + name, std::filesystem::copy_options::overwrite_existing);
    // A supervisor's authorisation is asked through this stand-in of its
    // dialog; the user's own level and rights come from his login.
    AuthorityHooks hooks;
    // All three hooks share this function. It records the request and returns granted, which a
    // test sets before it asks its question.
    auto ask = [this](CQVData*, int lvl, int parameter) {
      asked.push_back({lvl, parameter});
      return granted;
    };
    hooks.approve = ask;
    hooks.cancelDocument = ask;
    hooks.deleteRecord = ask;
    SetAuthorityHooks(hooks);
    LogIn("YYYYYYY", 9);
  }
  void TearDown() override {
    // The form goes while the login and the company data still exist. The hooks are cleared
    // because they hold a pointer to this fixture.
    form.reset();
    SetAuthorityHooks({});
    qvtest::LogOut();
    CompanyFixture::TearDown();
  }
  // A user of the level with one rights line for the whole system (letters:
  // access, add, edit, delete, print, cancel, approve), logged in; a form
  // made after it takes his rights as it opens.
  void LogIn(const char* letters, int level) {
    // A new name at each call, USER1, USER2 and so on, so a login never meets the rights line of
    // an earlier one.
    qvtest::LogInWithRights(("USER" + std::to_string(++users)).c_str(), letters, level);
  }
  // Letters giving every right but the one at byte, which is value (0 no,
  // 1 yes, 2 logged).
  static std::string LettersWith(int byte, int value) {
    std::string letters = "YYYYYYY";
    // Bytes count from 1, as in the form's rights, and the string from 0. LettersWith(7, 0) gives
    // YYYYYYN, everything but approval.
    letters[static_cast<size_t>(byte - 1)] = "NYL"[value];
    return letters;
  }
  // The document form opened on the document added last, as the logged-in
  // user opens it.
  void NewForm() {
    form = std::make_unique<DocForm>();
    ASSERT_NE(form->currentTable, nullptr);
    ASSERT_TRUE(form->FirstUpdate());
    ASSERT_EQ(d4bottom(form->currentTable), 0);
    // Boxes shown while the form opened are dropped, so a test sees only those of the question it
    // asks.
    messages.boxes.clear();
  }
  // A company (ledger link as given) and one document in ARTRN.
  void Open(bool ledgerLink, const char* approve, const char* docstat) {
    writeCompany({{"LINKGL", ledgerLink ? "Y" : "N"}});
    ASSERT_EQ(OpenCompanyData(&db), 0);
    // The document is written before the form is made, so that NewForm can go to it as the last
    // record.
    appendRecord(data() + "/ARTRN.DBF", {{"DOCNUM", "IV0000001"}, {"APPROVE", approve}, {"DOCSTAT", docstat}});
    NewForm();
  }
  // Gives a box by its message number, or by its text when the number is 0. A test therefore
  // expects "2162" for the first kind and Text(650) for the second.
  std::vector<std::string> Texts() const {
    std::vector<std::string> out;
    for (const MessageBoxRequest& b : messages.boxes) out.push_back(b.number != 0 ? std::to_string(b.number) : b.text);
    return out;
  }
  static std::string Text(int n) { return MessageText(MessageFileKind::Application, n); }

  std::unique_ptr<DocForm> form;
  int users = 0;
  int granted = 1;
  std::vector<Asked> asked;
};

// The missing link is found before rights or levels matter: even a level 9 user with every right
// gets 0.
TEST_F(QuestionsTest, PostingWithTheLedgerLinkOffSaysSoAndAsksNothing) {
  Open(false, "", "N");
  EXPECT_EQ(ConfirmGlPosting(*form), 0);
  EXPECT_EQ(Texts(), std::vector<std::string>{"2162"});
  EXPECT_TRUE(asked.empty());
}

TEST_F(QuestionsTest, PostingAsksASupervisorBelowLevelNineOrWithoutTheRight) {
  struct Case {
    int right, level, granted, answer;
    bool authorisationAsked, confirmationShown;
    int result;
  };
  // At level 9 with the right only the confirmation decides. The user with right 2 and level 8
  // needs the supervisor first, and with 1 granted the confirmation follows. A refusal, -1, ends
  // with 0 and no confirmation. Without the right even level 9 is not enough, as the last row
  // shows.
  const Case cases[] = {
      {1, 9, 0, kButtonOk, false, true, 1},     {1, 9, 0, kButtonCancel, false, true, 0},
      {2, 8, 1, kButtonOk, true, true, 1},      {1, 8, -1, kButtonOk, true, false, 0},
      {0, 9, 2, kButtonOk, true, true, 1},
  };
  Open(true, "", "N");
  for (const Case& c : cases) {
    SCOPED_TRACE("right " + std::to_string(c.right) + " level " + std::to_string(c.level));
    LogIn(LettersWith(7, c.right).c_str(), c.level);
    // A form takes the rights as it opens, so each login needs a new form. The company and its
    // document stay the same for all rows.
    ASSERT_NO_FATAL_FAILURE(NewForm());
    ASSERT_EQ(form->rights[7], c.right);
    granted = c.granted;
    asked.clear();
    messages.boxes.clear();
    messages.answers = {c.answer};
    EXPECT_EQ(ConfirmGlPosting(*form), c.result);
    ASSERT_EQ(asked.size(), c.authorisationAsked ? 1u : 0u);
    if (c.authorisationAsked) {
      EXPECT_EQ(asked[0].level, 9);
      EXPECT_EQ(asked[0].parameter, 573);
    }
    EXPECT_EQ(Texts(), c.confirmationShown ? std::vector<std::string>{Text(4621)} : std::vector<std::string>{});
    // Cancel is the default button, so Enter pressed by habit does not post.
    if (c.confirmationShown) { EXPECT_EQ(messages.boxes[0].buttons[messages.boxes[0].defaultButton], kButtonCancel); }
  }
}

TEST_F(QuestionsTest, ApprovalQuestionsFollowTheDocumentsApproval) {
  struct Case {
    const char* approve;
    int answer;
    bool toggle;
    std::string toggleText;
    bool action;
    std::vector<std::string> actionBoxes;
  };
  // An empty APPROVE means not approved: the toggle asks text 650, and the action is turned down
  // with message 77 whatever the answer. With a date in it the toggle asks 651 and the action 652,
  // and OK or Cancel decides both.
  const Case cases[] = {
      {"", kButtonOk, true, Text(650), false, {"77"}},
      {"20261214", kButtonOk, true, Text(651), true, {Text(652)}},
      {"20261214", kButtonCancel, false, Text(651), false, {Text(652)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("APPROVE '") + c.approve + "'");
    Open(true, c.approve, "N");
    // Only the record just added.
    ASSERT_EQ(d4bottom(form->currentTable), 0);
    messages.answers = {c.answer};
    EXPECT_EQ(ConfirmApproveToggle(*form), c.toggle);
    EXPECT_EQ(Texts(), std::vector<std::string>{c.toggleText});
    messages.boxes.clear();
    messages.answers = {c.answer};
    EXPECT_EQ(ConfirmApprovedAction(*form), c.action);
    EXPECT_EQ(Texts(), c.actionBoxes);
    // Releases the form before the next row writes and opens the company again.
    form.reset();
  }
}

TEST_F(QuestionsTest, CancelRightNeedsLevelFiveOrASupervisor) {
  struct Case {
    int right, level, granted, result;
    bool asked;
    std::vector<std::string> boxes;
  };
  // Where the action is allowed, the result is the greater of the user's right and the value
  // granted, so a logged right, 2, is not lost: right 2 with 1 granted gives 2, and right 1 with 2
  // granted gives 2 as well. A refusal gives -1. A user without the right first sees message 1018
  // and is then sent to the supervisor, even at level 9.
  const Case cases[] = {
      {1, 5, 0, 1, false, {}},  {2, 9, 0, 2, false, {}}, {1, 4, 2, 2, true, {}},
      {1, 4, 1, 1, true, {}},   {2, 4, 1, 2, true, {}},  {1, 4, -1, -1, true, {}},
      {0, 9, 1, 1, true, {"1018"}},
  };
  Open(true, "", "N");
  for (const Case& c : cases) {
    SCOPED_TRACE("right " + std::to_string(c.right) + " level " + std::to_string(c.level) + " granted " +
                 std::to_string(c.granted));
    LogIn(LettersWith(6, c.right).c_str(), c.level);
    ASSERT_NO_FATAL_FAILURE(NewForm());
    ASSERT_EQ(form->rights[6], c.right);
    granted = c.granted;
    asked.clear();
    messages.boxes.clear();
    EXPECT_EQ(CheckCancelRight(*form), c.result);
    ASSERT_EQ(asked.size(), c.asked ? 1u : 0u);
    if (c.asked) {
      EXPECT_EQ(asked[0].level, 5);
      EXPECT_EQ(asked[0].parameter, 562);
    }
    EXPECT_EQ(Texts(), c.boxes);
  }
}

TEST_F(QuestionsTest, DeletingACancelledDocumentNeedsItCancelledAndLevelNine) {
  struct Case {
    const char* docstat;
    int right, level, granted, result;
    bool asked;
    std::vector<std::string> boxes;
  };
  // The state is tested first: a document with A gets message 36 and -1 with no supervisor asked,
  // although the user has level 9 and the right. With C, level 8 or a missing right leads to the
  // supervisor.
  const Case cases[] = {
      {"A", 2, 9, 1, -1, false, {"36"}}, {"C", 1, 9, 0, 1, false, {}},   {"C", 1, 8, 2, 2, true, {}},
      {"C", 1, 8, -1, -1, true, {}},    {"C", 0, 9, 1, 1, true, {"1022"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.docstat) + " right " + std::to_string(c.right) + " level " + std::to_string(c.level));
    // The login comes before Open, because Open makes the form that takes the rights.
    LogIn(LettersWith(kRightDelete, c.right).c_str(), c.level);
    Open(true, "", c.docstat);
    ASSERT_EQ(form->rights[kRightDelete], c.right);
    granted = c.granted;
    asked.clear();
    EXPECT_EQ(CheckDeleteCancelledRight(*form), c.result);
    ASSERT_EQ(asked.size(), c.asked ? 1u : 0u);
    if (c.asked) {
      EXPECT_EQ(asked[0].level, 9);
      EXPECT_EQ(asked[0].parameter, 563);
    }
    EXPECT_EQ(Texts(), c.boxes);
    form.reset();
  }
}

// Kept outside the fixture because RecordRange is a plain function and cannot reach a test's
// members.
std::vector<std::string> g_range;

// Runs when the range is accepted and copies the work record's fields, so that they can be
// compared after the question has returned.
void RecordRange(CDataForm& form) {
  auto* f = reinterpret_cast<ISFLD_FLD*>(form.db->ISFLD_data->pFld);
  g_range = {f4str(f->docnum1), f4str(f->docnum2), f4str(f->date1), f4str(f->date2), f4str(f->chqnum1),
             f4str(f->amt1)};
}

TEST_F(QuestionsTest, TheApprovalRangeOpensOnTheDocumentTypeAndTheWorkingDay) {
  Open(true, "", "N");
  std::filesystem::copy_file(std::string(QV_SOURCE_DIR) + "/resources/lang/ENG/GAPPROVE.G",
                             program + "/THAI/GAPPROVE.G");
  SetWorkingDate("20261214");
  ASSERT_NE(UseISFLD(form->formDb), nullptr);
  auto* f = reinterpret_cast<ISFLD_FLD*>(form->formDb.ISFLD_data->pFld);
  // Values from an earlier use of the work record. The question must blank them, which the checks
  // on the fifth and sixth entries prove.
  f4assign(f->chqnum1, "LEFT OVER");
  f4assignDouble(f->amt1, 5);
  for (int button : {1, 2}) {
    g_range.clear();
    // AskApproveRange does not return until its dialog is closed. The timer is therefore set
    // before the call and fires while the dialog is open, to check it and press the button.
    QTimer::singleShot(0, [this, button] {
      QPointer<CDataDlg> dlg = OpenSubScreen(*form);
      ASSERT_FALSE(dlg.isNull());
      // The dialog of the range, its fields in the places the template gives.
      EXPECT_EQ(dlg->windowTitle(), QString::fromUtf8("อนุมัติเอกสารเป็นชุด"));
      int placed = 0;
      for (const auto& field : form->fields)
        if (field->name.rfind("ISFLD->", 0) == 0) {
          ASSERT_NE(field->control, nullptr) << field->name;
          EXPECT_TRUE(dlg->isAncestorOf(field->control)) << field->name;
          ++placed;
        }
      EXPECT_EQ(placed, 7);  // the range's four, the voucher at hand and the two counts
      // None below the template's own controls, and no label names a field.
      EXPECT_EQ(dlg->layout(), nullptr);
      for (QLabel* label : dlg->findChildren<QLabel*>())
        EXPECT_FALSE(label->isVisible() && label->text().contains(QStringLiteral("->"))) << label->text().toStdString();
      if (button == 1) dlg->OnOK(); else dlg->OnCancel();
    });
    // True only for OK. After Cancel the range function must not have run, so g_range stays empty.
    EXPECT_EQ(AskApproveRange(*form, "IV", &RecordRange), button == 1);
    if (button == 1) {
      ASSERT_EQ(g_range.size(), 6u);
      EXPECT_EQ(g_range[0], "IV          ");
      // The upper bound fills the 12 characters with byte F9 where the lower one has blanks, so
      // the range takes in the ordinary numbers that begin with IV.
      EXPECT_EQ(g_range[1], "IV" + std::string(10, '\xF9'));
      EXPECT_EQ(g_range[2], "20261214");
      EXPECT_EQ(g_range[3], "20261214");
      EXPECT_EQ(g_range[4], std::string(12, ' '));
      EXPECT_EQ(g_range[5], std::string(17, ' '));
    } else {
      EXPECT_TRUE(g_range.empty());
    }
  }
}

}  // namespace
