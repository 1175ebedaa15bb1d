// The brought-forward and billing-slip windows of the customer side and of
// the supplier side, driven alike as a user drives them in the
// demonstration company: a brought-forward invoice added from the toolbar,
// typed in and saved with F9 moves its party's balance by what is still
// open and the period's statistics by the invoice and its paid part; Enter
// saves it only from its header's last field; one cancelled, paid or
// settled is refused as its state says; a new
// slip saved with F9 opens the list of its party's documents at once, and
// those chosen there go onto it with its total signed by kind; a document
// taken off a slip in its rows leaves it with the total following, and the
// slip cancelled from the toolbar frees the rest; F6 on
// a slip's document row, while the rows are edited, lists the card lines
// of that document alone, whether the key comes from the rows or from the
// form around them, and the window stays in the rows.
#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QPointer>
#include <QTimer>
#include <QTest>
#include <QToolButton>
#include <QWindow>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <iterator>
#include <utility>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/textutil.h"
#include "forms/dataform_qt.h"
#include "forms/moduleframe_qt.h"
#include "grid/gridctrl_qt.h"
#include "grid/selectlist_qt.h"
#include "shell/mainframe_qt.h"
#include "support/boxes.h"
#include "support/modalboxes_qt.h"
#include "support/mainwindow_qt.h"
#include "support/modalscript_qt.h"
#include "support/selectlistreader_qt.h"
#include "support/storedrecords.h"

