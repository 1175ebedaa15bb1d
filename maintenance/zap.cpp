/*
 * Empties the transaction tables and, as chosen, the master tables, and resets the figures of
 * masters that are kept. RunZap holds all the tables exclusively, turns the choices into flags and
 * goes through kZapRows in order. A row's pre-step empties the transactions whatever was chosen
 * and may set the flags of later rows; ZapTable then clears the row's table, or packs it and
 * applies the record step. Each table is saved on its own, so a failure ends the run but does not
 * bring back what earlier rows removed.
 */
#include "maintenance/zap.h"

#include <cstring>
#include <string>
#include <vector>

#include "base/messages.h"
#include "base/progress.h"
#include "data/actlog.h"
#include "data/company.h"
#include "data/qvdata.h"
#include "data/writescope.h"
#include "maintenance/yearend.h"
#include "qvtables.h"
#include "stock/stockio.h"

namespace {

using Opener = DATA4* (*)(CQVData&);

// Every table the run touches, by alias; each is opened for exclusive use
// before anything is cleared.
struct TableRef {
  const char* alias;
  Opener open;
};
// Builds the alias and its opener from one name, so the two cannot differ: QV_ZAP_REF(ARMAS) gives
// {"ARMAS", &UseARMAS}.
#define QV_ZAP_REF(T) {#T, &Use##T},
const TableRef kTables[] = {
    QV_ZAP_REF(ARMAS) QV_ZAP_REF(APMAS) QV_ZAP_REF(OESLM) QV_ZAP_REF(BKMAS) QV_ZAP_REF(STMAS) QV_ZAP_REF(STLOC)
    QV_ZAP_REF(STBOM) QV_ZAP_REF(ISSN) QV_ZAP_REF(ISSNIT) QV_ZAP_REF(GLACC) QV_ZAP_REF(FAMAS) QV_ZAP_REF(ISRUN)
    QV_ZAP_REF(ARBAL) QV_ZAP_REF(APBAL) QV_ZAP_REF(STMIN) QV_ZAP_REF(STPRI) QV_ZAP_REF(OESO) QV_ZAP_REF(OESOIT)
    QV_ZAP_REF(ARBIL) QV_ZAP_REF(ARRCPCQ) QV_ZAP_REF(ARRCPIT) QV_ZAP_REF(ARTRN) QV_ZAP_REF(POPR) QV_ZAP_REF(POPRIT)
    QV_ZAP_REF(APBIL) QV_ZAP_REF(APRCPCQ) QV_ZAP_REF(APRCPIT) QV_ZAP_REF(APTRN) QV_ZAP_REF(BKTRN)
    QV_ZAP_REF(BKTRNIT) QV_ZAP_REF(STTRN) QV_ZAP_REF(STTAK) QV_ZAP_REF(STCRD) QV_ZAP_REF(ISACC) QV_ZAP_REF(GLBAL)
    QV_ZAP_REF(GLBUD) QV_ZAP_REF(GLJNL) QV_ZAP_REF(GLJNLIT) QV_ZAP_REF(GLPTT) QV_ZAP_REF(GLPTTIT)
    QV_ZAP_REF(ISVAT) QV_ZAP_REF(ISTAX) QV_ZAP_REF(GLINV) QV_ZAP_REF(ARTRNRM)};
#undef QV_ZAP_REF

// Null means either that the table could not be opened or that the alias is not in kTables, so a
// table used by a row or a pre-step has to be listed there. The default tag is selected for the
// seeks that follow.
DATA4* Open(CQVData* db, const char* alias) {
  for (const TableRef& t : kTables)
    if (std::strcmp(t.alias, alias) == 0) {
      DATA4* d = t.open(*db);
      if (d != nullptr) d4tagSelect(d, d4tagDefault(d));
      return d;
    }
  return nullptr;
}

void BlankFields(DATA4* d, std::initializer_list<int> fields) {
  for (int j : fields) f4blank(d4fieldJ(d, j));
}

// Record steps: they change the buffer only; the row writes it.
int ResetParty(CQVData* db, DATA4* mas, WriteScope& save, const char* balance, std::initializer_list<int> fields) {
  BlankFields(mas, fields);
  DATA4* bal = Open(db, balance);
  if (bal == nullptr) return -1;
  const std::string code = FieldBytes(d4fieldJ(mas, 1));
  // A party with no live balance record gets 0 as its record number. In both cases the balance is
  // built from a blank record that carries only the party's code.
  const bool found = d4seekN(bal, code.c_str(), static_cast<int>(code.size())) == 0 && !d4deleted(bal);
  const long rec = found ? d4recNo(bal) : 0;
  d4blank(bal);
  f4assignN(d4fieldJ(bal, 1), code.data(), code.size());
  return save.Write(bal, rec);
}
int ResetCustomer(CQVData* db, DATA4* d, WriteScope& save) { return ResetParty(db, d, save, "ARBAL", {26, 27, 29}); }
int ResetSupplier(CQVData* db, DATA4* d, WriteScope& save) { return ResetParty(db, d, save, "APBAL", {19, 20, 22}); }
int ResetBankAccount(CQVData*, DATA4* d, WriteScope&) {
  BlankFields(d, {6, 7});
  return 0;
}
int ResetStockItem(CQVData*, DATA4* d, WriteScope&) {
  BlankFields(d, {20, 22, 23, 24, 38, 40, 41, 42, 44, 45, 46, 47, 48, 49, 50, 51, 53, 54, 55});
  return 0;
}
int ResetItemLocation(CQVData*, DATA4* d, WriteScope&) {
  // This works the other way round from the resets above: the listed fields are kept and all
  // others blanked. Their values are copied out first because d4blank clears the whole record.
  std::vector<std::pair<int, std::string>> kept;
  for (int j : {1, 2, 3, 67, 68}) kept.emplace_back(j, FieldBytes(d4fieldJ(d, j)));
  d4blank(d);
  for (const auto& [j, value] : kept) f4assignN(d4fieldJ(d, j), value.data(), value.size());
  return 0;
}
// Changes no field, but its presence as a step makes ZapTable write each record again.
int RewriteAsset(CQVData*, DATA4*, WriteScope&) { return 0; }
int RestartRunningNumber(CQVData*, DATA4* d, WriteScope&) {
  // Records whose first field begins with "GL" keep their number; the others start again at 1.
  if (FieldBytes(d4fieldJ(d, 1)).compare(0, 2, "GL") != 0) f4assign(d4fieldJ(d, 7), "0000001 ");
  return 0;
}

// Stops at the first table that cannot be opened or emptied; those before it stay empty.
int Empty(CQVData* db, std::initializer_list<const char*> aliases) {
  for (const char* alias : aliases) {
    DATA4* d = Open(db, alias);
    if (d == nullptr || d4zap(d, 1, d4recCount(d)) != 0) return -1;
  }
  return 0;
}

// The rows' flags; the dependent rows take theirs in their master's pre-step.
enum Row { kArmas, kApmas, kOeslm, kBkmas, kStmas, kStloc, kStbom, kIssn, kIssnit, kGlacc, kFamas, kIsrun,
           kArbal, kApbal, kStmin, kStpri, kRows };

struct Run {
  CQVData* db;
  bool clear[kRows] = {};
};

int ClearReceivables(Run& r) {
  if (Empty(r.db, {"OESO", "OESOIT", "ARBIL", "ARRCPCQ", "ARRCPIT", "ARTRN"}) != 0 || !Open(r.db, "ARBAL")) return -1;
  // Balances are cleared only together with the customers. When the customers stay, ResetCustomer
  // has already reset their balances and the ARBAL row just packs the table.
  r.clear[kArbal] = r.clear[kArmas];
  return 0;
}
int ClearPayables(Run& r) {
  if (Empty(r.db, {"POPR", "POPRIT", "APBIL", "APRCPCQ", "APRCPIT", "APTRN"}) != 0 || !Open(r.db, "APBAL")) return -1;
  r.clear[kApbal] = r.clear[kApmas];
  return 0;
}
int ClearBank(Run& r) { return Empty(r.db, {"BKTRN", "BKTRNIT"}); }
int ClearStock(Run& r) {
  if (Empty(r.db, {"STTRN", "STTAK", "STCRD"}) != 0 || !Open(r.db, "STMAS")) return -1;
  for (Row dependent : {kStloc, kStbom, kStmin, kStpri}) r.clear[dependent] = r.clear[kStmas];
  if (!r.clear[kStmas]) return 0;
  // The stock-specific accounts of the link table go with the items.
  DATA4* acc = Open(r.db, "ISACC");
  if (acc == nullptr) return -1;
  // Without a tag the scan follows record order and also reaches records that an index filter
  // would leave out.
  d4tagSelect(acc, nullptr);
  for (int rc = d4top(acc); rc == 0 && !d4eof(acc); rc = d4skip(acc, 1))
    if (f4ptr(d4fieldJ(acc, 1))[0] == 'S' && f4ptr(d4fieldJ(acc, 5))[0] == '-') {
      d4delete(acc);
      if (d4write(acc, d4recNo(acc), 0) != 0) return -1;
    }
  return d4pack(acc);
}
int OpenLocations(Run& r) { return Open(r.db, "STLOC") != nullptr ? 0 : -1; }
int SerialLines(Run& r) {
  r.clear[kIssnit] = r.clear[kIssn];
  return 0;
}
int ClearLedger(Run& r) {
  if (Empty(r.db, {"GLBAL", "GLBUD", "GLJNL", "GLJNLIT", "GLPTT", "GLPTTIT", "ISVAT", "ISTAX"}) != 0) return -1;
  DATA4* inv = Open(r.db, "GLINV");
  if (inv == nullptr) return -1;
  WriteScope save;
  for (int rc = d4top(inv); rc == 0 && !d4eof(inv); rc = d4skip(inv, 1)) {
    if (d4deleted(inv)) continue;
    const std::string account = FieldBytes(d4fieldJ(inv, 1)), second = FieldBytes(d4fieldJ(inv, 2));
    const long rec = d4recNo(inv);
    // GLINV keeps its records: each is blanked and gets back only its first two fields.
    d4blank(inv);
    f4assignN(d4fieldJ(inv, 1), account.data(), account.size());
    f4assignN(d4fieldJ(inv, 2), second.data(), second.size());
    save.Write(inv, rec);
    // Returns to the record just written, so that the skip goes on from there.
    d4go(inv, rec);
  }
  return save.Commit() == 0 ? 0 : -1;
}

struct ZapRow {
  const char* alias;
  int (*pre)(Run&);
  ZapRecordStep step;
};
// Must keep the order of Row, because RunZap takes an entry's position as the index of its flag. A
// dependent table has to come after its master, whose pre-step sets the flag: STMAS before STLOC,
// for example.
const ZapRow kZapRows[kRows] = {
    {"ARMAS", &ClearReceivables, &ResetCustomer}, {"APMAS", &ClearPayables, &ResetSupplier},
    {"OESLM", nullptr, nullptr},                  {"BKMAS", &ClearBank, &ResetBankAccount},
    {"STMAS", &ClearStock, &ResetStockItem},      {"STLOC", &OpenLocations, &ResetItemLocation},
    {"STBOM", nullptr, nullptr},                  {"ISSN", &SerialLines, nullptr},
    {"ISSNIT", nullptr, nullptr},                 {"GLACC", &ClearLedger, nullptr},
    {"FAMAS", nullptr, &RewriteAsset},            {"ISRUN", nullptr, &RestartRunningNumber},
    {"ARBAL", nullptr, nullptr},                  {"APBAL", nullptr, nullptr},
    {"STMIN", nullptr, nullptr},                  {"STPRI", nullptr, nullptr},
};

// Every table opened for exclusive use, or the alias of the first that is not.
const char* HoldAll(CQVData* db) {
  // On success the tables stay open and so remain held; on a refusal RunZap closes those already
  // opened. In both cases the access mode is left exclusive for the caller to restore.
  CloseAllTables(db);
  db->cb4.accessMode = OPEN4DENY_RW;
  const int reportOpen = db->cb4.errOpen;
  db->cb4.errOpen = 0;
  const char* refused = nullptr;
  for (const TableRef& t : kTables)
    if (t.open(*db) == nullptr) {
      refused = t.alias;
      error4set(&db->cb4, 0);
      break;
    }
  db->cb4.errOpen = reportOpen;
  return refused;
}

}  // namespace

