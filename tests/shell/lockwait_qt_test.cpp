// The lock-wait window on the offscreen platform: placed at the bottom
// centre of its form, and shown while another process holds the record,
// until the user cancels or the other side lets go.
#include "shell/lockwait_qt.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>
#include <set>

#include "shell/resources_qt.h"
#include "support/engine_fixture.h"
#include "support/qt_app.h"

namespace {

using qvtest::EngineTest;

QRect globalArea(QWidget* w) { return QRect(w->mapToGlobal(QPoint(0, 0)), w->size()); }

void expectBottomCentre(CLockWaitDlg& dlg, QWidget& owner) {
  QRect form = globalArea(&owner);
  QRect window = dlg.geometry();
  EXPECT_EQ(window.bottom(), form.bottom());
  EXPECT_LE(std::abs(window.center().x() - form.center().x()), 1);
}

// The labels are those of the window's dialog in the active language: a
// Thai user reads Thai, an English one English.
TEST(LockWaitWindow, LabelsComeFromTheDialogOfTheUsersLanguage) {
  qvtest::app();
  auto labels = [](const CLockWaitDlg& dlg) {
    std::set<QString> texts;
    for (QLabel* label : dlg.findChildren<QLabel*>())
      if (!label->text().isEmpty()) texts.insert(label->text());
    texts.insert(dlg.cancelButton()->text());
    return texts;
  };
  InstallBuiltInResources();
  {
    CLockWaitDlg dlg;
    EXPECT_EQ(labels(dlg), (std::set<QString>{"ผู้ใช้อื่นกำลังใช้ระเบียนนี้อยู่", "แฟ้ม", "ระเบียน",
                                              "กำลังลองล็อกซ้ำ...", "ยกเลิก"}));
  }
  ResourceSet english;
  english.Parse(ResourceKind::Dialogs,
                "dialog 28432\n  font \"Tahoma\" 8\n  size 202 107\n"
                "  static - \"Use by other user\" 8 6 186 10 center\n  static - \"File\" 12 24 44 10\n"
                "  static 28424 \"\" 61 23 128 10\n  static - \"Record\" 12 42 44 10\n"
                "  static 28425 \"\" 61 41 64 10\n  static - \"Retry Lock...\" 12 60 44 10\n"
                "  static 28426 \"\" 61 59 44 10\n  button 2 \"Cancel\" 76 82 50 16\nend\n",
                "dialogs.txt");
  ASSERT_TRUE(english.Errors().empty());
  SetActiveResources(&english);
  {
    CLockWaitDlg dlg;
    EXPECT_EQ(labels(dlg), (std::set<QString>{"Use by other user", "File", "Record", "Retry Lock...", "Cancel"}));
    dlg.SetLockInfo("ARMAS", 7);
    EXPECT_EQ(dlg.aliasField()->text(), "ARMAS");
  }
  InstallBuiltInResources();
}

TEST(LockWaitWindow, SitsAtTheBottomCentreOfItsFormAndFollowsIt) {
  qvtest::app();
  QWidget form;
  form.setGeometry(100, 80, 640, 420);
  form.show();
  CLockWaitDlg dlg;
  EXPECT_TRUE(dlg.windowFlags() & Qt::FramelessWindowHint);
  dlg.open(&form, "ARMAS", 12);
  ASSERT_TRUE(dlg.isVisible());
  EXPECT_EQ(dlg.aliasField()->text(), "ARMAS");
  EXPECT_EQ(dlg.recordField()->text(), "12");
  EXPECT_EQ(dlg.palette().color(QPalette::Window), QColor(201, 232, 231));
  EXPECT_EQ(dlg.aliasField()->palette().color(QPalette::Window),
            QApplication::palette().color(QPalette::Base));
  expectBottomCentre(dlg, form);

  form.move(300, 200);
  QCoreApplication::processEvents();
  expectBottomCentre(dlg, form);
  form.resize(500, 300);
  QCoreApplication::processEvents();
  expectBottomCentre(dlg, form);

  dlg.nextAttempt(0);
  EXPECT_EQ(dlg.countField()->text(), "0");
  dlg.nextAttempt(1);
  EXPECT_EQ(dlg.countField()->text(), "1");
  EXPECT_FALSE(dlg.isCancelled());
  QTest::mouseClick(dlg.cancelButton(), Qt::LeftButton);
  EXPECT_TRUE(dlg.isVisible());  // open until the loop ends
  EXPECT_TRUE(dlg.isCancelled());
  EXPECT_FALSE(dlg.isCancelled());  // cleared by reading
  dlg.close();
  EXPECT_FALSE(dlg.isVisible());

  // A form closed while its window is up leaves nothing dangling.
  auto* gone = new QWidget;
  gone->setGeometry(0, 0, 300, 300);
  gone->show();
  dlg.open(gone, "ARMAS", 1);
  delete gone;
  dlg.PlaceOnOwner();
  dlg.close();
}

// Another process holding a record lock of the table until told to go.
class LockHolder {
 public:
  LockHolder(const std::string& table, long rec) {
    if (pipe(toChild_) != 0 || pipe(fromChild_) != 0) return;
    pid_ = fork();
    if (pid_ == 0) runChild(table, rec);
    close(toChild_[0]);
    close(fromChild_[1]);
    char c = 0;
    locked_ = read(fromChild_[0], &c, 1) == 1 && c == 'L';
  }
  ~LockHolder() {
    tell('Q');
    close(toChild_[1]);
    close(fromChild_[0]);
    if (pid_ > 0) waitpid(pid_, nullptr, 0);
  }
  bool locked() const { return locked_; }
  // 'W': write "CHILD" into the record, then let go; 'Q': let go.
  void tell(char c) {
    if (!told_ && pid_ > 0) told_ = write(toChild_[1], &c, 1) == 1;
  }

