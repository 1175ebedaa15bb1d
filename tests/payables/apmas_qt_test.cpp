// The supplier file driven as a user drives it, opened from its menu entry
// in the main window of the demonstration company, in English and in Thai:
// a supplier added under the automatic code with its opening balance, that
// balance edited, and the withholding description with its options.
#include "payables/apmas_qt.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QTest>
#include <QToolButton>
#include <QWindow>

#include <cstring>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>
#include <memory>
#include <string>

#include "base/messages.h"
#include "base/textutil.h"
#include "data/codechange.h"
#include "data/company.h"
#include "forms/codetable.h"
#include "forms/codetable_qt.h"
#include "forms/mastercheck.h"
#include "forms/sharedlists.h"
#include "forms/smalldlg_qt.h"
#include "grid/masterlists_qt.h"
#include "grid/selectlist_qt.h"
#include "ledger/glacc.h"
#include "ledger/glaccform_qt.h"
#include "forms/custcheck.h"
#include "forms/globaltables.h"
#include "forms/remarks_qt.h"
#include "forms/sharedcallbacks.h"
#include "grid/tablegrid_qt.h"
#include "qvtable_scuser.h"
#include "report/rwtreport.h"
#include "shell/mainframe_qt.h"
#include "shell/resources_qt.h"
#include "shell/rights.h"
#include "shell/toolbar_qt.h"
#include "support/boxes.h"
#include "support/modalboxes_qt.h"
#include "support/callback_names.h"
#include "support/installation.h"
#include "support/mainwindow_qt.h"
#include "support/userinput_qt.h"
#include "support/modalscript_qt.h"
#include "support/qt_app.h"
#include "support/tempdir.h"
#include "support/partyfile_cases.h"
#include "support/supervisor.h"
#include "support/tradescreens.h"

namespace {

constexpr int kMsgCopyOverTestForm = 32;  // the test form is to be replaced: yes or no

// The supplier file on the installed demonstration company, the
// supervisor logged in, message boxes scripted and lock waits refused.
class SupplierFileTest : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    qvtest::app();
    InstallBuiltInResources();
    ASSERT_TRUE(install.ok());
    SetMessagePresenter(&boxes);
    SetLockWaitPresenter(&noWait);
    SetLanguageDir(lang.path().c_str());
    const std::string screens = std::string(QV_SOURCE_DIR) + "/resources/lang/" + GetParam();
    for (const auto& entry : std::filesystem::directory_iterator(screens))
      std::filesystem::copy_file(entry.path(), lang.file(entry.path().filename().string()));
    RegisterTableGrid();
    InstallScreenCallbackFamilies({kCodeCheckCallbacks, kSharedValidatorCallbacks, kSharedEntryCallbacks,
                                   kCodeTableCallbacks, kCustomerCheckCallbacks, kRemarkCallbacks});
    std::memset(static_cast<void*>(&qv), 0, sizeof qv);
    ASSERT_EQ(InitDatabase(&qv.cb4), 0);
    RegisterPayablesFrames();
    ASSERT_NO_FATAL_FAILURE(qvtest::LogInAdmin());
    frame = qvtest::OpenFromMenu<CApmasFrame>(main, kCmdSupplierFile);
    ASSERT_NE(frame, nullptr);
    form = frame->SupplierForm();
    form->UpdateToolbar();
    boxes.numbers.clear();
  }
  void TearDown() override {
    if (main != nullptr) {
      for (QMdiSubWindow* w : main->mdiClient()->subWindowList()) delete w;
      main.reset();
    }
    UnregisterFrameFactory(kCmdSupplierFile);
    ResetCodeChangeRegistry();
    ResetUserProfile();
    SetMessagePresenter(nullptr);
    SetLockWaitPresenter(nullptr);
    SetLanguageDir(nullptr);
    CloseAllTables(&qv);
    code4initUndo(&qv.cb4);
    SetSessionUser("", 0, 'T');
  }
  static void Settle() {
    for (int i = 0; i < 4; ++i) QCoreApplication::processEvents();
  }
  QWindow* top() const { return main->windowHandle(); }
  qvtest::UserInput user() const { return qvtest::UserInput(main.get()); }
  void key(Qt::Key k, Qt::KeyboardModifiers mods = Qt::NoModifier) { user().key(k, mods); }
  // A field of the supplier named name, read as another program would.
  std::string stored(const char* table, const std::string& code, const char* field) {
    std::string out = "<none>";
    CODE4 cb{};
    code4init(&cb, nullptr, kEngineVersion, kCode4Size);
    if (DATA4* d = d4open(&cb, (install.data() + "/" + table).c_str()))
      for (int rc = d4top(d); rc == 0 && !d4eof(d); rc = d4skip(d, 1))
        if (!d4deleted(d) && TrimmedRight(f4str(d4field(d, "SUPCOD"))) == code) {
          out = TrimmedRight(f4str(d4field(d, field)));
          out.erase(0, out.find_first_not_of(' '));
        }
    code4initUndo(&cb);
    return out;
  }
  // The codes of the suppliers on file, in code order.
  std::vector<std::string> codes() {
    std::vector<std::string> out;
    CODE4 cb{};
    code4init(&cb, nullptr, kEngineVersion, kCode4Size);
    if (DATA4* d = d4open(&cb, (install.data() + "/APMAS").c_str()))
      for (int rc = d4top(d); rc == 0 && !d4eof(d); rc = d4skip(d, 1))
        if (!d4deleted(d)) out.push_back(TrimmedRight(f4str(d4field(d, "SUPCOD"))));
    code4initUndo(&cb);
    std::sort(out.begin(), out.end());
    return out;
  }
  qvtest::Installation install;
  qvtest::TempDir lang;
  qvtest::ModalBoxes boxes;
  qvtest::NoLockWait noWait;
  std::unique_ptr<CMainFrame> main;
  CApmasFrame* frame = nullptr;
  CApmasForm* form = nullptr;
};

