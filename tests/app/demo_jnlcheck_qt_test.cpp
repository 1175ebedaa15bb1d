// The integrity test of the journal and the re-post by modules over the
// demonstration company as the qvdemo program made it (in another process:
// this one starts as the program does), opened from their menu entries with
// the program's own hooks installed: the books the generator saved compare
// consistent over a month and over the year, and the comparison changes no
// byte of the company's tables; a voucher changed by hand is listed with its
// book and number; the re-post leaves every voucher as it was, writes back
// every voucher spoilt by hand, whatever module's document it belongs to,
// and leaves the trial balance as it was.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/demo_company.h"
#include "app/demo_program.h"
#include "app/startup.h"
#include "data/company.h"
#include "data/periods.h"
#include "engine/date4.h"
#include "forms/fieldedit_qt.h"
#include "forms/subscreen_qt.h"
#include "qvdef.h"
#include "report/rwtpreview.h"
#include "report/rwtpreview_qt.h"
#include "setup/frame_fixture.h"
#include "shell/companysel.h"
#include "shell/launcher_qt.h"
#include "shell/mainframe_qt.h"
#include "support/engine_fixture.h"
#include "support/mainwindow_qt.h"
#include "support/modalscript_qt.h"
#include "qvtable_sccomp.h"

namespace {

constexpr unsigned kCmdCompare = 45413;
constexpr unsigned kCmdRepost = 45391;
constexpr int kMsgConsistent = 634;

using qvtest::Records;

long Satang(const std::string& amount) { return std::lround(std::atof(amount.c_str()) * 100); }

// The trial balance from the journal lines: each account's debits less its
// credits, in satang, over the live vouchers.
std::map<std::string, long> TrialBalance(const std::string& folder) {
  std::map<std::string, bool> cancelled;
  for (const auto& h : Records(folder, "GLJNL.DBF")) cancelled[h.at("VOUCHER")] = h.at("DOCSTAT") == "C";
  std::map<std::string, long> out;
  for (const auto& l : Records(folder, "GLJNLIT.DBF")) {
    if (cancelled[l.at("VOUCHER")]) continue;
    out[l.at("ACCNUM") + "|" + l.at("DEPCOD")] += (l.at("SIDE") == "1" ? -1 : 1) * Satang(l.at("AMOUNT"));
  }
  for (auto it = out.begin(); it != out.end();) it = it->second == 0 ? out.erase(it) : std::next(it);
  return out;
}

// The voucher's lines as stored: account, department, side and amount.
std::vector<std::string> VoucherLines(const std::string& folder, const std::string& number) {
  std::vector<std::string> out;
  for (const auto& l : Records(folder, "GLJNLIT.DBF"))
    if (l.at("VOUCHER") == number)
      out.push_back(l.at("ACCNUM") + " " + l.at("DEPCOD") + " " + l.at("SIDE") + " " + l.at("AMOUNT"));
  std::sort(out.begin(), out.end());
  return out;
}

// The first voucher's line of the number changed as someone with a table
// tool would: its amount raised by 100.00.
void SpoilVoucher(const std::string& folder, const std::string& number) {
  CODE4 cb{};
  code4init(&cb, nullptr, kEngineVersion, kCode4Size);
  DATA4* d = d4open(&cb, (folder + "/GLJNLIT.DBF").c_str());
  ASSERT_NE(d, nullptr);
  bool done = false;
  for (int rc = d4top(d); rc == 0 && !d4eof(d) && !done; rc = d4skip(d, 1)) {
    if (d4deleted(d) || Trimmed(f4str(d4field(d, "VOUCHER"))) != number) continue;
    f4assignDouble(d4field(d, "AMOUNT"), f4double(d4field(d, "AMOUNT")) + 100);
    EXPECT_EQ(d4write(d, d4recNo(d), 1), 0);
    done = true;
  }
  code4initUndo(&cb);
  ASSERT_TRUE(done) << number;
}

class DemoJournalCheck : public qvtest::DemoProgramTest {
 protected:
  void SetUp() override {
    qvtest::DemoProgramTest::SetUp();
    ASSERT_EQ(OpenCompanyData(&qv), 0);
    ReloadPeriodTable(&qv);
    qvtest::LogInSupervisor('E');
    keptDate = WorkingDate();
    SetWorkingDate("20260131");
    qvtest::reportedErrors().clear();
    error4setReporter(qvtest::collectError);
    main = qvtest::ShowMainWindow();
  }
  void TearDown() override {
    if (main != nullptr) {
      for (QMdiSubWindow* w : main->mdiClient()->subWindowList()) delete w;
      main.reset();
    }
    EXPECT_TRUE(qvtest::reportedErrors().empty()) << qvtest::reportedErrors().front();
    error4setReporter(nullptr);
    ReleaseProgramParts();
    SetWorkingDate(keptDate.c_str());
    SetCurrentCompanyCode("");
    ResetUserProfile();
    qvtest::SetupScreenTest::TearDown();
  }

