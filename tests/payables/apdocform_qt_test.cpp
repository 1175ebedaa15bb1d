// The purchase document windows opened from their menu entries in the
// demonstration company, in English and in Thai: each opens its own screen
// on its own series, credit purchases without those brought forward; F9
// numbers a new header past a number another program took; a typed number
// on file is refused and the append lock let go.
#include "payables/apdocform_qt.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "base/textutil.h"
#include "../receivables/window_fixture.h"
#include "data/codechange.h"
#include "data/company.h"
#include "data/dictionary.h"
#include "data/reindex.h"
#include "data/writescope.h"
#include "forms/codetable.h"
#include "forms/codetable_qt.h"
#include "grid/gridctrl_qt.h"
#include "grid/masterlists_qt.h"
#include "grid/selectlist_qt.h"
#include "ledger/chequepass_qt.h"
#include "ledger/glacc.h"
#include "ledger/glaccform_qt.h"
#include "ledger/wht.h"
#include "wht_register.h"
#include "forms/custcheck.h"
#include "forms/globaltables.h"
#include "forms/mastercheck.h"
#include "forms/remarks_qt.h"
#include "forms/sharedcallbacks.h"
#include "forms/sharedlists.h"
#include "payables/apmas_qt.h"
#include "payables/appayment.h"
#include "payables/apbalance.h"
#include "payables/apsnapshot.h"
#include "payables/apquickadd_qt.h"
#include "qvtable_apbal.h"
#include "qvtable_apmas.h"
#include "qvtable_aprcpcq.h"
#include "qvtable_aprcpit.h"
#include "qvtable_aptrn.h"
#include "qvtable_bkmas.h"
#include "qvtable_bktrn.h"
#include "qvtable_glacc.h"
#include "qvtable_gljnl.h"
#include "qvtable_gljnlit.h"
#include "qvtable_isrun.h"
#include "qvtable_isvat.h"
#include "qvtable_scuser.h"
#include "shell/mainframe_qt.h"
#include "shell/resources_qt.h"
#include "shell/rights.h"
#include "shell/textdlg_qt.h"
#include "shell/toolbar_qt.h"
#include "shell/uitext_qt.h"
#include "support/callback_names.h"
#include "support/mainwindow_qt.h"
#include "support/userinput_qt.h"
#include "support/modalscript_qt.h"
#include "support/intolines_cases.h"
#include "support/typedlines_cases.h"
#include "support/docwindow_cases.h"
#include "support/storedrecords.h"
#include "support/supervisor.h"
#include "support/tradewindow_fixture.h"
#include "support/tradescreens.h"
#include "forms/fieldedit_qt.h"
#include "forms/subscreen_qt.h"

namespace {

constexpr unsigned kCmdCreditPurchases = 45010;
constexpr unsigned kCmdCashPurchases = 45009;
constexpr unsigned kCmdOtherExpenses = 45007;
constexpr unsigned kCmdReturns = 45012;
constexpr unsigned kCmdCreditNotes = 45003;

class PurchaseDocumentTest : public qvtest::TradeWindowTest {
 protected:
  void SetUp() override {
    qvtest::TradeWindowTest::SetUp();
    ASSERT_NO_FATAL_FAILURE(SetUpTradeWindows(RegisterPayablesFrames, qvtest::kPayablesWindowCommands));
    appendSeries({"APTRN", "SUPCOD", "RR0000002", "RR0000004", "RR0000003", "HP0000001", "XR0000001", "V0001",
                  "V0002"});
  }
  // The Thai screens as installed: code page 874.
  void UseThai() {
    const std::string folder = std::string(QV_SOURCE_DIR) + "/resources/lang/THAI";
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
      std::ifstream in(entry.path(), std::ios::binary);
      std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      if (entry.path().extension() != ".TBL") text = ToCp874(QString::fromUtf8(text.data(), static_cast<int>(text.size())));
      std::ofstream(lang.file(entry.path().filename().string()), std::ios::binary | std::ios::trunc) << text;
    }
    SetSessionUser("ADMIN", GetUserLevel(), 'T');
  }
  void document(const char* type, const char* number, const char* supplier, const char* lines = "",
                const Fields& more = {}) {
    appendDocument("APTRN", "SUPCOD", type, number, supplier, lines, more);
  }
  // The form on a document of its series.
  void showDocument(CApDocForm* form, char type, const std::string& number) {
    std::string key = std::string(1, type) + number;
    key.resize(13, ' ');
    ASSERT_EQ(d4seek(form->currentTable, key.c_str()), 0) << number;
    form->ShowRecord();
    Settle();
  }
  // Whether another program may lock the record of table whose field holds key.
  bool otherCanLock(const char* table, const char* field, const std::string& key) {
    CODE4 cb{};
    code4init(&cb, nullptr, kEngineVersion, kCode4Size);
    cb.lockAttempts = 1;
    bool ok = false;
    if (DATA4* d = d4open(&cb, (install.data() + "/" + table).c_str()))
      for (int rc = d4top(d); rc == 0 && !d4eof(d); rc = d4skip(d, 1))
        if (TrimmedRight(f4str(d4field(d, field))) == key) ok = d4lock(d, d4recNo(d)) == 0;
    code4initUndo(&cb);
    return ok;
  }
  double supplierBalance(const std::string& code) {
    CODE4 cb{};
    code4init(&cb, nullptr, kEngineVersion, kCode4Size);
    double v = std::nan("");
    if (DATA4* d = d4open(&cb, (install.data() + "/APMAS").c_str()))
      for (int rc = d4top(d); rc == 0 && !d4eof(d); rc = d4skip(d, 1))
        if (TrimmedRight(f4str(d4field(d, "SUPCOD"))) == code) v = f4double(d4field(d, "BALANCE"));
    code4initUndo(&cb);
    return v;
  }
  CApDocFrame* open(unsigned command) { return qvtest::OpenTradeWindow<CApDocFrame>(main, command); }
  static std::vector<std::string> browsed(CApDocForm* form) { return qvtest::BrowsedNumbers(form, "DOCNUM"); }
  // The table's index built again without one of its tags, as a company
  // indexed before that tag existed has it.
  void dropTag(const char* table, const char* tag) {
    CODE4 cb{};
    code4init(&cb, nullptr, kEngineVersion, kCode4Size);
    c4setSafety(&cb, 0);
    DATA4* d = d4open(&cb, (install.data() + "/" + table).c_str());
    ASSERT_NE(d, nullptr);
    std::vector<std::string> texts;
    std::vector<TAG4INFO> kept;
    for (TAG4* t = d4tagNext(d, nullptr); t != nullptr; t = d4tagNext(d, t))
      if (std::strcmp(t4alias(t), tag) != 0) {
        texts.insert(texts.end(), {t4alias(t), t4exprSource(t), t4filterSource(t)});
        kept.push_back({nullptr, nullptr, nullptr, static_cast<short>(t4unique(t)),
                        static_cast<unsigned short>(t4descending(t))});
      }
    for (size_t i = 0; i < kept.size(); ++i) {
      kept[i].name = texts[3 * i].c_str();
      kept[i].expression = texts[3 * i + 1].c_str();
      kept[i].filter = texts[3 * i + 2].empty() ? nullptr : texts[3 * i + 2].c_str();
    }
    kept.push_back({nullptr, nullptr, nullptr, 0, 0});
    EXPECT_NE(i4create(d, nullptr, kept.data()), nullptr);
    code4initUndo(&cb);
  }
  // A picker command of the frame run through its real list, as a clerk
  // works it: the first row marked with Enter, then the list confirmed with
  // OK (or left with Esc). Whenever the form's sub-screen is up, onSubScreen
  // answers it; other, when given, may answer another window first (true:
  // it did).
  void runPicker(CApDocFrame* frame, int command, const std::function<void(CDataDlg*)>& onSubScreen,
                 bool confirm = true, const std::function<bool()>& other = {}) {
    CApDocForm* form = frame->DocForm();
    bool marked = false;
    QTimer driver;
    QObject::connect(&driver, &QTimer::timeout, [&] {
      if (CDataDlg* sub = OpenSubScreen(*form); sub != nullptr && sub->isVisible()) {
        // Only once it is the user's window: not under a box it shows, nor
        // before it has taken over from the list.
        if (QApplication::activeModalWidget() != sub) return;
        QApplication::setActiveWindow(sub);
        onSubScreen(sub);
        return;
      }
      if (other && other()) return;
      auto* list = qobject_cast<CMultiSelectDlg*>(QApplication::activeModalWidget());
      if (list == nullptr || list->Grid() == nullptr) return;
      if (!marked) {
        marked = true;
        // Marking opens the row's sub-screen: the key is sent from a timer
        // of its own, so this one goes on ticking inside the sub-screen's
        // loop.
        QWidget* rows = list->Grid();
        QTimer::singleShot(0, rows, [rows] { QTest::keyClick(rows, Qt::Key_Return); });
        return;
      }
      if (confirm)
        QTest::mouseClick(qobject_cast<QAbstractButton*>(list->Control(1)), Qt::LeftButton);
      else
        QTest::keyClick(list, Qt::Key_Escape);
    });
    driver.start(50);
    frame->OnFrameCommand(command);
    driver.stop();
    Settle();
  }
  // A sub-screen's field typed over: refused first (the field says why),
  // then taken, and the sub-screen confirmed. typed counts the tries.
  static void typeRefusedThenTaken(CDataDlg* sub, const char* field, const char* refused, const char* taken,
                                   int& typed) {
    auto* edit = sub->findChild<CFieldEdit*>(QString::fromLatin1(field));
    if (edit == nullptr) {
      ADD_FAILURE() << "no field " << field;
      sub->done(2);
      return;
    }
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, QString::fromLatin1(typed == 0 ? refused : taken));
    ++typed;
    QTest::keyClick(edit, Qt::Key_Tab);
    if (typed >= 2) QTest::mouseClick(sub->ControlAs<QPushButton>(1), Qt::LeftButton);
  }
  QWindow* top() const { return main->windowHandle(); }
  qvtest::UserInput user() const { return qvtest::UserInput(main.get()); }
  QPoint at(QWidget* w) const { return user().at(w); }
  void clickButton(CApDocFrame* frame, int command) { user().pressButton(frame->ToolBar(), command); }
  void type(CApDocForm* form, const char* field, const char* text) { user().type(form, field, text); }
  void key(Qt::Key k) { user().key(k); }
  int countDocuments(const std::string& number) {
    return qvtest::CountStored(install.data() + "/APTRN", "DOCNUM", number);
  }
  // Another program may append to APTRN.
  bool otherCanAppend() {
    CODE4 cb{};
    code4init(&cb, nullptr, kEngineVersion, kCode4Size);
    cb.lockAttempts = 1;
    DATA4* docs = d4open(&cb, (install.data() + "/APTRN").c_str());
    const bool ok = docs != nullptr && d4lockAppend(docs) == 0;
    code4initUndo(&cb);
    return ok;
  }
};

TEST_F(PurchaseDocumentTest, EachWindowOpensItsScreenOnItsOwnSeriesInBothLanguages) {
  qvtest::RunOwnSeriesCases<CApDocFrame>(main, boxes,
                                         {{kCmdCreditPurchases, "APRCV", {"RR0000002", "RR0000004"}, 5, 0},
                                          {45009, "APCSH", {"HP0000001"}, 5, 0},
                                          {45007, "APOTH", {}, 4, 0},
                                          {45004, "APADV", {}, 5, 0},
                                          {45008, "APRCP", {}, 5, 0},
                                          {45012, "APRET", {}, 6, 0},
                                          {45003, "APCN", {}, 4, 0}},
                                         [this] { UseThai(); });
}