// Added while a supplier with VAT terms of its own is on show: the VAT
// terms start blank for the clerk to give; the withholding description
// typed with its options keeps the description and sets the tax type,
// condition and rate; the trade payables link account is the supplier's.
TEST_P(SupplierFileTest, ANewSupplierUnderTheAutomaticCodeWithItsOpeningBalanceAndTaxOptions) {
  ASSERT_EQ(stored("APMAS", "V0004", "FLGVAT"), "2");
  const qvtest::PartyFileSide suppliers = {
      .master = "APMAS",
      .balances = "APBAL",
      .code = "SUPCOD",
      .name = "SUPNAM",
      .counter = 1,
      .onShow = "V0004",
      .shownEmpty = {"FLGVAT"},
      .shownZero = {"VATRAT"},
      .typed = {{"FLGVAT", "1"}, {"VATRAT", "7"}, {"TAXDES", "Services;tS53,c1,r3"}},
      .stored = {{"TAXDES", "Services"},
                 {"TAXTYP", "S53"},
                 {"TAXCOND", "1"},
                 {"TAXRAT", "3.00"},
                 {"ACCNUM", "2110-00"},
                 {"FLGVAT", "1"},
                 {"VATRAT", "7.00"}},
      .storedBlank = {"TAXID", "ADDR01", "TELNUM", "CONTACT"}};
  qvtest::PartyFileCases(main.get(), frame, boxes, install.data()).RunNewPartyCases(suppliers);
}

// Every name the supplier file's screens use resolves in its table or in
// the global one the program installs.
TEST(SupplierScreenNames, EveryNameResolves) {
  EXPECT_GE(qvtest::CheckTradeScreenNames({{{"APMAS.SCN", "GAPFIX.G"}, CApmasForm::kCallbacks}}), 2);
}

