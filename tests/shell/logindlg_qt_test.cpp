// The login dialog of audit mode: its own template in both sets, and the
// picture button that shows the system overview.
#include "shell/logindlg_qt.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include "data/qvdata.h"
#include "shell/picturedlg_qt.h"
#include "shell/resources_qt.h"
#include "support/qt_app.h"

namespace {

TEST(AuditLogin, HasItsOwnTemplateInBothSetsAndShowsTheSystemOverview) {
  qvtest::app();
  for (const char* folder : {"resources/ui/THAI", "lngpack/ENG"}) {
    ResourceSet set;
    ASSERT_TRUE(set.LoadFolder(std::string(QV_SOURCE_DIR) + "/" + folder));
    const DialogTemplate* audit = set.FindDialog(28447);
    ASSERT_NE(audit, nullptr) << folder;
    for (int id : {28418, 28419, 28557, 28558, 28561, 28562, 28563, 1, 2})
      EXPECT_NE(audit->FindControl(id), nullptr) << folder << " " << id;
  }

  InstallBuiltInResources();
  LoginRequest request;
  request.mode = LoginMode::kLogin;
  request.dialogId = 28447;
  LoginDialogLogic logic(qv, request);
  CLoginDlg dialog(logic);
  EXPECT_EQ(dialog.Template().Key(), "28447");
  ASSERT_NE(dialog.userIdEdit(), nullptr);
  ASSERT_NE(dialog.passwordEdit(), nullptr);
  EXPECT_EQ(dialog.passwordEdit()->echoMode(), QLineEdit::Password);

  // The picture button opens the overview over the login; closing it goes
  // back to the login.
  dialog.show();
  bool sawPicture = false;
  QTimer::singleShot(0, [&] {
    if (auto* picture = qobject_cast<CPictureDlg*>(QApplication::activeModalWidget())) {
      sawPicture = true;
      picture->reject();
    }
  });
  QTest::mouseClick(dialog.ControlAs<QPushButton>(28563), Qt::LeftButton);
  EXPECT_TRUE(sawPicture);
  EXPECT_TRUE(dialog.isVisible());
}

}  // namespace
