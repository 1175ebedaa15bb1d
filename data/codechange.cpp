// The code change cascade and its lists.
#include "data/codechange.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <string_view>

#include "base/messages.h"
#include "data/filter.h"
#include "data/qvdata.h"
#include "data/recordlock.h"
#include "data/tableplace.h"
#include "data/writescope.h"
#include "engine/xbase.h"
#include "qvtables.h"

namespace {

// Replaces a master code in the tables that refer to it, and tells whether a code is still in use
// before it is deleted. For each kind of code, a built-in list and the entries added at run time
// are joined into one list. ChangeCodeCascade locks the master and hands each entry to RunEntry,
// which opens the table and lets EntryRun find and rewrite the matching records inside one write
// scope. The master gets its new code last, and only when no entry failed. CodeInUse walks the
// same lists but only reads. The table handles share the error code in CODE4, so it is cleared
// between entries. Openers named in a list must be registered before the cascade reaches them.
constexpr int kLibMsgCannotLock = 5015;
constexpr int kLibMsgTablesNotChanged = 5037;

// ---------------------------------------------------------------------------
// The program's lists.

struct KindList {
  CodeKind kind;
  // Counts bytes from the start of the field. A shorter field is compared and written over its own
  // length only; a longer one keeps its bytes beyond this width.
  int width;
  std::vector<CodeChangeEntry> entries;
};

// Tag 0 makes OpenByTag select the table's default tag. With kMatchAll that choice has no effect
// on the search, because the scan goes in record order.
CodeChangeEntry Open(const char* alias, const char* field, int mode = kMatchAll) {
  return {alias, field, mode, 0, nullptr};
}
// The number is joined to the alias to name the tag, so ("ARTRN", 8) selects "ARTRN8". For the
// seek modes that tag's key has to begin with the entry's field.
CodeChangeEntry Tag(const char* alias, const char* field, int mode, int tag) {
  return {alias, field, mode, tag, nullptr};
}
// The tag stays 0 because the opener prepares the table itself; RunEntry does not call OpenByTag
// for such an entry.
CodeChangeEntry Named(const char* alias, const char* field, int mode, const char* opener) {
  return {alias, field, mode, 0, opener};
}

// Gives 22 entries: five scans, the seek on FAMAS through tag "FAMAS4", then sixteen scans. The
// order counts, since CodeInUse reports the first table that holds the code.
std::vector<CodeChangeEntry> DepartmentEntries() {
  std::vector<CodeChangeEntry> list;
  for (const char* alias : {"APBIL", "APTRN", "ARBIL", "ARTRN", "BKTRN"}) list.push_back(Open(alias, "DEPCOD"));
  list.push_back(Tag("FAMAS", "DEPCOD", kMatchSeek, 4));
  for (const char* alias : {"GLBAL", "GLBUD", "GLINV", "GLJNLIT", "GLPTTIT", "GLREPIT", "GLTPLIT", "ISRUN", "ISTAX",
                            "ISVAT", "OESO", "OESOIT", "POPR", "POPRIT", "STCRD", "STTRN"})
    list.push_back(Open(alias, "DEPCOD"));
  return list;
}

// A record can hold the account in several fields, so each field is an entry of its own and its
// table is run once per field: 9 fixed entries, 12 for ISRUN and 6 for ISACC make 27.
std::vector<CodeChangeEntry> LedgerAccountEntries() {
  std::vector<CodeChangeEntry> list = {Tag("GLINV", "ACCNUM", kMatchSeek, 1), Tag("GLBUD", "ACCNUM", kMatchSeek, 1),
                                       Open("GLTPLIT", "ACCNUM"),          Open("GLPTTIT", "ACCNUM"),
                                       Open("ARMAS", "ACCNUM"),            Open("APMAS", "ACCNUM"),
                                       Open("BKMAS", "ACCNUM"),            Open("STCRD", "ACCNUMDR"),
                                       Open("STCRD", "ACCNUMCR")};
  static const char* const isrun[] = {"ACCNUM01", "ACCNUM02", "ACCNUM03", "ACCNUM04", "ACCNUM05", "ACCNUM06",
                                      "ACCNUM07", "ACCNUM08", "ACCNUM09", "ACCNUM10", "ACCNUM11", "ACCNUM12"};
  for (const char* field : isrun) list.push_back(Open("ISRUN", field));
  // ISACC takes the first six names of the same array, ACCNUM01 to ACCNUM06.
  for (int i = 0; i < 6; ++i) list.push_back(Open("ISACC", isrun[i]));
  return list;
}

const std::vector<KindList>& BuiltInLists() {
  // Built on the first call and constant from then on. Entries added by modules are kept apart in
  // AddedEntries, so a reset can drop them without touching these lists.
  static const std::vector<KindList> lists = {
      {CodeKind::Customer,
       10,
       {Tag("ARTRN", "CUSCOD", kMatchSeek, 8), Tag("ARBAL", "CUSCOD", kMatchSeek, 1),
        Named("BKTRN", "CUSCOD", kMatchSeekFiltered, "OpenBktrnCustomerCheques"), Open("ARBIL", "CUSCOD"),
        Named("STCRD", "PEOPLE", kMatchSeekFiltered, "OpenStcrdCustomerMoves"), Tag("OESO", "CUSCOD", kMatchSeek, 2),
        Tag("OESOIT", "CUSCOD", kMatchSeek, 2), Open("ISSN", "CUSCOD"), Tag("ARSHIP", "CUSCOD", kMatchSeek, 1)}},
      {CodeKind::Salesman,
       10,
       {Tag("ARTRN", "SLMCOD", kMatchSeek, 15), Open("ARMAS", "SLMCOD"), Tag("STCRD", "SLMCOD", kMatchSeek, 14),
        Open("OESO", "SLMCOD")}},
      {CodeKind::StockItem,
       20,
       {Tag("STLOC", "STKCOD", kMatchSeek, 1), Tag("STCRD", "STKCOD", kMatchSeek, 1), Open("STCRD", "PSTKCOD"),
        Tag("STBOM", "PSTKCOD", kMatchSeek, 1), Tag("STBOM", "STKCOD", kMatchSeek, 2),
        Tag("OESOIT", "STKCOD", kMatchSeek, 3), Tag("POPRIT", "STKCOD", kMatchSeek, 2), Open("STTAK", "STKCOD"),
        Tag("STCOD", "STKCOD", kMatchSeek, 1), Tag("STMIN", "STKCOD", kMatchSeek, 1),
        Tag("STPRI", "STKCOD", kMatchSeek, 1)}},
      {CodeKind::Supplier,
       10,
       {Tag("APTRN", "SUPCOD", kMatchSeek, 8), Tag("APBAL", "SUPCOD", kMatchSeek, 1),
        Named("BKTRN", "CUSCOD", kMatchSeekFiltered, "OpenBktrnSupplierCheques"), Open("APBIL", "SUPCOD"),
        Named("STCRD", "PEOPLE", kMatchSeekFiltered, "OpenStcrdSupplierMoves"), Tag("POPR", "SUPCOD", kMatchSeek, 2),
        Tag("POPRIT", "SUPCOD", kMatchAll, 2), Open("STMAS", "SUPCOD"), Open("ISTAX", "PEOPLE")}},
      {CodeKind::LedgerAccount, 15, LedgerAccountEntries()},
      {CodeKind::Area,
       4,
       {Open("OESLM", "AREACOD"), Open("OESO", "AREACOD"), Open("ARMAS", "AREACOD"),
        Tag("ARTRN", "AREACOD", kMatchSeek, 16)}},
      {CodeKind::CustomerType, 2, {Tag("ARMAS", "CUSTYP", kMatchSeek, 5)}},
      {CodeKind::StockGroup, 4, {Tag("STMAS", "STKGRP", kMatchSeek, 2)}},
      {CodeKind::AssetGroup, 2, {Open("FAMAS", "FASGRP")}},
      {CodeKind::Department, 4, DepartmentEntries()},
      {CodeKind::StockAccount, 4, {Open("STMAS", "ACCCOD")}},
      {CodeKind::AssetAccount, 4, {Open("FAMAS", "ACCCOD")}},
      // The template lines hold no journal type of their own in this data.
      {CodeKind::JournalType, 2, {Tag("GLJNL", "JNLTYP", kMatchSeek, 4)}},
      {CodeKind::Location,
       4,
       {Open("ISRUN", "LOCCOD"), Open("OESOIT", "LOCCOD"), Open("POPRIT", "LOCCOD"), Open("STBOM", "LOCCOD"),
        Open("STCRD", "LOCCOD"), Named("STCRD", "PEOPLE", kMatchSeekFiltered, "OpenStcrdLocationMoves"),
        Tag("STLOC", "LOCCOD", kMatchSeek, 2), Open("STMIN", "LOCCOD"), Tag("STTAK", "LOCCOD", kMatchSeek, 1),
        Open("STTRN", "LOCCOD"), Open("STTRN", "PEOPLE")}},
      {CodeKind::Bank, 2, {Named("BKTRN", "BNKCOD", kMatchFiltered, "OpenBktrnBankMoves")}},
      {CodeKind::Unit,
       2,
       {Tag("OESOIT", "TQUCOD", kMatchAll, 1), Tag("POPRIT", "TQUCOD", kMatchAll, 1),
        Tag("STCRD", "TQUCOD", kMatchAll, 1), Tag("STTAK", "CQUCOD", kMatchAll, 1), Tag("STPRI", "QU", kMatchAll, 1),
        Named("STMAS", "QUCOD", kMatchFiltered, "OpenStmasUnitChange")}},
      {CodeKind::StockLevel, 2, {Tag("STMAS", "STKLEV", kMatchAll, 1)}},
      {CodeKind::DeliveryMethod,
       2,
       {Named("OESO", "DLVBY", kMatchFiltered, "OpenOesoDeliveryType0"), Tag("POPR", "DLVBY", kMatchAll, 1),
        Tag("APMAS", "DLVBY", kMatchAll, 1), Tag("APTRN", "DLVBY", kMatchAll, 1), Tag("ARMAS", "DLVBY", kMatchAll, 1),
        Tag("ARTRN", "DLVBY", kMatchAll, 1)}},
      {CodeKind::SalesOrderDelivery, 2, {Named("OESO", "DLVBY", kMatchFiltered, "OpenOesoDeliveryType5")}},
      {CodeKind::SalesOrderCancelType, 2, {Tag("OESOIT", "CANCELTYP", kMatchAll, 1)}},
      {CodeKind::PurchaseOrderCancelType, 2, {Tag("POPRIT", "CANCELTYP", kMatchAll, 1)}},
      {CodeKind::SupplierType, 2, {Tag("APMAS", "SUPTYP", kMatchSeek, 5)}},
      {CodeKind::SalesmanType, 2, {Tag("OESLM", "SLMTYP", kMatchAll, 1)}},
      {CodeKind::PettyCashStatus, 2, {Tag("GLPTT", "PTTSTAT", kMatchAll, 1)}},
      {CodeKind::BankAccount,
       2,
       {Named("ISRUN", "SHORTNAM", kMatchFiltered, "OpenIsrunChequeTypes"), Open("BKTRN", "BNKACC"),
        Tag("BKTRN", "BNKACC", kMatchSeek, 5), Named("BKTRN", "BNKACC", kMatchFiltered, "OpenBktrnBT"),
        Named("BKTRN", "BNKCOD", kMatchFiltered, "OpenBktrnBT"), Named("BKTRN", "BNKACC", kMatchFiltered, "OpenBktrnBx"),
        Named("BKTRN", "BNKCOD", kMatchFiltered, "OpenBktrnBx")}},
  };
  return lists;
}

// A static inside a function is created on first use, so a module may register from its own static
// initialiser whatever order the files are initialised in.
std::map<CodeKind, std::vector<CodeChangeEntry>>& AddedEntries() {
  static std::map<CodeKind, std::vector<CodeChangeEntry>> added;
  return added;
}

// Keyed by the text of the name, not its address, so a list entry and a registration may use
// different string literals.
std::map<std::string, CodeChangeOpener>& Openers() {
  static std::map<std::string, CodeChangeOpener> openers;
  return openers;
}

void RegisterOwnOpeners() {
  Openers()["OpenIsrunChequeTypes"] = &OpenIsrunChequeTypes;
  Openers()["OpenBktrnBT"] = &OpenBktrnBT;
  Openers()["OpenBktrnBx"] = &OpenBktrnBx;
}

bool OwnOpenersRegistered() {
  // The comma expression runs the registration once, when the static is initialised. Later calls
  // do nothing, not even after the map has been cleared.
  static bool done = (RegisterOwnOpeners(), true);
  return done;
}

// ---------------------------------------------------------------------------
// Tables by alias, through their generated accessors.

struct TableAccess {
  const char* alias;
  DATA4* (*use)(CQVData&);
  void (*close)(CQVData&);
};

// For BKTRN this gives {"BKTRN", &UseBKTRN, &CloseBKTRN}, so a table in QV_TABLE_LIST needs both
// accessor functions.
#define QV_TABLE_ACCESS(T) {#T, &Use##T, &Close##T},
const TableAccess kTables[] = {QV_TABLE_LIST(QV_TABLE_ACCESS)};
#undef QV_TABLE_ACCESS

// The comparison is exact, upper and lower case included. An alias that is not in the list gives
// null, and its entry then fails.
const TableAccess* AccessOf(const char* alias) {
  for (const TableAccess& t : kTables)
    if (std::strcmp(t.alias, alias) == 0) return &t;
  return nullptr;
}

DATA4* OpenByTag(CQVData& db, const CodeChangeEntry& entry) {
  const TableAccess* access = AccessOf(entry.alias);
  if (access == nullptr) return nullptr;
  DATA4* d = access->use(db);
  if (d == nullptr) return nullptr;
  // Entry ("OESO", tag 2) looks for the tag "OESO2".
  TAG4* tag = entry.tag > 0 ? d4tag(d, (std::string(entry.alias) + std::to_string(entry.tag)).c_str())
                            : d4tagDefault(d);
  // A missing numbered tag fails the entry, because selecting a null tag would put the table in
  // record order, where a seek has no key to work on. A table without a default tag is let
  // through.
  if (entry.tag > 0 && tag == nullptr) return nullptr;
  d4tagSelect(d, tag);
  return d;
}

// Record filters on the record kind in field 0.
template <const char* kFirst, const char* kSecond>
int KindFilter(void* data) {
  // The filter's data pointer is the table handle itself, as OpenFiltered passes it.
  DATA4* d = static_cast<DATA4*>(data);
  // d4fieldJ counts from 1, so this is field 0. f4ptr points into the record buffer, which has no
  // terminator after the field; hence memcmp over two bytes.
  const char* kind = f4ptr(d4fieldJ(d, 1));
  if (std::memcmp(kind, kFirst, 2) == 0) return x4keep;
  if (kSecond[0] != '\0' && std::memcmp(kind, kSecond, 2) == 0) return x4keep;
  return x4skipRecord;
}
// Named arrays are needed because a string literal cannot be a template argument.
constexpr char kZR[] = "ZR";
constexpr char kZP[] = "ZP";
constexpr char kBT[] = "BT";
constexpr char kBx[] = "Bx";
constexpr char kNone[] = "";

// Passes a failed open on as null, so callers can wrap a Use call directly. A filter that cannot
// be set also gives null; otherwise the entry would run over records it should not touch.
DATA4* OpenFiltered(DATA4* d, X4FilterRoutine routine) {
  if (d == nullptr) return nullptr;
  d4tagSelect(d, d4tagDefault(d));
  if (SetDbfFilter(d, routine, d) != 0) return nullptr;
  return d;
}

// ---------------------------------------------------------------------------
// One entry of a cascade.

struct EntryRun {
  CQVData& db;
  DATA4* d;
  FIELD4* field;
  int width;            // bytes compared and copied: the list's width within the field
  const char* oldCode;  // width bytes
  const char* newCode;  // width bytes
  // False when the whole table could not be locked; Change then locks record by record.
  bool tableLocked;
  WriteScope& scope;
  long skipRec = 0;          // the master's own record, left to the master's write
  bool masterHolds = false;  // ... which holds the old code in this field
  long changed = 0;

