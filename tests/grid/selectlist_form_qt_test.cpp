// F6 on a form's field opens its select list (the department list of the
// demo company's code table); Enter puts the chosen code into the field and
// the record buffer, Esc leaves both as they were.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QTimer>

#include <filesystem>
#include <fstream>
#include <functional>

#include "base/messages.h"
#include "base/textutil.h"
#include "data/recordlock.h"
#include "forms/dataform_qt.h"
#include "forms/fieldedit_qt.h"
#include "grid/gridctrl_qt.h"
#include "grid/selectlist_qt.h"
#include "support/boxes.h"
#include "support/modalboxes_qt.h"
#include "support/installation.h"
#include "support/qt_app.h"
#include "support/tempdir.h"

namespace {

using QuietBoxes = qvtest::ModalBoxes;

using NoLockWait = qvtest::NoLockWait;

// The screen file written below names "isdepsl" in its DEPT line; this table ties that name to the
// department list, and the null pair ends it.
const CallbackEntry kCallbacks[] = {{"isdepsl", &DepartmentSelectList}, {nullptr, nullptr}};

// A form on the small TSTDEPT table, opened through the form's own CODE4 with CODE as its key
// field. The table must already exist on disk when the form is constructed.
class DeptForm : public CDataForm {
 public:
  explicit DeptForm(const std::string& data) {
    formDb.moduleCode = "ISTST";
    table = d4open(&formDb.cb4, (data + "/TSTDEPT").c_str());
    i4open(table, nullptr);
    currentTable = table;
    SetKeyField(d4field(table, "CODE"));
  }
  DATA4* table = nullptr;
};

TEST(SelectListFromForm, F6OnAFieldTakesTheChosenDepartment) {
  qvtest::app();
  qvtest::Installation install;
  ASSERT_TRUE(install.ok());
  qvtest::TempDir lang;
  QuietBoxes boxes;
  NoLockWait noWait;
  SetMessagePresenter(&boxes);
  SetLockWaitPresenter(&noWait);
  SetLanguageDir(lang.path().c_str());
  // Copied to a temporary folder so that the test's own screen file can stand beside them without
  // touching the source tree.
  for (const char* name : {"IS.TXT", "LIB.TXT", "RIVOZUVE.LU"})
    std::filesystem::copy_file(std::string(QV_SOURCE_DIR) + "/resources/lang/ENG/" + name, lang.file(name));
  std::ofstream(lang.file("TSTDEPT.SCN"), std::ios::binary)
      << "[General]\nConfirmToSave=N\n[Field]\nCODE,,,1,,,,,,Code\nDEPT,EditBt,isdepsl,1,,,,,,Department\n";
  {
    // The table is built under a CODE4 of its own, closed and undone before the form opens the
    // same file through another.
    CODE4 cb{};
    code4init(&cb, nullptr, kEngineVersion, kCode4Size);
    static const FIELD4INFO fields[] = {{"CODE", 'C', 6, 0, 0}, {"DEPT", 'C', 4, 0, 0}, {nullptr, 0, 0, 0, 0}};
    static const TAG4INFO tags[] = {{"CODE", "CODE", nullptr, 0, 0}, {nullptr, nullptr, nullptr, 0, 0}};
    DATA4* d = d4create(&cb, (install.data() + "/TSTDEPT").c_str(), fields, tags);
    ASSERT_NE(d, nullptr);
    d4blank(d);
    f4assign(d4field(d, "CODE"), "E1");
    f4assign(d4field(d, "DEPT"), "ACC");
    ASSERT_EQ(d4append(d), 0);
    d4close(d);
    code4initUndo(&cb);
  }
  {
    DeptForm form(install.data());
    ASSERT_TRUE(form.FirstUpdate());
    // The department list reads its rows from this table and chooses nothing while it is not open.
    form.formDb.ISTAB_data = d4open(&form.formDb.cb4, (install.data() + "/ISTAB").c_str());
    ASSERT_NE(form.formDb.ISTAB_data, nullptr);
    i4open(form.formDb.ISTAB_data, nullptr);
    ASSERT_EQ(form.LoadScreen("TSTDEPT", kCallbacks), 2);
    form.show();
    QApplication::setActiveWindow(&form);
    form.RecordEdit();
    ASSERT_EQ(form.GetMode(), 2);
    auto* dept = qobject_cast<CFieldEdit*>(form.FindField("DEPT")->control);
    ASSERT_NE(dept, nullptr);

    // The cases share one record, so their order matters. Enter moves ACC to ADM; Esc, after Down
    // has reached SAL, leaves ADM; the button's list then opens at ADM, and Down and Enter store
    // SAL.
    struct Case {
      Qt::Key key;
      const char* field;
      bool byButton;  // the field's button instead of F6
    } cases[] = {{Qt::Key_Return, "ADM", false}, {Qt::Key_Escape, "ADM", false}, {Qt::Key_Return, "SAL", true}};
    // by type and code: ACC, ADM, SAL, WH
    for (const Case& c : cases) {
      SCOPED_TRACE(c.key);
      std::string opensAt;
      dept->setFocus();
      QCoreApplication::processEvents();
      // The list may open after the events already waiting (the button
      // posts its key): looked for until it shows.
      std::function<void(int)> answer = [&](int tries) {
        CSelectListDlg* list = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
          if (auto* l = qobject_cast<CSelectListDlg*>(w); l && l->isVisible()) list = l;
        if (list == nullptr) {
          // Up to 100 more looks, 10 ms apart, so about a second before the test gives up.
          if (tries > 0)
            QTimer::singleShot(10, [&answer, tries] { answer(tries - 1); });
          else
            ADD_FAILURE() << "no list";
          return;
        }
        // Read before Down moves the focus away from the row the list opened at.
        opensAt = list->Grid()->GetItemText(list->Grid()->GetFocusCell().row, 1);
        QTest::keyClick(list->Grid(), Qt::Key_Down);
        QTest::keyClick(list->Grid(), c.key);
      };
      // Queued before the key or click, because the modal list runs its own event loop and the
      // code after it waits until the list closes.
      QTimer::singleShot(0, [&answer] { answer(100); });
      if (c.byButton) {
        ASSERT_NE(form.FindField("DEPT")->button, nullptr);
        QTest::mouseClick(form.FindField("DEPT")->button, Qt::LeftButton);
      } else {
        QTest::keyClick(dept, Qt::Key_F6);
      }
      // The button's posted key is handled here, so the list may open and be answered inside these
      // calls.
      QCoreApplication::processEvents();
      QCoreApplication::processEvents();
      // The field is four wide and comes back padded: "ADM " must lose its blank before the
      // comparison.
      std::string stored = f4str(d4field(form.table, "DEPT"));
      while (!stored.empty() && stored.back() == ' ') stored.pop_back();
      EXPECT_EQ(stored, c.field);
      if (c.key == Qt::Key_Return) {
        EXPECT_EQ(opensAt.substr(0, 3), c.byButton ? "ADM" : "ACC");  // the field's own code
      }
    }
    EXPECT_EQ(d4recNo(form.formDb.ISTAB_data) > 0, true);
  }
  // The presenters are locals of this test, so the global pointers are cleared before they go; the
  // form, which may use them, was destroyed at the end of the block above.
  SetLanguageDir(nullptr);
  SetLockWaitPresenter(nullptr);
  SetMessagePresenter(nullptr);
}

}  // namespace