// A series whose lines take the item's VAT type opens the kind's "0"
// layout, in both languages: its own screen with every grid, no warning,
// a title, and every shown field inside the window.
TEST_F(PurchaseDocumentTest, TheAlternativeLayoutsOpenForASeriesWithVatByLine) {
  struct Case {
    unsigned command;
    const char* type;
    const char* screen;
  };
  const Case cases[] = {{45009, "HP", "APCSH0"}, {kCmdCreditPurchases, "RR", "APRCV0"},
                        {45012, "DN", "APRET0"}, {45003, "CP", "APCN0"}};
  {
    CODE4 cb{};
    code4init(&cb, nullptr, kEngineVersion, kCode4Size);
    DATA4* runs = d4open(&cb, (install.data() + "/ISRUN").c_str());
    ASSERT_NE(runs, nullptr);
    int marked = 0;
    for (int rc = d4top(runs); rc == 0 && !d4eof(runs); rc = d4skip(runs, 1))
      for (const Case& c : cases)
        if (std::string(f4str(d4field(runs, "DOCTYP"))).substr(0, 2) == c.type) {
          f4assign(d4field(runs, "VAT_INITEM"), "Y");
          ASSERT_EQ(d4write(runs, d4recNo(runs), 0), 0);
          ++marked;
        }
    code4initUndo(&cb);
    ASSERT_EQ(marked, 4);
  }
  for (char language : {'E', 'T'}) {
    if (language == 'T') UseThai();
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(1, language) + " " + c.screen);
      boxes.numbers.clear();
      CApDocFrame* frame = open(c.command);
      ASSERT_NE(frame, nullptr);
      CApDocForm* form = frame->DocForm();
      EXPECT_EQ(form->ScreenName(), c.screen);
      EXPECT_TRUE(form->warnings.empty()) << ::testing::PrintToString(form->warnings);
      EXPECT_TRUE(boxes.numbers.empty()) << boxes.numbers.front();
      EXPECT_FALSE(frame->windowTitle().trimmed().isEmpty());
      EXPECT_FALSE(frame->windowTitle().contains(QChar::ReplacementCharacter));
      EXPECT_GE(form->gridCount, 4);
      for (int i = 0; i < form->gridCount; ++i) EXPECT_NE(form->Grid(i), nullptr) << i;
      EXPECT_EQ(form->LinesGrid(), 0);
      const QRect window = frame->rect();
      for (const auto& f : form->fields) {
        if (f->control == nullptr || !f->control->isVisibleTo(frame)) continue;
        const QRect at(f->control->mapTo(frame, QPoint(0, 0)), f->control->size());
        EXPECT_TRUE(window.contains(at)) << f->name << " at " << at.x() << "," << at.y() << " " << at.width() << "x"
                                         << at.height();
      }
      delete frame;
      Settle();
    }
  }
}

TEST_F(PurchaseDocumentTest, F9NumbersANewHeaderPastANumberAnotherProgramTook) {
  CApDocFrame* frame = open(kCmdCreditPurchases);
  ASSERT_NE(frame, nullptr);
  CApDocForm* form = frame->DocForm();
  clickButton(frame, kCmdAdd);
  ASSERT_EQ(form->GetMode(), 1);
  type(form, "SUPCOD", "V0001");
  // The series stands at 1; another program took 1 meanwhile.
  document("3", "RR0000001", "V0002");
  key(Qt::Key_F9);
  EXPECT_EQ(form->GetMode(), 0) << (boxes.numbers.empty() ? 0 : boxes.numbers.front());
  // The number given passes over every number on file, brought forward too.
  const std::string given = TrimmedRight(std::string(f4str(d4field(form->currentTable, "DOCNUM"))));
  EXPECT_EQ(given.substr(0, 2), "RR");
  for (const char* taken : {"RR0000001", "RR0000002", "RR0000003", "RR0000004"}) EXPECT_NE(given, taken);
  EXPECT_EQ(countDocuments(given), 1);
  EXPECT_EQ(countDocuments("RR0000001"), 1);
  EXPECT_EQ(TrimmedRight(std::string(f4str(d4field(form->currentTable, "SUPCOD")))), "V0001");
  EXPECT_EQ(std::string(f4str(d4field(form->currentTable, "BILREF"))).substr(0, 1), "~");
  EXPECT_TRUE(otherCanAppend());
}

TEST_F(PurchaseDocumentTest, ATypedNumberOnFileIsRefusedAndNothingIsHeld) {
  CApDocFrame* frame = open(kCmdCreditPurchases);
  ASSERT_NE(frame, nullptr);
  CApDocForm* form = frame->DocForm();
  for (const char* number : {"RR0000004", "RR0000003"}) {
    SCOPED_TRACE(number);
    clickButton(frame, kCmdAdd);
    ASSERT_EQ(form->GetMode(), 1);
    boxes.numbers.clear();
    type(form, "DOCNUM", number);
    key(Qt::Key_Tab);
    const int expected = std::string(number) == "RR0000003" ? 4076 : 4;
    EXPECT_NE(std::find(boxes.numbers.begin(), boxes.numbers.end(), expected), boxes.numbers.end());
    form->RecordCancel();
    Settle();
  }
  EXPECT_EQ(countDocuments("RR0000004"), 1);
  EXPECT_EQ(countDocuments("RR0000003"), 1);
  EXPECT_TRUE(otherCanAppend());
}

// Each refusal of an edit: its message, the form back in browse, and the
// document and its supplier free for another program.
TEST_F(PurchaseDocumentTest, EditRefusalsHoldNothing) {
  struct Case {
    unsigned command;
    char type;
    const char* number;
    const char* supplier;
    std::vector<std::pair<const char*, std::string>> fields;
    int message;  // 0: refused without a message of its own
    bool heldElsewhere = false;
  };
  const Case cases[] = {
      {kCmdCreditPurchases, '3', "RR0000011", "V0001", {{"DOCSTAT", "C"}}, 30},
      {kCmdCreditPurchases, '3', "RR0000012", "NOSUCH", {}, 4059},
      {kCmdCreditPurchases, '3', "RR0000013", "V0001", {{"PAYAMT", "10"}}, 4051},
      {45004, '0', "AE0000011", "V0001", {{"PAYAMT", "10"}}, 4085},
      {45012, '5', "DN0000011", "V0001", {{"PAYAMT", "10"}, {"DNTYP", "2"}}, 4024},
      {kCmdCreditPurchases, '3', "RR0000014", "V0002", {}, 0, true},
  };
  for (const Case& c : cases) document(std::string(1, c.type).c_str(), c.number, c.supplier, "002", c.fields);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.number);
    CApDocFrame* frame = open(c.command);
    ASSERT_NE(frame, nullptr);
    CApDocForm* form = frame->DocForm();
    showDocument(form, c.type, c.number);
    CODE4 other{};
    code4init(&other, nullptr, kEngineVersion, kCode4Size);
    if (c.heldElsewhere) {
      DATA4* d = d4open(&other, (install.data() + "/APMAS").c_str());
      ASSERT_NE(d, nullptr);
      for (int rc = d4top(d); rc == 0 && !d4eof(d); rc = d4skip(d, 1))
        if (TrimmedRight(f4str(d4field(d, "SUPCOD"))) == c.supplier) ASSERT_EQ(d4lock(d, d4recNo(d)), 0);
    }
    boxes.numbers.clear();
    clickButton(frame, kCmdEdit);
    code4initUndo(&other);
    EXPECT_EQ(form->GetMode(), 0);
    if (c.message != 0)
      EXPECT_NE(std::find(boxes.numbers.begin(), boxes.numbers.end(), c.message), boxes.numbers.end());
    EXPECT_TRUE(otherCanLock("APTRN", "DOCNUM", c.number));
    EXPECT_TRUE(otherCanLock("APMAS", "SUPCOD", c.supplier) || std::string(c.supplier) == "NOSUCH");
    delete frame;
    Settle();
  }
}

// Editing a credit purchase and saving it posts the difference: a discount
// typed on 1,000.00 takes 100.00 off the supplier's balance, once.
TEST_F(PurchaseDocumentTest, SavingAnEditedDocumentPostsTheDifference) {
  document("3", "RR0000020", "V0001", "002",
           {{"AMOUNT", "1000"}, {"AFTDISC", "1000"}, {"TOTAL", "1000"}, {"NETAMT", "1000"}, {"NETVAL", "1000"},
            {"REMAMT", "1000"}, {"FLGVAT", "0"}, {"SRV_VATTYP", "1"}});
  // Its two lines: the save spreads the document over them.
  append("STCRD", {{"DOCNUM", "RR0000020"}, {"SEQNUM", "  1"}, {"DOCDAT", "20260310"}, {"TRNVAL", "400"},
                   {"NETVAL", "400"}, {"VATCOD", "0"}, {"POSOPR", "0"}});
  append("STCRD", {{"DOCNUM", "RR0000020"}, {"SEQNUM", "  2"}, {"DOCDAT", "20260310"}, {"TRNVAL", "600"},
                   {"NETVAL", "600"}, {"VATCOD", "0"}, {"POSOPR", "0"}});
  const double before = supplierBalance("V0001");
  CApDocFrame* frame = open(kCmdCreditPurchases);
  ASSERT_NE(frame, nullptr);
  CApDocForm* form = frame->DocForm();
  showDocument(form, '3', "RR0000020");
  clickButton(frame, kCmdEdit);
  ASSERT_EQ(form->GetMode(), 2) << (boxes.numbers.empty() ? 0 : boxes.numbers.front());
  type(form, "DISC", "10%");
  key(Qt::Key_Tab);
  boxes.numbers.clear();
  key(Qt::Key_F9);
  EXPECT_EQ(form->GetMode(), 0) << (boxes.numbers.empty() ? 0 : boxes.numbers.front());
  EXPECT_NEAR(supplierBalance("V0001"), before - 100, 0.001);
  EXPECT_TRUE(otherCanLock("APMAS", "SUPCOD", "V0001"));
  // Saved again unchanged: the balance stays.
  clickButton(frame, kCmdEdit);
  ASSERT_EQ(form->GetMode(), 2);
  key(Qt::Key_F9);
  EXPECT_NEAR(supplierBalance("V0001"), before - 100, 0.001);
}

// The receiving document of a return: another supplier's, a cancelled one
// and one not on file are refused; one dated after the return warns and
// proposes its total as the old invoice amount.
TEST_F(PurchaseDocumentTest, TheReceivingDocumentOfAReturnIsChecked) {
  document("3", "RR0000031", "V0002", "002", {{"TOTAL", "100"}});
  document("3", "RR0000032", "V0001", "002", {{"DOCSTAT", "C"}});
  document("3", "RR0000033", "V0001", "002", {{"DOCDAT", "20260320"}, {"TOTAL", "321"}});
  struct Case {
    const char* number;
    int message;
    bool accepted;
  };
  const Case cases[] = {{"RR0000031", 4033, false}, {"RR0000032", 4043, false}, {"RR0000099", 4612, false},
                        {"RR0000033", 4630, true}};
  boxes.answers[4612] = kButtonCancel;  // "Re-entry"
  CApDocFrame* frame = open(45012);
  ASSERT_NE(frame, nullptr);
  CApDocForm* form = frame->DocForm();
  clickButton(frame, kCmdAdd);
  ASSERT_EQ(form->GetMode(), 1);
  type(form, "SUPCOD", "V0001");
  key(Qt::Key_Tab);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.number);
    boxes.numbers.clear();
    type(form, "PONUM", c.number);
    key(Qt::Key_Tab);
    EXPECT_NE(std::find(boxes.numbers.begin(), boxes.numbers.end(), c.message), boxes.numbers.end());
    const std::string kept = TrimmedRight(std::string(f4str(d4field(form->currentTable, "PONUM"))));
    EXPECT_EQ(kept == c.number, c.accepted) << kept;
  }
  EXPECT_DOUBLE_EQ(f4double(d4field(form->currentTable, "RCVAMT")), 321);
}

// A new credit purchase offers the supplier's open deposit, with its open
// amount applied.
TEST_F(PurchaseDocumentTest, TheSuppliersOpenDepositIsOffered) {
  document("0", "AE0000041", "V0001", "001", {{"CMPLAPP", "N"}, {"REMAMT", "300"}, {"NETAMT", "300"}, {"FLGVAT", "0"}});
  boxes.answers[4652] = kButtonOk;
  CApDocFrame* frame = open(kCmdCreditPurchases);
  ASSERT_NE(frame, nullptr);
  CApDocForm* form = frame->DocForm();
  clickButton(frame, kCmdAdd);
  type(form, "SUPCOD", "V0001");
  key(Qt::Key_Tab);
  boxes.numbers.clear();
  type(form, "ADVNUM", "AE");
  key(Qt::Key_Tab);
  EXPECT_NE(std::find(boxes.numbers.begin(), boxes.numbers.end(), 4652), boxes.numbers.end());
  EXPECT_EQ(TrimmedRight(std::string(f4str(d4field(form->currentTable, "ADVNUM")))), "AE0000041");
  EXPECT_DOUBLE_EQ(f4double(d4field(form->currentTable, "ADVAMT")), 300);
}