  // Compares raw bytes, so the old code must already be padded with blanks to the width. Upper and
  // lower case differ.
  bool Holds() const { return std::memcmp(f4ptr(field), oldCode, static_cast<size_t>(width)) == 0; }

  // The current record gets the new code, under its lock.
  bool Change() {
    if (!tableLocked && LockRecord(d, 0) != 0) {
      scope.Fail();
      return false;
    }
    std::memcpy(f4ptr(field), newCode, static_cast<size_t>(width));
    if (scope.Write(d, d4recNo(d)) != 0) return false;
    ++changed;
    return true;
  }

  bool Run(int mode) {
    // One copy serves both kinds of seek: d4seekN takes the length, while SeekDbf needs the
    // terminator that c_str() provides.
    const std::string key(oldCode, static_cast<size_t>(width));
    // No record can be found more often than the table holds records: a
    // write that did not take the record off the key ends the loop.
    const long limit = d4recCount(d) + 1;
    long rounds = 0;
    switch (mode) {
      case kMatchAll: {
        TAG4* selected = d4tagSelected(d);
        // Record order keeps the scan steady. On a tag keyed by this very field, a changed record
        // would move to its new key, and the scan could miss records or meet one twice.
        d4tagSelect(d, nullptr);
        bool ok = true;
        for (int rc = d4top(d); rc == 0 && !d4eof(d); rc = d4skip(d, 1)) {
          // Deleted records are not skipped here, so they receive the new code as well.
          if (!Holds()) continue;
          if (skipRec > 0 && d4recNo(d) == skipRec) {
            masterHolds = true;
            continue;
          }
          if (!Change()) {
            ok = false;
            break;
          }
        }
        d4tagSelect(d, selected);
        // The loop ends on end of file and on an engine error alike; the error code tells the two
        // apart.
        return ok && error4code(d->codeBase) >= 0;
      }
      case kMatchFiltered:
        for (int rc = GoTopDbf(d); rc >= 0 && rc != r4eof && !d4eof(d); rc = SkipDbf(d, 1)) {
          if (Holds() && !Change()) return false;
        }
        return error4code(d->codeBase) >= 0;
      case kMatchSeek:
        // There is no skip: a changed record leaves the old key, so the same seek finds the next
        // one. With three matching records, three seeks hit and the fourth ends the loop. Holds is
        // not asked, so a tag whose key does not start with the entry's field would get the wrong
        // records overwritten.
        while (d4seekN(d, key.data(), width) == 0) {
          if (++rounds > limit || !Change()) return false;
        }
        return error4code(d->codeBase) >= 0;
      case kMatchSeekFiltered:
        // The seek may stop on a later record when the key is gone, so Holds decides whether the
        // record found is really a match.
        for (int rc = SeekDbf(d, key.c_str()); rc != -1 && rc != r4eof && !d4eof(d) && Holds();
             rc = SeekDbf(d, key.c_str())) {
          if (++rounds > limit || !Change()) return false;
        }
        return error4code(d->codeBase) >= 0;
      default:
        return false;
    }
  }
};

// A table as an entry found it: closed, or open with its record filter.
struct TableAsFound {
  TableAsFound(CQVData& db, const char* alias) : alias_(alias), before(code4data(&db.cb4, alias)) {
    // The routine and its data are copied now because an opener may put another filter on the same
    // handle.
    if (before != nullptr && before->pFilter != nullptr) {
      routine_ = before->pFilter->routine;
      data_ = before->pFilter->data;
    }
  }
  // Closes the table when the entry opened it, else gives it back its
  // record filter. True when it is the table that was found open.
  bool Leave(CQVData& db) const {
    CODE4* cb = &db.cb4;
    if (before == nullptr && code4data(cb, alias_) != nullptr) {
      if (const TableAccess* access = AccessOf(alias_)) access->close(db);
      return false;
    }
    // Only the pointers are compared. If the table was closed or reopened meanwhile, the old
    // handle is not followed.
    if (before == nullptr || code4data(cb, alias_) != before) return false;
    X4FilterRoutine now = before->pFilter != nullptr ? before->pFilter->routine : nullptr;
    if (now != routine_) {
      if (routine_ == nullptr)
        ClearDbfFilter(before);
      else
        SetDbfFilter(before, routine_, data_);
    }
    return true;
  }

