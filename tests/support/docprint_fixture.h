// A trading side's document window printing in a test company: the admin
// logged in, the report writer's preview and printer caught in memory, and
// the helpers to open a document window through its menu command, show a
// document, set the type's print control, type a remark and read back what
// was stored.
#pragma once

#include <gtest/gtest.h>

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/textutil.h"
#include "data/codechange.h"
#include "data/company.h"
#include "forms/fieldedit_qt.h"
#include "forms/globaltables.h"
#include "forms/subscreen_qt.h"
#include "receivables/window_fixture.h"
#include "report/mastercallbacks.h"
#include "report/rwtdialogs.h"
#include "report/rwtglobals.h"
#include "report/rwtreport.h"
#include "report/sharedcallbacks.h"
#include "shell/mainframe_qt.h"
#include "shell/resources_qt.h"
#include "shell/rights.h"
#include "support/mainwindow_qt.h"
#include "support/qvdemo_company.h"
#include "support/storedrecords.h"
#include "support/supervisor.h"
#include "tools/qvdemo/demo.h"

namespace qvtest {

// The output a print goes to: 1 the preview, 2 the printer.
class ChosenOutput : public RwtDialogs {
 public:
  explicit ChosenOutput(int choice) : choice_(choice) {}
  bool AskOutput(int* choice) override {
    *choice = choice_;
    return true;
  }

 private:
  int choice_;
};

// Frame is the side's document window; its DocForm() the document form.
// The side names its transaction table, installs its screen callbacks and
// frames in SetUp (after this SetUp) and unregisters its frames in TearDown.
template <class Frame>
class DocumentPrintTest : public ArWindowTest {
 protected:
  using Form = std::remove_pointer_t<decltype(std::declval<Frame&>().DocForm())>;

  explicit DocumentPrintTest(const char* transactions) : transactions_(transactions) {}

  void SetUp() override {
    ArWindowTest::SetUp();
    global_ = GlobalReportCallbacks;
    InstallReportCallbackFamilies({kSharedReportCallbacks, kMasterReportCallbacks});
  }
  // The rest of the set-up, once the side's frames are registered.
  void LogInAndCatchOutput() {
    SetWorkingDate("20260315");
    ASSERT_NO_FATAL_FAILURE(LogInAdmin('E'));
    SetReportPathVariables(install.data(), install.secure());
    SetReportDialogs(&toScreen_);
    SetReportPreviewHook([this](const RwtPreviewRequest& r) {
      std::ifstream in(r.path, std::ios::binary);
      previews.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
      mayPrint.push_back(r.mayPrint);
    });
    ReportPrinterHooks printer;
    printer.open = [](const std::string&) { return true; };
    printer.write = [this](const char* bytes, size_t length) {
      printed.append(bytes, length);
      return true;
    };
    printer.close = [] { return true; };
    printer.printMode = [] { return 0; };
    SetReportPrinterHooks(printer);
  }
  void TearDownWith(std::initializer_list<unsigned> frameCommands) {
    if (main != nullptr) {
      for (QMdiSubWindow* w : main->mdiClient()->subWindowList()) delete w;
      main.reset();
    }
    for (unsigned c : frameCommands) UnregisterFrameFactory(c);
    SetReportDialogs(nullptr);
    SetReportPrinterHooks({});
    SetReportPreviewHook(nullptr);
    SetReportPathVariables("", "");
    GlobalReportCallbacks = global_;
    ResetCodeChangeRegistry();
    ResetUserProfile();
    ArWindowTest::TearDown();
  }