// The payment's picker (41505) through the real list: the supplier's open
// credit purchase is marked, its amount sub-screen given 200.00 of its
// 500.00 (above the open amount first: 4008), and confirmed; it is paid in
// part by an item; the payment cancelled (53515) opens it again.
TEST_F(PurchaseDocumentTest, ThePaymentPickerPaysTheMarkedDocumentAndACancelReopensIt) {
  document("3", "RR0000009", "V0001", "001", {{"NETAMT", "500"}, {"REMAMT", "500"}, {"CMPLAPP", "N"}, {"DUEDAT", "20260320"}});
  document("9", "PS0000001", "V0001", "", {{"DOCDAT", "20260315"}, {"DUEDAT", "20260315"}, {"DOCSTAT", "R"}});
  CApDocFrame* frame = open(45008);
  ASSERT_NE(frame, nullptr);
  CApDocForm* form = frame->DocForm();
  showDocument(form, '9', "PS0000001");
  // The amount sub-screen of the marked row: 600.00 refused, 200.00 taken.
  int amountsTyped = 0;
  runPicker(frame, 41505, [&](CDataDlg* amount) {
    typeRefusedThenTaken(amount, "APTRN->PAYAMT", "600", "200", amountsTyped);
  });
  CODE4 cb{};
  code4init(&cb, nullptr, kEngineVersion, kCode4Size);
  double paid = -1, remaining = -1;
  int items = 0;
  if (DATA4* d = d4open(&cb, (install.data() + "/APTRN").c_str()))
    for (int rc = d4top(d); rc == 0 && !d4eof(d); rc = d4skip(d, 1))
      if (TrimmedRight(f4str(d4field(d, "DOCNUM"))) == "RR0000009") {
        paid = f4double(d4field(d, "PAYAMT"));
        remaining = f4double(d4field(d, "REMAMT"));
      }
  if (DATA4* d = d4open(&cb, (install.data() + "/APRCPIT").c_str()))
    for (int rc = d4top(d); rc == 0 && !d4eof(d); rc = d4skip(d, 1)) items += d4deleted(d) ? 0 : 1;
  code4initUndo(&cb);
  EXPECT_GE(amountsTyped, 2);
  EXPECT_NE(std::find(boxes.numbers.begin(), boxes.numbers.end(), 4008), boxes.numbers.end())
      << ::testing::PrintToString(boxes.numbers);
  EXPECT_DOUBLE_EQ(paid, 200);
  EXPECT_DOUBLE_EQ(remaining, 300);
  EXPECT_EQ(items, 1);
  EXPECT_DOUBLE_EQ(f4double(d4field(form->currentTable, "RCVAMT")), 200);

  // Cancelled from the toolbar's command: the document is open again.
  boxes.answers[617] = kButtonOk;
  frame->OnFrameCommand(kCmdCancelDocument);
  Settle();
  EXPECT_EQ(std::string(f4str(d4field(form->currentTable, "DOCSTAT"))), "C");
  code4init(&cb, nullptr, kEngineVersion, kCode4Size);
  if (DATA4* d = d4open(&cb, (install.data() + "/APTRN").c_str()))
    for (int rc = d4top(d); rc == 0 && !d4eof(d); rc = d4skip(d, 1))
      if (TrimmedRight(f4str(d4field(d, "DOCNUM"))) == "RR0000009") remaining = f4double(d4field(d, "REMAMT"));
  code4initUndo(&cb);
  EXPECT_DOUBLE_EQ(remaining, 500);
}

// The order picker (41501) through the real list: the credit purchase's
// order has one open line of 10; the line is marked, 12 refused (4057) and
// 4 taken on its sub-screen, and confirmed: the line is received on the
// stock card, the order line has 6 outstanding, and the document is posted
// (the supplier owes its net amount more).
TEST_F(PurchaseDocumentTest, TheOrderPickerReceivesPartOfALineAndPostsTheDocument) {
  append("POPR", {{"RECTYP", "0"}, {"PONUM", "PO0000901"}, {"SUPCOD", "V0001"}, {"DOCSTAT", "N"},
                  {"PODAT", "20260301"}});
  append("POPRIT", {{"RECTYP", "0"}, {"PONUM", "PO0000901"}, {"SEQNUM", "001"}, {"STKCOD", "RIC-0001"},
                    {"LOCCOD", "01"}, {"SUPCOD", "V0001"}, {"ORDQTY", "10"}, {"REMQTY", "10"}, {"TFACTOR", "1"},
                    {"UNITPR", "50"}, {"ITEMVAT", "1"}});
  document("3", "RR0000905", "V0001", "", {{"PONUM", "PO0000901"}, {"FLGVAT", "1"}, {"VATRAT", "7"}});
  const double before = supplierBalance("V0001");
  CApDocFrame* frame = open(kCmdCreditPurchases);
  ASSERT_NE(frame, nullptr);
  CApDocForm* form = frame->DocForm();
  showDocument(form, '3', "RR0000905");
  // The line's sub-screen: 12 refused, 4 taken.
  int typed = 0;
  runPicker(frame, 41501, [&](CDataDlg* line) { typeRefusedThenTaken(line, "POPRIT->CANQTY", "12", "4", typed); });
  EXPECT_GE(typed, 2);
  EXPECT_NE(std::find(boxes.numbers.begin(), boxes.numbers.end(), 4057), boxes.numbers.end())
      << ::testing::PrintToString(boxes.numbers);
  CODE4 cb{};
  code4init(&cb, nullptr, kEngineVersion, kCode4Size);
  double outstanding = -1, received = 0, amount = -1, net = -1;
  if (DATA4* d = d4open(&cb, (install.data() + "/POPRIT").c_str()))
    for (int rc = d4top(d); rc == 0 && !d4eof(d); rc = d4skip(d, 1))
      if (TrimmedRight(f4str(d4field(d, "PONUM"))) == "PO0000901") outstanding = f4double(d4field(d, "REMQTY"));
  if (DATA4* d = d4open(&cb, (install.data() + "/STCRD").c_str()))
    for (int rc = d4top(d); rc == 0 && !d4eof(d); rc = d4skip(d, 1))
      if (!d4deleted(d) && TrimmedRight(f4str(d4field(d, "DOCNUM"))) == "RR0000905")
        received += f4double(d4field(d, "TRNQTY"));
  if (DATA4* d = d4open(&cb, (install.data() + "/APTRN").c_str()))
    for (int rc = d4top(d); rc == 0 && !d4eof(d); rc = d4skip(d, 1))
      if (TrimmedRight(f4str(d4field(d, "DOCNUM"))) == "RR0000905") {
        amount = f4double(d4field(d, "AMOUNT"));
        net = f4double(d4field(d, "NETAMT"));
      }
  code4initUndo(&cb);
  EXPECT_DOUBLE_EQ(outstanding, 6);
  EXPECT_DOUBLE_EQ(received, 4);
  EXPECT_DOUBLE_EQ(amount, 200);
  EXPECT_GE(net, 200);
  EXPECT_NEAR(supplierBalance("V0001") - before, net, 0.001);
  EXPECT_TRUE(otherCanLock("APTRN", "DOCNUM", "RR0000905"));
}

// "PO..." in the order field lists the supplier's orders first: the one
// chosen is written into the document and its open lines offered. A
// series with VAT by line asks a line on the layout that shows its VAT flag
// (1512); others on the one without (1511).
TEST_F(PurchaseDocumentTest, AListedOrderIsChosenAndItsLinesAskedOnTheSeriesLayout) {
  append("POPR", {{"RECTYP", "0"}, {"PONUM", "PO0000921"}, {"SUPCOD", "V0001"}, {"DOCSTAT", "N"},
                  {"PODAT", "20260301"}});
  append("POPRIT", {{"RECTYP", "0"}, {"PONUM", "PO0000921"}, {"SEQNUM", "001"}, {"STKCOD", "RIC-0001"},
                    {"LOCCOD", "01"}, {"SUPCOD", "V0001"}, {"ORDQTY", "10"}, {"REMQTY", "10"}, {"TFACTOR", "1"},
                    {"UNITPR", "50"}, {"ITEMVAT", "1"}});
  RegisterFormBrowseList();
  for (bool vatByLine : {false, true}) {
    SCOPED_TRACE(vatByLine);
    const std::string number = vatByLine ? "RR0000922" : "RR0000921";
    document("3", number.c_str(), "V0001", "", {{"PONUM", "PO..."}});
    {
      CODE4 cb{};
      code4init(&cb, nullptr, kEngineVersion, kCode4Size);
      DATA4* runs = d4open(&cb, (install.data() + "/ISRUN").c_str());
      ASSERT_NE(runs, nullptr);
      for (int rc = d4top(runs); rc == 0 && !d4eof(runs); rc = d4skip(runs, 1))
        if (std::string(f4str(d4field(runs, "DOCTYP"))).substr(0, 2) == "RR") {
          f4assign(d4field(runs, "VAT_INITEM"), vatByLine ? "Y" : "N");
          ASSERT_EQ(d4write(runs, d4recNo(runs), 0), 0);
        }
      code4initUndo(&cb);
    }
    CApDocFrame* frame = open(kCmdCreditPurchases);
    ASSERT_NE(frame, nullptr);
    CApDocForm* form = frame->DocForm();
    showDocument(form, '3', number);
    std::vector<std::string> listed;
    bool chosen = false, asked = false, vatShown = false;
    runPicker(
        frame, 41501,
        [&](CDataDlg* line) {
          asked = true;
          auto* vat = line->findChild<QWidget*>(QStringLiteral("POPRIT->ITEMVAT"));
          vatShown = vat != nullptr && vat->isVisible();
          line->done(2);
        },
        false,
        [&] {
          for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* l = qobject_cast<CSelectListDlg*>(w); l != nullptr && l->isVisible() && !chosen) {
              chosen = true;
              for (int row = 1; row < l->Grid()->GetRowCount(); ++row)
                if (const std::string n = TrimmedRight(l->Grid()->GetItemText(row, 1)); !n.empty()) listed.push_back(n);
              QTest::keyClick(l->Grid(), Qt::Key_Return);
              return true;
            }
          return false;
        });
    EXPECT_EQ(listed, std::vector<std::string>{"PO0000921"});
    EXPECT_TRUE(asked);
    EXPECT_EQ(vatShown, vatByLine);
    EXPECT_EQ(TrimmedRight(f4str(d4field(form->currentTable, "PONUM"))), "PO0000921");
    EXPECT_TRUE(otherCanLock("APTRN", "DOCNUM", number));
    for (QMdiSubWindow* w : main->mdiClient()->subWindowList()) delete w;
    Settle();
  }
  SetSelectListRunner(nullptr);
}