  const char* alias_;
  DATA4* before;
  X4FilterRoutine routine_ = nullptr;
  void* data_ = nullptr;
};

// Whether the entry was done; its table is left as the cascade found it
// (open or closed), unlocked. An entry on the master's own table runs on a
// second handle of it: the scope that writes the entry releases the locks
// of that handle, never the master's, which must hold until the master is
// written. The master's own record is left to that write (*masterHolds
// tells whether it holds the old code in the entry's field).
bool RunEntry(CQVData& db, const CodeChangeEntry& entry, const char* oldCode, const char* newCode, int width,
              DATA4* master, bool* masterHolds) {
  CODE4* cb = &db.cb4;
  // A table the form keeps open gets its own record filter back afterwards.
  const TableAsFound found(db, entry.alias);
  // Null when the table was closed. This has to be known before anything is opened; afterwards a
  // table opened here could not be told from one the form was already using.
  DATA4* before = found.before;
  DATA4* d = nullptr;
  bool done = false;
  int mode = entry.mode;
  DATA4* second = nullptr;
  if (before != nullptr && before == master) {
    // Only a plain scan can pass over the master's record; a filter belongs
    // to the master's handle.
    if (entry.opener != nullptr || mode == kMatchFiltered || mode == kMatchSeekFiltered) return false;
    second = d4openClone(master);
    if (second == nullptr) {
      if (error4code(cb) < 0) error4set(cb, 0);
      return false;
    }
    // Its own name, so that nothing looking for the master by alias finds it.
    d4aliasSet(second, "~CHANGE");
    d = second;
    // A seek would return the master's own record again and again, since that record is not
    // changed here. The scan can step over it, so kMatchSeek is turned into kMatchAll.
    mode = kMatchAll;
  } else if (entry.opener != nullptr) {
    CodeChangeOpener open = FindCodeChangeOpener(entry.opener);
    if (open == nullptr) return false;  // the owning module has not registered it
    d = open(db);
  } else {
    d = OpenByTag(db, entry);
  }
  if (d != nullptr && error4code(cb) >= 0) {
    FIELD4* field = d4field(d, entry.field);
    if (field != nullptr) {
      // With a list width of 10 and a field of 8 bytes, 8 are compared and copied, which keeps
      // memcpy from running into the next field.
      const int compared = std::min(width, f4len(field));
      const bool tableLocked = d4lockAll(d) == 0;
      WriteScope scope;
      EntryRun run{db, d, field, compared, oldCode, newCode, tableLocked, scope};
      // Both handles are on the same file, so the master's record number is valid on the second
      // one.
      if (second != nullptr) run.skipRec = d4recNo(master);
      // Commit is called after a failed run too, and its result alone decides whether the entry
      // counts as done.
      if (!run.Run(mode)) scope.Fail();
      done = scope.Commit() == 0;
      if (done && masterHolds != nullptr) *masterHolds = run.masterHolds;
    }
    d4unlock(d);
  }
  if (second != nullptr) {
    // The second handle is closed here and Leave is not called, because nothing was done to the
    // master's own handle or its filter.
    d4close(second);
    if (error4code(cb) < 0) error4set(cb, 0);
    return done;
  }
  // A failure here must not stop the entries after it.
  if (error4code(cb) < 0) error4set(cb, 0);
  found.Leave(db);
  return done;
}

}  // namespace

