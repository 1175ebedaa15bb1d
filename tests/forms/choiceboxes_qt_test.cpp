// A choice box on screen: its buttons in order with their captions, the
// default one focused, Esc closing it with 0.
#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "base/resources.h"
#include "base/textutil.h"
#include "forms/choiceboxes.h"
#include "shell/msgbox_qt.h"
#include "support/files.h"

namespace {

// The fixture hands the addresses of its own resource set and presenter to global setters, so
// TearDown puts null back before those members are destroyed.
class ChoiceBoxWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string eng = std::string(QV_SOURCE_DIR) + "/lngpack/ENG/";
    for (const char* name : {"strings.txt", "strings-questions.txt"})
      english.Parse(ResourceKind::Strings, qvtest::ReadFile(eng + name), name);
    SetActiveResources(&english);
    SetLanguageDir(QV_SOURCE_DIR "/resources/lang/ENG");
    SetMessagePresenter(&presenter);
  }
  void TearDown() override {
    SetMessagePresenter(nullptr);
    SetLanguageDir(nullptr);
    SetActiveResources(nullptr);
  }
  // Runs ask while the user looks at the box and then does what act says.
  int Run(std::function<int()> ask, std::function<void(CMsgBoxDlg&)> act) {
    // The ask call blocks in the box's modal loop. The zero timer is queued first, so act runs
    // inside that loop, when the box is the active modal widget.
    QTimer::singleShot(0, [act] {
      auto* box = qobject_cast<CMsgBoxDlg*>(QApplication::activeModalWidget());
      ASSERT_NE(box, nullptr);
      // Pending show and focus events are handled first, otherwise act could read the focus before
      // it has settled.
      QCoreApplication::processEvents();
      act(*box);
    });
    return ask();
  }
  ResourceSet english;
  QtMessagePresenter presenter;
};

TEST_F(ChoiceBoxWindowTest, TheDefaultButtonHasTheFocusAndEscAnswersNothing) {
  struct Case {
    const char* name;
    std::function<int()> ask;
    QStringList captions;
    QString focused;
  };
  // An argument of 1 adds the test print button and makes it the default, while 0 leaves two
  // buttons with OK focused.
  const Case cases[] = {
      {"print or test", [] { return AskPrintOrTest(1); }, {"OK", "Cancel", "Test print 1 page"},
       "Test print 1 page"},
      {"print", [] { return AskPrintOrTest(0); }, {"OK", "Cancel"}, "OK"},
      {"link file", [] { return AskReplaceLinkFile(25); }, {"Replace (Don't delete old link file)", "Cancel"},
       "Cancel"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QStringList captions;
    QString focused;
    const int answer = Run(c.ask, [&](CMsgBoxDlg& box) {
      for (QPushButton* b : box.buttons()) captions << b->text();
      if (box.focusWidget() != nullptr)
        if (auto* b = qobject_cast<QPushButton*>(box.focusWidget())) focused = b->text();
      // Escape comes last because it ends the box, so captions and focus must have been read by
      // then.
      QTest::keyClick(&box, Qt::Key_Escape);
    });
    EXPECT_EQ(answer, 0);
    EXPECT_EQ(captions, c.captions);
    EXPECT_EQ(focused, c.focused);
  }
}

TEST_F(ChoiceBoxWindowTest, EnterTakesTheFocusedButton) {
  const int answer = Run([] { return AskPrintOrTest(1); },
                         [](CMsgBoxDlg& box) { QTest::keyClick(&box, Qt::Key_Return); });
  // The third button, focused by default for an argument of 1, answers 3.
  EXPECT_EQ(answer, 3);
}

}  // namespace
