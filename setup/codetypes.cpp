// Code-table types, their code change and the open routines of its lists.
#include "setup/codetypes.h"

#include <cstring>

#include "base/messages.h"
#include "base/textutil.h"
#include "data/actlog.h"
#include "data/company.h"
#include "data/filter.h"
#include "data/qvdata.h"
#include "data/recordlock.h"
#include "data/writescope.h"
#include "engine/xbase.h"
#include "forms/sharedcallbacks.h"
#include "qvtable_bktrn.h"
#include "qvtable_istab.h"
#include "qvtable_oeso.h"
#include "qvtable_stcrd.h"
#include "qvtable_stmas.h"
#include "shell/rights.h"

namespace {

// Matched on these two bytes alone, so a four-character code that begins with them counts as
// reserved too.
constexpr char kReserved[] = "\xF9\xF9";

// The old and new code of a change live in a pair of ISFLD fields; the
// types that share a sub-screen each have a pair of their own there (the
// unit change's pair is also read by the items' unit filter).
const std::vector<CodeTypeInfo> kTypes = {
    {"01", 45395, "ISTAB", 2, 7183, "GISFIX1", CodeKind::Bank, "BNKACC1", "BNKACC2"},
    {"20", 45396, "ISTABQU", 2, 7184, "GISFIX1", CodeKind::Unit, "SUPTYP1", "SUPTYP2"},
    {"21", 45397, "ISTABL", 4, 7173, "GSTLOC", CodeKind::Location, "LOCCOD1", "LOCCOD2"},
    {"22", 45398, "ISTAB4", 4, 7113, "GISFIX", CodeKind::StockGroup, "STKGRP1", "STKGRP2"},
    {"23", 45399, "ISTAB", 2, 7185, "GISFIX1", CodeKind::StockLevel, "CHQSTAT1", "CHQSTAT2"},
    {"40", 45400, "ISTAB4", 4, 7172, "GISFIX", CodeKind::Area, "AREACOD1", "AREACOD2"},
    {"41", 45401, "ISTAB", 2, 7186, "GISFIX1", CodeKind::DeliveryMethod, "QTSTAT1", "QTSTAT2"},
    {"42", 45402, "ISTAB", 2, 7187, "GISFIX", CodeKind::SalesOrderCancelType, "SOCANCEL1", "SOCANCEL2"},
    {"43", 45403, "ISTAB", 2, 7188, "GISFIX", CodeKind::PurchaseOrderCancelType, "POCANCEL1", "POCANCEL2"},
    {"44", 45404, "ISTAB", 2, 7189, "GISFIX", CodeKind::SalesOrderDelivery, "QTSTAT1", "QTSTAT2"},
    {"45", 45405, "ISTAB2", 2, 7112, "GISFIX", CodeKind::CustomerType, "CUSTYP1", "CUSTYP2"},
    {"46", 45406, "ISTAB", 2, 7190, "GISFIX", CodeKind::SupplierType, "SUPTYP1", "SUPTYP2"},
    {"47", 45407, "ISTAB", 2, 7191, "GISFIX", CodeKind::SalesmanType, "SLMTYP1", "SLMTYP2"},
    {"52", 45408, "ISTAB2", 2, 7114, "GISFIX", CodeKind::AssetGroup, "FASGRP1", "FASGRP2"},
    {"53", 45409, "ISTAB", 2, 7192, "GISFIX1", CodeKind::PettyCashStatus, "FASGRP1", "FASGRP2"},
    {"55", 45410, "ISTAB4", 0, 0, nullptr, CodeKind::Area, nullptr, nullptr},
    {"60", 45411, "ISTAB4", 0, 0, nullptr, CodeKind::Area, nullptr, nullptr},
    {"61", 45412, "ISTAB4", 0, 0, nullptr, CodeKind::Area, nullptr, nullptr},
    {"50", 45379, "ISTABDEP", 4, 7115, "GISFIX", CodeKind::Department, "DEPCOD1", "DEPCOD2"},
};

// In force until another authoriser is set, and again after SetCodeChangeAuthorizer is given null.
int DefaultAuthorizer(CQVData* db) { return AuthorizeApprove(db, 9, kMsgCodeChangeLogged, 0); }
CodeChangeAuthorizer g_authorize = &DefaultAuthorizer;

// The unit pair is kept here because the openers receive the database only; ChangeOfType sets it
// before the cascade, and the STMAS opener, its filter and the secondary-unit rename read it.
std::string g_unit_old;
std::string g_unit_new;

// Runs a cascade on the master's code field after the authorisation, and
// logs the change when asked for.
int RunAuthorizedChange(CQVData* db, const std::vector<CodeChangeEntry>& list, FIELD4* codeField,
                        const char* newCode, int width, int allowed, std::vector<std::string>* notDone) {
  // A missing field or a negative answer is refused before anything is touched. An answer of 0 or
  // 1 goes on without a log entry; 2 logs.
  if (codeField == nullptr || allowed < 0) return kCascadeRefused;
  // The old code is copied before the cascade, because the field may hold the new one afterwards.
  // The width is given since a field's bytes have no terminator of their own.
  const std::string old(f4ptr(codeField), static_cast<size_t>(width));
  const int rc = ChangeCodeCascade(db, list, codeField, newCode, width, notDone);
  // Only a refused cascade goes unlogged; any other result is logged, even when notDone lists
  // entries.
  if (rc != kCascadeRefused && allowed == 2) {
    const std::string fresh = PadText(newCode, width);
    WriteActivityLogKey(db, kMsgCodeChangeLogged, old.c_str(), old.c_str(), fresh.c_str());
  }
  return rc;
}

// Record filters of the open routines.
int TransferCards(void* data) {
  const char kind = *f4ptr(d4field(static_cast<DATA4*>(data), "POSOPR"));
  return kind == '3' || kind == '4' ? x4keep : x4skipRecord;
}
int ReceivedCheques(void* data) {
  return std::memcmp(f4ptr(d4field(static_cast<DATA4*>(data), "BKTRNTYP")), "QR", 2) == 0 ? x4keep : x4skipRecord;
}
// The filter routine gets no argument besides the table, so the wanted RECTYP is fixed at compile
// time, with one instance for each kind.
template <char kKind>
int OrderKind(void* data) {
  return *f4ptr(d4field(static_cast<DATA4*>(data), "RECTYP")) == kKind ? x4keep : x4skipRecord;
}
// Looks at the item's main unit only; secondary units are dealt with by RenameSecondaryUnits.
// Unless the old unit is exactly two characters long, no record is kept.
int ItemsOfOldUnit(void* data) {
  const char* unit = f4ptr(d4field(static_cast<DATA4*>(data), "QUCOD"));
  return g_unit_old.size() == 2 && std::memcmp(unit, g_unit_old.data(), 2) == 0 ? x4keep : x4skipRecord;
}

// Selects the tag, or record order when none is named, then installs the filter. The table is
// passed as the filter's data, which is why the routines cast their argument to DATA4. A filter
// that cannot be set gives null.
DATA4* Filtered(DATA4* d, const char* tag, X4FilterRoutine routine) {
  if (d == nullptr) return nullptr;
  d4tagSelect(d, tag != nullptr ? d4tag(d, tag) : nullptr);
  if (SetDbfFilter(d, routine, d) != 0) return nullptr;
  return d;
}

// The items' secondary units that hold the old unit get the new one, one
// write scope for the table; false when one could not be written.
bool RenameSecondaryUnits(DATA4* d) {
  static const char* const kUnits[] = {"CQUCOD", "PQUCOD", "LPURQU", "SQUCOD", "LSELLQU"};
  if (g_unit_old.size() != 2 || g_unit_new.size() != 2) return true;
  // With the whole table locked, no record locks are needed. Otherwise each record about to change
  // is locked on its own, and one that cannot be locked fails the scope and ends the scan.
  const bool tableLocked = d4lockAll(d) == 0;
  WriteScope scope;
  TAG4* saved = d4tagSelected(d);
  // Record order keeps the scan steady: under a tag, writing a changed key could move the record
  // and make the skip miss or repeat items. The caller's tag is put back after the loop.
  d4tagSelect(d, nullptr);
  for (int rc = d4top(d); rc == 0 && !d4eof(d); rc = d4skip(d, 1)) {
    bool holds = false;
    for (const char* name : kUnits)
      holds = holds || std::memcmp(f4ptr(d4field(d, name)), g_unit_old.data(), 2) == 0;
    if (!holds) continue;
    if (!tableLocked && LockRecord(d, 0) != 0) {
      scope.Fail();
      break;
    }
    for (const char* name : kUnits) {
      FIELD4* f = d4field(d, name);
      // Copies straight into the record buffer, which does not mark the record as changed, so the
      // explicit write below is what stores it. An item whose CQUCOD and SQUCOD are both "02" gets
      // both replaced with one write.
      if (std::memcmp(f4ptr(f), g_unit_old.data(), 2) == 0) std::memcpy(f4ptr(f), g_unit_new.data(), 2);
    }
    if (scope.Write(d, d4recNo(d)) != 0) break;
  }
  d4tagSelect(d, saved);
  const bool ok = scope.Commit() == 0;
  // Releases the record locks taken in the loop; a table lock taken above is still held on return.
  if (!tableLocked) d4unlock(d);
  return ok;
}

}  // namespace