// ---------------------------------------------------------------------------

std::string CodeInUse(CQVData* db, CodeKind kind, const char* code) {
  if (db == nullptr || code == nullptr) return {};
  CODE4* cb = &db->cb4;
  const int width = CodeChangeWidth(kind);
  // Fields are filled with blanks, so the code is brought to the same form: "A1" with width 4
  // becomes "A1  ", and a longer code is cut. An empty code becomes all blanks and so matches
  // records whose field is blank.
  std::string key(code);
  key.resize(static_cast<size_t>(width), ' ');
  for (const CodeChangeEntry& entry : CodeChangeList(kind)) {
    const TableAsFound asFound(*db, entry.alias);
    DATA4* before = asFound.before;
    // Taken before OpenByTag changes the tag and the search moves the record. It is put back only
    // when Leave confirms that the same handle is still open.
    TablePlace kept(before, TablePlace::kPosition | TablePlace::kOnlyWhenAsked);
    // An open routine prepares a change (and may write): the check reads
    // the whole table instead, which can only find more.
    const int mode = entry.opener != nullptr ? kMatchAll : entry.mode;
    DATA4* d = OpenByTag(*db, entry.opener != nullptr ? CodeChangeEntry{entry.alias, entry.field, kMatchAll, 0, nullptr}
                                                       : entry);
    bool found = false;
    FIELD4* field = d != nullptr && error4code(cb) >= 0 ? d4field(d, entry.field) : nullptr;
    if (field != nullptr) {
      const size_t compared = static_cast<size_t>(std::min(width, f4len(field)));
      auto holds = [&] { return std::memcmp(f4ptr(field), key.data(), compared) == 0; };
      switch (mode) {
        case kMatchSeek:
          found = d4seekN(d, key.data(), static_cast<int>(compared)) == 0;
          break;
        // The built-in entries with a filtered mode all name an opener and are therefore read by
        // the full scan. This case and the next serve added entries that have no opener.
        case kMatchSeekFiltered: {
          const int rc = SeekDbf(d, key.substr(0, compared).c_str());
          found = rc != -1 && rc != r4eof && !d4eof(d) && holds();
          break;
        }
        case kMatchFiltered:
          for (int rc = GoTopDbf(d); !found && rc >= 0 && rc != r4eof && !d4eof(d); rc = SkipDbf(d, 1)) found = holds();
          break;
        // Unlike the cascade, this scan passes over deleted records: a code held only by them does
        // not count as in use here.
        default: {
          TAG4* selected = d4tagSelected(d);
          d4tagSelect(d, nullptr);
          for (int rc = d4top(d); !found && rc == 0 && !d4eof(d); rc = d4skip(d, 1))
            found = !d4deleted(d) && holds();
          d4tagSelect(d, selected);
        }
      }
    }
    if (error4code(cb) < 0) error4set(cb, 0);
    // The table is left as it was found: closed, or open on its record,
    // tag and record filter.
    if (asFound.Leave(*db)) {
      kept.PutBack();
      if (error4code(cb) < 0) error4set(cb, 0);
    }
    // Returns only after the table has been put back, so a hit leaves no table open or moved.
    if (found) return entry.alias;
  }
  return {};
}