 private:
  [[noreturn]] void runChild(const std::string& table, long rec) {
    close(toChild_[1]);
    close(fromChild_[0]);
    CODE4 cb{};
    int status = 1;
    if (code4init(&cb, nullptr, kEngineVersion, kCode4Size) == 0) {
      cb.lockAttempts = 1;
      DATA4* d = d4open(&cb, table.c_str());
      if (d && d4go(d, rec) == 0 && d4lock(d, rec) == 0 && write(fromChild_[1], "L", 1) == 1) {
        char c = 0;
        if (read(toChild_[0], &c, 1) == 1 && c == 'W') {
          f4assign(d4field(d, "CODE"), "CHILD");
          d4write(d, rec, 0);
        }
        d4unlock(d);
        status = 0;
      }
      code4initUndo(&cb);
    }
    _exit(status);
  }

  int toChild_[2] = {-1, -1};
  int fromChild_[2] = {-1, -1};
  pid_t pid_ = -1;
  bool locked_ = false;
  bool told_ = false;
};

class LockWaitTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    qvtest::app();
    static const FIELD4INFO fields[] = {{"CODE", 'C', 8, 0, 0}, {nullptr, 0, 0, 0, 0}};
    d = d4create(&cb, dir.file("STOCK.DBF").c_str(), fields, nullptr);
    ASSERT_NE(d, nullptr);
    for (const char* code : {"A", "B"}) {
      d4blank(d);
      f4assign(d4field(d, "CODE"), code);
      ASSERT_EQ(d4append(d), 0);
    }
    ASSERT_EQ(d4go(d, 2), 0);
    form.setGeometry(50, 50, 600, 400);
    form.show();
    c4setHWnd(&cb, &form);
    SetLockWaitPresenter(&dlg);
  }
  void TearDown() override {
    SetLockWaitPresenter(nullptr);
    EngineTest::TearDown();
  }

  // Runs the user's side while the wait pumps events: called with the
  // count the window shows, once the window is up.
  void whileWaiting(std::function<void(int shown)> user) {
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [this, user] {
      if (!dlg.isVisible() || dlg.countField()->text().isEmpty()) return;
      int shown = dlg.countField()->text().toInt();
      counts.insert(shown);
      if (dlg.geometry().bottom() == globalArea(&form).bottom()) placed = true;
      user(shown);
    });
    poll.start();
  }

  std::string code() {
    std::string s = f4str(d4field(d, "CODE"));
    return s.substr(0, s.find(' '));
  }

  DATA4* d = nullptr;
  QWidget form;
  CLockWaitDlg dlg;
  QTimer poll;
  std::set<int> counts;
  bool placed = false;
};

