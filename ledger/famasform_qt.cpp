/*
 * Runs the fixed asset window, from checking typed fields to saving, selling, re-posting, recoding
 * and printing assets. The field callbacks work on the FAMAS buffer and put figures that are only
 * displayed into a shared GLREPTMP record, while ISFLD carries the old and new codes of a code
 * change. They find their tables through the form's db, so InitialUpdate has to open the tables
 * and set db before the screen is loaded. BeforeAdd and BeforeEdit set the kept state that
 * SaveEditedAsset later receives, so an edit must pass through BeforeEdit first.
 */
#include "ledger/famasform_qt.h"

#include <QTimer>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/messages.h"
#include "base/resources.h"
#include "base/rounding.h"
#include "base/textutil.h"
#include "data/actlog.h"
#include "data/company.h"
#include "data/filter.h"
#include "data/periods.h"
#include "data/qvdata.h"
#include "data/recordlock.h"
#include "forms/findkey_qt.h"
#include "forms/remarks_qt.h"
#include "forms/runlog.h"
#include "forms/subscreen_qt.h"
#include "qvtable_artrnrm.h"
#include "qvtable_famas.h"
#include "qvtable_gljnl.h"
#include "qvtable_gljnlit.h"
#include "qvtable_glreptmp.h"
#include "qvtable_isacc.h"
#include "qvtable_isfld.h"
#include "qvtable_istab.h"
#include "report/docprint_qt.h"
#include "report/rwtreport.h"
#include "report/scopecallbacks.h"
#include "shell/resources_qt.h"
#include "shell/rights.h"