// Each kind in the enum has a built-in list. A kind added without one gets 0, which
// ChangeCodeCascade refuses.
int CodeChangeWidth(CodeKind kind) {
  for (const KindList& l : BuiltInLists())
    if (l.kind == kind) return l.width;
  return 0;
}

// Returns a copy, so an entry registered while a cascade runs does not disturb it. Added entries
// are looked up with find, because operator[] would create an empty list for each kind asked for.
std::vector<CodeChangeEntry> CodeChangeList(CodeKind kind) {
  std::vector<CodeChangeEntry> list;
  for (const KindList& l : BuiltInLists())
    if (l.kind == kind) list = l.entries;
  auto added = AddedEntries().find(kind);
  if (added != AddedEntries().end()) list.insert(list.end(), added->second.begin(), added->second.end());
  return list;
}

void AddCodeChangeEntry(CodeKind kind, const CodeChangeEntry& entry) { AddedEntries()[kind].push_back(entry); }

void RegisterCodeChangeOpener(const char* name, CodeChangeOpener open) {
  // The file's own openers go in first. Filled in later, they would overwrite a replacement
  // registered under one of their names, or bring back one that was removed.
  OwnOpenersRegistered();
  if (open == nullptr)
    Openers().erase(name);
  else
    Openers()[name] = open;
}