  // The window of the menu command, the periods from first to last chosen
  // (the year of the books unless told), every kind ticked, OK pressed, the
  // run left with Cancel. True when the window has closed again.
  bool run(unsigned command, int firstPeriod = 1, int lastPeriod = 12) {
    QAction* entry = FindMenuCommand(main->menuBar(), static_cast<int>(command));
    EXPECT_NE(entry, nullptr);
    if (entry == nullptr) return false;
    // The first period's first day to the last one's last, typed as the
    // date edits show them.
    char first[9] = {}, last[9] = {};
    EXPECT_EQ(GetPeriodDates(firstPeriod, first, nullptr), 0);
    EXPECT_EQ(GetPeriodDates(lastPeriod, nullptr, last), 0);
    const std::string range[2] = {Shown(first), Shown(last)};
    qvtest::ModalScript script({[range](QWidget* w) {
      auto* dlg = qobject_cast<CDataDlg*>(w);
      ASSERT_NE(dlg, nullptr) << w->metaObject()->className();
      int i = 0;
      for (const char* name : {"ISFLD->DATE1", "ISFLD->DATE2"}) {
        auto* date = dlg->findChild<CFieldEdit*>(QString::fromLatin1(name));
        ASSERT_NE(date, nullptr) << name;
        QTest::mouseClick(date, Qt::LeftButton);
        date->setFocus();
        date->selectAll();
        QTest::keyClick(date, Qt::Key_Home);
        std::string digits;
        for (char c : range[i++])
          if (c != '/') digits += c;
        QTest::keyClicks(date, QString::fromStdString(digits));
      }
      QTest::mouseClick(dlg->ControlAs<QPushButton>(1), Qt::LeftButton);
      QCoreApplication::processEvents();
      if (dlg->isVisible()) QTest::mouseClick(dlg->ControlAs<QPushButton>(2), Qt::LeftButton);
    }});
    entry->trigger();
    return qvtest::WaitFor([&] { return script.done() && !compareWindowOpen(); }, 120);
  }
  // A date as the date edits show it: DD/MM/YY in the era in use.
  static std::string Shown(const char* date) {
    const int year = std::atoi(std::string(date, 4).c_str()) + (IsBuddhistEra() ? 543 : 0);
    char text[16];
    std::snprintf(text, sizeof text, "%.2s/%.2s/%02d", date + 6, date + 4, year % 100);
    return text;
  }
  bool compareWindowOpen() const {
    for (QMdiSubWindow* w : main->mdiClient()->subWindowList())
      if (dynamic_cast<CShowFrame*>(w->widget()) == nullptr) return true;
    return false;
  }
  // The text of the comparison's report in the preview, "" when none opened.
  std::string previewText() const {
    std::string text;
    for (QMdiSubWindow* w : main->mdiClient()->subWindowList()) {
      auto* frame = dynamic_cast<CShowFrame*>(w->widget());
      if (frame == nullptr) continue;
      for (const std::string& line : frame->View(0, 0)->Doc().m_lines) text += line + "\n";
    }
    return text;
  }