namespace {

// A user below this level needs someone else's approval to change an asset code.
constexpr int kApprovalLevel = 9;
constexpr int kStrCodeCaption = 28514;
constexpr int kStrDescriptionCaption = 28515;

CQVData* FormDb(CallbackCall& call) { return call.form != nullptr ? call.form->db : nullptr; }
CDataForm* Form(CallbackCall& call) { return dynamic_cast<CDataForm*>(call.form); }

// The number a field's text holds (thousands separators allowed).
double Number(const std::string* text) {
  // "1,250.50" gives 1250.5. Null, blank or unreadable text gives 0, so callers cannot tell these
  // from a typed zero.
  if (text == nullptr) return 0;
  std::string s;
  for (char c : *text)
    if (c != ',' && c != ' ') s += c;
  return std::strtod(s.c_str(), nullptr);
}

char MethodOf(CQVData* db) { return f4str(GetFldFAMAS(*db)->method)[0]; }

// The record shown again once the field's own value is stored.
void RedisplayLater(CallbackCall& call) {
  // The zero timer fires once control is back in the event loop. With the form as its context, the
  // call is dropped if the form is destroyed first.
  if (CDataForm* form = Form(call)) QTimer::singleShot(0, form, [form] { form->ShowRecord(); });
}

// v_acccod: an account set of the fixed assets, else the list of them.
int ValidateAccountSet(CallbackCall& call) {
  CQVData* db = FormDb(call);
  if (db == nullptr || call.text == nullptr) return 1;
  // The key is the letter F and four characters of code, padded with blanks to five: "A1" is
  // sought as "FA1  ".
  std::string key = "F" + call.text->substr(0, std::min<size_t>(4, call.text->size()));
  key.resize(5, ' ');
  DATA4* isacc = SelectISACC1(*db);
  if (isacc != nullptr && d4seekN(isacc, key.c_str(), 5) == 0 && !d4eof(isacc)) return 1;
  // A code not on file opens the selection list, and the field is accepted only when the list
  // answers 1.
  ScreenCallback list = ResolveCallback(nullptr, "isaccsl");
  return list != nullptr && list(call) == 1 ? 1 : 0;
}

// v_purdat: while adding, depreciation starts on the purchase date.
int ValidatePurchaseDate(CallbackCall& call) {
  CDataForm* form = Form(call);
  CQVData* db = FormDb(call);
  if (form == nullptr || db == nullptr || form->GetMode() != 1) return 1;
  // While this check runs the buffer may still hold the previous purchase date, so the copy waits
  // until the typed one is stored.
  QTimer::singleShot(0, form, [form, db] {
    FAMAS_FLD* f = GetFldFAMAS(*db);
    f4assignField(f->strdat, f->purdat);
    form->ShowRecord();
  });
  return 1;
}

// Zero, blank and negative costs are refused.
int ValidateCost(CallbackCall& call) { return Number(call.text) > 0 ? 1 : 0; }

// v_life: the end of life and the rate the life gives.
int ValidateLife(CallbackCall& call) {
  CQVData* db = FormDb(call);
  if (db == nullptr || call.text == nullptr) return 1;
  // Taken from the typed text because the life field in the buffer may not have it yet. The start
  // date does come from the buffer, so it has to be filled in before the life.
  const int life = std::atoi(call.text->c_str());
  FAMAS_FLD* f = GetFldFAMAS(*db);
  f4assign(f->enddat, GetAssetLifeEnd(f4str(f->strdat), life).c_str());
  // Only methods "1" and "2" derive a rate from the life; with the others the rate on the record
  // is left alone.
  const char method = MethodOf(db);
  if (method == '1' || method == '2')
    f4assignDouble(f->rate, AssetRateFromLife(method, life, f4double(f->cosval), f4double(f->salvag), f4double(f->rate)));
  RedisplayLater(call);
  return 1;
}

// v_rate: a method that computes needs a rate unless it has no life.
int ValidateRate(CallbackCall& call) {
  CQVData* db = FormDb(call);
  if (db == nullptr) return 1;
  const char method = MethodOf(db);
  // With method "1" a rate of 0 is refused when the life is 5 but accepted when the life is 0.
  if ((method == '1' || method == '2') && Number(call.text) <= 0) return f4double(GetFldFAMAS(*db)->life) == 0 ? 1 : 0;
  return 1;
}

// v_deprbf: the amount brought forward never passes cost less salvage.
int ValidateBroughtForward(CallbackCall& call) {
  CQVData* db = FormDb(call);
  if (db == nullptr) return 1;
  const double value = Number(call.text);
  if (value == 0) return 1;
  FAMAS_FLD* f = GetFldFAMAS(*db);
  const double cost = f4double(f->cosval);
  // With a cost of 10,000 and a salvage of 1, up to 9,999 is accepted and 10,000 is refused. An
  // accepted 4,000 shows a book value of 6,000.
  if (CompareAmounts(value, cost - f4double(f->salvag)) > 0) return 0;
  f4assignDouble(GetFldGLREPTMP(*db)->c2, cost - value);
  RedisplayLater(call);
  return 1;
}

// v_dpramt: pre-depreciation only for amounts by hand or straight line.
int ValidatePreDepreciation(CallbackCall& call) {
  CQVData* db = FormDb(call);
  // A zero amount suits every method, so the method is looked at only when something was typed.
  if (db == nullptr || Number(call.text) == 0) return 1;
  const char method = MethodOf(db);
  if (method == '0' || method == '1') return 1;
  ShowMessage(kMsgError, kMsgPreDepreciationMethod);
  return 0;
}

int ValidateAmount(CallbackCall& call) {
  RedisplayLater(call);
  return 1;
}

// f_lascal: a date for the self depreciation only while there is one.
int EnterCalculateTo(CallbackCall& call) {
  CQVData* db = FormDb(call);
  if (db == nullptr) return 1;
  FAMAS_FLD* f = GetFldFAMAS(*db);
  // Without a self depreciation amount the date is wiped as well as closed, so no stale date stays
  // behind to be counted on a sale.
  if (f4double(f->ytdamt) != 0) return 1;
  f4assign(f->lascal, "");
  if (CDataForm* form = Form(call)) form->ShowRecord();
  return 0;
}

// f_noedit: the period amounts are typed only with method "0".
int EnterByHandOnly(CallbackCall& call) {
  CQVData* db = FormDb(call);
  return db != nullptr && MethodOf(db) == '0' ? 1 : 0;
}

// w_deprbf: the book value brought forward and the profit or loss on a sale.
int ShowBroughtForward(CallbackCall& call) {
  CQVData* db = FormDb(call);
  if (db == nullptr || db->FAMAS_data == nullptr) return 1;
  FAMAS_FLD* f = GetFldFAMAS(*db);
  // Cost 10,000 less 4,000 brought forward gives 6,000. With 1,500 depreciated since, a sale at
  // 5,000 shows 5,000 - (6,000 - 1,500) = 500 profit; a sale at 4,000 shows -500.
  const double book = f4double(f->cosval) - f4double(f->accmbf);
  f4assignDouble(GetFldGLREPTMP(*db)->c2, book);
  const double sale = f4double(f->salamt);
  if (sale > 0) {
    double depreciation = 0;
    // The 24 period fields are reached by counting on from depr1, so they must stay adjacent and
    // in order in FAMAS_FLD.
    for (int n = 0; n < 24; ++n) depreciation += f4double((&f->depr1)[n]);
    char end[9] = {};
    GetPeriodDates(24, nullptr, end);
    const std::string lascal = f4str(f->lascal);
    // The self depreciation counts only when its date is filled and not later than the end of
    // period 24. Both are YYYYMMDD text, so comparing strings compares dates.
    if (!IsBlank(lascal) && lascal <= std::string(end, 8))
      depreciation += f4double(f->ytdamt);
    f4assignDouble(GetFldGLREPTMP(*db)->c1, sale - (book - depreciation));
  } else {
    f4assignDouble(GetFldGLREPTMP(*db)->c1, 0);
  }
  return 1;
}

// w_depr1y: the totals of this year's and next year's periods.
int ShowYearTotals(CallbackCall& call) {
  CQVData* db = FormDb(call);
  if (db == nullptr || db->FAMAS_data == nullptr) return 1;
  FAMAS_FLD* f = GetFldFAMAS(*db);
  double year = 0, next = 0;
  // Indexes 0 to 11 are this year's periods and 12 to 23 next year's.
  for (int n = 0; n < 12; ++n) year += f4double((&f->depr1)[n]);
  for (int n = 12; n < 24; ++n) next += f4double((&f->depr1)[n]);
  f4assignDouble(GetFldGLREPTMP(*db)->c5, year);
  f4assignDouble(GetFldGLREPTMP(*db)->c6, next);
  return 1;
}

// w_amount: the period fields are editable only with method "0".
int ShowPeriodAmount(CallbackCall& call) {
  CQVData* db = FormDb(call);
  if (db == nullptr || call.desc == nullptr || db->FAMAS_data == nullptr) return 1;
  // Method "0" gives back the state the screen defined rather than a fixed one, so a field the
  // screen itself keeps closed stays closed.
  call.desc->editState = MethodOf(db) == '0' ? call.desc->screenEditState : 0;
  return 1;
}

// v_fascod_x: the new code of a code change is not blank and not taken.
int ValidateNewAssetCode(CallbackCall& call) {
  CQVData* db = FormDb(call);
  if (db == nullptr || call.text == nullptr) return 0;
  std::string code = *call.text;
  if (IsBlank(code)) return 0;
  // Padded to the full key width, so that a short code matches only itself and not a longer code
  // beginning with it.
  code.resize(15, ' ');
  DATA4* famas = UseFAMAS(*db);
  if (famas == nullptr) return 0;
  // The search moves the table and needs the code tag. Record and tag are put back afterwards, as
  // the form still stands on the asset being renamed.
  const long rec = d4recNo(famas);
  TAG4* tag = d4tagSelected(famas);
  d4tagSelect(famas, GetTagFAMAS(*db)->tag1);
  const bool taken = d4seekN(famas, code.c_str(), 15) == 0 && !d4eof(famas);
  d4tagSelect(famas, tag);
  d4go(famas, rec);
  // The asset's own present code is found too, so leaving the code unchanged is refused like any
  // other taken code.
  if (!taken) return 1;
  ShowMessage(kMsgError, kMsgAssetCodeMissing, code.c_str());
  return 0;
}

}  // namespace

