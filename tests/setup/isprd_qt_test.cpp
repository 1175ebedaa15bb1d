// The period forms typed into as a user would: the calendar laid out from
// the start of the fiscal year, an end date moving the next start, an end
// before its start refused also at the save, the change logged under the
// old range, and locks written at once without a log entry.
#include "setup/isprd_qt.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QTest>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "base/messages.h"
#include "base/textutil.h"
#include "data/company.h"
#include "data/periods.h"
#include "forms/fieldedit_qt.h"
#include "forms/globaltables.h"
#include "forms/sharedcallbacks.h"
#include "frame_fixture.h"
#include "qvdef.h"
#include "shell/resources_qt.h"
#include "support/installation.h"
#include "support/qt_app.h"
#include "support/tempdir.h"

namespace {

// Types into the calendar form and the lock form and checks the outcome in the form's current
// record, in the files on disk and in the program's own period functions. Each test calls show()
// to build and load a form, then RecordEditKey() before changing fields and RecordSave() after.
// stored() and logKeys() open ISPRD and ISLOG in separate database sessions, so they see only what
// has reached the files.
class PeriodFormTest : public qvtest::SetupScreenTest {
 protected:
  void TearDown() override {
    // Members outlive TearDown(), so the forms are released by hand before the base class takes
    // down its part.
    periods.reset();
    locks.reset();
    qvtest::SetupScreenTest::TearDown();
  }
  template <typename Form>
  Form* show(std::unique_ptr<Form>& form, int layout) {
    form = std::make_unique<Form>();
    form->SetTemplateName(std::to_string(layout));
    form->resize(900, 900);
    form->show();
    // A widget gets keyboard focus only in the active window, and type() and the focus check
    // depend on it.
    QApplication::setActiveWindow(form.get());
    // On failure the caller gets null while the pointer still owns the form, so each test checks
    // the result before using it.
    if (!form->InitialUpdate()) return nullptr;
    QCoreApplication::processEvents();
    return form.get();
  }
  static void type(CDataForm& f, const char* name, const char* text) {
    QWidget* e = f.FindField(name)->control;
    e->setFocus();
    QCoreApplication::processEvents();
    if (auto* edit = qobject_cast<CFieldEdit*>(e)) edit->selectAll();
    QTest::keyClick(e, Qt::Key_Home);
    QTest::keyClicks(e, text);
    QTest::keyClick(e, Qt::Key_Return);
    // Handling one event can post another, so a single round might return too early.
    for (int i = 0; i < 4; ++i) QCoreApplication::processEvents();
  }
  static std::string value(CDataForm& f, const char* name) { return f4str(d4field(f.currentTable, name)); }
  std::string stored(const char* name) {
    CODE4 cb{};
    code4init(&cb, nullptr, kEngineVersion, kCode4Size);
    DATA4* d = d4open(&cb, (install.data() + "/ISPRD").c_str());
    std::string v = d != nullptr && d4top(d) == 0 ? f4str(d4field(d, name)) : "<none>";
    code4initUndo(&cb);
    return v;
  }
  // Keys of the log entries with the message.
  std::vector<std::string> logKeys(int msg) {
    CODE4 cb{};
    code4init(&cb, nullptr, kEngineVersion, kCode4Size);
    // EVENT holds the message number less 500, so message 561 is found as 61. A log that cannot be
    // opened gives an empty list.
    std::vector<std::string> keys;
    if (DATA4* log = d4open(&cb, (install.secure() + "/ISLOG").c_str()))
      for (int rc = d4top(log); rc == 0 && !d4eof(log); rc = d4skip(log, 1))
        if (std::atoi(f4str(d4field(log, "EVENT"))) == msg - 500) keys.push_back(f4str(d4field(log, "RECKEY")));
    code4initUndo(&cb);
    return keys;
  }