// The receipt picker (41508) through the real list, on a credit note and on
// a return: the old invoice's amount is confirmed, a line of the receiving
// document marked and 4 of its 10 taken on its sub-screen: the note gets a
// line of 4 referring to the received line, its amount 200.00, and is
// posted; nothing stays locked.
TEST_F(PurchaseDocumentTest, TheReceiptPickerTakesPartOfAReceivedLine) {
  document("3", "RR0000910", "V0001", "  1",
           {{"FLGVAT", "1"}, {"VATRAT", "7"}, {"TOTAL", "500"}, {"NETAMT", "500"}, {"REMAMT", "500"}, {"CMPLAPP", "N"}});
  append("STCRD", {{"STKCOD", "RIC-0001"}, {"LOCCOD", "01"}, {"DOCNUM", "RR0000910"}, {"SEQNUM", "  1"},
                   {"DOCDAT", "20260310"}, {"POSOPR", "0"}, {"PEOPLE", "V0001"}, {"TRNQTY", "10"}, {"TFACTOR", "1"},
                   {"UNITPR", "50"}, {"TRNVAL", "500"}, {"VATCOD", "1"}, {"STKDES", "Rice"}});
  struct Case {
    unsigned command;
    char type;
    const char* number;
    char movement;
  };
  const Case cases[] = {{45003, '4', "CP0000910", '5'}, {45012, '5', "DN0000910", '7'}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.number);
    document(std::string(1, c.type).c_str(), c.number, "V0001", "",
             {{"PONUM", "RR0000910"}, {"FLGVAT", "1"}, {"VATRAT", "7"}, {"DNTYP", c.type == '4' ? "2" : "1"},
              {"DOCDAT", "20260312"}});
    CApDocFrame* frame = open(c.command);
    ASSERT_NE(frame, nullptr);
    CApDocForm* form = frame->DocForm();
    showDocument(form, c.type, c.number);
    bool amountConfirmed = false;
    int typed = 0;
    runPicker(frame, 41508, [&](CDataDlg* sub) {
      auto* qty = sub->findChild<CFieldEdit*>(QStringLiteral("STCRD->REMQTY"));
      if (qty == nullptr) {
        // The old invoice's amount, as proposed.
        amountConfirmed = true;
        QTest::mouseClick(sub->ControlAs<QPushButton>(1), Qt::LeftButton);
        return;
      }
      // Leaving the item checks it and shows the line again first.
      qty->setFocus();
      QApplication::processEvents();
      qty->selectAll();
      QTest::keyClicks(qty, QStringLiteral("4"));
      QTest::keyClick(qty, Qt::Key_Tab);
      ++typed;
      QTest::mouseClick(sub->ControlAs<QPushButton>(1), Qt::LeftButton);
    });
    EXPECT_TRUE(amountConfirmed);
    EXPECT_EQ(typed, 1);
    CODE4 cb{};
    code4init(&cb, nullptr, kEngineVersion, kCode4Size);
    double qty = 0, value = 0, amount = -1;
    std::string reference, movement;
    if (DATA4* d = d4open(&cb, (install.data() + "/STCRD").c_str()))
      for (int rc = d4top(d); rc == 0 && !d4eof(d); rc = d4skip(d, 1))
        if (!d4deleted(d) && TrimmedRight(f4str(d4field(d, "DOCNUM"))) == c.number) {
          qty += f4double(d4field(d, "TRNQTY"));
          value += f4double(d4field(d, "TRNVAL"));
          reference = f4str(d4field(d, "REFKEY"));
          movement = f4str(d4field(d, "POSOPR"));
        }
    if (DATA4* d = d4open(&cb, (install.data() + "/APTRN").c_str()))
      for (int rc = d4top(d); rc == 0 && !d4eof(d); rc = d4skip(d, 1))
        if (TrimmedRight(f4str(d4field(d, "DOCNUM"))) == c.number) amount = f4double(d4field(d, "AMOUNT"));
    code4initUndo(&cb);
    EXPECT_DOUBLE_EQ(qty, 4);
    EXPECT_DOUBLE_EQ(value, 200);
    EXPECT_DOUBLE_EQ(amount, 200);
    EXPECT_EQ(reference, "RR0000910     1");
    EXPECT_EQ(movement, std::string(1, c.movement));
    EXPECT_TRUE(otherCanLock("APTRN", "DOCNUM", c.number));
    EXPECT_TRUE(otherCanLock("APTRN", "DOCNUM", "RR0000910"));
    for (QMdiSubWindow* w : main->mdiClient()->subWindowList()) delete w;
    Settle();
  }
}

// The credit purchase of the worked example typed in its window: the header
// saved with Save-and-resume opens the lines grid; two lines typed cell by
// cell (the second with "10%"), the document's "2%"; Esc posts it all.
class PurchaseLinesWindowTest : public PurchaseDocumentTest {
 protected:
  void SetUp() override {
    PurchaseDocumentTest::SetUp();
    InstallScreenCallbackFamilies({kCodeCheckCallbacks, kSharedValidatorCallbacks, kSharedEntryCallbacks,
                                   kCodeTableCallbacks, kSharedListCallbacks, kCustomerCheckCallbacks,
                                   kRemarkCallbacks, kMasterCallbacks, kMasterListCallbacks});
  }
  CGridCtrl* lines(CApDocForm* form) { return form->Grid(form->LinesGrid())->Ctrl(); }
  std::string rowText(CApDocForm* form) {
    CGridCtrl* g = lines(form);
    std::string out;
    const int row = g->GetFocusCell().row;
    for (int c = 0; c < g->GetColumnCount(); ++c) out += "[" + g->GetItemText(row, c) + "]";
    return out + " unit=" + f4str(d4field(form->db->STCRD_data, "TQUCOD"));
  }
  // The column the lines grid's editor stands in, by its field name.
  std::string column(CApDocForm* form) {
    static const std::map<std::string, std::string> kByHeading = {
        {"Item|Code", "STKCOD"},   {"Description|", "STKDES"}, {"Loc.|", "LOCCOD"},    {"Quantity|", "TRNQTY"},
        {"Unit|", "TQUCOD"},       {"Factor|", "TFACTOR"},     {"Unit|Price", "UNITPR"}, {"Discount|", "DISC"},
        {"Amount|", "TRNVAL"},     {"Free|", "FREE"}};
    CGridCtrl* g = lines(form);
    const int col = g->GetFocusCell().col;
    const std::string heading = Trimmed(g->GetItemText(0, col)) + "|" + Trimmed(g->GetItemText(1, col));
    auto it = kByHeading.find(heading);
    return it != kByHeading.end() ? it->second : heading;
  }
  // Types text into the open cell of field name (nothing: as it shows) and
  // leaves it with Tab; a sub-screen the cell opens is confirmed.
  void cell(CApDocForm* form, const char* name, const char* text) {
    ASSERT_NE(lines(form)->EditorWindow(), nullptr) << name;
    ASSERT_EQ(column(form), name) << rowText(form) << ::testing::PrintToString(boxes.numbers);
    qvtest::TypeIntoCell(lines(form), text);
  }
  // Cells up to the amount: item, then each column the grid enters.
  void line(CApDocForm* form, const char* item, const char* qty, const char* price, const char* discount) {
    cell(form, "STKCOD", item);
    for (int i = 0; i < 12 && lines(form)->EditorWindow() != nullptr && column(form) != "TRNVAL"; ++i) {
      const std::string c = column(form);
      cell(form, c.c_str(), c == "TRNQTY" ? qty : c == "UNITPR" ? price : c == "DISC" ? discount : c == "LOCCOD" ? "01" : "");
    }
    cell(form, "TRNVAL", "");
    if (lines(form)->EditorWindow() != nullptr && column(form) == "FREE") cell(form, "FREE", "");
  }
  // Esc until the lines are left and the document posted.
  void endLines(CApDocForm* form) { qvtest::LeaveGrid(form, form->LinesGrid()); }
  // A new document typed in the window of command: the header fields in
  // turn, saved on to its lines, one line of RIC-0001, then the lines left,
  // which posts it. Its number; the window is closed.
  std::string typeDocument(unsigned command, std::vector<std::pair<const char*, const char*>> header,
                           const char* qty, const char* price) {
    CApDocFrame* frame = open(command);
    if (frame == nullptr) return {};
    CApDocForm* form = frame->DocForm();
    clickButton(frame, kCmdAdd);
    qvtest::TypeHeader(user(), form, header);
    form->RunCommand(kCmdSaveResume);
    Settle();
    const std::string number = TrimmedRight(std::string(f4str(d4field(form->currentTable, "DOCNUM"))));
    EXPECT_EQ(form->activeGrid, form->LinesGrid()) << ::testing::PrintToString(boxes.numbers);
    if (form->activeGrid == form->LinesGrid()) line(form, "RIC-0001", qty, price, "");
    endLines(form);
    EXPECT_EQ(form->GetMode(), 0) << ::testing::PrintToString(boxes.numbers);
    for (QMdiSubWindow* w : main->mdiClient()->subWindowList()) delete w;
    Settle();
    return number;
  }
  // Each line's item, amount and stock value, in line order.
  std::vector<std::string> cards(const std::string& number) {
    return qvtest::DocumentCards(install.data(), number, "TRNVAL", 2, "NETVAL");
  }
  // The debits and credits of every voucher line.
  std::pair<double, double> voucherSides() {
    double dr = 0, cr = 0;
    CODE4 cb{};
    code4init(&cb, nullptr, kEngineVersion, kCode4Size);
    if (DATA4* d = d4open(&cb, (install.data() + "/GLJNLIT").c_str()))
      for (int rc = d4top(d); rc == 0 && !d4eof(d); rc = d4skip(d, 1))
        if (!d4deleted(d)) (f4str(d4field(d, "SIDE"))[0] == '0' ? dr : cr) += f4double(d4field(d, "AMOUNT"));
    code4initUndo(&cb);
    return {dr, cr};
  }
};

TEST_F(PurchaseLinesWindowTest, TheWorkedCreditPurchaseIsTypedAndPostedWhenTheLinesEnd) {
  // 900.00 less 2% (18.00), 7% VAT on 882.00 (61.74): Dr stock 882.00 +
  // VAT 61.74 = Cr the supplier 943.74.
  const qvtest::TypedLinesSide purchases = {
      .documents = "APTRN",
      .party = {"APMAS", "APBAL", "SUPCOD", "V0001", kApGroupCreditPurchase, "2110-00"},
      .partyMoved = 943.74,
      .accountMoved = -943.74,
      .amounts = {{"AMOUNT", "900.00"}, {"DISCAMT", "18.00"}, {"VATAMT", "61.74"}, {"NETAMT", "943.74"}},
      .cards = {"RIC-0001 720.00 705.60", "SAU-0001 180.00 176.40"},
      .vat = "61.74"};
  const auto [drBefore, crBefore] = voucherSides();
  const auto typeAndPost = [this]() -> std::string {
    CApDocFrame* frame = open(kCmdCreditPurchases);
    if (frame == nullptr) return {};
    CApDocForm* form = frame->DocForm();
    EXPECT_GE(form->LinesGrid(), 0);
    clickButton(frame, kCmdAdd);
    qvtest::TypeHeader(user(), form, {{"SUPCOD", "V0001"}, {"FLGVAT", "2"}, {"VATRAT", "7"}, {"DISC", "2%"}});
    boxes.numbers.clear();
    form->RunCommand(kCmdSaveResume);
    Settle();
    const std::string number = TrimmedRight(std::string(f4str(d4field(form->currentTable, "DOCNUM"))));
    if (countDocuments(number) != 1 || form->GetMode() != 2 || form->activeGrid != form->LinesGrid()) {
      ADD_FAILURE() << number << " mode " << form->GetMode() << ::testing::PrintToString(boxes.numbers);
      return {};
    }
    line(form, "RIC-0001", "6", "120", "");
    line(form, "SAU-0001", "5", "40", "10%");
    endLines(form);
    EXPECT_EQ(form->GetMode(), 0) << ::testing::PrintToString(boxes.numbers);
    return number;
  };
  qvtest::RunTypedLinesCase(install.data(), purchases,
                            {.typeAndPost = typeAndPost, .cards = [this](const std::string& n) { return cards(n); }});
  const auto [dr, cr] = voucherSides();
  EXPECT_NEAR(dr - drBefore, 943.74, 0.001);
  EXPECT_NEAR(cr - crBefore, 943.74, 0.001);
  EXPECT_TRUE(otherCanLock("APMAS", "SUPCOD", "V0001"));
}