// One table serves the page and both sub-screens, the sale and the code change.
const CallbackEntry kAssetFormCallbacks[] = {
    {"set_fapict", &FixedAssetPicture},
    {"v_acccod", &ValidateAccountSet},
    {"v_purdat", &ValidatePurchaseDate},
    {"v_cosval", &ValidateCost},
    {"v_life", &ValidateLife},
    {"v_rate", &ValidateRate},
    {"v_deprbf", &ValidateBroughtForward},
    {"v_dpramt", &ValidatePreDepreciation},
    {"v_amount", &ValidateAmount},
    {"f_lascal", &EnterCalculateTo},
    {"f_noedit", &EnterByHandOnly},
    {"w_deprbf", &ShowBroughtForward},
    {"w_depr1y", &ShowYearTotals},
    {"w_amount", &ShowPeriodAmount},
    {"v_fascod_x", &ValidateNewAssetCode},
    {nullptr, nullptr},
};

CFamasForm::CFamasForm(QWidget* parent) : CDataForm(parent) {
  // The sale rewrites the asset and its vouchers, the re-posts every voucher.
  for (int command : {kCmdSellAsset, kCmdRepostAssets, kCmdRecalcAssets}) SetWritingCommand(command);
}

bool CFamasForm::InitialUpdate() {
  formDb.moduleCode = "FAMAS";
  if (!FirstUpdate()) return false;
  db = &formDb;
  if (UseISTAB(formDb) == nullptr || UseISFLD(formDb) == nullptr || UseARTRNRM(formDb) == nullptr ||
      UseGLREPTMP(formDb) == nullptr || UseISACC(formDb) == nullptr || UseGLJNL(formDb) == nullptr ||
      UseGLJNLIT(formDb) == nullptr || UseFAMAS(formDb) == nullptr) {
    emit closeRequested();
    return false;
  }
  // The page shows the account set's name beside its code.
  AddDbfRelation(formDb.FAMAS_data, "'F'+ACCCOD", formDb.ISACC_data, d4tag(formDb.ISACC_data, "ISACC1"));
  UpgradeAssetFile(&formDb);
  // The screen's work fields live in one record of GLREPTMP.
  DATA4* work = UseGLREPTMP(formDb);
  // An empty work file gets one blank record. If the append lock cannot be had, none is added and
  // the window goes on opening.
  if (d4recCount(work) == 0) {
    d4blank(work);
    if (LockRecord(work, 1) == 0) {
      d4append(work);
      d4unlock(work);
    }
  }
  d4top(work);
  SelectFAMAS1(formDb);
  if (UiResources().FindDialog(kAssetDialog) != nullptr) SetTemplateName(std::to_string(kAssetDialog));
  if (LoadScreen(kAssetScreen, kAssetFormCallbacks) < 0) return false;
  SetKeyField(GetFldFAMAS(formDb)->fascod);
  return true;
}

