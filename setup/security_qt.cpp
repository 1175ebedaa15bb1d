// The user, group and module-access forms and their callbacks.
#include "setup/security_qt.h"

#include <QLineEdit>
#include <QTimer>

#include <algorithm>
#include <cstring>
#include <string>

#include "base/messages.h"
#include "base/resources.h"
#include "base/textutil.h"
#include "engine/file4.h"
#include "data/company.h"
#include "data/filter.h"
#include "data/qvdata.h"
#include "forms/findkey_qt.h"
#include "forms/templatedoors.h"
#include "grid/gridctrl_qt.h"
#include "grid/masterlists_qt.h"
#include "qvtable_isrep.h"
#include "qvtable_isrun.h"
#include "qvtable_scacclv.h"
#include "qvtable_sccomp.h"
#include "qvtable_scmodul.h"
#include "qvtable_scprn.h"
#include "qvtable_scuser.h"
#include "report/docprint_qt.h"
#include "report/rwtreport.h"
#include "reports/isrepgen.h"
#include "setup/users.h"
#include "shell/pagetab_qt.h"
#include "shell/rights.h"

namespace {

// Runs the screens for users, groups and module rights, all on the tables held in the form's
// formDb. A frame creates its form and toolbar; the form opens the tables, links them by relations
// and loads its screen with a table of named callbacks. Those callbacks prefill, check and list
// the fields of the SCACCLV rights line being entered, and the checks return 0 to refuse an entry.
// A new user or group is stored first and its rights come after, so saving leads on to EditRights,
// which edits the rights grid with the header fields locked.
constexpr int kLayoutUsers = 7506;
constexpr int kLayoutGroups = 7501;
constexpr int kLayoutModules = 7502;
constexpr int kDialogTempPassword = 8170;
constexpr int kLibMsgCloneNotOpened = 5016;
constexpr int kEditPassword = 28557;
constexpr int kEditRepeated = 28558;
constexpr size_t kIdWidth = 8;

// Gives nullptr when the calling form is no CDataForm; callers test for that before they touch
// formDb.
CDataForm* DataFormOf(CallbackCall& call) { return dynamic_cast<CDataForm*>(call.form); }

// The rights line being entered: the SCACCLV buffer.
DATA4* Lines(CallbackCall& call) {
  CDataForm* form = DataFormOf(call);
  return form != nullptr ? form->formDb.SCACCLV_data : nullptr;
}

// Goes through the form's grids until Grid gives nullptr. A row in edit state 2 is a stored line
// being changed, and its record number goes to the duplicate checks so that the line can be told
// apart from another with the same key.
long EditedLine(CallbackCall& call, DATA4* lines) {
  FormGrid* grid = nullptr;
  if (CDataForm* form = DataFormOf(call))
    for (int i = 0; (grid = form->Grid(i)) != nullptr; ++i)
      if (grid->RowEditState() == 2) return d4recNo(lines);
  // Record numbers start at 1, so 0 stands for a line that is on no record yet.
  return 0;
}

// Starts a rights line for the user in hand: the access id is copied from the SCUSER record shown,
// so the header has to stand on that record. Blanking comes first, or values of the line last read
// would stay in the new one.
int NewOwnLine(CallbackCall& call) {
  CDataForm* form = DataFormOf(call);
  DATA4* lines = Lines(call);
  if (form == nullptr || lines == nullptr) return 0;
  d4blank(lines);
  SetFieldText(GetFldSCACCLV(form->formDb)->accessid, FieldTrimmed(GetFldSCUSER(form->formDb)->reccod));
  return 1;
}

// A line of the group's grid: the user's group, or the group itself.
int NewGroupLine(CallbackCall& call) {
  // Needs the narrower form type, since Kind() decides below whose line this is.
  auto* form = dynamic_cast<CScusrForm*>(call.form);
  DATA4* lines = Lines(call);
  if (form == nullptr || lines == nullptr) return 0;
  d4blank(lines);
  SCUSER_FLD* user = GetFldSCUSER(form->formDb);
  // On the group form the record itself is the group. On the user form the line goes under the
  // user's CONNECTGRP, so a line entered there is stored for the group and not for the user.
  FIELD4* source = form->Kind() == 'G' ? user->reccod : user->connectgrp;
  SetFieldText(GetFldSCACCLV(form->formDb)->accessid, FieldTrimmed(source));
  return 1;
}

// The module form comes from the other side: here the module is given by the SCMODUL record shown,
// and the access id is left for the user to enter.
int NewModuleLine(CallbackCall& call) {
  CDataForm* form = DataFormOf(call);
  DATA4* lines = Lines(call);
  if (form == nullptr || lines == nullptr) return 0;
  d4blank(lines);
  SetFieldText(GetFldSCACCLV(form->formDb)->filename, FieldTrimmed(GetFldSCMODUL(form->formDb)->module));
  return 1;
}

// Accepts blank, S or X by the first character alone; empty text counts as blank. S brings up a
// message first and is accepted all the same.
int CheckStatus(CallbackCall& call) {
  if (call.text == nullptr) return 0;
  const char c = call.text->empty() ? ' ' : (*call.text)[0];
  if (c == 'S') ShowWarningBox(kMsgStatusLogged);
  return c == ' ' || c == 'S' || c == 'X' ? 1 : 0;
}

// The line's module, typed or picked, shows its name at once: the line
// being entered is on no record yet, so the relation cannot place it.
void ShowModuleName(CallbackCall& call, CDataForm& form, const std::string& module) {
  // Moves SCMODUL by hand to the module entered. Callers pass the code at full key width or as
  // they checked it, and the table's selected tag is put back afterwards so that other users of
  // the handle keep their order.
  DATA4* modules = form.formDb.SCMODUL_data;
  if (modules == nullptr) return;
  TAG4* kept = d4tagSelected(modules);
  d4tagSelect(modules, d4tag(modules, "SCMODUL1"));
  // A failed seek can leave the table on a neighbouring record; going to record 0 keeps that
  // module's name from showing beside the wrong code.
  if (d4seek(modules, module.c_str()) != 0) d4go(modules, 0);
  d4tagSelect(modules, kept);
  if (call.desc != nullptr && call.desc->grid != nullptr) call.desc->grid->RefreshFocusRow(false);
}

// Tests in order: the module has to exist, then a module with sub-keys is let through, and only
// one without them is checked for a second line. A refusal shows the text as typed and leaves the
// line's other fields alone.
int CheckModule(CallbackCall& call) {
  CDataForm* form = DataFormOf(call);
  DATA4* lines = Lines(call);
  if (form == nullptr || lines == nullptr || call.text == nullptr) return 0;
  // Codes are compared at the full width of eight, so a two-letter code is filled up with six
  // blanks before the look-up.
  const std::string module = PadText(*call.text, kIdWidth);
  if (!ModuleExists(form->formDb, module)) {
    ShowLibErrorBox(kLibMsgNotFound, call.text->c_str());
    return 0;
  }
  // A module with sub-keys leaves the uniqueness to the sub-key.
  if (!ModuleSubKind(form->formDb, module).empty()) {
    ShowModuleName(call, *form, module);
    return 1;
  }
  const SCACCLV_FLD* line = GetFldSCACCLV(form->formDb);
  // Access id, company and module are compared together, so the same module can be entered again
  // for another company. The nullptr stands where CheckSubKey hands over its sub-key.
  if (RightsLineExists(form->formDb, FieldTrimmed(line->accessid), FieldTrimmed(line->compcod), module, nullptr,
                       EditedLine(call, lines))) {
    ShowLibErrorBox(kLibMsgExists, call.text->c_str());
    return 0;
  }
  // The line may have held a module with sub-keys before; its sub-key must not stay behind on a
  // module that has none.
  f4assign(d4field(lines, "SUBMOD"), "");
  ShowModuleName(call, *form, module);
  return 1;
}

// Does the duplicate test that CheckModule leaves out for modules with sub-keys. It reads access
// id, company and module from the line buffer, so these have to be entered before the sub-key. A
// blank sub-key is accepted at once.
int CheckSubKey(CallbackCall& call) {
  CDataForm* form = DataFormOf(call);
  DATA4* lines = Lines(call);
  if (form == nullptr || lines == nullptr || call.text == nullptr) return 0;
  if (IsBlank(*call.text)) return 1;
  const std::string submod = *call.text;
  const SCACCLV_FLD* line = GetFldSCACCLV(form->formDb);
  if (RightsLineExists(form->formDb, FieldTrimmed(line->accessid), FieldTrimmed(line->compcod),
                       FieldTrimmed(line->filename), &submod, EditedLine(call, lines))) {
    ShowLibErrorBox(kLibMsgExists, call.text->c_str());
    return 0;
  }
  return 1;
}

// A second line of a user or group for the module is told and kept.
int CheckAccessId(CallbackCall& call) {
  CDataForm* form = DataFormOf(call);
  DATA4* lines = Lines(call);
  if (form == nullptr || lines == nullptr || call.text == nullptr) return 0;
  // Only module and access id are compared. A second line may still differ in company or sub-key,
  // which is why the clash brings a message and no refusal.
  if (HoldsModuleRights(form->formDb, FieldTrimmed(GetFldSCACCLV(form->formDb)->filename), *call.text,
                        EditedLine(call, lines)))
    ShowLibErrorBox(kLibMsgExists, call.text->c_str());
  return 1;
}

// Each list writes the chosen code into its field; the company list opens
// at the top whatever the field holds.
int GroupList(CallbackCall& call) {
  // Any result but 1 means that no code was taken from the list, so the group name beside the
  // field is left as it is.
  if (ShowCodeList("SCGRPSL", 10, call) != 1) return 0;
  // The chosen group's name shows beside it at once.
  CDataForm* form = DataFormOf(call);
  // The look-up runs on the second handle, SCUSERX. Seeking on SCUSER itself would move the form
  // off the user being edited.
  DATA4* groups = form != nullptr ? form->formDb.SCUSERX_data : nullptr;
  if (groups != nullptr && call.text != nullptr) {
    // SCUSER1 keys begin with the kind letter, followed by the code at eight characters: group
    // "AB" is sought as "GAB" and six blanks, nine characters in all.
    const std::string key = "G" + PadText(call.text->substr(0, kIdWidth), kIdWidth);
    TAG4* kept = d4tagSelected(groups);
    d4tagSelect(groups, d4tag(groups, "SCUSER1"));
    if (d4seek(groups, key.c_str()) != 0) d4go(groups, 0);
    d4tagSelect(groups, kept);
  }
  return 1;
}
int PrinterList(CallbackCall& call) { return ShowCodeList("SCPRNSL", 10, call); }
int ModuleList(CallbackCall& call) { return ShowCodeList("SCMODSL", 10, call); }
int CompanyList(CallbackCall& call) { return ShowCodeList("COMPSL", 10, call, false); }
int AccessList(CallbackCall& call) { return ShowCodeList("SCACCSL", 10, call); }

// The sub-keys the line's module knows: user reports, statements or the
// document types of a prefix; nothing for a module without sub-keys.
int SubKeyList(CallbackCall& call) {
  CDataForm* form = DataFormOf(call);
  DATA4* lines = Lines(call);
  if (form == nullptr || lines == nullptr) return 0;
  const std::string kind = ModuleSubKind(form->formDb, FieldTrimmed(GetFldSCACCLV(form->formDb)->filename));
  if (kind.empty()) return 0;
  if (kind == "rp") return ShowUserReportList(call);
  if (kind == "fi") return RunGlReportList(call);
  return SelectRunTypeX(kind.c_str(), call);
}

// Holds nothing but the closing null pair, for reports that bring no callbacks of their own.
const RwtCallback kNoReportCallbacks[] = {{nullptr, nullptr}};

// The printed list keeps the records of the form's kind: SCUSER holds
// users and groups.
int KindOnly(void* owner) {
  // The owner comes back as a bare pointer, so this filter fits only reports built with a
  // CScusrForm as owner, as in OnPrintCommand. With no form or table each record is skipped and
  // the list stays empty.
  auto* form = static_cast<CScusrForm*>(owner);
  DATA4* users = form != nullptr ? form->currentTable : nullptr;
  if (users == nullptr) return x4skipRecord;
  return *f4ptr(d4field(users, "RECTYP")) == form->Kind() ? x4keep : x4skipRecord;
}

// Opens the tables one after the other and stops at the first that fails or leaves an error code.
// The tags are selected only when all are open. Both forms call this before they add relations or
// load a screen, since those use the handles at once.
bool OpenSecurityTables(CDataForm& form) {
  CQVData& db = form.formDb;
  for (DATA4* (*use)(CQVData&) : {&UseSCACCLV, &UseSCUSER, &UseSCMODUL, &UseSCCOMP, &UseSCPRN, &UseISRUN, &UseISREP})
    if (use(db) == nullptr || error4code(&db.cb4) < 0) return false;
  d4tagSelect(db.SCACCLV_data, d4tag(db.SCACCLV_data, "SCACCLV4"));
  d4tagSelect(db.SCUSER_data, d4tag(db.SCUSER_data, "SCUSER1"));
  d4tagSelect(db.SCCOMP_data, d4tag(db.SCCOMP_data, "SCCOMP2"));
  return true;
}

}  // namespace