const std::vector<CodeTypeInfo>& CodeTypes() { return kTypes; }

// Compares the first two characters only, so longer text that begins with a type also matches.
// Null or an unknown type gives null.
const CodeTypeInfo* FindCodeType(const char* type) {
  for (const CodeTypeInfo& t : kTypes)
    if (type != nullptr && std::strncmp(t.type, type, 2) == 0) return &t;
  return nullptr;
}

const CodeTypeInfo* CodeTypeOfCommand(unsigned command) {
  for (const CodeTypeInfo& t : kTypes)
    if (t.command == command) return &t;
  return nullptr;
}

// Returns the message to show, or 0 when the code may be changed. The reserved code is held back
// for types 44, 45 and 46 only; under type 22, for example, the same bytes pass.
int ReservedCodeMessage(const char* type, const char* code) {
  if (type == nullptr || code == nullptr || std::strncmp(code, kReserved, 2) != 0) return 0;
  if (std::strncmp(type, "44", 2) == 0 || std::strncmp(type, "46", 2) == 0) return kMsgReservedQuoteOrSupplier;
  if (std::strncmp(type, "45", 2) == 0) return kMsgReservedCustomerType;
  return 0;
}

// Returns 1 only for a usable new code. An unknown type, one of width 0, or a blank code gives 0
// silently; the error box is shown for a duplicate alone.
int ValidateNewTypeCode(CQVData* db, const char* type, const char* code) {
  const CodeTypeInfo* info = FindCodeType(type);
  if (info == nullptr || info->width == 0 || code == nullptr || IsBlankText(code, info->width)) return 0;
  DATA4* d = UseISTAB(*db);
  if (d == nullptr) return 0;
  // The type goes into the check with the code, as the codes of all types share the ISTAB table.
  if (IsDuplicateKey(nullptr, code, info->width, nullptr, d4tag(d, "ISTAB1"), info->type, 2, 0, 0)) {
    ShowErrorBox(kMsgNewCodeExistsForType, PadText(code, info->width).c_str());
    return 0;
  }
  return 1;
}