int CFamasForm::BeforeAdd() {
  FAMAS_FLD* f = GetFldFAMAS(*db);
  GLREPTMP_FLD* work = GetFldGLREPTMP(*db);
  // Clears the figures shown for the asset last on the screen, which the new one would otherwise
  // appear to have.
  for (FIELD4* shown : {work->c1, work->c2, work->c5, work->c6}) f4assignDouble(shown, 0);
  f4assign(f->purdat, WorkingDate());
  // The start date is left blank here; ValidatePurchaseDate fills it from the purchase date.
  for (FIELD4* date : {f->strdat, f->lascal, f->enddat, f->saldat}) f4assign(date, "");
  for (FIELD4* amount : {f->accmbf, f->cosval, f->dpramt, f->ytdamt, f->salamt}) f4assignDouble(amount, 0);
  // A salvage of 1 keeps the amount brought forward at least 1 below the cost.
  f4assignDouble(f->salvag, 1.0);
  f4assign(f->fastyp, Company().depreciateNewAssets ? "Y" : "N");
  for (int n = 0; n < 24; ++n) f4assignDouble((&f->depr1)[n], 0);
  kept_ = AssetKept();
  return 1;
}

int CFamasForm::BeforeEdit() {
  // Kept before anything is changed, including the blank flag turned into "N" below.
  kept_ = KeepAsset(db);
  FAMAS_FLD* f = GetFldFAMAS(*db);
  if (f4str(f->fastyp)[0] == ' ') f4assign(f->fastyp, "N");
  return 1;
}

int CFamasForm::OnAdd() {
  // Both the asset's flag and the company setting must be on. A "Y" typed while the company
  // setting is off adds the asset without depreciation.
  const bool depreciate = f4str(GetFldFAMAS(*db)->fastyp)[0] == 'Y' && Company().depreciateNewAssets;
  return AddAsset(db, depreciate) == 0 ? kOpDone : kOpRefused;
}

int CFamasForm::OnEdit() { return SaveEditedAsset(db, kept_) == 0 ? kOpDone : kOpRefused; }

int CFamasForm::OnDelete() {
  if (DeleteAsset(db) != 0) return kOpRefused;
  DATA4* d = db->FAMAS_data;
  // Moves to the following asset, or to the last one when the deleted asset was at the end.
  if (d4skip(d, 1) != 0 || d4eof(d)) d4bottom(d);
  return kOpDone;
}

void CFamasForm::SellAsset() {
  DATA4* d = db->FAMAS_data;
  // The lock is taken before the sale screen opens and held until the sale is saved or given up.
  // Every way out below this line passes d4unlock.
  if (d == nullptr || IsNoRecord() || LockRecord(d, 0) != 0) return;
  const long rec = d4recNo(d);
  if (RunSubScreen(*this, kAssetSaleScreen, kAssetSaleDialog, nullptr, 0, kAssetFormCallbacks, nullptr, 0) == 1) {
    // The sale changes the asset's amounts: the difference is posted.
    BeforeEdit();
    if (OnEdit() != kOpDone)
      d4go(d, rec);
    else
      LogWritingCommand(kCmdSellAsset);
  } else {
    d4go(d, rec);
  }
  d4unlock(d);
  ShowRecord();
}

