// The blank data-entry form window.
#include "setup/isform_qt.h"

#include <QTimer>

#include <algorithm>
#include <string>

#include "base/textutil.h"
#include "data/company.h"
#include "data/qvdata.h"
#include "forms/subscreen_qt.h"
#include "qvtable_isfld.h"
#include "report/rwtreport.h"
#include "setup/entryforms.h"
#include "shell/launcher_qt.h"
#include "shell/modules.h"
#include "shell/resources_qt.h"

namespace {

constexpr int kLayoutCopies = 7178;

// Pattern hands out a pointer into this string, so the text has to outlive the call. Each call
// overwrites it, and an earlier pointer must not be kept past the next one.
std::string g_pattern;
const void* Pattern(const char* picture) {
  g_pattern = WritingPattern(picture);
  return g_pattern.c_str();
}
const void* accnum_pic(CRwtReport*, const char*) { return Pattern(Company().accountPicture); }
const void* fascod_pic(CRwtReport*, const char*) { return Pattern(Company().assetPicture); }
const void* stkcod_pic(CRwtReport*, const char*) { return Pattern(Company().stockPicture); }

}  // namespace

// The table is passed without a count; the null pair marks its end and must stay last.
const RwtCallback CIsformForm::kReportCallbacks[] = {
    {"accnum_pic", &accnum_pic},
    {"fascod_pic", &fascod_pic},
    {"stkcod_pic", &stkcod_pic},
    {nullptr, nullptr},
};

CIsformForm::CIsformForm(unsigned command, QWidget* parent) : CDataForm(parent), command_(command) {}

bool CIsformForm::InitialUpdate() {
  if (const ModuleRecord* module = FindModuleByCommand(command_)) formDb.moduleCode = module->code;
  if (!FirstUpdate() || UseISFLD(formDb) == nullptr || error4code(&formDb.cb4) < 0) {
    emit closeRequested();
    return false;
  }
  currentTable = formDb.ISFLD_data;
  d4top(currentTable);
  // The frame calls InitialUpdate from its constructor, so Run waits for the event loop; the
  // sub-screen then opens after the frame is fully built.
  QTimer::singleShot(0, this, &CIsformForm::Run);
  return true;
}

void CIsformForm::Run() {
  FIELD4* copies = d4field(currentTable, "NUM1");
  // A count of zero or less would be offered to the user as it stands, so it is raised to 1 first.
  if (copies != nullptr && f4int(copies) <= 0) f4assignInt(copies, 1);
  const int dialog = ActiveResources().FindDialog(kLayoutCopies) != nullptr ? kLayoutCopies : 0;
  const char* name = EntryFormTemplate(command_);
  if (copies != nullptr && name != nullptr &&
      RunSubScreen(*this, "ISFORM.G", dialog, nullptr, 0, nullptr, nullptr, 0) == 1) {
    const std::string file = std::string(name) + ".RWT";
    CRwtReport report(&formDb, reinterpret_cast<const unsigned char*>(rights.data()), this, kReportCallbacks);
    if (report.LoadTemplate(MakeLanguagePath(file.c_str()), ReportPathVariables()) == 0) {
      // The user can still enter 0 in the sub-screen, so the count is held to at least 1 again: 0
      // prints one copy, 3 prints three.
      report.SetCopies(std::max(1, f4int(copies)));
      report.Run();
    }
  }
  // Reached on each path, whether the report ran, the sub-screen was cancelled or the template
  // failed to load, because the window has no other work.
  emit closeRequested();
}

CIsformFrame::CIsformFrame(unsigned command, QWidget* parent) : CModuleFrame(parent) {
  form_ = new CIsformForm(command);
  static const int kTools[] = {kCmdCancel};
  Create(form_, kTools, 1);
  form_->InitialUpdate();
  SetCentredOnFirstShow();
}

void RegisterEntryFormFrames() {
  // The lambda keeps its own copy of the number, so each factory builds the form of the command it
  // was registered for; the last command is included.
  for (unsigned command = kCmdFirstEntryForm; command <= kCmdLastEntryForm; ++command)
    RegisterFrameFactory(command, [command] { return new CIsformFrame(command); });
}