// --- The temporary password --------------------------------------------------

namespace {
// Prefers the dialog from the resources. The fallback is built once, on the first call, and is
// static because a reference to it is returned.
const DialogTemplate& TempPasswordTemplate() {
  static const DialogTemplate fallback = [] {
    DialogTemplate t;
    t.id = kDialogTempPassword;
    t.caption = "Temporary Password";
    t.width = 180;
    t.height = 80;
    t.styles = {"popup", "caption", "sysmenu", "modalframe"};
    return t;
  }();
  const DialogTemplate* t = UiResources().FindDialog(kDialogTempPassword);
  return t != nullptr ? *t : fallback;
}
}  // namespace

CTempPasswordDlg::CTempPasswordDlg(QWidget* parent) : CResourceDialog(TempPasswordTemplate(), parent) {}

// Gives an empty string when the template has no such field, so CheckTemporaryPassword then judges
// an empty entry.
std::string CTempPasswordDlg::Password() const {
  auto* edit = ControlAs<QLineEdit>(kEditPassword);
  return edit != nullptr ? edit->text().toStdString() : std::string();
}

std::string CTempPasswordDlg::Repeated() const {
  auto* edit = ControlAs<QLineEdit>(kEditRepeated);
  return edit != nullptr ? edit->text().toStdString() : std::string();
}