void CFamasForm::RepostAll(bool recalculate) {
  if (!AskMessage(kMsgRepostAssetsQuestion)) return;
  // The run log has to be open before the vouchers are posted and is closed after them. A plain
  // re-post opens none.
  if (recalculate) {
    // Assets kept as stored for a locked period are listed; an empty log
    // says the run is over (633).
    SetRunLogNotice(1);
    OpenRunLog(nullptr, 0);
  }
  PostDepreciationVouchers(db, recalculate ? 1 : 0);
  LogWritingCommand(recalculate ? kCmdRecalcAssets : kCmdRepostAssets);
  if (recalculate) CloseRunLog();
  ShowRecord();
}

void CFamasForm::ChangeAssetCode() {
  DATA4* famas = db->FAMAS_data;
  DATA4* isfld = db->ISFLD_data;
  if (famas == nullptr || isfld == nullptr || IsNoRecord()) return;
  FIELD4* oldField = d4field(isfld, "FASCOD1");
  FIELD4* newField = d4field(isfld, "FASCOD2");
  // Copied into a string because the FAMAS buffer changes with the rename, and the old code is
  // still needed for the log.
  const std::string old = f4str(GetFldFAMAS(*db)->fascod);
  f4assign(oldField, old.c_str());
  std::string typed = old;
  const size_t pictureLength = std::strlen(Company().assetPicture);
  // Suggests the old code cut to the length of the company's picture and padded with blanks: with
  // a six-character picture, "FA0001-OLD" is offered as "FA0001". Without a picture the whole old
  // code is offered.
  if (pictureLength > 0 && pictureLength < typed.size()) typed.replace(pictureLength, std::string::npos, typed.size() - pictureLength, ' ');
  f4assign(newField, typed.c_str());
  SetAuthorizingUser(SessionUserId());
  int right = GetChangeCodeRight();
  // Having the right is not enough by itself; below the approval level the change still has to be
  // authorized, and a refusal ends it here.
  if (right <= 0 || GetUserLevel() < kApprovalLevel) {
    right = AuthorizeApprove(db, kApprovalLevel, kMsgAssetCodeChanged, -1);
    if (right < 1) return;
  }
  if (RunSubScreen(*this, kAssetCodeScreen, kAssetCodeDialog, nullptr, 0, kAssetFormCallbacks, nullptr, 0) != 1) return;
  const std::string fresh = f4str(newField);
  // Locked only after the new code is accepted, so the asset is not held while the user is still
  // typing.
  if (LockRecord(famas, 0) != 0) return;
  if (right == 2) WriteActivityLogKey(db, kMsgAssetCodeChanged, old.c_str(), old.c_str(), fresh.c_str());
  const long rec = d4recNo(famas);
  // If the rename fails, the table goes back to the same record so that the form shows the asset
  // it started from.
  if (RenameAsset(db, fresh.c_str()) != 0) d4go(famas, rec);
  d4unlock(famas);
  ShowRecord();
}

namespace {
const RwtCallback kNoAssetReportCallbacks[] = {{nullptr, nullptr}};
}  // namespace

void CFamasForm::OnPrintCommand(int command) {
  // The general print commands are mapped to the asset forms: Print and the first form give the
  // first asset form, and the next two keep their offset. Anything still outside the asset range
  // is ignored.
  if (command == kCmdPrint || command == kCmdPrintFirst) command = kCmdAssetPrintFirst;
  if (command == kCmdPrintFirst + 1 || command == kCmdPrintFirst + 2) command = kCmdAssetPrintFirst + (command - kCmdPrintFirst);
  if (command < kCmdAssetPrintFirst || command > kCmdAssetPrintLast) return;
  // The command's string ends with the print form's directive.
  const std::string* text = UiResources().FindString(command);
  if (text == nullptr) return;
  // The directive is the text after the last line break, or the whole string when there is none.
  const size_t at = text->rfind('\n');
  const std::string directive = at == std::string::npos ? *text : text->substr(at + 1);
  auto* report =
      new CRwtReport(&formDb, reinterpret_cast<const unsigned char*>(rights.data()), this, kNoAssetReportCallbacks);
  PrintDocumentForm(*this, "FAMAS", 1, &printForm_, report, directive.c_str());
}