// The name must not be null, since it becomes a std::string. A name nobody has registered gives
// null, and RunEntry then reports that table as not done.
CodeChangeOpener FindCodeChangeOpener(const char* name) {
  OwnOpenersRegistered();
  auto it = Openers().find(name);
  return it != Openers().end() ? it->second : nullptr;
}

void ResetCodeChangeRegistry() {
  AddedEntries().clear();
  Openers().clear();
  // Called directly because the once-only static in OwnOpenersRegistered has already run and would
  // not fill the map again. Openers and entries of other modules must be registered anew.
  RegisterOwnOpeners();
}

int ChangeCodeCascade(CQVData* db, const std::vector<CodeChangeEntry>& list, FIELD4* codeField, const char* newCode,
                      int width, std::vector<std::string>* notDone) {
  if (notDone != nullptr) notDone->clear();
  if (db == nullptr || codeField == nullptr || newCode == nullptr || width <= 0) return kCascadeRefused;
  DATA4* master = f4data(codeField);
  const long rec = d4recNo(master);
  const int codeWidth = std::min(width, f4len(codeField));
  std::string fresh(newCode);
  // With a code width of 4, "AB" becomes "AB  " and "ABCDE" becomes "ABCD", so the comparison with
  // the stored code below is byte for byte.
  fresh.resize(static_cast<size_t>(codeWidth), ' ');

  // A record number below 1 means the master is not on a record, so there is nothing to rename or
  // lock.
  if (rec < 1 || LockRecord(master, 0) != 0) {
    ShowLibMessage(kMsgError, kLibMsgCannotLock, d4alias(master));
    return kCascadeRefused;
  }
  // The code as stored now, not as the buffer last showed it.
  d4changed(master, 0);
  d4go(master, rec);
  // Copied out of the record buffer, because the entries need the old code after the buffer has
  // been reloaded or overwritten.
  const std::string old(f4ptr(codeField), static_cast<size_t>(codeWidth));
  if (old == fresh) {
    d4unlock(master);
    return kCascadeRefused;
  }

  std::vector<std::string> failed;
  // Fields of the master's own record that an entry on its table found
  // holding the old code: they change with the master's write.
  std::vector<FIELD4*> ownFields;
  // The loop goes on after a failure, so one run changes as many tables as it can and the message
  // names all that remain.
  for (const CodeChangeEntry& entry : list) {
    if (entry.alias == nullptr) break;
    bool masterHolds = false;
    const bool done = RunEntry(*db, entry, old.data(), fresh.data(), codeWidth, master, &masterHolds);
    // The field is looked up again on the master's handle; the one RunEntry used belonged to the
    // second handle, which is closed by now.
    if (done && masterHolds)
      if (FIELD4* own = d4field(master, entry.field)) ownFields.push_back(own);
    if (!done) {
      std::string name = entry.alias;
      bool named = false;
      // A table with several entries is named once. STCRD, for example, stands twice in the ledger
      // account list, for ACCNUMDR and ACCNUMCR.
      for (const std::string& f : failed) named = named || f == name;
      if (!named) failed.push_back(name);
    }
  }

  int result = kCascadeDone;
  if (failed.empty()) {
    // The master is renamed last: until then every table can be found again by its old code.
    d4go(master, rec);
    f4assign(codeField, fresh.c_str());
    // These bytes go in through f4ptr, which does not mark the record as changed; the d4write that
    // follows stores them together with the code.
    for (FIELD4* own : ownFields)
      std::memcpy(f4ptr(own), fresh.data(), static_cast<size_t>(std::min(codeWidth, f4len(own))));
    // The other tables already hold the new code at this point. Reloading the record drops the new
    // code from the buffer, so the old one stays current and a repeat run, finding no more matches
    // elsewhere, comes straight back to this write.
    if (d4write(master, rec, 0) != 0) {
      failed.push_back(d4alias(master));
      d4changed(master, 0);
      d4go(master, rec);
    }
  }
  if (!failed.empty()) {
    std::string names;
    // The separator goes before each name but the first, giving for example "ARTRN, STCRD".
    for (const std::string& f : failed) names += (names.empty() ? "" : ", ") + f;
    ShowLibMessage(kMsgError, kLibMsgTablesNotChanged, names.c_str());
    if (notDone != nullptr) *notDone = failed;
    result = kCascadeIncomplete;
  }
  // Cleared before the unlock, so that an error left by the run does not hinder it or the caller's
  // next engine call.
  if (error4code(&db->cb4) < 0) error4set(&db->cb4, 0);
  d4unlock(master);
  return result;
}

// Takes the list and the width from the same kind, so the two cannot disagree. An unknown kind
// arrives with width 0 and is refused.
int ChangeCodeCascade(CQVData* db, CodeKind kind, FIELD4* codeField, const char* newCode,
                      std::vector<std::string>* notDone) {
  return ChangeCodeCascade(db, CodeChangeList(kind), codeField, newCode, CodeChangeWidth(kind), notDone);
}

DATA4* OpenIsrunChequeTypes(CQVData& db) { return OpenFiltered(UseISRUN(db), &KindFilter<kZR, kZP>); }
// The kinds are compared byte by byte, so "BT" and "Bx" exclude each other. The bank account list
// therefore runs BKTRN through each filter separately.
DATA4* OpenBktrnBT(CQVData& db) { return OpenFiltered(UseBKTRN(db), &KindFilter<kBT, kNone>); }
DATA4* OpenBktrnBx(CQVData& db) { return OpenFiltered(UseBKTRN(db), &KindFilter<kBx, kNone>); }
