// The printing rules the sales and purchase document windows keep alike, as
// cases each side runs with its own documents and commands: the Print
// button's menu is the kind's and form 1 prints the document on show to the
// preview, which may only show it under the type's print control; a
// document that is not complete never reaches paper and is never stamped;
// each print under print control is counted, a re-print logged with its
// copy number; a print key prints its form only where the kind has it.
// Where the sides differ, the difference is a member of DocPrintSide.
#pragma once

#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QToolButton>
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "base/textutil.h"
#include "shell/toolbar_qt.h"
#include "support/docprint_fixture.h"

namespace qvtest {

// One side's documents for the shared cases: the fixture has put them on
// file in the series of the kind with nine print forms.
struct DocPrintSide {
  unsigned nineForms = 0;           // that kind's menu command
  const char* type = "";            // its record type
  const char* series = "";          // its document type
  int firstForm = 0;                // the print command of its form 1
  const char* printed = "";         // a complete document
  const char* other = "";           // another complete one
  const char* incomplete = "";      // status 'I'
  const char* overLimit = nullptr;  // status 'O' (over the credit limit); none on a side without limits
  const char* partyField = "";      // the party code form 1 shows
  std::vector<const char*> shows;   // and what else it shows of printed
};

// A print key on a kind's window.
struct DocPrintKeyCase {
  const char* name;
  unsigned frame;                 // the kind's menu command
  const char* document;           // shown first (type and number); null: none
  Qt::Key key;                    // with Alt
  const char* shipped = nullptr;  // a shipped template copied in as the user's form
  const char* userForm = nullptr;
  std::vector<const char*> shows = {};  // empty: nothing printed and nothing said
};

template <class Frame>
class DocumentPrintCases : public DocumentPrintTest<Frame> {
 protected:
  using Base = DocumentPrintTest<Frame>;
  using Form = typename Base::Form;
  using Base::Base;

  std::string keyOf(const DocPrintSide& s, const char* number) { return std::string(s.type) + number; }
  void printShown(Form* form, const DocPrintSide& s) {
    form->OnPrintCommand(s.firstForm);
    this->Settle();
  }

  // The menu, form 1 to the preview, the preview under print control.
  void RunPrintMenuCase(const DocPrintSide& s) {
    Frame* frame = this->open(s.nineForms);
    ASSERT_NE(frame, nullptr);
    Form* form = frame->DocForm();
    QToolButton* print = frame->ToolBar()->Button(kCmdPrint);
    ASSERT_NE(print, nullptr);
    ASSERT_NE(print->menu(), nullptr);
    emit print->menu()->aboutToShow();
    std::vector<QAction*> items;
    for (QAction* a : print->menu()->actions())
      if (!a->isSeparator()) items.push_back(a);
    // Nine forms, then the test form's commands.
    ASSERT_EQ(items.size(), 17u);
    for (int n = 1; n <= 10; ++n) EXPECT_EQ(MenuCommand(items[static_cast<size_t>(n - 1)]), s.firstForm + n - 1) << n;

    this->show(form, keyOf(s, s.printed).c_str());
    emit print->menu()->triggered(items[0]);
    this->Settle();
    ASSERT_EQ(this->previews.size(), 1u) << ::testing::PrintToString(this->boxes.numbers);
    EXPECT_EQ(this->mayPrint, std::vector<int>{1});
    std::vector<std::string> shown(s.shows.begin(), s.shows.end());
    shown.push_back(s.printed);
    shown.push_back(Trimmed(this->stored(s.printed, s.partyField)));
    for (const std::string& text : shown)
      EXPECT_NE(this->previews[0].find(text), std::string::npos) << text << "\n" << this->previews[0];
    // Only the document on show.
    EXPECT_EQ(this->previews[0].find(s.other), std::string::npos) << this->previews[0];

    this->setPrintControl(form, s.series, "1");
    this->key(Qt::Key_P, Qt::AltModifier);
    ASSERT_EQ(this->mayPrint.size(), 2u) << ::testing::PrintToString(this->boxes.numbers);
    EXPECT_EQ(this->mayPrint[1], 0);
  }