ZapChoices ZapChoicesFromIsfld(DATA4* isfld) {
  ZapChoices choices{};
  const char* names[kZapMasters] = {"ZAP_ARMAS", "ZAP_APMAS", "ZAP_OESLM", "ZAP_BKMAS",
                                    "ZAP_STMAS", "ZAP_ISSN",  "ZAP_GLACC", "ZAP_FAMAS"};
  for (int i = 0; i < kZapMasters; ++i) {
    // A missing record or field counts as not chosen, so a table is cleared only on an explicit Y.
    FIELD4* f = isfld != nullptr ? d4field(isfld, names[i]) : nullptr;
    choices[i] = f != nullptr && (f4ptr(f)[0] == 'Y' || f4ptr(f)[0] == 'y');
  }
  return choices;
}

int ZapTable(CQVData* db, DATA4* table, bool clear, ZapRecordStep step, ProgressPanelLogic* panel) {
  if (table == nullptr) return -1;
  d4tagSelect(table, d4tagDefault(table));
  if (clear) return d4zap(table, 1, d4recCount(table)) == 0 ? 0 : -1;
  // Packed first, so that the step meets no deleted records and the record numbers collected below
  // stay valid.
  if (d4pack(table) != 0) return -1;
  if (panel != nullptr) {
    panel->Start(0, d4recCount(table));
    panel->SetText(d4alias(table));
  }
  int rc = 0;
  if (step != nullptr) {
    // The table's records in one save: a row lands whole or not at all.
    std::vector<long> order;
    // The numbers are collected before anything is written: a step that changes a key could move
    // its record within the tag, and a running skip might then miss it or meet it twice.
    for (int r = d4top(table); r == 0 && !d4eof(table); r = d4skip(table, 1)) order.push_back(d4recNo(table));
    WriteScope save;
    for (long rec : order) {
      if (panel != nullptr) {
        panel->StepIt();
        panel->Pump();
      }
      if (d4go(table, rec) != 0 || step(db, table, save) != 0) {
        // One record that cannot be read or reset fails the save for the whole table.
        save.Fail();
        break;
      }
      save.Write(table, rec);
    }
    rc = save.Commit() == 0 ? 0 : -1;
  }
  if (panel != nullptr) panel->Finish();
  return rc;
}