TEST_F(LockWaitTest, CancelGivesUpTheWait) {
  LockHolder holder(dir.file("STOCK.DBF"), 2);
  ASSERT_TRUE(holder.locked());
  whileWaiting([this](int shown) {
    if (shown == 2) QTest::mouseClick(dlg.cancelButton(), Qt::LeftButton);
  });
  EXPECT_EQ(LockRecord(d, 0), r4locked);
  poll.stop();
  EXPECT_FALSE(dlg.isVisible());
  EXPECT_TRUE(placed);
  // The count climbs to 2, where Cancel ends the wait: no attempt after it.
  // (A loaded machine may let a poll miss an earlier count.)
  ASSERT_FALSE(counts.empty());
  EXPECT_EQ(*counts.rbegin(), 2);
  EXPECT_EQ(d4lockTest(d, 2), 0);
  EXPECT_EQ(code(), "B");
}

TEST_F(LockWaitTest, TheWaitEndsWhenTheOtherSideLetsGo) {
  LockHolder holder(dir.file("STOCK.DBF"), 2);
  ASSERT_TRUE(holder.locked());
  whileWaiting([&holder](int shown) {
    if (shown >= 1) holder.tell('W');
  });
  EXPECT_EQ(LockRecord(d, 0), 0);
  poll.stop();
  EXPECT_FALSE(dlg.isVisible());
  EXPECT_TRUE(counts.count(1));
  EXPECT_EQ(d4lockTest(d, 2), 1);
  EXPECT_EQ(code(), "CHILD");  // what the other side wrote
}

// A command waiting for a lock lets events run, but a user's click, key,
// shortcut or close box in another window starts nothing inside it (a Save
// pressed elsewhere would join the waiting save); the window's Cancel still
// works, and once the wait ends the other window takes input again.
TEST_F(LockWaitTest, NoOtherWindowTakesInputWhileTheWaitRuns) {
  auto* save = new QPushButton(QStringLiteral("Save"), &form);
  save->setGeometry(10, 10, 80, 24);
  save->show();
  auto* field = new QLineEdit(&form);
  field->setGeometry(10, 50, 200, 24);
  field->show();
  auto* saveKey = new QAction(&form);
  saveKey->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
  form.addAction(saveKey);
  int saves = 0;
  QObject::connect(save, &QPushButton::clicked, [&saves] { ++saves; });
  QObject::connect(saveKey, &QAction::triggered, [&saves] { ++saves; });
  form.activateWindow();
  field->setFocus();
  bool closed = true;
  LockHolder holder(dir.file("STOCK.DBF"), 2);
  ASSERT_TRUE(holder.locked());
  whileWaiting([&](int shown) {
    if (shown == 1) {
      QTest::mouseClick(save, Qt::LeftButton);
      QTest::keyClick(field, Qt::Key_S, Qt::ControlModifier);
      QTest::keyClicks(field, QStringLiteral("typed"));
      closed = form.close();
    }
    if (shown == 2) QTest::mouseClick(dlg.cancelButton(), Qt::LeftButton);
  });
  EXPECT_EQ(LockRecord(d, 0), r4locked);
  poll.stop();
  ASSERT_TRUE(counts.count(1));
  EXPECT_EQ(saves, 0);
  EXPECT_EQ(field->text(), QString());
  EXPECT_FALSE(closed);
  EXPECT_TRUE(form.isVisible());
  QTest::mouseClick(save, Qt::LeftButton);
  QTest::keyClicks(field, QStringLiteral("after"));
  EXPECT_EQ(saves, 1);
  EXPECT_EQ(field->text(), QStringLiteral("after"));
}

}  // namespace