// Repeats until the entry is accepted or the dialog is cancelled. Both strings are written before
// the check, so after a refusal and a cancel they still hold the refused entry; callers must go by
// the return value.
bool AskTemporaryPassword(const std::string& userId, std::string* password, std::string* repeated) {
  for (;;) {
    // Made anew on each turn, so the fields do not carry over the entry just refused.
    CTempPasswordDlg dlg;
    if (dlg.exec() != 1) return false;
    *password = dlg.Password();
    *repeated = dlg.Repeated();
    // The result doubles as the number of the message to show; 0 means accepted.
    const int rc = CheckTemporaryPassword(*password, *repeated, userId);
    if (rc == 0) return true;
    ShowErrorBox(rc);
  }
}

// --- Users and groups --------------------------------------------------------

const CallbackEntry CScusrForm::kCallbacks[] = {
    {"scuserit_BeforeAdd", &NewOwnLine},
    {"scgrpit_BeforeAdd", &NewGroupLine},
    {"v_status", &CheckStatus},
    {"v_module", &CheckModule},
    {"v_submod", &CheckSubKey},
    {"scgrpsl", &GroupList},
    {"scprnsl", &PrinterList},
    {"scmodsl", &ModuleList},
    {"sccompsl", &CompanyList},
    {"scsubmodsl", &SubKeyList},
    {nullptr, nullptr},
};