void SetCodeChangeAuthorizer(CodeChangeAuthorizer authorize) {
  g_authorize = authorize != nullptr ? authorize : &DefaultAuthorizer;
}

// A form right above 0 held by a user of level 9 or more is the answer itself. With right 2, a
// level 9 user gets 2 without being asked and the change is logged; a level 8 user goes to the
// authoriser.
int AuthorizeCodeChange(CQVData* db, int right) {
  if (right > 0 && SessionUserLevel() >= 9) return right;
  return g_authorize(db);
}

// The authorising user is set to the session's user first, because the shortcut in
// AuthorizeCodeChange returns without naming anyone.
int BeginCodeChange(CQVData* db, int right) {
  SetAuthorizingUser(SessionUserId());
  return AuthorizeCodeChange(db, right);
}

// Codes are padded to two characters, the exact length that the rename and the item filter insist
// on.
void SetUnitChangeCodes(const char* oldCode, const char* newCode) {
  g_unit_old = oldCode != nullptr ? PadText(oldCode, 2) : "";
  g_unit_new = newCode != nullptr ? PadText(newCode, 2) : "";
}

namespace {

// The change of a code-table code; with ask the authorisation is asked for
// here with the form's right, else allowed is its answer.
int ChangeOfType(CQVData* db, const char* type, const char* newCode, bool ask, int allowed,
                 std::vector<std::string>* notDone) {
  // The list is emptied before any check, so after a refusal the caller does not see entries of an
  // earlier change.
  if (notDone != nullptr) notDone->clear();
  const CodeTypeInfo* info = FindCodeType(type);
  DATA4* codes = db != nullptr ? code4data(&db->cb4, "ISTAB") : nullptr;
  // The cascade works on the current ISTAB record, so the caller must have positioned it. Types
  // 55, 60 and 61 have width 0 and are refused here.
  if (info == nullptr || info->width == 0 || codes == nullptr || d4recNo(codes) < 1) return kCascadeRefused;
  FIELD4* code = d4field(codes, "TYPCOD");
  if (const int reserved = ReservedCodeMessage(type, f4ptr(code))) {
    ShowErrorBox(reserved);
    return kCascadeRefused;
  }
  // Must come before the cascade, whose STMAS opener reads the pair. The old code is cut to two
  // characters, since the field's bytes run on into the rest of the record.
  if (info->kind == CodeKind::Unit) SetUnitChangeCodes(std::string(f4ptr(code), 2).c_str(), newCode);
  // With ask set, allowed comes in as the form's right and is replaced by the answer.
  if (ask) allowed = AuthorizeCodeChange(db, allowed);
  const int rc = RunAuthorizedChange(db, CodeChangeList(info->kind), code, newCode, info->width, allowed, notDone);
  // Reached after refusals as well, so the pair does not outlast the change it was set for.
  SetUnitChangeCodes(nullptr, nullptr);
  return rc;
}

}  // namespace