// A new purchase document's header goes on into its lines by the keys a
// clerk uses, on every purchase document with lines: Enter on the header's
// last field or Tab out of it open them at a new row (a credit purchase's
// last is the deposit applied, which cannot be entered without a deposit
// number: Enter on the number goes on); F9 saves the header alone, the
// window browsing it, and F8 then enters its lines, where Alt+A starts the
// first. A line typed there is stored when the lines are left, and a credit
// purchase's is posted with it (other expenses take expense items only, of
// which the company has none: their lines are left empty).
TEST_F(PurchaseLinesWindowTest, TheLastHeaderFieldF9AndF8TakeANewPurchaseIntoItsLines) {
  const qvtest::IntoLinesSide purchases = {"APTRN",
                                           "DOCNUM",
                                           {{"SUPCOD", "V0001"}, {"FLGVAT", "2"}, {"VATRAT", "7"}},
                                           {{"credit purchase", kCmdCreditPurchases, "ADVNUM"},
                                            {"cash purchase", kCmdCashPurchases, "TAX"},
                                            {"other expense", kCmdOtherExpenses, "TAX", nullptr, false},
                                            {"return", kCmdReturns, "DISC"},
                                            {"credit note", kCmdCreditNotes, "DISC"}}};
  qvtest::IntoLinesCases<CApDocForm>(main, boxes, install.data())
      .Run(
          purchases, [this](CApDocForm* form) { line(form, "RIC-0001", "5", "100", ""); },
          [this](const qvtest::IntoLinesKind& kind) -> qvtest::IntoLinesCases<CApDocForm>::Check {
            const double before = supplierBalance("V0001");
            return [this, kind, before](const std::string& number) {
              EXPECT_EQ(cards(number), std::vector<std::string>{"RIC-0001 500.00 500.00"});
              if (kind.command != kCmdCreditPurchases) return;
              EXPECT_EQ(stored("APTRN", "DOCNUM", number, "NETAMT"), "535.00");
              EXPECT_NEAR(supplierBalance("V0001"), before + 535.00, 0.001);
            };
          });
}

// A new purchase document left with no lines is not kept unless the clerk
// saves it: Esc asks to cancel (1312) and drops it, its number used again
// by the next; F9 keeps it.
TEST_F(PurchaseLinesWindowTest, ANewPurchaseLeftWithoutLinesIsDroppedUnlessSaved) {
  const qvtest::IntoLinesSide purchases = {"APTRN",
                                           "DOCNUM",
                                           {{"SUPCOD", "V0001"}, {"FLGVAT", "2"}, {"VATRAT", "7"}},
                                           {{"credit purchase", kCmdCreditPurchases, "ADVNUM"},
                                            {"cash purchase", kCmdCashPurchases, "TAX"},
                                            {"other expense", kCmdOtherExpenses, "TAX"},
                                            {"return", kCmdReturns, "DISC"},
                                            {"credit note", kCmdCreditNotes, "DISC"}}};
  qvtest::IntoLinesCases<CApDocForm>(main, boxes, install.data()).RunLeftEmpty(purchases);
}

// A cash purchase or an other expense whose new header carries withholding
// tax starts the supplier's certificate once the header is saved: the slip
// dialog, filled in as the clerk fills it, writes a slip the month's PND 53
// register reads, with the rate typed. The cash purchase's line then posts a
// voucher whose cash and tax credits meet its cost.
TEST_F(PurchaseLinesWindowTest, WithholdingTypedOnANewCashDocumentStartsItsCertificate) {
  struct Case {
    unsigned command;
    bool withLine;
  };
  const Case cases[] = {{45009, true}, {45007, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    const auto [drBefore, crBefore] = voucherSides();
    CApDocFrame* frame = open(c.command);
    ASSERT_NE(frame, nullptr);
    CApDocForm* form = frame->DocForm();
    int slips = 0;
    QTimer driver;
    QObject::connect(&driver, &QTimer::timeout, [&] {
      CDataDlg* dlg = OpenSubScreen(*form);
      if (dlg == nullptr || !dlg->isVisible() || QApplication::activeModalWidget() != dlg ||
          dlg->findChild<CFieldEdit*>(QStringLiteral("ISFLD->AMT1")) == nullptr)
        return;
      if (slips++ > 0) {
        dlg->done(2);
        return;
      }
      for (const auto& [field, value] : std::vector<std::pair<const char*, const char*>>{
               {"ISTAX->TAXTYP", "S53"}, {"ISFLD->DESC", "Transport"}, {"ISFLD->AMT1", "2000"},
               {"ISTAX->TAXRAT", "3"}, {"ISTAX->TAXCOND", "1"}})
        typeInto(dlg->findChild<CFieldEdit*>(QString::fromLatin1(field)), value);
      QTest::mouseClick(dlg->ControlAs<QPushButton>(1), Qt::LeftButton);
    });
    driver.start(50);
    clickButton(frame, kCmdAdd);
    type(form, "SUPCOD", "V0001");
    key(Qt::Key_Tab);
    type(form, "TAX", "60");
    // Tab out of the header's last field saves it and goes on into the lines.
    key(Qt::Key_Tab);
    for (int i = 0; i < 20 && slips == 0; ++i) Settle();
    const std::string number = TrimmedRight(std::string(f4str(d4field(form->currentTable, "DOCNUM"))));
    ASSERT_EQ(countDocuments(number), 1) << number;
    EXPECT_EQ(slips, 1) << ::testing::PrintToString(boxes.numbers);
    if (c.withLine) {
      ASSERT_EQ(form->activeGrid, form->LinesGrid()) << ::testing::PrintToString(boxes.numbers);
      line(form, "RIC-0001", "10", "200", "");
    }
    endLines(form);
    driver.stop();
    EXPECT_EQ(form->GetMode(), 0) << ::testing::PrintToString(boxes.numbers);
    EXPECT_EQ(slips, 1);
    EXPECT_EQ(stored("APTRN", "DOCNUM", number, "TAX"), "60.00");
    if (c.withLine) {
      // Dr the rice 2,000.00 = Cr cash 1,940.00 + withholding tax 60.00.
      EXPECT_EQ(stored("APTRN", "DOCNUM", number, "NETAMT"), "2000.00");
      EXPECT_EQ(stored("APTRN", "DOCNUM", number, "CSHPAY"), "1940.00");
      const auto [dr, cr] = voucherSides();
      EXPECT_NEAR(dr - drBefore, 2000, 0.001);
      EXPECT_NEAR(cr - crBefore, 2000, 0.001);
    }
    // The slip, read as the month's PND 53 register reads it.
    const std::vector<qvtest::RegisterSlip> slipped = qvtest::SlipsInRegister("202603", "S53 ", number);
    ASSERT_EQ(slipped.size(), 1u);
    EXPECT_DOUBLE_EQ(slipped[0].amount, 2000);
    EXPECT_DOUBLE_EQ(slipped[0].rate, 3);
    EXPECT_DOUBLE_EQ(slipped[0].tax, 60);
    EXPECT_EQ(slipped[0].description, "Transport");
    EXPECT_EQ(slipped[0].payee, "V0001");
    for (QMdiSubWindow* w : main->mdiClient()->subWindowList()) delete w;
    Settle();
  }
}

// A new note asks how it is settled as it is posted, when its lines are
// left. Against the credit purchase typed first (500.00 open): a credit note
// asks 4619, a return without its receiving document 4617; an open return
// that fits the open amount asks 4640 (this company applies open notes); a
// type '1' return past the open amount is told 4031 and asked 4611. The
// type kept, the note's own paid and open amounts, the purchase's and the
// supplier's balance follow the answer.
TEST_F(PurchaseLinesWindowTest, ANotesSettlementIsAskedAsItsLinesAreLeft) {
  constexpr unsigned kCreditNotes = 45003, kReturns = 45012;
  constexpr int kReturnCash = 28441, kReturnLater = 28442, kNoteCash = 28443, kNoteLater = 28444;
  boxes.answers[4638] = 28423;  // the receiving document's lines: no, typed
  // Whether a returned line's goods leave the stock: they stay.
  QTimer goods;
  QObject::connect(&goods, &QTimer::timeout, [&] {
    auto* dlg = qobject_cast<CDataDlg*>(QApplication::activeModalWidget());
    CFieldEdit* out = dlg != nullptr ? dlg->findChild<CFieldEdit*>(QStringLiteral("STCRD->RETSTK")) : nullptr;
    if (out == nullptr) return;
    typeInto(out, "N");
    press(*dlg, 1);
  });
  goods.start(50);
  const std::string purchase = typeDocument(kCmdCreditPurchases, {{"SUPCOD", "V0001"}}, "5", "100");
  ASSERT_EQ(stored("APTRN", "DOCNUM", purchase, "REMAMT"), "500.00");
  struct Case {
    const char* name;
    unsigned command;
    const char* receiving;  // "" none
    const char* typed;      // the settlement typed, "" as proposed
    const char* price;
    std::map<int, int> answers;
    std::vector<int> asked;
    const char* type;
    double paid, open;   // the note's
    double purchaseOpen;
    double balanceMove;  // the supplier's
  };
  const std::string rr = purchase;
  const Case cases[] = {
      {"credit note kept for a payment", kCreditNotes, "", "", "100", {{4619, kNoteLater}}, {4619}, "2", 0, 100, 500, 100},
      {"credit note paid in cash", kCreditNotes, "", "", "100", {{4619, kNoteCash}}, {4619}, "3", 100, 0, 500, 0},
      {"return applied when paying", kReturns, "", "", "100", {{4617, kReturnLater}}, {4617}, "2", 0, 100, 500, -100},
      {"return received in cash", kReturns, "", "", "100", {{4617, kReturnCash}}, {4617}, "3", 100, 0, 500, 0},
      {"open return applied", kReturns, rr.c_str(), "2", "100", {{4640, kButtonYes}}, {4640}, "1", 100, 0, 400, -100},
      {"open return left open", kReturns, rr.c_str(), "2", "100", {{4640, kButtonNo}}, {4640}, "2", 0, 100, 400, -100},
      {"return past the open amount", kReturns, rr.c_str(), "", "500", {{4611, kReturnLater}}, {4031, 4611}, "2", 0,
       500, 400, -500},
  };
  const std::set<int> questions = {4031, 4611, 4617, 4619, 4640};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const double before = supplierBalance("V0001");
    boxes.numbers.clear();
    for (const auto& [number, answer] : c.answers) boxes.answers[number] = answer;
    std::vector<std::pair<const char*, const char*>> header = {{"SUPCOD", "V0001"}};
    if (*c.receiving != 0) header.push_back({"PONUM", c.receiving});
    if (*c.typed != 0) header.push_back({"DNTYP", c.typed});
    const std::string note = typeDocument(c.command, header, "1", c.price);
    for (const auto& [number, answer] : c.answers) boxes.answers.erase(number);
    std::vector<int> asked;
    std::copy_if(boxes.numbers.begin(), boxes.numbers.end(), std::back_inserter(asked),
                 [&](int n) { return questions.count(n) != 0; });
    EXPECT_EQ(asked, c.asked) << ::testing::PrintToString(boxes.numbers);
    EXPECT_EQ(stored("APTRN", "DOCNUM", note, "DNTYP"), c.type);
    EXPECT_NEAR(std::atof(stored("APTRN", "DOCNUM", note, "PAYAMT").c_str()), c.paid, 0.001);
    EXPECT_NEAR(std::atof(stored("APTRN", "DOCNUM", note, "REMAMT").c_str()), c.open, 0.001);
    EXPECT_EQ(stored("APTRN", "DOCNUM", note, "CMPLAPP"), c.open == 0 ? "Y" : "N");
    EXPECT_NEAR(std::atof(stored("APTRN", "DOCNUM", purchase, "REMAMT").c_str()), c.purchaseOpen, 0.001);
    EXPECT_NEAR(supplierBalance("V0001") - before, c.balanceMove, 0.001);
  }
}

// Boxes answered as the fixture does, the texts noted too (a choice box has
// no number of its own); the choice given is pressed where a box offers it.
class TextedBoxes : public qvtest::ModalBoxes {
 public:
  int showBox(const MessageBoxRequest& r) override {
    texts.push_back(r.text);
    for (int id : r.buttons)
      if (id == choice) return id;
    if (r.number == kSaveQuestion && !r.buttons.empty()) {
      numbers.push_back(r.number);
      return r.buttons.front();
    }
    return ModalBoxes::showBox(r);
  }
  std::vector<std::string> texts;
  int choice = 0;
  static constexpr int kSaveQuestion = 1311;  // saving the header on to the lines: yes
};