  std::unique_ptr<CMainFrame> main;
  std::string keptDate;
};

// The first live document of a kind in the table, by its number.
std::string FirstDocument(const std::string& folder, const char* table, const char* kindField, const char* kind) {
  for (const auto& r : Records(folder, table))
    if (r.at(kindField) == kind && r.count("DOCSTAT") && r.at("DOCSTAT") != "C") return r.at("DOCNUM");
  return "";
}

// Every file of the company's data folder, by name, as bytes.
std::map<std::string, std::string> FolderBytes(const std::string& folder) {
  std::map<std::string, std::string> out;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    out[entry.path().filename().string()] =
        std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  return out;
}

// The names of the files whose bytes differ, or that came or went.
std::vector<std::string> Changed(const std::map<std::string, std::string>& before,
                                 const std::map<std::string, std::string>& after) {
  std::vector<std::string> out;
  for (const auto& [name, bytes] : before)
    if (!after.count(name) || after.at(name) != bytes) out.push_back(name);
  for (const auto& [name, bytes] : after)
    if (!before.count(name)) out.push_back(name);
  return out;
}

// A fresh program on the company qvdemo made: its January and its year
// compare consistent, and the comparison writes nothing.
TEST_F(DemoJournalCheck, TheGeneratedBooksCompareConsistentAndTheComparisonWritesNothing) {
  const std::map<std::string, std::string> before = FolderBytes(install.data());
  for (const auto& [name, last] : {std::pair<const char*, int>{"January", 1}, {"the year", 12}}) {
    SCOPED_TRACE(name);
    boxes.numbers.clear();
    ASSERT_TRUE(run(kCmdCompare, 1, last)) << ::testing::PrintToString(boxes.numbers);
    EXPECT_EQ(previewText(), "");
    EXPECT_EQ(boxes.numbers, std::vector<int>{kMsgConsistent}) << previewText();
    for (QMdiSubWindow* w : main->mdiClient()->subWindowList()) delete w;
  }
  EXPECT_EQ(Changed(before, FolderBytes(install.data())), std::vector<std::string>{});
}

// Every voucher's header and lines as the writer keeps them, sorted; not
// the stamps of the last write, nor the descriptions, which come in the
// language of the user who posts (the generator's saves were Thai).
std::vector<std::string> Vouchers(const std::string& folder) {
  std::vector<std::string> out;
  for (const auto& h : Records(folder, "GLJNL.DBF"))
    out.push_back(h.at("VOUCHER") + " " + h.at("JNLTYP") + " " + h.at("VOUDAT") + " " + h.at("TRNSTAT") + " " +
                  h.at("DOCSTAT"));
  for (const auto& l : Records(folder, "GLJNLIT.DBF"))
    out.push_back(l.at("VOUCHER") + " " + l.at("VOUDAT") + " " + l.at("ACCNUM") + " " + l.at("DEPCOD") + " " +
                  l.at("SIDE") + " " + l.at("AMOUNT"));
  std::sort(out.begin(), out.end());
  return out;
}

// A fresh program on the company qvdemo made: the re-post writes every
// module's vouchers back as the documents' saves wrote them.
TEST_F(DemoJournalCheck, TheRepostLeavesEveryVoucherAsItWas) {
  const std::vector<std::string> before = Vouchers(install.data());
  ASSERT_FALSE(before.empty());
  ASSERT_TRUE(run(kCmdRepost)) << ::testing::PrintToString(boxes.numbers);
  EXPECT_EQ(boxes.numbers, std::vector<int>{});
  const std::vector<std::string> after = Vouchers(install.data());
  std::vector<std::string> gone, came;
  std::set_difference(before.begin(), before.end(), after.begin(), after.end(), std::back_inserter(gone));
  std::set_difference(after.begin(), after.end(), before.begin(), before.end(), std::back_inserter(came));
  EXPECT_EQ(gone, std::vector<std::string>{});
  EXPECT_EQ(came, std::vector<std::string>{});
}

TEST_F(DemoJournalCheck, AVoucherChangedByHandIsListedWithItsBookAndNumber) {
  const std::string sale = FirstDocument(install.data(), "ARTRN.DBF", "RECTYP", "3");
  ASSERT_FALSE(sale.empty());
  std::string book;
  for (const auto& h : Records(install.data(), "GLJNL.DBF"))
    if (h.at("VOUCHER") == sale) book = h.at("JNLTYP");
  ASSERT_EQ(book.size(), 2u) << sale;
  SpoilVoucher(install.data(), sale);
  ASSERT_TRUE(run(kCmdCompare)) << ::testing::PrintToString(boxes.numbers);
  const std::string report = previewText();
  EXPECT_EQ(boxes.numbers, std::vector<int>{}) << report;
  EXPECT_NE(report.find("ERR: AMT"), std::string::npos) << report;
  std::string number = sale;
  number.resize(12, ' ');
  EXPECT_NE(report.find("Book: " + book + " " + number), std::string::npos) << report;
  // Only that voucher is listed.
  size_t listed = 0;
  for (size_t at = report.find("\nERR: "); at != std::string::npos; at = report.find("\nERR: ", at + 1)) ++listed;
  EXPECT_EQ(listed, 1u) << report;
}

TEST_F(DemoJournalCheck, TheRepostWritesEveryModulesVouchersBackAndKeepsTheTrialBalance) {
  const std::string folder = install.data();
  const std::map<std::string, long> before = TrialBalance(folder);
  ASSERT_FALSE(before.empty());
  // One voucher of each module's documents, spoilt by hand.
  std::string cheque;
  for (const auto& b : Records(folder, "BKTRN.DBF"))
    if (b.at("BKTRNTYP") == "QP" && b.at("CHQSTAT") == "10" && cheque.empty()) cheque = b.at("CHQNUM");
  const std::vector<std::string> spoilt = {
      FirstDocument(folder, "ARTRN.DBF", "RECTYP", "3"), FirstDocument(folder, "ARTRN.DBF", "RECTYP", "9"),
      FirstDocument(folder, "APTRN.DBF", "RECTYP", "3"), FirstDocument(folder, "APTRN.DBF", "RECTYP", "9"), cheque};
  std::map<std::string, std::vector<std::string>> kept;
  for (const std::string& number : spoilt) {
    ASSERT_FALSE(number.empty());
    kept[number] = VoucherLines(folder, number);
    ASSERT_FALSE(kept[number].empty()) << number;
    SpoilVoucher(folder, number);
  }
  ASSERT_NE(TrialBalance(folder), before);

  ASSERT_TRUE(run(kCmdRepost)) << ::testing::PrintToString(boxes.numbers);
  EXPECT_EQ(boxes.numbers, std::vector<int>{});
  for (const std::string& number : spoilt) EXPECT_EQ(VoucherLines(folder, number), kept[number]) << number;
  EXPECT_EQ(TrialBalance(folder), before);
  // And the books compare consistent again.
  boxes.numbers.clear();
  ASSERT_TRUE(run(kCmdCompare));
  EXPECT_EQ(boxes.numbers, std::vector<int>{kMsgConsistent}) << previewText();
}

// The choices are kept from one opening to the next; another company in
// use (the change of company, here to the one company the user may open)
// offers the defaults again: every kind and the working period.
TEST_F(DemoJournalCheck, AChangeOfCompanyOffersTheDefaultsAgain) {
  auto ticked = [](CDataDlg& dlg, const char* kind) {
    auto* box = dlg.findChild<CCheckButton*>(QStringLiteral("ISFLD->") + QLatin1String(kind));
    return box != nullptr && box->GetCheck() != 0;
  };
  auto open = [&](std::function<void(CDataDlg&)> user) {
    qvtest::ModalScript script({[user](QWidget* w) {
      auto* dlg = qobject_cast<CDataDlg*>(w);
      ASSERT_NE(dlg, nullptr) << w->metaObject()->className();
      user(*dlg);
      QTest::mouseClick(dlg->ControlAs<QPushButton>(2), Qt::LeftButton);
    }});
    FindMenuCommand(main->menuBar(), static_cast<int>(kCmdCompare))->trigger();
    return qvtest::WaitFor([&] { return script.done() && main->mdiClient()->subWindowList().isEmpty(); });
  };
  ASSERT_TRUE(open([&](CDataDlg& dlg) {
    QTest::mouseClick(dlg.ControlAs<QPushButton>(7029), Qt::LeftButton);
    qvtest::WaitFor([&] { return !ticked(dlg, "ARIV"); }, 2);
  }));
  bool kept = true;
  ASSERT_TRUE(open([&](CDataDlg& dlg) { kept = !ticked(dlg, "ARIV") && !ticked(dlg, "BKQP"); }));
  EXPECT_TRUE(kept);

  // A second company, so that there is a choice; the user chooses the
  // demonstration company again.
  {
    CQVData db;
    ASSERT_EQ(InitFormDatabase(db, nullptr), 0);
    DATA4* d = UseSCCOMP(db);
    ASSERT_NE(d, nullptr);
    d4blank(d);
    SCCOMP_FLD* f = GetFldSCCOMP(db);
    f4assign(f->compcod, "OTHER");
    f4assign(f->compnam, "Other");
    f4assign(f->datapath, "OTHER");
    ASSERT_EQ(d4append(d), 0);
    CloseFormDatabase(db);
  }
  struct TheDemoAgain : CompanyChooser {
    int choose(const std::vector<CompanyEntry>& companies) override {
      for (size_t i = 0; i < companies.size(); ++i)
        if (companies[i].code != "OTHER") return static_cast<int>(i);
      return -1;
    }
  } chooser;
  SetCompanyChooser(&chooser);
  QAction* change = FindMenuCommand(main->menuBar(), kCommandChangeCompany);
  ASSERT_NE(change, nullptr);
  change->trigger();
  QCoreApplication::processEvents();
  SetCompanyChooser(nullptr);
  EXPECT_EQ(std::string(is_path), install.data());
  std::string from, to;
  bool all = false;
  ASSERT_TRUE(open([&](CDataDlg& dlg) {
    all = ticked(dlg, "ARIV") && ticked(dlg, "BKQP") && ticked(dlg, "STCA") && ticked(dlg, "APAE");
    from = dlg.findChild<CFieldEdit*>("ISFLD->DATE1")->text().toStdString();
    to = dlg.findChild<CFieldEdit*>("ISFLD->DATE2")->text().toStdString();
  }));
  EXPECT_TRUE(all);
  char start[9] = {}, end[9] = {};
  ASSERT_EQ(GetPeriodDates(GetPeriodOfDate(WorkingDate()), start, end), 0);
  EXPECT_EQ(from, Shown(start));
  EXPECT_EQ(to, Shown(end));
}

}  // namespace