CScusrForm::CScusrForm(char kind, QWidget* parent) : CDataForm(parent), kind_(kind) {}

// The order matters: tables, second handle, relations, then the screen that displays them, and
// last the key field. On failure the form asks to be closed through closeRequested and returns
// false.
bool CScusrForm::InitialUpdate() {
  if (!FirstUpdate() || !OpenSecurityTables(*this)) {
    emit closeRequested();
    return false;
  }
  DATA4* users = formDb.SCUSER_data;
  // A handle stands on one record at a time, and a user's group is another record of the same
  // table. The clone lets both be read together; an existing one is used again.
  if (formDb.SCUSERX_data == nullptr) {
    formDb.SCUSERX_data = d4openClone(users);
    if (formDb.SCUSERX_data == nullptr) {
      ShowLibErrorBox(kLibMsgCloneNotOpened, "SCUSERX");
      emit closeRequested();
      return false;
    }
    d4aliasSet(formDb.SCUSERX_data, "SCUSERX");
  }
  currentTable = users;
  // Only users have a connected group and a printer. The group relation puts 'G' before CONNECTGRP
  // to match the keys of SCUSER1, so it finds groups and never a user of the same code.
  if (kind_ == 'U') {
    AddDbfRelation(users, "'G'+CONNECTGRP", formDb.SCUSERX_data, d4tag(formDb.SCUSERX_data, "SCUSER1"));
    AddDbfRelation(users, "PRNNUM", formDb.SCPRN_data, d4tagDefault(formDb.SCPRN_data));
  }
  AddDbfRelation(formDb.SCACCLV_data, "FILENAME", formDb.SCMODUL_data, d4tagDefault(formDb.SCMODUL_data));
  // The bounds limit the screen to one kind. For users they run from "U" to "U" with the high byte
  // F9, so a key such as "UAB" lies inside and "GAB" outside.
  const char low[2] = {kind_, 0};
  const char high[3] = {kind_, '\xF9', 0};
  if (LoadScreen(kind_ == 'U' ? "SCUSER" : "SCGROUP", kCallbacks, low, high, 1, 0) < 0) {
    emit closeRequested();
    return false;
  }
  SetKeyField(d4field(users, "RECCOD"));
  return true;
}