namespace qvtest {

inline void SettleWindows() {
  for (int i = 0; i < 4; ++i) QCoreApplication::processEvents();
}

// A side's brought-forward invoice and the party it books to.
struct BfWindowSide {
  const char* masters;     // the parties' table
  const char* balances;    // their statistics
  const char* partyField;
  const char* party;
  const char* docs;        // the documents' table
  const char* number;      // the new invoice
  const char* invoiced;    // the statistics of the working date's period the invoice
  const char* paid;        // and its paid part move
};

// The window on its menu command: a new invoice from the toolbar's Add,
// its number, party, no VAT, 1,000.00 with 300.00 paid, saved with F9.
template <class Frame>
void RunBfInvoiceTypedInCase(std::unique_ptr<CMainFrame>& main, unsigned command, const std::string& dataFolder,
                             ModalBoxes& boxes, const BfWindowSide& s) {
  auto* frame = OpenFromMenu<Frame>(main, command);
  ASSERT_NE(frame, nullptr);
  CDataForm* form = frame->BfForm();
  EXPECT_FALSE(frame->windowTitle().isEmpty());
  form->UpdateToolbar();
  const auto figure = [&](const char* table, const char* field) {
    double v = -1;
    ForEachStoredRecord(dataFolder + "/" + table, [&](DATA4* d) {
      if (!d4deleted(d) && TrimmedRight(f4str(d4field(d, s.partyField))) == s.party)
        v = std::atof(f4str(d4field(d, field)));
    });
    return v;
  };
  const auto document = [&](const char* field) {
    std::string v = "<none>";
    ForEachStoredRecord(dataFolder + "/" + s.docs, [&](DATA4* d) {
      if (!d4deleted(d) && TrimmedRight(f4str(d4field(d, "DOCNUM"))) == s.number) v = f4str(d4field(d, field));
    });
    return v;
  };
  const double balance = figure(s.masters, "BALANCE");
  const double invoiced = figure(s.balances, s.invoiced);
  const double paid = figure(s.balances, s.paid);
  QWindow* top = main->windowHandle();
  const auto at = [top](QWidget* w) { return top->mapFromGlobal(w->mapToGlobal(w->rect().center())); };
  const auto type = [&](const char* field, const char* text) {
    QWidget* c = form->findChild<QWidget*>(QString::fromLatin1(field));
    ASSERT_NE(c, nullptr) << field;
    QTest::mouseClick(top, Qt::LeftButton, Qt::NoModifier, at(c));
    SettleWindows();
    QTest::keyClick(top, Qt::Key_A, Qt::ControlModifier);
    for (const char* p = text; *p != 0; ++p) QTest::keyClick(top, *p);
    QTest::keyClick(top, Qt::Key_Tab);
    SettleWindows();
  };
  QToolButton* add = frame->ToolBar()->Button(kCmdAdd);
  ASSERT_NE(add, nullptr);
  QTest::mouseClick(top, Qt::LeftButton, Qt::NoModifier, at(add));
  SettleWindows();
  ASSERT_EQ(form->GetMode(), 1);
  type("DOCNUM", s.number);
  type(s.partyField, s.party);
  type("FLGVAT", "0");
  type("AMOUNT", "1000");
  type("PAYAMT", "300");
  boxes.answers[1311] = kButtonOk;  // "Save this record?"
  boxes.numbers.clear();
  QTest::keyClick(top, Qt::Key_F9);
  SettleWindows();
  EXPECT_EQ(form->GetMode(), 0) << ::testing::PrintToString(boxes.numbers);
  EXPECT_DOUBLE_EQ(std::atof(document("NETAMT").c_str()), 1000);
  EXPECT_DOUBLE_EQ(std::atof(document("REMAMT").c_str()), 700);
  // No lines of its own: brought forward.
  EXPECT_EQ(document("NXTSEQ"), " -1");
  EXPECT_DOUBLE_EQ(figure(s.masters, "BALANCE"), balance + 700);
  EXPECT_DOUBLE_EQ(figure(s.balances, s.invoiced), invoiced + 1000);
  EXPECT_DOUBLE_EQ(figure(s.balances, s.paid), paid + 300);
}

// A side's brought-forward header as Enter walks it: the fields Enter only
// leaves, in the screen's order, then the header's last field, from which
// it saves. The paid amount (PAYAMT) is among them.
struct BfEnterSide {
  const char* masters;  // the parties' table
  const char* partyField;
  const char* party;
  const char* docs;     // the documents' table
  const char* number;   // the new invoice
  std::vector<const char*> fields;
};

// A new invoice of 1,000.00 without VAT typed in; then Enter in each field
// in turn, 400.00 typed into the paid amount on the way: only the last
// field's Enter saves, so the paid amount typed after the discount is kept
// and the party's balance grows by the 600.00 still open.
template <class Frame>
void RunBfEnterSavesFromLastFieldCase(std::unique_ptr<CMainFrame>& main, unsigned command,
                                      const std::string& dataFolder, ModalBoxes& boxes, const BfEnterSide& s) {
  auto* frame = OpenFromMenu<Frame>(main, command);
  ASSERT_NE(frame, nullptr);
  CDataForm* form = frame->BfForm();
  form->UpdateToolbar();
  const auto balance = [&] {
    return std::atof(StoredField(dataFolder + "/" + s.masters, s.partyField, s.party, "BALANCE").c_str());
  };
  const auto document = [&](const char* field) {
    return std::atof(StoredField(dataFolder + "/" + s.docs, "DOCNUM", s.number, field).c_str());
  };
  const double before = balance();
  QWindow* top = main->windowHandle();
  const auto at = [top](QWidget* w) { return top->mapFromGlobal(w->mapToGlobal(w->rect().center())); };
  const auto click = [&](const char* field) {
    QWidget* c = form->findChild<QWidget*>(QString::fromLatin1(field));
    if (c == nullptr) return false;
    QTest::mouseClick(top, Qt::LeftButton, Qt::NoModifier, at(c));
    SettleWindows();
    return true;
  };
  const auto typeText = [&](const char* text) {
    QTest::keyClick(top, Qt::Key_A, Qt::ControlModifier);
    for (const char* p = text; *p != 0; ++p) QTest::keyClick(top, *p);
  };
  form->RunCommand(kCmdAdd);
  SettleWindows();
  ASSERT_EQ(form->GetMode(), 1);
  for (const auto& [field, text] : std::vector<std::pair<const char*, const char*>>{
           {"DOCNUM", s.number}, {s.partyField, s.party}, {"FLGVAT", "0"}, {"AMOUNT", "1000"}}) {
    ASSERT_TRUE(click(field)) << field;
    typeText(text);
    QTest::keyClick(top, Qt::Key_Tab);
    SettleWindows();
  }
  boxes.numbers.clear();
  for (size_t i = 0; i < s.fields.size(); ++i) {
    const std::string field = s.fields[i];
    SCOPED_TRACE(field);
    ASSERT_TRUE(click(field.c_str()));
    if (field == "PAYAMT") typeText("400");
    QTest::keyClick(top, Qt::Key_Return);
    SettleWindows();
    if (i + 1 < s.fields.size()) ASSERT_EQ(form->GetMode(), 1) << ::testing::PrintToString(boxes.numbers);
  }
  EXPECT_EQ(form->GetMode(), 0) << ::testing::PrintToString(boxes.numbers);
  EXPECT_NEAR(document("PAYAMT"), 400, 0.001);
  EXPECT_NEAR(document("REMAMT"), 600, 0.001);
  EXPECT_NEAR(balance() - before, 600, 0.001);
}

// A side's brought-forward invoices in the window, and the paying documents'
// items (receipts' or payments') that name one.
struct BfRefusalSide {
  const char* docs;        // the documents' table
  const char* partyField;
  const char* party;
  const char* date;        // the invoices' date
  const char* items;       // the paying documents' items
  const char* paying;      // a paying document's number
  const char* numbers[4];  // four invoices' numbers
};

// From the toolbar: Edit on an invoice cancelled (30) or with something
// paid (4051), Delete on one a paying document names (4081): each refused,
// the invoice kept; Delete on a cancelled one takes it away.
template <class Frame>
void RunBfRefusalCases(std::unique_ptr<CMainFrame>& main, unsigned command, const std::string& dataFolder,
                       ModalBoxes& boxes, const std::function<void(const char*, const std::vector<std::pair<const char*, std::string>>&)>& append,
                       const BfRefusalSide& s) {
  struct Case {
    const char* status;
    const char* paid;
    bool named;  // by a paying document's item
    int command;
    std::vector<int> shown;
    bool gone;
  };
  const Case cases[] = {
      {"C", "0", false, kCmdEdit, {30}, false},
      {"N", "40", false, kCmdEdit, {4051}, false},
      {"N", "0", true, kCmdDelete, {4081}, false},
      {"C", "0", false, kCmdDelete, {}, true},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    append(s.docs, {{"RECTYP", "3"}, {"DOCNUM", s.numbers[i]}, {"DOCDAT", s.date}, {s.partyField, s.party},
                    {"NXTSEQ", " -1"}, {"DOCSTAT", c.status}, {"NETAMT", "100"}, {"PAYAMT", c.paid},
                    {"BILREF", "~"}});
    if (c.named) append(s.items, {{"RCPNUM", s.paying}, {"DOCNUM", s.numbers[i]}});
  }
  auto* frame = OpenFromMenu<Frame>(main, command);
  ASSERT_NE(frame, nullptr);
  CDataForm* form = frame->BfForm();
  QWindow* top = main->windowHandle();
  const auto at = [top](QWidget* w) { return top->mapFromGlobal(w->mapToGlobal(w->rect().center())); };
  const auto onFile = [&](const char* number) {
    bool found = false;
    ForEachStoredRecord(dataFolder + "/" + s.docs, [&](DATA4* d) {
      if (!d4deleted(d) && TrimmedRight(f4str(d4field(d, "DOCNUM"))) == number) found = true;
    });
    return found;
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(s.numbers[i]);
    ASSERT_EQ(d4seek(form->currentTable, (std::string("3") + s.numbers[i]).c_str()), 0);
    form->ShowRecord();
    form->UpdateToolbar();
    SettleWindows();
    boxes.numbers.clear();
    boxes.answers[1313] = kButtonOk;  // "Delete this record?"
    QToolButton* b = frame->ToolBar()->Button(c.command);
    ASSERT_NE(b, nullptr);
    ASSERT_TRUE(b->isEnabled());
    QTest::mouseClick(top, Qt::LeftButton, Qt::NoModifier, at(b));
    SettleWindows();
    if (form->GetMode() != 0) form->RunCommand(kCmdCancel);
    SettleWindows();
    std::vector<int> shown;
    for (int n : boxes.numbers)
      if (n != 1313) shown.push_back(n);
    EXPECT_EQ(shown, c.shown);
    EXPECT_EQ(onFile(s.numbers[i]), !c.gone);
  }
}

// A side's new slip and the documents its party has open on no slip.
struct NewSlipSide {
  const char* slips;       // the slips' table
  const char* docs;        // the documents' table
  const char* partyField;
  const char* party;
  std::vector<const char*> documents;  // each chosen in the list
  const char* series;      // of the slip's number
  const char* total;       // the slip's total as stored
};

// In the slip window: Add from the toolbar, the party typed, F9; the list
// opens at once, Enter chooses each document, OK puts them on the slip.
inline void RunNewSlipPicksCase(std::unique_ptr<CMainFrame>& main, CModuleFrame* frame, CDataForm* form,
                                const std::string& dataFolder, ModalBoxes& boxes, const NewSlipSide& s) {
  form->UpdateToolbar();
  QWindow* top = main->windowHandle();
  const auto at = [top](QWidget* w) { return top->mapFromGlobal(w->mapToGlobal(w->rect().center())); };
  QToolButton* add = frame->ToolBar()->Button(kCmdAdd);
  ASSERT_NE(add, nullptr);
  QTest::mouseClick(top, Qt::LeftButton, Qt::NoModifier, at(add));
  SettleWindows();
  ASSERT_EQ(form->GetMode(), 1);
  QWidget* party = form->findChild<QWidget*>(QString::fromLatin1(s.partyField));
  ASSERT_NE(party, nullptr);
  QTest::mouseClick(top, Qt::LeftButton, Qt::NoModifier, at(party));
  SettleWindows();
  for (const char* p = s.party; *p != 0; ++p) QTest::keyClick(top, *p);
  QTest::keyClick(top, Qt::Key_Tab);
  SettleWindows();
  boxes.answers[1311] = kButtonOk;  // "Save this record?"
  boxes.numbers.clear();
  const int chosen = static_cast<int>(s.documents.size());
  int step = 0, lists = 0;
  QTimer driver;
  QWidget* last = nullptr;
  int same = 0;
  QObject::connect(&driver, &QTimer::timeout, [&] {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal == nullptr) return;
    if (modal == last && ++same < 10) return;
    if (modal != last) ++lists;
    last = modal;
    same = 0;
    QPointer<QWidget> target(modal);
    QTimer::singleShot(0, [target, &step, chosen] {
      auto* list = qobject_cast<CMultiSelectDlg*>(target.data());
      if (list == nullptr) return;
      if (step < chosen) {
        QTest::keyClick(list->Grid(), Qt::Key_Return);
      } else if (step == chosen) {
        EXPECT_EQ(list->ItemCount(), chosen);
        QTest::mouseClick(qobject_cast<QAbstractButton*>(list->Control(1)), Qt::LeftButton);
      } else {
        QMetaObject::invokeMethod(list, "reject", Qt::QueuedConnection);
      }
      ++step;
    });
  });
  driver.start(30);
  QTest::keyClick(top, Qt::Key_F9);
  WaitFor([&] { return step > chosen && QApplication::activeModalWidget() == nullptr; });
  SettleWindows();
  driver.stop();
  EXPECT_EQ(lists, 1) << ::testing::PrintToString(boxes.numbers);
  EXPECT_EQ(form->GetMode(), 0) << ::testing::PrintToString(boxes.numbers);
  const std::string slip = TrimmedRight(f4str(d4field(form->currentTable, "BILNUM")));
  EXPECT_EQ(slip.substr(0, 2), s.series) << slip;
  const auto stored = [&](const char* table, const char* keyField, const std::string& key, const char* field) {
    std::string v = "<none>";
    ForEachStoredRecord(dataFolder + "/" + table, [&](DATA4* d) {
      if (!d4deleted(d) && TrimmedRight(f4str(d4field(d, keyField))) == key) v = Trimmed(f4str(d4field(d, field)));
    });
    return v;
  };
  EXPECT_EQ(stored(s.slips, "BILNUM", slip, "NETAMT"), s.total);
  EXPECT_EQ(stored(s.slips, "BILNUM", slip, s.partyField), s.party);
  for (const char* doc : s.documents) EXPECT_EQ(stored(s.docs, "DOCNUM", doc, "BILREF"), slip) << doc;
}

