// The system information dialog.
#include "setup/sysinfo_qt.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPalette>

#include <string>

#include "base/messages.h"
#include "base/textutil.h"
#include "data/company.h"
#include "data/periods.h"
#include "data/qvdata.h"
#include "engine/xbase.h"
#include "report/rwtprnsetup.h"
#include "shell/appcommands.h"
#include "shell/launcher_qt.h"
#include "shell/modules.h"
#include "shell/rights.h"
#include "shell/startup.h"
#include "shell/msgbox_qt.h"
#include "setup/sysinfo.h"

namespace {

constexpr int kDialogSysInfo = 909;
constexpr unsigned kCommandSysInfo = 45437;

// The fallback gives only a frame and a caption. It is static because a reference to it is
// returned.
const DialogTemplate& SysInfoTemplate() {
  static const DialogTemplate fallback = [] {
    DialogTemplate t;
    t.id = kDialogSysInfo;
    t.caption = "System Information";
    t.width = 280;
    t.height = 220;
    t.styles = {"popup", "caption", "sysmenu", "modalframe"};
    return t;
  }();
  const DialogTemplate* t = UiResources().FindDialog(kDialogSysInfo);
  return t != nullptr ? *t : fallback;
}

// Takes a null pointer, an empty text or a leading blank as no date, and gives an empty text for
// it.
std::string DateText(const char* date) {
  if (date == nullptr || date[0] == ' ' || date[0] == 0) return {};
  char out[16] = {};
  date4format(date, out, "DD/MM/CCYY");
  return out;
}

}  // namespace

// The values are gathered once, here, so an open dialog does not follow later changes. The fiscal
// year shown runs from the start of period 1 to the end of period 12, although the calendar holds
// 24 periods.
CSysInfoDlg::CSysInfoDlg(QWidget* parent) : CResourceDialog(SysInfoTemplate(), parent) {
  const UserProfile& user = CurrentUser();
  // Eight date characters and a terminator. The zero fill lets the rows below see a date that was
  // not filled in.
  char first[9] = {}, last[9] = {};
  GetPeriodDates(1, first, nullptr);
  GetPeriodDates(12, nullptr, last);
  // User types '0' and '2' get the security-off text after their level; other types get the
  // security-on text.
  const bool checked = user.type != '0' && user.type != '2';
  const std::string program = QCoreApplication::applicationFilePath().toStdString();
  const struct {
    int id;
    std::string text;
  } values[] = {
      {7020, Company().thaiName},
      {7022, Company().englishName},
      {7021, is_path},
      {7023, VersionText(ProgramDbVersion())},
      {7033, SpoolerPrinterName()},
      {7028, TrimmedRight(user.reportName)},
      {7026, MessageText(MessageFileKind::Application, SampleFormMode() ? kMsgSampleFormType : kMsgReportType)},
      {28433, TrimmedRight(user.userId)},
      {7035, AccessLevelText(user.level, checked, MessageText(MessageFileKind::Application, kMsgSecurityOn),
                             MessageText(MessageFileKind::Application, kMsgSecurityOff))},
      {7031, LinkGlText(Company().ledgerLink, Company().perpetualStock)},
      {7025, prog_path},
      {7032, FileDateText(program)},
      {7024, DateText(WorkingDate())},
      {7029, DateText(first[0] != 0 ? first : nullptr)},
      {7030, DateText(last[0] != 0 ? last : nullptr)},
  };
  for (const auto& v : values) {
    auto* label = ControlAs<QLabel>(v.id);
    // A template without this control, such as the fallback, just leaves the value out.
    if (label == nullptr) continue;
    label->setText(FromCp874(v.text));
    // The values stand out from their labels on the window colour.
    label->setAutoFillBackground(true);
    // The palette is a copy, so the changed colour takes effect only when it is set back on the
    // label.
    QPalette p = label->palette();
    p.setColor(QPalette::Window, p.color(QPalette::Base));
    label->setPalette(p);
  }
}

// An empty text can mean either an empty value or an id that has no label.
QString CSysInfoDlg::Value(int id) const {
  auto* label = ControlAs<QLabel>(id);
  return label != nullptr ? label->text() : QString();
}

void RegisterSysInfoCommands() {
  // The current command is set before the dialog is built, and to 45437 whichever of the three
  // commands was chosen. The dialog lives on the stack and is gone once exec returns.
  auto run = [] {
    SetCurrentCommand(kCommandSysInfo);
    CSysInfoDlg dialog;
    dialog.exec();
  };
  for (unsigned command : {45437u, 53629u, 53612u}) RegisterCommandHandler(command, run);
}