  // Documents that may not be printed: refused at once (incomplete), or
  // shown in a preview that may not print and refused at the printer (over
  // the limit); never stamped.
  void RunNotPrintedCases(const DocPrintSide& s) {
    Frame* frame = this->open(s.nineForms);
    ASSERT_NE(frame, nullptr);
    Form* form = frame->DocForm();
    struct Case {
      const char* name;
      const char* number;
      int output;          // 1 the preview, 2 the printer
      bool refusedAtOnce;  // 4239 alone, before any output
      int mayPrint;        // the preview's
    };
    std::vector<Case> cases = {{"incomplete, to the preview", s.incomplete, 1, true, 0},
                               {"incomplete, to the printer", s.incomplete, 2, true, 0}};
    if (s.overLimit != nullptr) {
      cases.push_back({"over the limit, to the preview", s.overLimit, 1, false, 0});
      cases.push_back({"over the limit, to the printer", s.overLimit, 2, false, 0});
    }
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      this->show(form, keyOf(s, c.number).c_str());
      SetReportDialogs(c.output == 1 ? &toPreview_ : &toPrinter_);
      this->previews.clear();
      this->mayPrint.clear();
      this->printed.clear();
      this->boxes.numbers.clear();
      printShown(form, s);
      if (c.refusedAtOnce) {
        EXPECT_TRUE(this->previews.empty());
        EXPECT_EQ(this->boxes.numbers, std::vector<int>{kMsgNotPrintable});
      } else if (c.output == 1) {
        EXPECT_EQ(this->mayPrint, std::vector<int>{c.mayPrint});
      } else {
        EXPECT_NE(std::find(this->boxes.numbers.begin(), this->boxes.numbers.end(), kMsgNotPrintable),
                  this->boxes.numbers.end())
            << ::testing::PrintToString(this->boxes.numbers);
      }
      EXPECT_EQ(this->printed.find(c.number), std::string::npos);
      EXPECT_EQ(this->printCount(c.number), 0);
    }
  }

  // Printed again and again under print control: each print counted and
  // stamped with the user; the first is not logged as a re-print, each
  // later one is, with its copy number. The other document is untouched.
  void RunReprintCases(const DocPrintSide& s) {
    Frame* frame = this->open(s.nineForms);
    ASSERT_NE(frame, nullptr);
    Form* form = frame->DocForm();
    this->setPrintControl(form, s.series, "1");
    SetReportDialogs(&toPrinter_);
    for (int copy = 1; copy <= 3; ++copy) {
      SCOPED_TRACE("copy " + std::to_string(copy));
      this->show(form, keyOf(s, s.printed).c_str());
      this->printed.clear();
      printShown(form, s);
      EXPECT_NE(this->printed.find(s.printed), std::string::npos) << ::testing::PrintToString(this->boxes.numbers);
      EXPECT_EQ(this->printCount(s.printed), copy);
      EXPECT_EQ(Trimmed(this->stored(s.printed, "USERPRN")), "ADMIN");
      const std::vector<std::string> reprints = this->logged("57");
      ASSERT_EQ(reprints.size(), static_cast<size_t>(copy - 1));
      if (copy > 1) {
        EXPECT_NE(reprints.back().find(s.printed), std::string::npos) << reprints.back();
        EXPECT_NE(reprints.back().find("copy " + std::to_string(copy)), std::string::npos) << reprints.back();
      }
    }
    EXPECT_EQ(this->printCount(s.other), 0);
  }

  void RunPrintKeyCases(const std::vector<DocPrintKeyCase>& cases) {
    for (const DocPrintKeyCase& c : cases) {
      SCOPED_TRACE(c.name);
      if (c.shipped != nullptr)
        std::filesystem::copy_file(std::string(QV_SOURCE_DIR) + "/resources/lang/ENG/" + c.shipped,
                                   this->install.data() + "/" + c.userForm,
                                   std::filesystem::copy_options::overwrite_existing);
      Frame* frame = this->open(c.frame);
      ASSERT_NE(frame, nullptr);
      if (c.document != nullptr) this->show(frame->DocForm(), c.document);
      this->previews.clear();
      this->boxes.numbers.clear();
      this->key(c.key, Qt::AltModifier);
      if (c.shows.empty()) {
        EXPECT_TRUE(this->previews.empty());
        EXPECT_TRUE(this->boxes.numbers.empty()) << ::testing::PrintToString(this->boxes.numbers);
        continue;
      }
      ASSERT_EQ(this->previews.size(), 1u) << ::testing::PrintToString(this->boxes.numbers);
      for (const char* text : c.shows)
        EXPECT_NE(this->previews[0].find(text), std::string::npos) << text << "\n" << this->previews[0];
    }
  }

 private:
  static constexpr int kMsgNotPrintable = 4239;
  ChosenOutput toPreview_{1};
  ChosenOutput toPrinter_{2};
};

}  // namespace qvtest