// Prepares an empty record with its starting values; 0 refuses the add when there is no table.
int CScusrForm::BeforeAdd() {
  DATA4* users = currentTable;
  if (users == nullptr) return 0;
  d4blank(users);
  // The group and printer names of the record shown before go with it (the
  // blank buffer is on no record the relation could follow).
  for (DATA4* named : {formDb.SCUSERX_data, formDb.SCPRN_data})
    if (named != nullptr) d4go(named, 0);
  f4assign(d4field(users, "AUTHLEV"), "0");
  f4assign(d4field(users, "SECURE"), "1");
  SetAuthorizingUser("");
  // The rights come once the user or group is on file.
  DisableTabPage(0);
  // Both rights pages stay shut until OnAdd calls EnableAllTabPages, as a line entered now would
  // belong to an access id that is not stored yet.
  DisableTabPage(1);
  return 1;
}

void CScusrForm::SetHeaderEditable(bool on) {
  // Page -1 addresses the header's own fields and not those of a tab page.
  SetPageFieldsEditable(-1, on ? 1 : 0, 0);
}

// An earlier EditRights may have left the header read-only, so an ordinary edit opens it again
// before the form goes on.
int CScusrForm::BeforeEdit() {
  SetHeaderEditable(true);
  return CDataForm::BeforeEdit();
}

// Cancelling also ends the lock that EditRights puts on the header.
void CScusrForm::OnEsc() { SetHeaderEditable(true); }