// Adding a line to a document that names its order (a credit purchase) or
// its receiving document (a credit note) asks whether to take the lines
// from it. "No, manual entry" starts the line and is not asked again in
// this edit; "Yes" leaves the lines for browsing and runs the kind's picker
// (cancelled here): no line is written and nothing stays locked.
TEST_F(PurchaseLinesWindowTest, ALineOfADocumentWithAReferenceAsksToTakeItsLines) {
  append("POPR", {{"RECTYP", "0"}, {"PONUM", "PO0000931"}, {"SUPCOD", "V0001"}, {"DOCSTAT", "N"},
                  {"PODAT", "20260301"}});
  append("POPRIT", {{"RECTYP", "0"}, {"PONUM", "PO0000931"}, {"SEQNUM", "001"}, {"STKCOD", "RIC-0001"},
                    {"LOCCOD", "01"}, {"SUPCOD", "V0001"}, {"ORDQTY", "10"}, {"REMQTY", "10"}, {"TFACTOR", "1"},
                    {"UNITPR", "50"}, {"ITEMVAT", "1"}});
  document("3", "RR0000932", "V0001", "  1",
           {{"FLGVAT", "1"}, {"VATRAT", "7"}, {"TOTAL", "500"}, {"NETAMT", "500"}, {"REMAMT", "500"}, {"CMPLAPP", "N"}});
  append("STCRD", {{"STKCOD", "RIC-0001"}, {"LOCCOD", "01"}, {"DOCNUM", "RR0000932"}, {"SEQNUM", "  1"},
                   {"DOCDAT", "20260310"}, {"POSOPR", "0"}, {"PEOPLE", "V0001"}, {"TRNQTY", "10"}, {"TFACTOR", "1"},
                   {"UNITPR", "50"}, {"TRNVAL", "500"}, {"VATCOD", "1"}, {"STKDES", "Rice"}});
  struct Case {
    unsigned command;
    char type;
    const char* number;
    const char* reference;
    int question;
  };
  const Case cases[] = {{kCmdCreditPurchases, '3', "RR0000931", "PO0000931", 4636},
                        {45012, '5', "DN0000931", "RR0000932", 4638}};
  TextedBoxes answered;
  SetMessagePresenter(&answered);
  for (const Case& c : cases) {
    document(std::string(1, c.type).c_str(), c.number, "V0001", "",
             {{"PONUM", c.reference}, {"FLGVAT", "1"}, {"VATRAT", "7"}, {"DOCDAT", "20260312"}});
    const std::string question = MessageText(MessageFileKind::Application, c.question);
    ASSERT_FALSE(question.empty()) << c.question;
    for (int choice : {28423, 28424}) {
      SCOPED_TRACE(std::string(c.number) + (choice == 28424 ? " yes" : " no"));
      CApDocFrame* frame = open(c.command);
      ASSERT_NE(frame, nullptr);
      CApDocForm* form = frame->DocForm();
      showDocument(form, c.type, c.number);
      answered.texts.clear();
      answered.choice = choice;
      bool picker = false;
      QTimer driver;
      QObject::connect(&driver, &QTimer::timeout, [&] {
        // The picker's own sub-screen (the receipt's amount) or its list.
        if (auto* dlg = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
          picker = true;
          dlg->reject();
        }
      });
      driver.start(50);
      clickButton(frame, kCmdEdit);
      ASSERT_EQ(form->GetMode(), 2) << ::testing::PrintToString(answered.numbers);
      form->RunCommand(kCmdSaveResume);
      Settle();
      ASSERT_EQ(form->activeGrid, form->LinesGrid()) << ::testing::PrintToString(answered.numbers);
      // Ctrl+A in the lines: a new line.
      QTest::keyClick(top(), Qt::Key_A, Qt::ControlModifier);
      Settle();
      for (int i = 0; i < 20 && choice == 28424 && !picker; ++i) Settle();
      driver.stop();
      EXPECT_EQ(std::count(answered.texts.begin(), answered.texts.end(), question), 1)
          << ::testing::PrintToString(answered.texts);
      if (choice == 28423) {
        EXPECT_FALSE(picker);
        EXPECT_EQ(form->GetMode(), 2);
        EXPECT_EQ(form->activeGrid, form->LinesGrid());
        EXPECT_NE(lines(form)->EditorWindow(), nullptr);
        // Another line of the same edit is not asked again.
        CallbackCall call;
        call.form = form;
        ScreenCallback before = form->ResolveCallback("rcvst_BeforeAdd");
        ASSERT_NE(before, nullptr);
        EXPECT_EQ(before(call), 1);
        EXPECT_EQ(std::count(answered.texts.begin(), answered.texts.end(), question), 1);
        form->RunCommand(kCmdCancel);
        Settle();
      } else {
        EXPECT_TRUE(picker);
        EXPECT_EQ(form->GetMode(), 0);
        EXPECT_EQ(cards(c.number), std::vector<std::string>{});
        EXPECT_TRUE(otherCanLock("APTRN", "DOCNUM", c.number));
      }
      for (QMdiSubWindow* w : main->mdiClient()->subWindowList()) delete w;
      Settle();
    }
  }
  SetMessagePresenter(&boxes);
}

// A supplier added from a purchase document's supplier list: a cancelled
// sub-screen leaves nothing; a confirmed one is a supplier under the typed
// code with its balance record; changed from the list, the name only. Both
// lists offer the form's Add and Edit.
TEST_F(PurchaseDocumentTest, ASupplierIsAddedAndChangedFromTheDocumentsList) {
  CApDocFrame* frame = open(kCmdCreditPurchases);
  ASSERT_NE(frame, nullptr);
  CApDocForm* form = frame->DocForm();
  for (const char* list : {"APMASSL", "APMASXSL"}) {
    FieldDesc desc;
    desc.name = "TEST";
    LookupDesc* lookup = form->LoadLookup(list, desc, 1);
    ASSERT_NE(lookup, nullptr) << list;
    EXPECT_EQ(lookup->add, &QuickAddSupplier) << list;
    EXPECT_EQ(lookup->edit, &QuickEditSupplier) << list;
    form->DeleteLookupHolder(desc);
  }
  auto run = [&](const char* event, std::vector<qvtest::ModalScript::Step> steps) {
    ScreenCallback f = form->ResolveCallback(event);
    EXPECT_NE(f, nullptr) << event;
    if (f == nullptr) return -2;
    qvtest::ModalScript script(std::move(steps));
    CallbackCall call;
    call.form = form;
    const int answer = f(call);
    EXPECT_TRUE(script.done()) << event;
    return answer;
  };
  auto stored = [&](const char* table, const char* field) {
    std::string out = "(none)";
    CODE4 cb{};
    code4init(&cb, nullptr, kEngineVersion, kCode4Size);
    if (DATA4* d = d4open(&cb, (install.data() + "/" + table).c_str()))
      for (int rc = d4top(d); rc == 0 && !d4eof(d); rc = d4skip(d, 1))
        if (!d4deleted(d) && TrimmedRight(f4str(d4field(d, "SUPCOD"))) == "V0777")
          out = TrimmedRight(f4str(d4field(d, field)));
    code4initUndo(&cb);
    return out;
  };
  auto cancel = [](QWidget* w) {
    auto* dlg = qobject_cast<CDataDlg*>(w);
    ASSERT_NE(dlg, nullptr);
    dlg->OnCancel();
  };
  EXPECT_EQ(run("apmas_Add", {cancel}), -1);
  EXPECT_EQ(stored("APMAS", "SUPNAM"), "(none)");
  EXPECT_EQ(run("apmas_Add", {qvtest::Fill({{"SUPCOD", "V0777"}, {"SUPNAM", "Quick supplier"}})}), 0);
  EXPECT_EQ(stored("APMAS", "SUPNAM"), "Quick supplier");
  EXPECT_EQ(stored("APBAL", "SUPCOD"), "V0777");
  ASSERT_EQ(d4seek(SelectAPMAS1(form->formDb), "V0777     "), 0);
  EXPECT_EQ(run("apmas_Edit", {qvtest::Fill({{"SUPNAM", "Renamed supplier"}})}), 0);
  EXPECT_EQ(stored("APMAS", "SUPNAM"), "Renamed supplier");
}

// The Search commands put the window on the document of a number (53601)
// or of the supplier's invoice number (53613), within the window's series.
TEST_F(PurchaseDocumentTest, SearchByDocumentAndByInvoiceNumber) {
  document("3", "RR0000051", "V0001", "001", {{"REFNUM", "INV-51"}});
  document("3", "RR0000052", "V0001", "001", {{"REFNUM", "INV-52"}});
  CApDocFrame* frame = open(kCmdCreditPurchases);
  ASSERT_NE(frame, nullptr);
  CApDocForm* form = frame->DocForm();
  form->GoFirst();
  auto shown = [&] { return TrimmedRight(std::string(f4str(d4field(form->currentTable, "DOCNUM")))); };
  auto answer = [](const char* text) {
    QTimer::singleShot(0, [text] {
      auto* dlg = qobject_cast<CTextInputDlg*>(QApplication::activeModalWidget());
      ASSERT_NE(dlg, nullptr);
      dlg->Editor()->setText(QString::fromLatin1(text));
      dlg->accept();
    });
  };
  answer("RR0000051");
  EXPECT_TRUE(frame->OnFrameCommand(kCmdFindKey));
  Settle();
  EXPECT_EQ(shown(), "RR0000051");
  answer("INV-52");
  EXPECT_TRUE(frame->OnFrameCommand(kCmdApSearchInvoice));
  Settle();
  EXPECT_EQ(shown(), "RR0000052");
}

// Credit purchases browse on the tag that leaves those brought forward out;
// a company whose index was built before that tag existed opens without a
// word and browses through the filter, until a reindex from the program's
// dictionary gives it the tag: the same documents every time, on from the
// first, back from the last.
TEST_F(PurchaseDocumentTest, CreditPurchasesBrowseWithoutThoseBroughtForwardWithOrWithoutTheirTag) {
  document("3", "RR0000005", "V0002", " -1");  // brought forward, last of the series
  auto shown = [](CApDocForm* form) { return TrimmedRight(std::string(f4str(d4field(form->currentTable, "DOCNUM")))); };
  for (const char* state : {"with the tag", "indexed before the tag", "reindexed"}) {
    SCOPED_TRACE(state);
    const bool older = std::strcmp(state, "indexed before the tag") == 0;
    if (older) dropTag("APTRN", "APTRN16");
    if (std::strcmp(state, "reindexed") == 0) {
      CODE4 cb{};
      code4init(&cb, nullptr, kEngineVersion, kCode4Size);
      cb.accessMode = OPEN4DENY_RW;
      cb.autoOpen = 0;
      c4setSafety(&cb, 0);
      DATA4* dbinf = d4open(&cb, (install.program() + "/DBINF").c_str());
      ASSERT_NE(dbinf, nullptr);
      int rebuilt = -1;
      for (int rc = d4top(dbinf); rc == 0 && !d4eof(dbinf); rc = d4skip(dbinf, 1))
        if (DictionaryTableName(dbinf) == "APTRN") rebuilt = ReindexTable(&cb, dbinf, 0, 0, install.data().c_str(), nullptr);
      EXPECT_EQ(rebuilt, 0);
      code4initUndo(&cb);
    }
    boxes.numbers.clear();
    CApDocFrame* frame = open(kCmdCreditPurchases);
    ASSERT_NE(frame, nullptr);
    CApDocForm* form = frame->DocForm();
    ASSERT_NE(d4tagSelected(form->currentTable), nullptr);
    EXPECT_STREQ(t4alias(d4tagSelected(form->currentTable)), older ? "APTRN2" : "APTRN16");
    EXPECT_EQ(browsed(form), (std::vector<std::string>{"RR0000002", "RR0000004"}));
    form->GoLast();
    EXPECT_EQ(shown(form), "RR0000004");
    form->GoPrevious();
    EXPECT_EQ(shown(form), "RR0000002");
    EXPECT_EQ(error4code(&form->db->cb4), 0);
    EXPECT_TRUE(boxes.numbers.empty()) << boxes.numbers.front();
    delete frame;
    Settle();
  }
}