// Alt+P prints the envelopes, Ctrl+P the labels, of every supplier; the
// Print button's list reaches the label's form through its family.
TEST_P(SupplierFileTest, EnvelopesAndLabelsOfTheSuppliersGoToThePreview) {
  SetReportPathVariables(install.data(), install.data());
  std::vector<std::string> previews;
  SetReportPreviewHook([&](const RwtPreviewRequest& r) {
    std::ifstream in(r.path, std::ios::binary);
    previews.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  });
  const std::vector<std::string> suppliers = codes();
  ASSERT_GE(suppliers.size(), 2u);
  key(Qt::Key_P, Qt::AltModifier);
  ASSERT_EQ(previews.size(), 1u) << (boxes.numbers.empty() ? 0 : boxes.numbers.front());
  key(Qt::Key_P, Qt::ControlModifier);
  ASSERT_EQ(previews.size(), 2u) << (boxes.numbers.empty() ? 0 : boxes.numbers.front());
  EXPECT_TRUE(frame->OnFrameCommand(41895));
  Settle();
  ASSERT_EQ(previews.size(), 3u);
  for (const std::string& code : {suppliers.front(), suppliers.back()}) {
    SCOPED_TRACE(code);
    const std::string address = stored("APMAS", code, "ADDR01");
    ASSERT_FALSE(address.empty());
    EXPECT_NE(previews[0].find(address), std::string::npos) << previews[0];
    EXPECT_NE(previews[1].find(address), std::string::npos) << previews[1];
  }
  // The label's form 1 is the one Ctrl+P printed.
  EXPECT_EQ(previews[2], previews[1]);
  // Envelope and label differ in layout.
  EXPECT_NE(previews[0], previews[1]);
  EXPECT_TRUE(boxes.numbers.empty());
  SetReportPreviewHook(nullptr);
  SetReportPathVariables("", "");
}

// The three-column label form put in place of the test form, then the test
// form printed, as the two menu entries do: the suppliers in code order,
// three to a row at columns 0, 42 and 84, each label's code over its first
// address line, a blank line after each whole row; the last row holds what
// is left.
TEST_P(SupplierFileTest, TheThreeColumnLabelFormPrintsThreeSuppliersToARow) {
  SetReportPathVariables(install.data(), install.data());
  std::vector<std::string> previews;
  SetReportPreviewHook([&](const RwtPreviewRequest& r) {
    std::ifstream in(r.path, std::ios::binary);
    previews.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  });
  const qvtest::ModalScript::Step firstForm = [](QWidget* w) {
    auto* dlg = qobject_cast<CSelectFormDlg*>(w);
    ASSERT_NE(dlg, nullptr) << w->metaObject()->className();
    dlg->done(1);
  };
  boxes.answers[kMsgCopyOverTestForm] = kButtonYes;
  for (unsigned command : {41903u, 41899u}) {
    SCOPED_TRACE(command);
    qvtest::ModalScript script({firstForm});
    EXPECT_TRUE(frame->OnFrameCommand(command));
    Settle();
    EXPECT_TRUE(script.done());
  }
  ASSERT_EQ(previews.size(), 1u) << ::testing::PrintToString(boxes.numbers);
  EXPECT_EQ(boxes.numbers, std::vector<int>{kMsgCopyOverTestForm});
  std::vector<std::string> lines;
  std::istringstream text(previews[0]);
  for (std::string line; std::getline(text, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line != "\f") lines.push_back(line);
  }
  auto at = [&](size_t line, size_t column, size_t width) {
    std::string s = line < lines.size() && column < lines[line].size() ? lines[line].substr(column, width) : "";
    return TrimmedRight(s);
  };
  const std::vector<std::string> suppliers = codes();
  ASSERT_GE(suppliers.size(), 4u);
  for (size_t i = 0; i < suppliers.size(); ++i) {
    SCOPED_TRACE(suppliers[i]);
    const size_t row = i / 3 * 5, column = i % 3 * 42;
    EXPECT_EQ(at(row, column, 10), suppliers[i]);
    EXPECT_EQ(at(row + 1, column, 40), TrimmedRight(stored("APMAS", suppliers[i], "ADDR01").substr(0, 40)));
    if (i % 3 == 2) EXPECT_EQ(at(row + 4, 0, 124), "");
  }
  const size_t rows = (suppliers.size() + 2) / 3;
  EXPECT_EQ(lines.size(), suppliers.size() % 3 == 0 ? rows * 5 : rows * 5 - 1);
  SetReportPreviewHook(nullptr);
  SetReportPathVariables("", "");
}

INSTANTIATE_TEST_SUITE_P(Languages, SupplierFileTest, ::testing::Values("ENG", "THAI"));

}  // namespace