// Only a user is asked for a password; a group is stored with an empty one. Cancelling returns -1
// before anything is written. The step to the rights waits in a zero timer, because EditRights
// works only in mode 0 and the add has not finished until this returns.
int CScusrForm::OnAdd() {
  const std::string id = FieldTrimmed(GetFldSCUSER(formDb)->reccod);
  std::string password, repeated;
  if (kind_ == 'U' && !AskTemporaryPassword(id, &password, &repeated)) return -1;
  const int rc = AppendSecurityRecord(formDb, kind_, password);
  EnableAllTabPages();
  if (rc == kLibMsgExists) ShowLibErrorBox(kLibMsgExists, id.c_str());
  if (rc != 0) return -1;
  // The new user or group goes straight on to its rights.
  QTimer::singleShot(0, this, [this] { EditRights(0); });
  // Tells the form that the record is already stored, so that it does not add it a second time.
  return 1;
}

// Codes are compared without trailing blanks or case, so "abc" matches a signed-on "ABC". The
// return value leaves the saving itself to the form.
int CScusrForm::OnEdit() {
  // A user who edits his own record works on with what he saved: his
  // printer, level, language and fonts (the record is read as it stands).
  if (kind_ == 'U' && currentTable != nullptr &&
      xb::equalsNoCase(FieldTrimmed(GetFldSCUSER(formDb)->reccod), TrimmedRight(CurrentUser().userId)))
    LoadUserProfile(&formDb);
  // Saved, the user stays in hand for his rights (a grid row being entered
  // is taken up again by the form itself).
  if (kind_ == 'U' && Grid(activeGrid) == nullptr)
    QTimer::singleShot(0, this, [this] {
      // The mode is tested when the timer fires, as the form may have started something else by
      // then. With no page selected the index is negative, and max turns it into page 0.
      if (GetMode() == 0) EditRights(TabControl() != nullptr ? std::max(0, TabControl()->GetCurSel()) : 0);
    });
  return kOpDefault;
}

// A result of 0 means a print document stayed open, so the form stays too. The names must match
// those given to PrintDocumentForm in OnPrintCommand.
int CScusrForm::CanClose() {
  if (CloseDocumentsByPath(kind_ == 'U' ? "SCUSER" : "SCGROUP") == 0) return 0;
  return CDataForm::CanClose();
}

// A positive result is a message number and is shown; a negative one stops the deletion without a
// message here. For a group this only checks whether it may go.
int CScusrForm::OnDelete() {
  const UserProfile& me = CurrentUser();
  const int rc = kind_ == 'U' ? DeleteUserWithRights(formDb, me.userId, me.level)
                              : CheckGroupDeletion(formDb, me.userId, me.level);
  if (rc > 0) ShowErrorBox(rc);
  if (rc != 0) return -1;
  // The user went with his rights in one save; a group is deleted by the form.
  return kind_ == 'U' ? 1 : 0;
}

void CScusrForm::OnPrintCommand(int) {
  auto* report =
      new CRwtReport(&formDb, reinterpret_cast<const unsigned char*>(rights.data()), this, kNoReportCallbacks);
  // Users and groups share SCUSER, so without the filter the user list would print groups as well.
  report->SetRecordFilter(&KindOnly);
  const bool users = kind_ == 'U';
  PrintDocumentForm(*this, users ? "SCUSER" : "SCGROUP", 1, &printForm_, report,
                    users ? "( X, 1, SCUSER.RWT)" : "( X, 1, SCGROUP.RWT)");
}

// Works only on a stored user while nothing is being edited. A positive result is shown as a
// message; only 0 is logged and confirmed, and a negative one ends quietly.
void CScusrForm::ResetPassword() {
  if (kind_ != 'U' || GetMode() != 0 || currentTable == nullptr || IsNoRecord()) return;
  const std::string id = FieldTrimmed(GetFldSCUSER(formDb)->reccod);
  std::string password, repeated;
  if (!AskTemporaryPassword(id, &password, &repeated)) return;
  const int rc = ResetUserPassword(formDb, password, repeated);
  if (rc > 0) ShowErrorBox(rc);
  if (rc == 0) LogWritingCommand(kCmdResetPassword);
  if (rc == 0) ShowErrorBox(kMsgPasswordReset, id.c_str());
}