// A slip on file with two documents on it, and what taking the first off
// leaves.
struct SlipTakeOffSide {
  const char* slips;     // the slips' table
  const char* docs;      // the documents' table
  const char* slip;      // the slip's number, current in the window
  const char* takenOff;  // the document taken off
  const char* kept;      // the one left on it
  const char* total;     // the slip's total after, as stored
  int editRows;          // the toolbar's command that edits the rows
  int grid;              // the rows' grid
};

// Its rows edited from the toolbar, the first document's row removed, the
// rows left with Esc; then Cancel document (53515) from the toolbar, the
// question (617) answered OK.
inline void RunSlipTakeOffAndCancelCase(std::unique_ptr<CMainFrame>& main, CModuleFrame* frame, CDataForm* form,
                                        const std::string& dataFolder, ModalBoxes& boxes,
                                        const SlipTakeOffSide& s) {
  QWindow* top = main->windowHandle();
  const auto at = [top](QWidget* w) { return top->mapFromGlobal(w->mapToGlobal(w->rect().center())); };
  const auto click = [&](int command) {
    QToolButton* b = frame->ToolBar()->Button(command);
    ASSERT_NE(b, nullptr) << command;
    ASSERT_TRUE(b->isEnabled()) << command;
    QTest::mouseClick(top, Qt::LeftButton, Qt::NoModifier, at(b));
    SettleWindows();
  };
  const auto stored = [&](const char* table, const char* keyField, const std::string& key, const char* field) {
    std::string v = "<none>";
    ForEachStoredRecord(dataFolder + "/" + table, [&](DATA4* d) {
      if (!d4deleted(d) && TrimmedRight(f4str(d4field(d, keyField))) == key) v = Trimmed(f4str(d4field(d, field)));
    });
    return v;
  };
  ASSERT_EQ(d4seek(form->currentTable, s.slip), 0);
  form->ShowRecord();
  form->UpdateToolbar();
  SettleWindows();
  click(s.editRows);
  ASSERT_EQ(form->GetMode(), 2);
  CGridCtrl* rows = form->Grid(s.grid)->Ctrl();
  int row = -1;
  for (int r = 0; r < rows->GetRowCount() && row < 0; ++r)
    for (int c = 0; c < rows->GetColumnCount(); ++c)
      if (Trimmed(rows->GetItemText(r, c)) == s.takenOff) row = r;
  ASSERT_GE(row, 0);
  rows->SetFocusCell(row, rows->GetFocusCell().col >= 0 ? rows->GetFocusCell().col : 0);
  boxes.numbers.clear();
  QTest::keyClick(rows, Qt::Key_F15);
  SettleWindows();
  for (int i = 0; i < 3 && form->GetMode() != 0; ++i) {
    QTest::keyClick(rows->EditorWindow() != nullptr ? rows->EditorWindow() : form->Grid(s.grid)->Window(),
                    Qt::Key_Escape);
    SettleWindows();
  }
  EXPECT_EQ(form->GetMode(), 0) << ::testing::PrintToString(boxes.numbers);
  EXPECT_EQ(stored(s.docs, "DOCNUM", s.takenOff, "BILREF"), "~");
  EXPECT_EQ(stored(s.docs, "DOCNUM", s.kept, "BILREF"), s.slip);
  EXPECT_EQ(stored(s.slips, "BILNUM", s.slip, "NETAMT"), s.total);

  boxes.answers[0] = kButtonOk;
  boxes.answers[617] = kButtonOk;  // "Cancel this document?"
  click(kCmdCancelDocument);
  EXPECT_EQ(stored(s.slips, "BILNUM", s.slip, "DOCSTAT"), "C");
  EXPECT_EQ(stored(s.docs, "DOCNUM", s.kept, "BILREF"), "~");
  EXPECT_EQ(form->GetMode(), 0);
}