int RunZap(CQVData* db, const ZapChoices& choices, ProgressPanelLogic* panel) {
  const int mode = db->cb4.accessMode;
  if (const char* held = HoldAll(db)) {
    CloseAllTables(db);
    db->cb4.accessMode = mode;
    ShowErrorBox(kMsgZapTableInUse, held);
    return -1;
  }
  // The log is everyone's: it is written with the shared access.
  db->cb4.accessMode = mode;
  WriteActivityLog(db, kMsgZapStarted, is_path,
                   SessionLanguage() == 'E' ? Company().englishName : Company().thaiName);
  // The mode counts only when a table is opened, so the tables already held stayed exclusive while
  // the log was written.
  db->cb4.accessMode = OPEN4DENY_RW;
  Run run{db};
  const Row fromChoice[kZapMasters] = {kArmas, kApmas, kOeslm, kBkmas, kStmas, kIssn, kGlacc, kFamas};
  // Eight of the sixteen flags come from the choices and seven more from the pre-steps. The flag
  // for ISRUN stays false, so that table is never cleared and only has its numbers restarted.
  for (int i = 0; i < kZapMasters; ++i) run.clear[fromChoice[i]] = choices[i];
  int rc = 0;
  for (const ZapRow& row : kZapRows) {
    const int index = static_cast<int>(&row - kZapRows);
    if ((row.pre != nullptr && row.pre(run) != 0) ||
        ZapTable(db, Open(db, row.alias), run.clear[index], row.step, panel) != 0) {
      rc = -1;
      ShowErrorBox(kMsgZapRowFailed, row.alias);
      break;
    }
  }
  // Comes after all the rows, because clearing the masters is what leaves remarks without an
  // owner.
  if (rc == 0 && PurgeOrphanRemarks(db) != 0) {
    rc = -1;
    ShowErrorBox(kMsgZapRowFailed, "ARTRNRM");
  }
  CloseAllTables(db);
  db->cb4.accessMode = mode;
  if (rc == 0) WriteActivityLog(db, kMsgZapCompleted);
  return rc;
}