int ChangeTypeCode(CQVData* db, const char* type, const char* newCode, int right, std::vector<std::string>* notDone) {
  return ChangeOfType(db, type, newCode, true, right, notDone);
}

// For callers that already hold the answer of BeginCodeChange, so the user is not asked a second
// time.
int ChangeTypeCodeAuthorized(CQVData* db, const char* type, const char* newCode, int allowed,
                             std::vector<std::string>* notDone) {
  return ChangeOfType(db, type, newCode, false, allowed, notDone);
}

namespace {

// The change of a journal book's code; with ask the authorisation is asked
// for here with the form's right, else allowed is its answer.
int ChangeOfBook(CQVData* db, const char* newCode, bool ask, int allowed, std::vector<std::string>* notDone) {
  if (notDone != nullptr) notDone->clear();
  DATA4* books = db != nullptr ? code4data(&db->cb4, "ISRUN") : nullptr;
  // The book to change is the current ISRUN record; without one the change is refused before any
  // authorisation is asked for.
  if (books == nullptr || d4recNo(books) < 1) return kCascadeRefused;
  // The series that post into the book come first.
  std::vector<CodeChangeEntry> list = {{"ISRUN", "JNLTYP", kMatchAll, 0, nullptr}};
  const std::vector<CodeChangeEntry> rest = CodeChangeList(CodeKind::JournalType);
  list.insert(list.end(), rest.begin(), rest.end());
  if (ask) allowed = AuthorizeCodeChange(db, allowed);
  return RunAuthorizedChange(db, list, d4field(books, "DOCCOD"), newCode, 2, allowed, notDone);
}

}  // namespace