// The rights grid entered as a grid, not from the header: the header is
// not saved again (nor asked about) on the way in, also right after its
// own save.
void CScusrForm::EditRights(int page) {
  if (GetMode() != 0 || IsNoRecord() || Grid(page) == nullptr) return;
  RecordEdit();
  // RecordEdit can be refused. Without this test the header would be locked although no edit is
  // running.
  if (GetMode() != 2) return;
  // Has to follow RecordEdit, because BeforeEdit makes the header editable again.
  SetHeaderEditable(false);
  ActivateGrid(page);
  FormGrid* grid = Grid(page);
  grid->Window()->setFocus();
  // No rights line yet (a new user): the first one is being added.
  if (CGridCtrl* ctrl = grid->Ctrl(); ctrl != nullptr && !ctrl->IsValid(ctrl->GetFocusCell())) grid->StartRow(1);
}

// The form gets its writing commands and layout name before Create takes it in, and InitialUpdate
// comes last. Its result is not needed here, since a form that fails asks to be closed by itself.
CScusrFrame::CScusrFrame(char kind, QWidget* parent) : CModuleFrame(parent) {
  SetOpening(Opening::kMaximiseWhenDue);
  form_ = kind == 'G' ? new CScgrpForm : new CScusrForm('U');
  form_->SetWritingCommands({kCmdResetPassword, kCmdEditOwnRights, kCmdEditGroupRights});
  form_->SetTemplateName(std::to_string(kind == 'G' ? kLayoutGroups : kLayoutUsers));
  static const int kUserTools[] = {kCmdAdd,        kCmdEdit,  kCmdDelete,   kToolSeparator, kCmdCancel,
                                   kCmdSave,       kToolSeparator, kCmdFirst, kCmdPrevious,   kCmdNext,
                                   kCmdLast,       kCmdFindKey, kToolSeparator, kCmdPrint,    kCmdResetPassword};
  // The password reset has to stay the last entry: groups get the list one shorter, 14 of 15, and
  // so lose exactly that button.
  const int count = static_cast<int>(sizeof kUserTools / sizeof kUserTools[0]);
  Create(form_, kUserTools, kind == 'G' ? count - 1 : count);
  form_->InitialUpdate();
}

namespace {

// Search (53601): the record of a code typed in "Enter Search Data"; the
// caption is the prompt of the string given.
void SearchByCode(CDataForm& form, const char* spec, int caption, const char* rest) {
  // Puts the prompt in the middle of a comma-separated description. With the prompt "User" the
  // user search reads "sc, SCUSER1, 8, 1, User, !, 1, 1", so the order and commas of both outer
  // parts matter.
  const std::string description =
      std::string(spec) + SplitCommandText(LoadResourceString(caption)).prompt + rest;
  FindRecordByKey(form, description.c_str(), nullptr);
}

constexpr int kStrGroupCode = 28520;
constexpr int kStrMenuCode = 28521;
constexpr int kStrUserId = 28522;

}  // namespace

// Returns true for commands dealt with here, even when their own conditions made them do nothing;
// others go on to CModuleFrame.
bool CScusrFrame::OnFrameCommand(int command) {
  switch (command) {
    case kCmdFindKey:
      // The user or group letter in front of the code typed.
      SearchByCode(*form_, "sc, SCUSER1, 8, 1, ", form_->Kind() == 'G' ? kStrGroupCode : kStrUserId, ", !, 1, 1");
      return true;
    case kCmdResetPassword: form_->ResetPassword(); return true;
    // Page 0 holds the record's own rights, page 1 those of the group.
    case kCmdEditOwnRights: form_->EditRights(0); return true;
    case kCmdEditGroupRights: form_->EditRights(1); return true;
    case kCmdPrintFirst:
      // This command bypasses the toolbar button, so it asks whether kCmdPrint is enabled before
      // printing.
      if (form_->CommandEnabled(kCmdPrint)) form_->OnPrintCommand(command);
      return true;
    default: return CModuleFrame::OnFrameCommand(command);
  }
}

// --- Module access -------------------------------------------------------------