  // The test's documents saved by save through the generator's document
  // saves, as their windows save them, in a child process: the windows then
  // work in a process that did not save them, as in a program started
  // afterwards. The numbers save leaves in told come back.
  void SaveDocuments(const std::function<bool(qvdemo::DemoContext&)>& save, const std::vector<std::string*>& told) {
    for (const char* language : {"THAI", "ENG"})
      std::filesystem::copy(std::string(QV_SOURCE_DIR) + "/resources/lang/" + language,
                            install.program() + "/" + language, std::filesystem::copy_options::recursive);
    static const std::function<bool(qvdemo::DemoContext&)>* running = nullptr;
    running = &save;
    const qvdemo::DemoStep step = {"PrintedDocuments", [](qvdemo::DemoContext& c) { return (*running)(c); }};
    std::string log;
    const qvdemo::DemoOutcome outcome = GenerateCompanyApart(install.program(), install.data(), {step}, &log, told);
    running = nullptr;
    ASSERT_EQ(outcome, qvdemo::DemoOutcome::kGenerated) << log;
  }

  Frame* open(unsigned command) {
    Frame* frame = OpenFromMenu<Frame>(main, command);
    if (frame != nullptr) frame->DocForm()->UpdateToolbar();
    return frame;
  }
  // Shows the document of the form's index key (type and number).
  void show(Form* form, const char* key) {
    std::string k = key;
    k.resize(13, ' ');
    ASSERT_EQ(d4seek(form->currentTable, k.c_str()), 0) << key;
    form->ShowRecord();
    Settle();
  }
  // The document type's print control (ISRUN REPRN_LEV).
  void setPrintControl(Form* form, const char* type, const char* level) {
    SetPrintControl(form->db->ISRUN_data, type, level);
  }
  // A document's field as stored, read through an engine of its own.
  int printCount(const char* number) { return std::atoi(stored(number, "PRNCNT").c_str()); }
  std::string stored(const char* number, const char* field) {
    return StoredField(install.data() + "/" + transactions_, "DOCNUM", number, field);
  }
  std::vector<std::string> logged(const char* event) { return LoggedTexts(install.secure(), event); }
  void key(int k, Qt::KeyboardModifiers m) {
    QTest::keyClick(main->windowHandle(), static_cast<Qt::Key>(k), m);
    Settle();
  }
  // Runs command while the remark editor it opens is given text and OK;
  // the number of editors that opened.
  int typeRemark(Frame* frame, int command, const char* text, const std::function<void()>& run = {}) {
    Form* form = frame->DocForm();
    QTimer poll;
    poll.setInterval(20);
    int opened = 0;
    QObject::connect(&poll, &QTimer::timeout, [&] {
      CDataDlg* dlg = OpenSubScreen(*form);
      if (dlg == nullptr || !dlg->isVisible() || QApplication::activeModalWidget() != dlg) return;
      poll.stop();
      ++opened;
      auto* line = dlg->findChild<CFieldEdit*>(QStringLiteral("ISFLD->TXT1"));
      if (line == nullptr) {
        ADD_FAILURE() << "no remark line";
        dlg->done(2);
        return;
      }
      line->setFocus();
      line->selectAll();
      QTest::keyClicks(line, QString::fromLatin1(text));
      QTest::keyClick(line, Qt::Key_Tab);
      QTest::mouseClick(dlg->ControlAs<QPushButton>(1), Qt::LeftButton);
    });
    poll.start();
    if (run)
      run();
    else
      frame->OnFrameCommand(command);
    Settle();
    poll.stop();
    return opened;
  }
  // The remark lines kept for the owner key's first 12 characters, as
  // "KEYTAIL|REMARK".
  std::vector<std::string> remarks(const char* owner) {
    std::vector<std::string> kept;
    ForEachStoredRecord(install.data() + "/ARTRNRM", [&](DATA4* d) {
      if (!d4deleted(d) && TrimmedRight(f4str(d4field(d, "DOCNUM"))) == owner)
        kept.push_back(TrimmedRight(f4str(d4field(d, "KEYTAIL"))) + "|" + TrimmedRight(f4str(d4field(d, "REMARK"))));
    });
    return kept;
  }

  std::unique_ptr<CMainFrame> main;
  std::vector<std::string> previews;
  std::vector<int> mayPrint;
  std::string printed;

 private:
  std::string transactions_;
  const RwtCallback* global_ = nullptr;
  ChosenOutput toScreen_{1};
};

}  // namespace qvtest