// A cash purchase paid in part by a new cheque of the separate method "QP"
// through the cheque grid's columns: the number makes a new cheque, a zero
// amount (1011) and one above the cash part (4008) are refused, the paid
// amount completes the cheque's record on its sub-screen and the row's add
// writes the cheque and the line; the document's cheque part shows at once
// and goes on file with the end of the cheque lines, which posts it.
TEST_F(PurchaseDocumentTest, ACashPurchaseIsPaidInPartByANewCheque) {
  document("1", "HP0000009", "V0001", "001",
           {{"AMOUNT", "500"}, {"AFTDISC", "500"}, {"TOTAL", "500"}, {"NETAMT", "500"}, {"NETVAL", "500"},
            {"CSHPAY", "500"}, {"FLGVAT", "0"}, {"SRV_VATTYP", "1"}, {"DUEDAT", "20260310"}});
  CApDocFrame* frame = open(45009);
  ASSERT_NE(frame, nullptr);
  CApDocForm* form = frame->DocForm();
  showDocument(form, '1', "HP0000009");
  clickButton(frame, kCmdEdit);
  ASSERT_EQ(form->GetMode(), 2) << ::testing::PrintToString(boxes.numbers);
  CQVData* db = form->db;
  d4blank(db->APRCPCQ_data);
  d4blank(db->BKTRN_data);
  CallbackCall call;
  call.form = form;
  std::string text;
  call.text = &text;
  auto cell = [&](const char* name, const char* typed) {
    ScreenCallback f = form->ResolveCallback(name);
    EXPECT_NE(f, nullptr) << name;
    text = typed;
    return f != nullptr ? f(call) : -2;
  };
  f4assign(d4field(db->APRCPCQ_data, "CHQNUM"), "QP");
  EXPECT_EQ(cell("fPScq_chqnum", "QP"), 1);
  EXPECT_EQ(cell("vPScq_chqnum", "QP5550001"), 1);
  EXPECT_TRUE(form->ChequeEntry().newCheque);
  EXPECT_EQ(cell("fPScq_bnkacc", ""), 1);
  EXPECT_EQ(cell("vAPcq_amount", "200"), 1);
  boxes.numbers.clear();
  EXPECT_EQ(cell("vPScq_payamt", "0"), 0);
  EXPECT_EQ(cell("vPScq_payamt", "500.01"), 0);
  EXPECT_EQ(boxes.numbers, (std::vector<int>{1011, 4008}));
  int subScreens = 0;
  QTimer::singleShot(0, [&] {
    if (auto* dlg = qobject_cast<CDataDlg*>(QApplication::activeModalWidget())) {
      ++subScreens;
      press(*dlg, 1);
    }
  });
  EXPECT_EQ(cell("vPScq_payamt", "200"), 1);
  EXPECT_EQ(subScreens, 1);
  call.text = nullptr;
  EXPECT_EQ(cell("rcvcq_Add", ""), 1) << ::testing::PrintToString(boxes.numbers);
  // The document's cheque and cash parts as another program reads them.
  const auto storedParts = [&] {
    std::pair<double, double> parts{-1, -1};
    CODE4 cb{};
    code4init(&cb, nullptr, kEngineVersion, kCode4Size);
    if (DATA4* d = d4open(&cb, (install.data() + "/APTRN").c_str()))
      for (int rc = d4top(d); rc == 0 && !d4eof(d); rc = d4skip(d, 1))
        if (TrimmedRight(f4str(d4field(d, "DOCNUM"))) == "HP0000009")
          parts = {f4double(d4field(d, "CHQPAY")), f4double(d4field(d, "CSHPAY"))};
    code4initUndo(&cb);
    return parts;
  };
  CODE4 cb{};
  code4init(&cb, nullptr, kEngineVersion, kCode4Size);
  std::string status = "<none>";
  double line = -1;
  if (DATA4* d = d4open(&cb, (install.data() + "/BKTRN").c_str()))
    for (int rc = d4top(d); rc == 0 && !d4eof(d); rc = d4skip(d, 1))
      if (!d4deleted(d) && TrimmedRight(f4str(d4field(d, "CHQNUM"))) == "QP5550001")
        status = f4str(d4field(d, "CHQSTAT"));
  if (DATA4* d = d4open(&cb, (install.data() + "/APRCPCQ").c_str()))
    for (int rc = d4top(d); rc == 0 && !d4eof(d); rc = d4skip(d, 1))
      if (!d4deleted(d) && TrimmedRight(f4str(d4field(d, "CHQNUM"))) == "QP5550001")
        line = f4double(d4field(d, "PAYAMT"));
  code4initUndo(&cb);
  EXPECT_EQ(status, "05");
  EXPECT_DOUBLE_EQ(line, 200);
  EXPECT_DOUBLE_EQ(f4double(d4field(form->currentTable, "CHQPAY")), 200);
  EXPECT_DOUBLE_EQ(f4double(d4field(form->currentTable, "CSHPAY")), 300);
  EXPECT_EQ(storedParts(), (std::pair<double, double>{0, 500}));
  EXPECT_EQ(cell("rcvcq_Esc", ""), 1) << ::testing::PrintToString(boxes.numbers);
  EXPECT_EQ(storedParts(), (std::pair<double, double>{200, 300}));
}

// Cancel Document on a credit purchase paid in part is refused with 4039
// and leaves it as it was, held by nobody.
TEST_F(PurchaseDocumentTest, APartPaidCreditPurchaseIsNotCancelled) {
  document("3", "RR0000061", "V0001", "001", {{"NETAMT", "500"}, {"PAYAMT", "100"}, {"REMAMT", "400"}});
  CApDocFrame* frame = open(kCmdCreditPurchases);
  ASSERT_NE(frame, nullptr);
  CApDocForm* form = frame->DocForm();
  showDocument(form, '3', "RR0000061");
  boxes.answers[617] = kButtonOk;
  boxes.numbers.clear();
  EXPECT_TRUE(frame->OnFrameCommand(kCmdCancelDocument));
  Settle();
  EXPECT_NE(std::find(boxes.numbers.begin(), boxes.numbers.end(), 4039), boxes.numbers.end())
      << ::testing::PrintToString(boxes.numbers);
  EXPECT_EQ(form->GetMode(), 0);
  EXPECT_EQ(std::string(f4str(d4field(form->currentTable, "DOCSTAT"))), "N");
  EXPECT_TRUE(otherCanLock("APTRN", "DOCNUM", "RR0000061"));
  EXPECT_TRUE(otherCanLock("APMAS", "SUPCOD", "V0001"));
}

// Approve (53520) from the window puts the approver and the date on the
// document; a second Approve takes it back; Withdraw (53521) asks first.
TEST_F(PurchaseDocumentTest, ApprovingFromTheWindowTogglesAndWithdrawingAsks) {
  document("3", "RR0000071", "V0001", "001", {{"NETAMT", "500"}});
  CApDocFrame* frame = open(kCmdCreditPurchases);
  ASSERT_NE(frame, nullptr);
  CApDocForm* form = frame->DocForm();
  showDocument(form, '3', "RR0000071");
  // 8201: the series asks before approving a document never printed.
  // The approval questions come as texts (no number).
  for (int question : {0, 8201}) boxes.answers[question] = kButtonOk;
  auto stored = [&](const char* field) {
    std::string out = "<none>";
    CODE4 cb{};
    code4init(&cb, nullptr, kEngineVersion, kCode4Size);
    if (DATA4* d = d4open(&cb, (install.data() + "/APTRN").c_str()))
      for (int rc = d4top(d); rc == 0 && !d4eof(d); rc = d4skip(d, 1))
        if (TrimmedRight(f4str(d4field(d, "DOCNUM"))) == "RR0000071") out = TrimmedRight(f4str(d4field(d, field)));
    code4initUndo(&cb);
    return out;
  };
  EXPECT_TRUE(frame->OnFrameCommand(kCmdApApprove));
  Settle();
  EXPECT_EQ(stored("AUTHID"), "ADMIN") << ::testing::PrintToString(boxes.numbers);
  EXPECT_EQ(stored("APPROVE").size(), 8u);
  EXPECT_TRUE(frame->OnFrameCommand(kCmdApApprove));
  Settle();
  EXPECT_EQ(stored("APPROVE"), "");
  EXPECT_TRUE(frame->OnFrameCommand(kCmdApApprove));
  Settle();
  ASSERT_EQ(stored("APPROVE").size(), 8u);
  boxes.numbers.clear();
  EXPECT_TRUE(frame->OnFrameCommand(kCmdApWithdrawApproval));
  Settle();
  EXPECT_EQ(stored("APPROVE"), "");
  EXPECT_EQ(stored("AUTHID"), "");
  EXPECT_TRUE(otherCanLock("APTRN", "DOCNUM", "RR0000071"));
}

// Every name the purchase documents' screens use resolves in the form's
// table or in the global one the program installs.
TEST(PurchaseDocumentScreenNames, EveryNameResolves) {
  EXPECT_GE(qvtest::CheckTradeScreenNames(
                {{{"APCSH.SCN", "APCSH0.SCN", "APRCV.SCN", "APRCV0.SCN", "APOTH.SCN", "APADV.SCN", "APRCP.SCN",
                   "APRET.SCN", "APRET0.SCN", "APCN.SCN", "APCN0.SCN", "GPQU.G", "APRETSTK.G", "APRCPMK.G",
                   "APRCPMKV.G", "APRCVMKX.G", "APRCVMKY.G", "APRETMK.G"},
                  CApDocForm::kCallbacks},
                 {{"APMAS.SCN", "GAPFIX.G"}, CApmasForm::kCallbacks}}),
            34);
}

