// The walk through the windows of the menu, shared by the window census
// and the help-at-the-field test: the program's parts installed over the
// set-up fixture, a language folder as installed with its supervisor
// logged in, and a main window of 1024 x 768 whose menu commands open the
// windows as a user opens them.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <string>

#include "app/startup.h"
#include "base/cp874literal.h"
#include "base/textutil.h"
#include "forms/fieldedit_qt.h"
#include "forms/subscreen_qt.h"
#include "qvtable_scuser.h"
#include "report/menutree_qt.h"
#include "report/reportwindow.h"
#include "report/selectprinter_qt.h"
#include "setup/frame_fixture.h"
#include "shell/helpviewer_qt.h"
#include "shell/launcher_qt.h"
#include "shell/mainframe_qt.h"
#include "shell/msgbox_qt.h"
#include "shell/rights.h"
#include "shell/uitext_qt.h"
#include "app/demo_company.h"
#include "support/supervisor.h"

namespace qvtest {

// Commands registered as frames that ask a range, run and close: no window
// stays to be looked at (the stock file runs, the year end and the clearing
// are measured by the census while their questions are up or they run). The transfer merge first asks for YES and a
// transfer file (its window is measured in the maintenance tests). The
// count worksheet and the count posting (45436, 45431) are measured in
// the stock tests.
inline bool RunsAndCloses(unsigned command) {
  return command == 45426 || command == 45427 || command == 45424 || command == 45067 || command == 45065 ||
         command == 45442 || command == 45443 || command == 45413 || command == 45391 || command == 45531 ||
         command == 53626 || command == 45546 || (command >= 45534 && command <= 45543) || command == 45436 ||
         command == 45431;
}

// Windows the menu does not list, opened from the report window's tree:
// the key of their row.
inline const std::map<unsigned, const char*>& OpenedFromTheReportTree() {
  static const std::map<unsigned, const char*> windows = {
      {kCmdUserReportGenerator, QV_CP874("ร/ง92")},
  };
  return windows;
}

inline std::string ReadWholeFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A window that asks its scope when it opens (the tax registers' month and
// form type) gets the offered values confirmed, as a user pressing OK; a
// blank form type gets the company's PND.53.
class AnswerOpeningPrompts {
 public:
  // look, when given, sees each prompt once before it is answered.
  explicit AnswerOpeningPrompts(std::function<void(CDataDlg*)> look = nullptr) : look_(std::move(look)) {
    current_ = this;
    QObject::connect(&poll_, &QTimer::timeout, [this] {
      auto* dlg = qobject_cast<CDataDlg*>(QApplication::activeModalWidget());
      if (dlg == nullptr || !dlg->isVisible() || !Answers(dlg)) return;
      if (dlg != prompt_) {
        prompt_ = dlg;
        tries_ = 0;
        if (look_) {
          QPointer<CDataDlg> seen(dlg);
          look_(dlg);
          if (seen.isNull() || !seen->isVisible()) return;
        }
      }
      ++tries_;
      if (auto* type = dlg->findChild<CFieldEdit*>(QStringLiteral("ISFLD->TAXTYP"));
          type != nullptr && Trimmed(type->GetWindowText()).empty())
        type->SetWindowText("S53");
      dlg->OnOK();
    });
    poll_.start(20);
  }
  ~AnswerOpeningPrompts() { current_ = nullptr; }
  AnswerOpeningPrompts(const AnswerOpeningPrompts&) = delete;
  AnswerOpeningPrompts& operator=(const AnswerOpeningPrompts&) = delete;

  // True while a prompt is this answerer's to confirm: whatever else closes
  // modal windows on a timer keeps off it, or the window would open or not
  // by which timer fires first (Esc cancels the prompt, and the window with
  // it). A prompt its OK does not close within a few tries is given up.
  static bool Answers(const QWidget* modal) {
    if (current_ == nullptr || qobject_cast<const CDataDlg*>(modal) == nullptr) return false;
    return modal != current_->prompt_ || current_->tries_ < kTries;
  }

 private:
  static constexpr int kTries = 5;
  inline static AnswerOpeningPrompts* current_ = nullptr;
  std::function<void(CDataDlg*)> look_;
  QTimer poll_;
  QPointer<QWidget> prompt_;
  int tries_ = 0;
};

class MenuWindowsTest : public SetupScreenTest {
 protected:
  void SetUp() override {
    SetupScreenTest::SetUp();
    // Every window, command and table the program's start-up installs.
    InstallProgramParts();
  }
  void TearDown() override {
    CloseHelpViewer();
    ReleaseProgramParts();
    UnregisterCommandHandler(kCmdSelectPrinter);
    if (main != nullptr) {
      for (QMdiSubWindow* w : main->mdiClient()->subWindowList()) delete w;
      main.reset();
    }
    FreeLanguageLibrary();
    ResetUserProfile();
    InstallBuiltInResources();
    SetupScreenTest::TearDown();
  }

  // The demonstration company, made by its generator, so that the
  // windows show records and their commands over a record open their
  // sub-screens.
  void UseDemoCompany() { GenerateDemoCompanyInto(install, lang.path()); }

  // The language folder as installed (code page 874) and the user's
  // language; English also takes the English resource library.
  void UseLanguage(char language) {
    const std::string folder = std::string(QV_SOURCE_DIR) + "/resources/lang/" + (language == 'E' ? "ENG" : "THAI");
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
      std::string text = ReadWholeFile(entry.path());
      if (entry.path().extension() != ".TBL") text = ToCp874(QString::fromUtf8(text.data(), text.size()));
      std::ofstream(lang.file(entry.path().filename().string()), std::ios::binary | std::ios::trunc) << text;
    }
    // The supervisor of the installation, logged in.
    ASSERT_NO_FATAL_FAILURE(qvtest::LogInAdmin(language));
    ASSERT_GE(GetUserLevel(), 5);
    if (language == 'E') {
      ASSERT_TRUE(LoadLanguageLibrary(QV_LNGPACK_DIR, false));
    }
    main = std::make_unique<CMainFrame>();
    ASSERT_TRUE(main->ReloadMenus());
    main->setGeometry(0, 0, 1024, 768);
    main->show();
    QApplication::setActiveWindow(main.get());
    Settle();
  }

  // Opens a window by its menu entry, or with null by Enter on the row
  // selected in the report window's tree; a prompt on the way is answered.
  void OpenWindow(QAction* entry) {
    AnswerOpeningPrompts answer(lookAtPrompt);
    if (entry != nullptr) {
      entry->trigger();
    } else {
      QTest::keyClick(main->windowHandle(), Qt::Key_Return);
    }
    Settle();
  }

  // Opens the report window from the menu and selects the row of key in
  // its tree, the focus on the tree; the row, null when it is not there.
  QTreeWidgetItem* ReportTreeRow(const char* key, QMdiSubWindow** reportWindow) {
    QAction* entry = FindMenuCommand(main->menuBar(), kCmdReportWindow);
    if (entry == nullptr) return nullptr;
    entry->trigger();
    Settle();
    *reportWindow = main->mdiClient()->activeSubWindow();
    auto* tree = *reportWindow != nullptr ? (*reportWindow)->findChild<CMenuTree*>() : nullptr;
    QTreeWidgetItem* row = tree != nullptr ? tree->itemOf(key) : nullptr;
    if (row == nullptr) return nullptr;
    for (QTreeWidgetItem* up = row->parent(); up != nullptr; up = up->parent()) tree->expandItem(up);
    tree->setCurrentItem(row);
    tree->setFocus();
    Settle();
    return row;
  }

  std::unique_ptr<CMainFrame> main;
  // Sees each prompt a window asks as it opens, before it is answered.
  std::function<void(CDataDlg*)> lookAtPrompt;
};

}  // namespace qvtest