const CallbackEntry CScmodForm::kCallbacks[] = {
    {"scmodit_BeforeAdd", &NewModuleLine}, {"v_access", &CheckAccessId}, {"scaccsl", &AccessList},
    {"sccompsl", &CompanyList},           {"scsubmodsl", &SubKeyList},  {nullptr, nullptr},
};

CScmodForm::CScmodForm(QWidget* parent) : CDataForm(parent) {}

// Same order as in CScusrForm, but no second handle is needed: the form stands on SCMODUL, which
// leaves SCUSER free to follow the rights lines.
bool CScmodForm::InitialUpdate() {
  if (!FirstUpdate() || !OpenSecurityTables(*this)) {
    emit closeRequested();
    return false;
  }
  currentTable = formDb.SCMODUL_data;
  d4tagSelect(currentTable, d4tagDefault(currentTable));
  // ACCESSID has no kind letter and may name a user or a group, so SCUSER1, whose keys begin with
  // that letter, would not match.
  AddDbfRelation(formDb.SCACCLV_data, "ACCESSID", formDb.SCUSER_data, d4tag(formDb.SCUSER_data, "SCUSER3"));
  if (LoadScreen("SCMODUL", kCallbacks, nullptr, nullptr, 1, 0) < 0) {
    emit closeRequested();
    return false;
  }
  SetKeyField(d4field(currentTable, "MODULE"));
  return true;
}

int CScmodForm::CanClose() {
  if (CloseDocumentsByPath("SCMODUL") == 0) return 0;
  return CDataForm::CanClose();
}

// Needs no record filter, as SCMODUL is not shared between two kinds.
void CScmodForm::OnPrintCommand(int) {
  auto* report =
      new CRwtReport(&formDb, reinterpret_cast<const unsigned char*>(rights.data()), this, kNoReportCallbacks);
  PrintDocumentForm(*this, "SCMODUL", 1, &printForm_, report, "( X, 1, SCMODUL.RWT)");
}

// The toolbar has no add or delete, in line with the form, whose BeforeAdd and OnDelete refuse
// both.
CScmodFrame::CScmodFrame(QWidget* parent) : CModuleFrame(parent) {
  SetOpening(Opening::kMaximiseWhenDue);
  form_ = new CScmodForm;
  form_->SetWritingCommands({kCmdEditOwnRights});
  form_->SetTemplateName(std::to_string(kLayoutModules));
  static const int kTools[] = {kCmdEdit, kToolSeparator, kCmdCancel, kCmdSave,       kToolSeparator, kCmdFirst,
                               kCmdPrevious, kCmdNext,   kCmdLast,   kCmdFindKey,    kToolSeparator, kCmdPrint};
  Create(form_, kTools, static_cast<int>(sizeof kTools / sizeof kTools[0]));
  form_->InitialUpdate();
}

bool CScmodFrame::OnFrameCommand(int command) {
  switch (command) {
    case kCmdFindKey: SearchByCode(*form_, "sc, SCMODUL1, 8, 0, ", kStrMenuCode, ", "); return true;
    case kCmdEditOwnRights:
      // Starts an edit only from rest and on a record, then puts the cursor in the first grid. The
      // header is not locked here as it is in CScusrForm::EditRights.
      if (form_->GetMode() == 0 && !form_->IsNoRecord()) {
        form_->RecordEdit();
        if (FormGrid* grid = form_->Grid(0)) grid->Window()->setFocus();
      }
      return true;
    case kCmdPrintFirst:
      if (form_->CommandEnabled(kCmdPrint)) form_->OnPrintCommand(command);
      return true;
    default: return CModuleFrame::OnFrameCommand(command);
  }
}

// Has to run before one of these numbers is opened. The factories only say how a frame is made;
// each call creates a new one.
void RegisterSecurityFrames() {
  RegisterFrameFactory(45371, [] { return new CScusrFrame('U'); });
  RegisterFrameFactory(45368, [] { return new CScgrpFrame; });
  RegisterFrameFactory(45366, [] { return new CScmodFrame; });
}