int ChangeBookCode(CQVData* db, const char* newCode, int right, std::vector<std::string>* notDone) {
  return ChangeOfBook(db, newCode, true, right, notDone);
}

int ChangeBookCodeAuthorized(CQVData* db, const char* newCode, int allowed, std::vector<std::string>* notDone) {
  return ChangeOfBook(db, newCode, false, allowed, notDone);
}

namespace {

// Follows the pattern of the book change on the current ISACC record, with a four-character code.
int ChangeOfAccountSet(CQVData* db, const char* newCode, bool ask, int allowed, std::vector<std::string>* notDone) {
  if (notDone != nullptr) notDone->clear();
  DATA4* sets = db != nullptr ? code4data(&db->cb4, "ISACC") : nullptr;
  if (sets == nullptr || d4recNo(sets) < 1) return kCascadeRefused;
  // Set type 'F' takes the cascade of asset accounts; every other value takes that of stock
  // accounts.
  const CodeKind kind = *f4ptr(d4field(sets, "SETTYP")) == 'F' ? CodeKind::AssetAccount : CodeKind::StockAccount;
  if (ask) allowed = AuthorizeCodeChange(db, allowed);
  return RunAuthorizedChange(db, CodeChangeList(kind), d4field(sets, "ACCCOD"), newCode, 4, allowed, notDone);
}

}  // namespace

int ChangeAccountSetCode(CQVData* db, const char* newCode, int right, std::vector<std::string>* notDone) {
  return ChangeOfAccountSet(db, newCode, true, right, notDone);
}

int ChangeAccountSetCodeAuthorized(CQVData* db, const char* newCode, int allowed,
                                   std::vector<std::string>* notDone) {
  return ChangeOfAccountSet(db, newCode, false, allowed, notDone);
}

// Transfer cards are those with POSOPR '3' or '4'; the other card lines are passed over.
DATA4* OpenStcrdLocationMoves(CQVData& db) { return Filtered(UseSTCRD(db), "STCRD7", &TransferCards); }
DATA4* OpenBktrnBankMoves(CQVData& db) { return Filtered(UseBKTRN(db), "BKTRN3", &ReceivedCheques); }
DATA4* OpenOesoDeliveryType0(CQVData& db) { return Filtered(UseOESO(db), "OESO1", &OrderKind<'0'>); }
DATA4* OpenOesoDeliveryType5(CQVData& db) { return Filtered(UseOESO(db), "OESO1", &OrderKind<'5'>); }
// The secondary units are renamed before the filter is set, because the filter tests QUCOD only.
// When "02" is changed, an item with QUCOD "01" and PQUCOD "02" would be hidden by it and keep the
// old unit. A failed rename returns null.
DATA4* OpenStmasUnitChange(CQVData& db) {
  DATA4* d = UseSTMAS(db);
  if (d == nullptr || !RenameSecondaryUnits(d)) return nullptr;
  return Filtered(d, "STMAS1", &ItemsOfOldUnit);
}

// The openers are registered under text names, so a name changed here must be changed wherever it
// is looked up.
void RegisterSetupCodeChangeOpeners() {
  RegisterCodeChangeOpener("OpenStcrdLocationMoves", &OpenStcrdLocationMoves);
  RegisterCodeChangeOpener("OpenBktrnBankMoves", &OpenBktrnBankMoves);
  RegisterCodeChangeOpener("OpenStmasUnitChange", &OpenStmasUnitChange);
  RegisterCodeChangeOpener("OpenOesoDeliveryType0", &OpenOesoDeliveryType0);
  RegisterCodeChangeOpener("OpenOesoDeliveryType5", &OpenOesoDeliveryType5);
}