// Answers true for a command that belongs to this window even when the mode or the user's rights
// keep it from running, so the frame does not pass it on.
bool CFamasForm::OnCommand(int command) {
  if (command >= kCmdAssetPrintFirst && command <= kCmdAssetPrintLast) {
    // The individual print forms follow the state of the general Print command.
    if (CommandEnabled(kCmdPrint)) OnPrintCommand(command);
    return true;
  }
  if (command == kCmdPrintFirst + 1 || command == kCmdPrintFirst + 2) {
    if (CommandEnabled(kCmdPrint)) OnPrintCommand(command);
    return true;
  }
  switch (command) {
    case kCmdSellAsset:
      // Mode 0 is tested first, so the permission check is not reached while a record is being
      // added or edited.
      if (GetMode() == 0 && AllowWritingCommand(command)) SellAsset();
      return true;
    case kCmdRepostAssets:
      if (GetMode() == 0 && AllowWritingCommand(command)) RepostAll(false);
      return true;
    case kCmdRecalcAssets:
      if (GetMode() == 0 && AllowWritingCommand(command)) RepostAll(true);
      return true;
    case kCmdAssetChangeCode:
    case kCmdAssetChangeCodeAlt:
      if (GetMode() == 0) ChangeAssetCode();
      return true;
    case kCmdAssetRemarks:
      if (!IsNoRecord()) {
        std::string code = f4str(GetFldFAMAS(*db)->fascod);
        code.resize(15, ' ');
        EditDocRemarks(*this, code, "D1", "");
      }
      return true;
    case kCmdAssetFindCode:
    case kCmdAssetFindName: {
      const bool byCode = command == kCmdAssetFindCode;
      // The search is described by a comma-separated text holding the tag, key width and prompt:
      // 15 characters on FAMAS1 for the code, 30 on FAMAS2 for the name.
      const std::string description =
          std::string(byCode ? "FA, FAMAS1, 15, 0, " : "nm, FAMAS2, 30, 0, ") +
          SplitCommandText(LoadResourceString(byCode ? kStrCodeCaption : kStrDescriptionCaption)).prompt + ", ";
      FindRecordByKey(*this, description.c_str(), nullptr);
      // The tag searched on stays selected, so moving to the next or previous asset follows the
      // same order.
      SelectTag(byCode ? GetTagFAMAS(*db)->tag1 : GetTagFAMAS(*db)->tag2);
      return true;
    }
    default:
      return false;
  }
}

// --- The frame ----------------------------------------------------------------

namespace {
const int kAssetToolbar[] = {kCmdAdd,          kCmdEdit,         kCmdDelete,         kToolSeparator,
                             kCmdCancel,       kCmdSave,         kToolSeparator,     kCmdFirst,
                             kCmdPrevious,     kCmdNext,         kCmdLast,           kCmdAssetFindCode,
                             kToolSeparator,   kCmdPrint,        kToolSeparator,     kCmdAssetRemarks,
                             kCmdSellAsset,    kCmdRepostAssets, kCmdRecalcAssets,   kCmdAssetChangeCode};
const ToolButtonRow kAssetButtons[] = {
    {kCmdAssetFindCode, 0, 0, 6001},
    {kCmdPrint, 0, 0, 6000},
    {0, 0, 0, 0},
};
}  // namespace

CFamasFrame::CFamasFrame(QWidget* parent) : CModuleFrame(parent), form_(new CFamasForm) {
  form_->SetSelfCheckedCommands({kCmdAssetRemarks});
  Create(form_, kAssetToolbar, static_cast<int>(std::size(kAssetToolbar)), kAssetButtons);
  // InitialUpdate can ask to close while this constructor is still running. The zero timer puts
  // the close off until the event loop runs, and the connection must exist before InitialUpdate is
  // called.
  connect(form_, &CDataForm::closeRequested, this, [this] { QTimer::singleShot(0, this, &QWidget::close); });
  connect(form_, &CDataForm::titleChanged, this, &QWidget::setWindowTitle);
  form_->InitialUpdate();
}

bool CFamasFrame::OnFrameCommand(int command) {
  // The form has the first say; only commands it does not know go on to the general frame.
  if (form_->OnCommand(command)) return true;
  return CModuleFrame::OnFrameCommand(command);
}

void RegisterFixedAssetFrame() { RegisterFrameFactory(kCmdFixedAssets, [] { return new CFamasFrame; }); }
