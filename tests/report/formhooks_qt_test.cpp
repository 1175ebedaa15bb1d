// The run log of a long run, finished, opens in the report preview with its
// lines; the file it was written to is gone afterwards.
#include <QApplication>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "base/messages.h"
#include "base/textutil.h"
#include "data/qvdata.h"
#include "forms/runlog.h"
#include "report/formhooks_qt.h"
#include "report/rwtpreview_qt.h"
#include "support/boxes.h"
#include "support/modalboxes_qt.h"
#include "support/tempdir.h"

namespace {

// Drives the run log through its whole life with the report hooks installed: open, one record,
// close. Closing must leave a preview window holding the record's line and no log file on disk.
// The hooks, message presenter, language folder and is_path are global, so the test puts them back
// at its end.
TEST(FormReportHooks, AFinishedRunLogIsShownInThePreview) {
  qvtest::TempDir data;
  const std::string saved = is_path;
  std::snprintf(is_path, kPathSize, "%s", data.path().c_str());
  SetLanguageDir(QV_SOURCE_DIR "/resources/lang/ENG");
  qvtest::ModalBoxes boxes;
  SetMessagePresenter(&boxes);
  InstallFormReportHooks(nullptr);

  OpenRunLog(nullptr, 0);
  // Taken while the log is open, so the file can still be looked for after the close.
  const std::string path = RunLogPath();
  WriteRunLog(2105, "A7");
  CloseRunLog();

  CShowFrame* shown = nullptr;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* f = qobject_cast<CShowFrame*>(w)) shown = f;
  ASSERT_NE(shown, nullptr);
  const auto& lines = shown->ActiveView()->Doc().m_lines;
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Record A7: not processed"), lines.end());
  EXPECT_FALSE(std::filesystem::exists(path));
  delete shown;

  SetRunLogHooks({});
  // The presenter points at the local boxes, so it is cleared before they go.
  SetMessagePresenter(nullptr);
  SetLanguageDir(nullptr);
  std::snprintf(is_path, kPathSize, "%s", saved.c_str());
}

}  // namespace