// The slip current in form, in frame: its rows edited (command editRows),
// F6 on each document's row in turn, sent to the main window as the window
// system sends it while the rows or the form have the focus. documents:
// each document on the slip with its number of card lines.
inline void RunSlipRowF6Cases(CMainFrame* main, CModuleFrame* frame, CDataForm* form, int editRows, int grid,
                              const std::map<std::string, int>& documents) {
  frame->OnFrameCommand(editRows);
  SettleWindows();
  ASSERT_EQ(form->GetMode(), 2);
  ASSERT_NE(form->Grid(grid), nullptr);
  CGridCtrl* rows = form->Grid(grid)->Ctrl();
  for (const auto& [number, count] : documents) {
    for (bool fromRows : {true, false}) {
      SCOPED_TRACE(number + (fromRows ? " from the rows" : " from the form"));
      int row = -1;
      for (int r = 0; r < rows->GetRowCount() && row < 0; ++r)
        for (int c = 0; c < rows->GetColumnCount(); ++c)
          if (Trimmed(rows->GetItemText(r, c)) == number) row = r;
      ASSERT_GE(row, 0);
      rows->SetFocusCell(row, rows->GetFocusCell().col >= 0 ? rows->GetFocusCell().col : 0);
      SelectListReader reader(2, Qt::Key_Escape);
      QApplication::setActiveWindow(main);
      if (fromRows)
        rows->setFocus();
      else
        form->setFocus();
      SettleWindows();
      QTest::keyClick(main->windowHandle(), Qt::Key_F6);
      reader.wait();
      reader.stop();
      SettleWindows();
      ASSERT_TRUE(reader.shown);
      EXPECT_EQ(reader.listed, std::vector<std::string>(static_cast<size_t>(count), number));
      EXPECT_EQ(form->GetMode(), 2);
    }
  }
  for (int i = 0; i < 3 && form->GetMode() != 0; ++i) {
    QTest::keyClick(rows->EditorWindow() != nullptr ? rows->EditorWindow() : form->Grid(grid)->Window(),
                    Qt::Key_Escape);
    SettleWindows();
  }
}

}  // namespace qvtest