// Two credit purchases paid by one cheque of the bank's register, through
// the payment save; the cheque cleared from the bank menu's clearing of paid
// cheques: the payment and both purchases are settled on the clearing date
// (the working date proposed), and a second clearing changes nothing.
TEST_F(PurchaseDocumentTest, AChequeClearedFromTheBankMenuSettlesItsPaymentAndBothPurchases) {
  for (const auto& [number, amount] : std::vector<std::pair<const char*, const char*>>{{"RR0000071", "600"},
                                                                                      {"RR0000072", "400"}})
    document("3", number, "V0001", "001",
             {{"NETAMT", amount}, {"NETVAL", amount}, {"REMAMT", amount}, {"CMPLAPP", "N"}, {"FLGVAT", "0"},
              {"DUEDAT", "20260310"}, {"SRV_VATTYP", "1"}});
  document("9", "PS0000071", "V0001", "",
           {{"DOCDAT", "20260312"}, {"DUEDAT", "20260312"}, {"DOCSTAT", "R"}, {"CMPLAPP", "N"}, {"ADVNUM", "AE"}});
  {
    CQVData db{};
    ASSERT_EQ(InitDatabase(&db.cb4), 0);
    for (DATA4* d : {UseAPMAS(db), UseAPBAL(db), UseAPTRN(db), UseAPRCPIT(db), UseAPRCPCQ(db), UseISVAT(db),
                     UseISRUN(db), UseBKMAS(db), UseBKTRN(db), UseGLJNL(db), UseGLJNLIT(db), UseGLACC(db)})
      ASSERT_NE(d, nullptr);
    OpenApClones(&db, true);
    auto onDocument = [&](const char* number) {
      std::string key = number;
      key.resize(12, ' ');
      SelectAPTRN1(db);
      EXPECT_EQ(d4seek(db.APTRN_data, key.c_str()), 0) << number;
      return d4recNo(db.APTRN_data);
    };
    const long first = onDocument("RR0000071"), second = onDocument("RR0000072");
    onDocument("PS0000071");
    const ApDocSnapshot old = RememberApDocument(&db, kApPayment, 7);
    ApPickedDocument firstPick, secondPick;
    firstPick.rec = first;
    firstPick.amount = 600;
    secondPick.rec = second;
    secondPick.amount = 400;
    ASSERT_EQ(WritePickedApDocuments(&db, {firstPick, secondPick}), 1);
    onDocument("PS0000071");
    d4blank(db.BKTRN_data);
    f4assign(d4field(db.BKTRN_data, "CHQDAT"), "20260312");
    ASSERT_EQ(AddApChequeLine(&db, kApPayment, {"QP0000071", 1000, true}), 1) << ::testing::PrintToString(boxes.numbers);
    onDocument("PS0000071");
    ASSERT_EQ(EndPaymentCheques(&db, old), 1) << ::testing::PrintToString(boxes.numbers);
    UnlockSupplierBalance(&db);
    CloseAllTables(&db);
    code4initUndo(&db.cb4);
  }
  auto stored = [&](const char* table, const char* keyField, const std::string& key, const char* field) {
    std::string out = "<none>";
    CODE4 cb{};
    code4init(&cb, nullptr, kEngineVersion, kCode4Size);
    if (DATA4* d = d4open(&cb, (install.data() + "/" + table).c_str()))
      for (int rc = d4top(d); rc == 0 && !d4eof(d); rc = d4skip(d, 1))
        if (!d4deleted(d) && TrimmedRight(f4str(d4field(d, keyField))) == key) out = TrimmedRight(f4str(d4field(d, field)));
    code4initUndo(&cb);
    return out;
  };
  auto tablesText = [&] {
    std::string out;
    CODE4 cb{};
    code4init(&cb, nullptr, kEngineVersion, kCode4Size);
    for (const char* table : {"APTRN", "APMAS", "BKTRN", "GLJNL", "GLJNLIT"})
      if (DATA4* d = d4open(&cb, (install.data() + "/" + table).c_str()))
        for (int rc = d4top(d); rc == 0 && !d4eof(d); rc = d4skip(d, 1))
          out += std::string(d4record(d), static_cast<size_t>(d4recWidth(d))) + "\n";
    code4initUndo(&cb);
    return out;
  };
  EXPECT_EQ(stored("APTRN", "DOCNUM", "PS0000071", "DOCSTAT"), "N");
  EXPECT_EQ(stored("APTRN", "DOCNUM", "PS0000071", "CMPLDAT"), "");
  EXPECT_EQ(stored("BKTRN", "CHQNUM", "QP0000071", "CHQSTAT"), "05");

  RegisterChequePassCommands();
  if (main == nullptr) main = qvtest::ShowMainWindow();
  // The clearing from the menu: the cheque's row marked in the list (the
  // date proposed taken), then the list confirmed, or left with Esc when
  // nothing could be marked.
  auto clear = [&] {
    QAction* entry = FindMenuCommand(main->menuBar(), kCmdPaidChequeCleared);
    ASSERT_NE(entry, nullptr);
    bool tried = false;
    QTimer driver;
    QObject::connect(&driver, &QTimer::timeout, [&] {
      QWidget* modal = QApplication::activeModalWidget();
      if (auto* dlg = qobject_cast<CDataDlg*>(modal)) {
        QTest::mouseClick(dlg->ControlAs<QPushButton>(1), Qt::LeftButton);
        return;
      }
      auto* list = qobject_cast<CMultiSelectDlg*>(modal);
      if (list == nullptr || list->Grid() == nullptr) return;
      QWidget* rows = list->Grid();
      if (!tried) {
        tried = true;
        std::string row;
        for (int col = 0; col < list->Grid()->GetColumnCount(); ++col)
          row += list->Grid()->GetItemText(list->Grid()->GetFixedRowCount(), col) + "|";
        EXPECT_NE(row.find("QP0000071"), std::string::npos) << row;
        QTimer::singleShot(0, rows, [rows] { QTest::keyClick(rows, Qt::Key_Return); });
        return;
      }
      if (list->ItemCount() > 0)
        QTest::mouseClick(qobject_cast<QAbstractButton*>(list->Control(1)), Qt::LeftButton);
      else
        QTimer::singleShot(0, rows, [rows] { QTest::keyClick(rows, Qt::Key_Escape); });
    });
    driver.start(50);
    entry->trigger();
    Settle();
    driver.stop();
    EXPECT_TRUE(tried);
  };
  clear();
  EXPECT_EQ(stored("BKTRN", "CHQNUM", "QP0000071", "CHQSTAT"), "10") << ::testing::PrintToString(boxes.numbers);
  EXPECT_EQ(stored("BKTRN", "CHQNUM", "QP0000071", "TRNDAT"), "20260315");
  EXPECT_EQ(Trimmed(stored("APTRN", "DOCNUM", "PS0000071", "CHQCLR")), "1000.00");
  EXPECT_EQ(stored("APTRN", "DOCNUM", "PS0000071", "DOCSTAT"), "M");
  EXPECT_EQ(stored("APTRN", "DOCNUM", "PS0000071", "CMPLDAT"), "20260315");
  for (const char* paid : {"RR0000071", "RR0000072"}) {
    EXPECT_EQ(stored("APTRN", "DOCNUM", paid, "CMPLAPP"), "Y") << paid;
    EXPECT_EQ(stored("APTRN", "DOCNUM", paid, "CMPLDAT"), "20260315") << paid;
  }
  // Cleared again: the cheque cannot be marked (7010) and nothing changes.
  const std::string before = tablesText();
  boxes.numbers.clear();
  clear();
  EXPECT_EQ(boxes.numbers, std::vector<int>{7010});
  EXPECT_EQ(tablesText(), before);
}


// A cash purchase whose lines give it VAT, left without the supplier's tax
// invoice number, asks for it as its lines end: OK opens the header at the
// number, which the save then carries into the purchase VAT register;
// Cancel, the default, leaves the purchase as it is.
TEST_F(PurchaseLinesWindowTest, APurchaseWithVatWithoutTheSuppliersInvoiceNumberAsksForIt) {
  constexpr int kAskInvoice = 4741;
  for (const bool enter : {true, false}) {
    SCOPED_TRACE(enter ? "OK" : "Cancel");
    boxes.numbers.clear();
    if (enter)
      boxes.answers[kAskInvoice] = kButtonOk;
    else
      boxes.answers.erase(kAskInvoice);
    CApDocFrame* frame = open(kCmdCashPurchases);
    ASSERT_NE(frame, nullptr);
    CApDocForm* form = frame->DocForm();
    clickButton(frame, kCmdAdd);
    qvtest::TypeHeader(user(), form, {{"SUPCOD", "V0001"}, {"FLGVAT", "2"}, {"VATRAT", "7"}});
    form->RunCommand(kCmdSaveResume);
    Settle();
    const std::string number = TrimmedRight(std::string(f4str(d4field(form->currentTable, "DOCNUM"))));
    ASSERT_EQ(form->activeGrid, form->LinesGrid()) << ::testing::PrintToString(boxes.numbers);
    // The header alone has no VAT yet: nothing is asked.
    EXPECT_EQ(std::count(boxes.numbers.begin(), boxes.numbers.end(), kAskInvoice), 0);
    line(form, "RIC-0001", "2", "100", "");
    // Esc until the lines are left: the question comes as they end (after
    // an OK the header opens for editing, which Esc would leave again).
    const auto asked = [&] { return std::count(boxes.numbers.begin(), boxes.numbers.end(), kAskInvoice); };
    for (int i = 0; i < 3 && form->GetMode() != 0 && asked() == 0; ++i) {
      CGridCtrl* grid = form->Grid(form->LinesGrid())->Ctrl();
      QTest::keyClick(grid->EditorWindow() != nullptr ? grid->EditorWindow() : form->Grid(form->LinesGrid())->Window(),
                      Qt::Key_Escape);
      Settle();
    }
    EXPECT_EQ(std::count(boxes.numbers.begin(), boxes.numbers.end(), kAskInvoice), 1)
        << ::testing::PrintToString(boxes.numbers);
    EXPECT_DOUBLE_EQ(std::atof(qvtest::StoredField(install.data() + "/ISVAT", "DOCNUM", number, "VAT01").c_str()), 14.0);
    if (enter) {
      ASSERT_EQ(form->GetMode(), 2);
      ASSERT_NE(form->SupplierInvoiceField(), nullptr);
      // The window's focus stands on the number.
      QWidget* invoice = form->SupplierInvoiceField()->control;
      ASSERT_EQ(form->window()->focusWidget(), invoice);
      QTest::keyClicks(invoice, "TI-0042");
      form->RunCommand(kCmdSave);
      Settle();
    }
    EXPECT_EQ(form->GetMode(), 0) << ::testing::PrintToString(boxes.numbers);
    // Asked once: the number typed, or passed.
    EXPECT_EQ(std::count(boxes.numbers.begin(), boxes.numbers.end(), kAskInvoice), 1);
    const std::string expected = enter ? "TI-0042" : "";
    EXPECT_EQ(qvtest::StoredField(install.data() + "/APTRN", "DOCNUM", number, "REFNUM"), expected);
    EXPECT_EQ(qvtest::StoredField(install.data() + "/ISVAT", "DOCNUM", number, "REFNUM"), expected);
    for (QMdiSubWindow* w : main->mdiClient()->subWindowList()) delete w;
    Settle();
  }
}

}  // namespace

// A new credit purchase naming its order goes on into its lines; asked
// whether to take them from the order, "Yes" hands the purchase to the
// order's picker as it stands, its header saying its lines follow, with no
// question of cancelling it. Lines taken, they are received and the
// purchase posted; none taken, it is kept as one saved on its own.
TEST_F(PurchaseLinesWindowTest, ANewPurchaseTakingItsOrdersLinesIsHandedToThePicker) {
  append("POPR", {{"RECTYP", "0"}, {"PONUM", "PO0000941"}, {"SUPCOD", "V0001"}, {"DOCSTAT", "N"},
                  {"PODAT", "20260301"}});
  append("POPRIT", {{"RECTYP", "0"}, {"PONUM", "PO0000941"}, {"SEQNUM", "001"}, {"STKCOD", "RIC-0001"},
                    {"LOCCOD", "01"}, {"SUPCOD", "V0001"}, {"ORDQTY", "10"}, {"REMQTY", "10"}, {"TFACTOR", "1"},
                    {"UNITPR", "50"}, {"ITEMVAT", "1"}});
  struct Case {
    bool confirm;
    std::vector<std::string> cards;
    bool counted;  // the stored line counter names a line
  };
  const Case cases[] = {{false, {}, false}, {true, {"RIC-0001 500.00 500.00"}, true}};
  boxes.answers[4636] = 28424;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.confirm ? "taken" : "none taken");
    CApDocFrame* frame = open(kCmdCreditPurchases);
    ASSERT_NE(frame, nullptr);
    CApDocForm* form = frame->DocForm();
    clickButton(frame, kCmdAdd);
    type(form, "SUPCOD", "V0001");
    key(Qt::Key_Tab);
    type(form, "PONUM", "PO0000941");
    key(Qt::Key_Tab);
    boxes.numbers.clear();
    std::string number, whileUp = "<no picker>";
    bool marked = false, left = false;
    QTimer driver;
    QObject::connect(&driver, &QTimer::timeout, [&] {
      if (CDataDlg* sub = OpenSubScreen(*form); sub != nullptr && sub->isVisible()) {
        if (QApplication::activeModalWidget() == sub) QTest::mouseClick(sub->ControlAs<QPushButton>(1), Qt::LeftButton);
        return;
      }
      auto* list = qobject_cast<CMultiSelectDlg*>(QApplication::activeModalWidget());
      if (list == nullptr || list->Grid() == nullptr || left) return;
      if (whileUp == "<no picker>") {
        number = TrimmedRight(f4str(d4field(form->currentTable, "DOCNUM")));
        whileUp = stored("APTRN", "DOCNUM", number, "NXTSEQ");
      }
      if (c.confirm && !marked) {
        marked = true;
        QWidget* rows = list->Grid();
        QTimer::singleShot(0, rows, [rows] { QTest::keyClick(rows, Qt::Key_Return); });
        return;
      }
      left = true;
      if (c.confirm)
        QTest::mouseClick(qobject_cast<QAbstractButton*>(list->Control(1)), Qt::LeftButton);
      else
        QTest::keyClick(list, Qt::Key_Escape);
    });
    driver.start(50);
    form->RunCommand(kCmdSaveResume);
    ASSERT_TRUE(qvtest::WaitFor([&] { return left && QApplication::activeModalWidget() == nullptr; }))
        << ::testing::PrintToString(boxes.numbers);
    driver.stop();
    Settle();
    EXPECT_EQ(Trimmed(whileUp), "0");
    EXPECT_EQ(std::count(boxes.numbers.begin(), boxes.numbers.end(), 1312), 0)
        << ::testing::PrintToString(boxes.numbers);
    EXPECT_EQ(form->GetMode(), 0);
    EXPECT_EQ(countDocuments(number), 1);
    EXPECT_EQ(cards(number), c.cards);
    const std::string counter = stored("APTRN", "DOCNUM", number, "NXTSEQ");
    EXPECT_EQ(!Trimmed(counter).empty(), c.counted) << counter;
    EXPECT_NE(counter, "  0");
    EXPECT_TRUE(otherCanLock("APTRN", "DOCNUM", number));
    for (QMdiSubWindow* w : main->mdiClient()->subWindowList()) delete w;
    Settle();
  }
}