  std::unique_ptr<CIsprdForm> periods;
  std::unique_ptr<CIsprdLockForm> locks;
};

TEST_F(PeriodFormTest, BothScreensLoadWithoutAWarning) {
  ASSERT_NE(show(periods, 7201), nullptr);
  EXPECT_TRUE(periods->warnings.empty()) << periods->warnings[0];
  EXPECT_EQ(periods->fields.size(), 25u);
  ASSERT_NE(show(locks, 7203), nullptr);
  EXPECT_TRUE(locks->warnings.empty()) << locks->warnings[0];
  EXPECT_EQ(locks->fields.size(), 49u);
}

TEST_F(PeriodFormTest, TheCalendarIsLaidOutEditedAndLoggedUnderItsOldRange) {
  CIsprdForm* form = show(periods, 7201);
  ASSERT_NE(form, nullptr);
  // Read before the edit, because the log entry is keyed by the range that the save replaces.
  const std::string oldStart = stored("BEG1");
  const std::string oldEnd = stored("END12NY");
  form->RecordEditKey();
  ASSERT_EQ(form->GetMode(), 2);
  // Day, month and two-digit Buddhist year: 15 June 2569 is 2026, as 2569 - 543 = 2026.
  type(*form, "BEG1", "150669");
  EXPECT_EQ(value(*form, "BEG1"), "20260615");
  EXPECT_EQ(value(*form, "END1"), "20260630");
  EXPECT_EQ(value(*form, "BEG2"), "20260701");
  // Twelve periods and twelve more of the next year: the first ends in June 2026, so the
  // twenty-fourth ends 23 months later, in May 2028.
  EXPECT_EQ(value(*form, "END12NY"), "20280531");
  form->RecordSave();
  EXPECT_EQ(form->GetMode(), 0);
  EXPECT_EQ(stored("BEG1"), "20260615");
  EXPECT_EQ(stored("END12NY"), "20280531");
  const std::vector<std::string> keys = logKeys(561);
  ASSERT_EQ(keys.size(), 1u);
  // The first 20 characters are "Old" (3), the old start (8), a dash (1) and the old end (8).
  EXPECT_EQ(keys[0].substr(0, 20), "Old" + oldStart + "-" + oldEnd.substr(0, 8));
  // The program's period table follows.
  EXPECT_EQ(GetPeriodOfDate("20260926"), 4);
  // Period 1 runs from 15 to 30 June. July, August and September follow as 2, 3 and 4, which puts
  // 26 September in period 4.
  EXPECT_EQ(GetPeriodOfDate("20260620"), 1);
}

TEST_F(PeriodFormTest, AnEndMovedBeforeItsStartIsNotSaved) {
  CIsprdForm* form = show(periods, 7201);
  ASSERT_NE(form, nullptr);
  form->RecordEditKey();
  type(*form, "BEG1", "010169");
  // Period 1 now ends after period 2 would have ended.
  type(*form, "END1", "050369");
  // Period 2 now starts on 6 March, the day after the new end, but END2 was not moved with it and
  // lies before that start.
  EXPECT_EQ(value(*form, "BEG2"), "20260306");
  boxes.numbers.clear();
  form->RecordSave();
  ASSERT_FALSE(boxes.numbers.empty());
  EXPECT_EQ(boxes.numbers.front(), 17);
  // The refused save leaves the form in edit mode with the focus on the date to correct.
  EXPECT_EQ(form->GetMode(), 2);
  EXPECT_EQ(QApplication::focusWidget(), form->FindField("END2")->control);
  EXPECT_NE(stored("END1"), "20260305");
}

TEST_F(PeriodFormTest, ALockIsWrittenAtOnceWithoutALogEntry) {
  CIsprdLockForm* form = show(locks, 7203);
  ASSERT_NE(form, nullptr);
  const char* start = nullptr;
  char first[9] = {};
  ASSERT_EQ(GetPeriodDates(2, first, nullptr), 0);
  (void)start;
  // Period 2 has to be open at first, or the status of 1 below would prove nothing about this
  // save.
  EXPECT_EQ(GetPeriodStatus(2), 0);
  form->RecordEditKey();
  auto* box = qobject_cast<QAbstractButton*>(form->FindField("LOCK2")->control);
  ASSERT_NE(box, nullptr);
  box->setFocus();
  // Space toggles the focused button, as a user at the keyboard would do it.
  QTest::keyClick(box, Qt::Key_Space);
  QCoreApplication::processEvents();
  form->RecordSave();
  EXPECT_EQ(form->GetMode(), 0);
  EXPECT_EQ(stored("LOCK2"), "Y");
  EXPECT_EQ(GetPeriodStatus(2), 1);
  EXPECT_EQ(v_datprd(std::string(first, 8).c_str()), 0);
  // 561 is the message the calendar test finds logged once after its save.
  EXPECT_TRUE(logKeys(561).empty());
}

}  // namespace
