/*
 * Saves, copies, deletes and renumbers records together with the ones that hang on them: a product
 * set in STMAS with its STBOM lines and remarks, and a serial unit in ISSN with its ISSNIT lines
 * and remarks. Callers position the shared handles in CQVData and fill their buffers first.
 * Dependent records are gathered as record numbers, then locked and changed inside one WriteScope,
 * where a failure is marked with Fail before Commit. Component levels are read through the second
 * handle STMASX_data, so the set being edited keeps its place in STMAS_data.
 */
#include "stock/itemsets.h"

#include <cstring>
#include <string>
#include <vector>

#include "base/messages.h"
#include "base/textutil.h"
#include "data/actlog.h"
#include "data/company.h"
#include "data/qvdata.h"
#include "data/recordlock.h"
#include "data/writescope.h"
#include "forms/sharedcallbacks.h"
#include "qvtable_artrnrm.h"
#include "qvtable_issn.h"
#include "qvtable_issnit.h"
#include "qvtable_stbom.h"
#include "qvtable_stmas.h"
#include "stock/itemfiles.h"
#include "stock/stockio.h"

namespace {

// Codes are padded to these widths before they are compared or sought, so "AB" and "AB" with
// trailing blanks count as the same code.
constexpr size_t kItemWidth = 20;
constexpr size_t kSerialWidth = 15;
constexpr char kDeletedCode[] = "* deleted *";

// The records of d whose field name holds key at its full width.
std::vector<long> FieldRecords(DATA4* d, const char* tag, const char* name, const std::string& key) {
  // Numbers are collected before anything is changed, because a caller that rewrites the key or
  // appends lines while walking the tag would disturb its own walk. A missing table gives an empty
  // list. The selected tag is put back, the record position is not.
  std::vector<long> out;
  if (d == nullptr) return out;
  TAG4* old = d4tagSelected(d);
  d4tagSelect(d, d4tag(d, tag));
  FIELD4* f = d4field(d, name);
  for (int rc = d4seekN(d, key.c_str(), static_cast<int>(key.size())); rc == 0 && !d4eof(d); rc = d4skip(d, 1)) {
    // Equal keys stand together on the tag, so the first different one ends the walk.
    if (FieldBytes(f) != key) break;
    out.push_back(d4recNo(d));
  }
  d4tagSelect(d, old);
  return out;
}

// The remark records of an owner key (the first width characters of the
// remark key).
std::vector<long> RemarkRecords(CQVData* db, const std::string& key) {
  std::vector<long> out;
  DATA4* remarks = UseARTRNRM(*db);
  if (remarks == nullptr) return out;
  TAG4* old = d4tagSelected(remarks);
  d4tagSelect(remarks, d4tag(remarks, "ARTRNRM1"));
  for (int r = d4seekN(remarks, key.c_str(), static_cast<int>(key.size())); r == 0 && !d4eof(remarks);
       r = d4skip(remarks, 1)) {
    // Byte 0 of a record buffer is the delete flag, so the remark key starts at offset 1.
    if (std::string(d4record(remarks) + 1, key.size()) != key) break;
    out.push_back(d4recNo(remarks));
  }
  d4tagSelect(remarks, old);
  return out;
}

// The owner's remarks given the key newKey (same width), moved (copy false)
// or copied, inside the caller's save. False when one failed.
bool RekeyRemarks(CQVData* db, WriteScope& save, const std::string& oldKey, const std::string& newKey, bool copy) {
  // The list of records is complete before the loop starts, so remarks appended in copy mode are
  // not copied again. Moving rewrites the existing records and so needs a lock on each; copying
  // leaves the originals alone.
  DATA4* remarks = UseARTRNRM(*db);
  if (remarks == nullptr) return false;
  for (long rec : RemarkRecords(db, oldKey)) {
    if (d4go(remarks, rec) != 0) return false;
    if (!copy && LockRecord(remarks, 0) != 0) return false;
    // Only as many bytes as newKey holds are replaced, which is why both keys must have the same
    // width: a shorter one would leave the tail of the old key in place.
    std::memcpy(d4record(remarks) + 1, newKey.data(), newKey.size());
    // The buffer was written directly and not through a field function, so it has to be marked as
    // changed by hand.
    d4changed(remarks, 1);
    if ((copy ? save.Append(remarks) : save.Write(remarks, rec)) != 0) return false;
  }
  return true;
}

bool DeleteRemarkRecords(CQVData* db, WriteScope& save, const std::string& key) {
  DATA4* remarks = UseARTRNRM(*db);
  if (remarks == nullptr) return false;
  // An owner without remarks counts as success; only a missing table or a failed step returns
  // false, and the caller then fails the whole save.
  for (long rec : RemarkRecords(db, key))
    if (d4go(remarks, rec) != 0 || LockRecord(remarks, 0) != 0 || save.Delete(remarks) != 0) return false;
  return true;
}

// Whether key is on tag of d, brought up to date with other users' changes.
bool KeyOnFile(DATA4* d, const char* tag, const std::string& key) {
  return IsDuplicateKey(nullptr, key.c_str(), static_cast<int>(key.size()), nullptr, d4tag(d, tag), "", 0, 0, 0) != 0;
}

// The level of item code on the second STMAS handle, or nothing when absent.
bool LevelOf(CQVData* db, const std::string& code, std::string* level) {
  // The clone is opened on first use. When the item is found the clone stays on its record, and
  // AddSetLine relies on that to read the component's prices.
  if (db->STMASX_data == nullptr) OpenStockItemClone(db);
  DATA4* items = db->STMASX_data;
  if (items == nullptr) return false;
  TAG4* old = d4tagSelected(items);
  d4tagSelect(items, d4tag(items, "STMAS1"));
  // The second handle's index learns of this process's own appends too.
  t4versionCheck(d4tagSelected(items), 0, 0);
  const bool found = d4seek(items, code.c_str()) == 0;
  if (found) *level = FieldBytes(static_cast<STMAS_FLD*>(items->pFld)->stklev);
  d4tagSelect(items, old);
  return found;
}

void StampIssn(CQVData* db) { StampIssnUser(db); }

}  // namespace

// ---------------------------------------------------------------------------
// Product sets.

bool SetComponentAllowed(const std::string& setCode, const std::string& setLevel, const std::string& component,
                         const std::string& componentLevel) {
  // The level must be strictly lower, compared as two characters of text: a component of level
  // "01" may go into a set of level "02", one of level "02" may not. As levels fall with every
  // step down, a set cannot contain itself through other sets.
  if (PadText(component, kItemWidth) == PadText(setCode, kItemWidth)) return false;
  return PadText(componentLevel, 2) < PadText(setLevel, 2);
}

// Takes the component from the STBOM buffer, so the caller must have filled it. An unknown item is
// reported before the level is looked at. Returns 0, the number of the message shown, or -1
// without a box when STBOM is not open.
int CheckSetLine(CQVData* db, const std::string& setCode, const std::string& setLevel) {
  DATA4* lines = db->STBOM_data;
  if (lines == nullptr) return -1;
  const std::string component = FieldBytes(GetFldSTBOM(*db)->stkcod);
  std::string level;
  if (!LevelOf(db, component, &level)) {
    ShowErrorBox(kMsgItemMissing, TrimmedFieldText(component).c_str());
    return kMsgItemMissing;
  }
  if (!SetComponentAllowed(setCode, setLevel, component, level)) {
    ShowErrorBox(kMsgSetLevel, TrimmedFieldText(setCode).c_str());
    return kMsgSetLevel;
  }
  return 0;
}

// Moves STBOM to the last line looked at and does not go back. With no table the list is empty, so
// the result is 0 and the handle is not touched.
int CountSetLines(CQVData* db, const std::string& setCode) {
  int count = 0;
  DATA4* lines = db->STBOM_data;
  for (long rec : FieldRecords(lines, "STBOM1", "PSTKCOD", PadText(setCode, kItemWidth))) {
    d4go(lines, rec);
    if (!d4deleted(lines)) ++count;
  }
  return count;
}

// Returns 0 when saved, 1 when refused or when the append lock is not obtained, and -1 when a
// table is missing or the write fails. levelBefore matters only for a change: the lines are
// checked again only if the level differs from it.
int SaveProductSet(CQVData* db, bool adding, const std::string& levelBefore) {
  DATA4* items = db->STMAS_data;
  if (items == nullptr) return -1;
  STMAS_FLD* m = GetFldSTMAS(*db);
  const std::string code = FieldBytes(m->stkcod);
  const std::string level = FieldBytes(m->stklev);
  ResetStockLockCount();
  if (adding) {
    // Fresh set: only the remark stays of what follows the line count.
    const std::string remark = FieldBytes(m->remark);
    FIELD4* from = m->numelem;
    for (char* p = f4ptr(from); p < d4record(items) + d4recWidth(items); ++p) *p = ' ';
    SetFieldText(m->remark, remark);
    for (FIELD4* f : {m->lmovdat, m->lpurqu, m->lpurfac, m->lpurpr, m->lpurdat, m->lsellqu, m->lsellfac, m->lsellpr,
                      m->lseldat})
      f4blank(f);
  } else if (PadText(level, 2) != PadText(levelBefore, 2)) {
    // The level rule holds both ways: for the set's components and for the
    // sets that hold it.
    DATA4* lines = UseSTBOM(*db);
    if (lines == nullptr) return -1;
    // The checks below move STBOM, so its position is noted here and restored before either
    // outcome.
    const long lineRec = d4recNo(lines);
    STBOM_FLD* line = GetFldSTBOM(*db);
    int refused = 0;
    // Lowering a set from "03" to "02" is refused here if it holds a component of level "02". A
    // component no longer on file has no level and does not block the change.
    for (long rec : FieldRecords(lines, "STBOM1", "PSTKCOD", code)) {
      d4go(lines, rec);
      std::string componentLevel;
      if (LevelOf(db, FieldBytes(line->stkcod), &componentLevel) &&
          !SetComponentAllowed(code, level, FieldBytes(line->stkcod), componentLevel))
        refused = kMsgSetLevel;
    }
    // The opposite direction: raising this item from "01" to "02" is refused if a set of level
    // "02" holds it.
    for (long rec : FieldRecords(lines, "STBOM2", "STKCOD", code)) {
      d4go(lines, rec);
      std::string holderLevel;
      if (LevelOf(db, FieldBytes(line->pstkcod), &holderLevel) &&
          !SetComponentAllowed(FieldBytes(line->pstkcod), holderLevel, code, level))
        refused = kMsgSetLevel;
    }
    GoBackTo(lines, lineRec);
    if (refused != 0) {
      ShowErrorBox(kMsgSetLevel, TrimmedFieldText(code).c_str());
      return 1;
    }
  }
  // A set is bought and sold in its stock unit, so both unit pairs take that unit with a factor of
  // 1.
  SetFieldText(m->pqucod, FieldBytes(m->qucod));
  SetFieldText(m->squcod, FieldBytes(m->qucod));
  f4assignDouble(m->pfactor, 1.0);
  f4assignDouble(m->sfactor, 1.0);
  if (adding) {
    // The append lock is held from the key test until after Commit; released earlier, another user
    // could add the same code in between.
    if (LockRecord(items, 1) != 0) return 1;
    if (KeyOnFile(items, "STMAS1", code)) {
      d4unlock(items);
      ShowErrorBox(kMsgCodeOnFile, TrimmedFieldText(code).c_str());
      return 1;
    }
  }
  StampStmasUser(db);
  if (adding) {
    // Copied after the stamp, so that the creation fields of a new set agree with its user and
    // change date.
    SetFieldText(m->creby, FieldBytes(m->userid));
    SetFieldText(m->credat, FieldBytes(m->chgdat));
  }
  WriteScope save;
  if ((adding ? save.Append(items) : save.Write(items, d4recNo(items))) != 0) save.Fail();
  const long rec = d4recNo(items);
  const int rc = save.Commit();
  if (adding) d4unlock(items);
  if (rc != 0) {
    ShowErrorBox(kMsgStockNotWritten, TrimmedFieldText(code).c_str());
    return -1;
  }
  GoBackTo(items, rec);
  return 0;
}

// The lines are counted afresh instead of adding or subtracting one, so a wrong count is put right
// by the next call. No lines are stored as a blank, not as 0. The STMAS buffer must hold the set.
int StoreSetLineCount(CQVData* db) {
  DATA4* items = db->STMAS_data;
  if (items == nullptr) return -1;
  STMAS_FLD* m = GetFldSTMAS(*db);
  const int count = CountSetLines(db, FieldBytes(m->stkcod));
  if (count == 0)
    f4blank(m->numelem);
  else
    f4assignDouble(m->numelem, count);
  StampStmasUser(db);
  return StockWrite(items);
}

// Lines go first, then remarks, then the item itself. A line that cannot be locked is reported
// with its own message and returned as such; other failures give the general message and -1.
int DeleteProductSet(CQVData* db) {
  DATA4* items = db->STMAS_data;
  DATA4* lines = UseSTBOM(*db);
  if (items == nullptr || lines == nullptr) return -1;
  const long rec = d4recNo(items);
  STMAS_FLD* m = GetFldSTMAS(*db);
  // Kept as a copy because the field is overwritten below, while the code is still needed for the
  // message.
  const std::string code = FieldBytes(m->stkcod);
  ResetStockLockCount();
  WriteScope save;
  int error = 0;
  for (long line : FieldRecords(lines, "STBOM1", "PSTKCOD", code)) {
    d4go(lines, line);
    if (StockLockRecord(lines) != 0) {
      error = kMsgSetLineLocked;
      break;
    }
    if (save.Delete(lines) != 0) break;
  }
  if (error == 0 && !save.failed() && !DeleteRemarkRecords(db, save, code)) save.Fail();
  if (error == 0 && !save.failed()) {
    d4go(items, rec);
    // The record is written under this text before it is deleted, so what remains of it no longer
    // carries the set's code.
    SetFieldText(m->stkcod, kDeletedCode);
    StampStmasUser(db);
    if (save.Write(items, rec) != 0 || save.Delete(items) != 0) save.Fail();
  }
  if (error != 0) save.Fail();
  const int rc = save.Commit();
  GoBackTo(items, rec);
  if (error != 0) {
    ShowErrorBox(error, TrimmedFieldText(code).c_str(), "");
    return error;
  }
  if (rc != 0) {
    ShowErrorBox(kMsgStockNotWritten, TrimmedFieldText(code).c_str());
    return -1;
  }
  return 0;
}

// Returns 0, the number of the refusal shown, or -1. On success STMAS stands on the new set; on
// failures after the search it goes back to the record it was on.
int CopyProductSet(CQVData* db, const std::string& source, const std::string& newCode) {
  DATA4* items = db->STMAS_data;
  DATA4* lines = UseSTBOM(*db);
  if (items == nullptr || lines == nullptr) return -1;
  const std::string from = PadText(source, kItemWidth);
  const std::string to = PadText(newCode, kItemWidth);
  const long itemRec = d4recNo(items);
  TAG4* oldTag = d4tagSelected(items);
  d4tagSelect(items, d4tag(items, "STMAS1"));
  const bool found = d4seek(items, from.c_str()) == 0;
  d4tagSelect(items, oldTag);
  if (!found) {
    GoBackTo(items, itemRec);
    ShowErrorBox(kMsgItemMissing, TrimmedFieldText(from).c_str());
    return kMsgItemMissing;
  }
  ResetStockLockCount();
  if (LockRecord(items, 1) != 0) {
    GoBackTo(items, itemRec);
    return -1;
  }
  if (KeyOnFile(items, "STMAS1", to)) {
    d4unlock(items);
    GoBackTo(items, itemRec);
    ShowErrorBox(kMsgCodeOnFile, TrimmedFieldText(to).c_str());
    return kMsgCodeOnFile;
  }
  WriteScope save;
  STMAS_FLD* m = GetFldSTMAS(*db);
  // The buffer holds the source record, so fields not set here, the line count among them, pass to
  // the copy unchanged.
  SetFieldText(m->stkcod, to);
  StampStmasUser(db);
  SetFieldText(m->creby, FieldBytes(m->userid));
  SetFieldText(m->credat, FieldBytes(m->chgdat));
  if (save.Append(items) != 0) save.Fail();
  const long copyRec = d4recNo(items);
  // Each line is loaded, given the new set code and appended, so the source line stays as it is
  // and sequence, quantity and prices carry over.
  for (long line : FieldRecords(lines, "STBOM1", "PSTKCOD", from)) {
    if (save.failed()) break;
    d4go(lines, line);
    SetFieldText(GetFldSTBOM(*db)->pstkcod, to);
    if (save.Append(lines) != 0) save.Fail();
  }
  if (!save.failed() && !RekeyRemarks(db, save, from, to, true)) save.Fail();
  const int rc = save.Commit();
  d4unlock(items);
  if (rc != 0) {
    GoBackTo(items, itemRec);
    ShowErrorBox(kMsgStockNotWritten, TrimmedFieldText(to).c_str());
    return -1;
  }
  GoBackTo(items, copyRec);
  return 0;
}

// ---------------------------------------------------------------------------
// Serial-numbered units.

int SaveSerialUnit(CQVData* db, bool adding) {
  // Returns 0 when saved, 1 when the number is on file or the append lock fails, and -1 when the
  // write fails, which shows no box here. The lock spans the key test and Commit, as for a new
  // set.
  DATA4* units = db->ISSN_data;
  if (units == nullptr) return -1;
  const std::string number = FieldBytes(GetFldISSN(*db)->serial);
  if (adding) {
    if (LockRecord(units, 1) != 0) return 1;
    if (KeyOnFile(units, "ISSN1", number)) {
      d4unlock(units);
      ShowErrorBox(kMsgCodeOnFile, TrimmedFieldText(number).c_str());
      return 1;
    }
  }
  StampIssn(db);
  WriteScope save;
  if ((adding ? save.Append(units) : save.Write(units, d4recNo(units))) != 0) save.Fail();
  const long rec = d4recNo(units);
  const int rc = save.Commit();
  if (adding) d4unlock(units);
  if (rc != 0) return -1;
  GoBackTo(units, rec);
  return 0;
}

// Lines and remarks are removed before the unit, all in one save, so a line that cannot be locked
// leaves the unit in place. Returns 0 or -1 and shows no box of its own.
int DeleteSerialUnit(CQVData* db) {
  DATA4* units = db->ISSN_data;
  DATA4* lines = UseISSNIT(*db);
  if (units == nullptr || lines == nullptr) return -1;
  const long rec = d4recNo(units);
  const std::string number = FieldBytes(GetFldISSN(*db)->serial);
  WriteScope save;
  for (long line : FieldRecords(lines, "ISSNIT1", "SERIAL", number)) {
    d4go(lines, line);
    if (LockRecord(lines, 0) != 0 || save.Delete(lines) != 0) {
      save.Fail();
      break;
    }
  }
  if (!save.failed() && !DeleteRemarkRecords(db, save, number)) save.Fail();
  if (!save.failed()) {
    // The unit is stamped and written before the delete, so the deleted record shows the user who
    // removed it.
    d4go(units, rec);
    StampIssn(db);
    if (save.Write(units, rec) != 0 || save.Delete(units) != 0) save.Fail();
  }
  const int rc = save.Commit();
  GoBackTo(units, rec);
  return rc == 0 ? 0 : -1;
}

// Carries the new number into the unit's lines and remarks as well, since both are found by the
// serial number and would otherwise lose their owner. Returns 0, the refusal number after its box,
// or -1 without one.
int RenumberSerialUnit(CQVData* db, const std::string& newNumber) {
  DATA4* units = db->ISSN_data;
  DATA4* lines = UseISSNIT(*db);
  if (units == nullptr || lines == nullptr) return -1;
  const long rec = d4recNo(units);
  const std::string from = FieldBytes(GetFldISSN(*db)->serial);
  const std::string to = PadText(newNumber, kSerialWidth);
  if (KeyOnFile(units, "ISSN1", to)) {
    ShowErrorBox(kMsgCodeOnFile, TrimmedFieldText(to).c_str());
    return kMsgCodeOnFile;
  }
  WriteScope save;
  if (LockRecord(units, 0) != 0) save.Fail();
  // Rewriting SERIAL moves a line to another place on ISSNIT1, the tag it was found by, so the
  // loop runs over the collected numbers.
  for (long line : FieldRecords(lines, "ISSNIT1", "SERIAL", from)) {
    if (save.failed()) break;
    d4go(lines, line);
    if (LockRecord(lines, 0) != 0) {
      save.Fail();
      break;
    }
    SetFieldText(GetFldISSNIT(*db)->serial, to);
    if (save.Write(lines, line) != 0) save.Fail();
  }
  if (!save.failed() && !RekeyRemarks(db, save, from, to, false)) save.Fail();
  if (!save.failed()) {
    d4go(units, rec);
    SetFieldText(GetFldISSN(*db)->serial, to);
    StampIssn(db);
    if (save.Write(units, rec) != 0) save.Fail();
  }
  const int rc = save.Commit();
  GoBackTo(units, rec);
  return rc == 0 ? 0 : -1;
}

// Withdrawing an approval blanks both the user and the date. Only one record changes, so it is
// written directly under its lock without a WriteScope. With no current record it returns -1.
int SetSerialApproval(CQVData* db, bool approve, const char* user, const char* date) {
  DATA4* units = db->ISSN_data;
  if (units == nullptr || d4recNo(units) < 1) return -1;
  const long rec = d4recNo(units);
  if (LockRecord(units, 0) != 0) return -1;
  d4go(units, rec);
  ISSN_FLD* unit = GetFldISSN(*db);
  SetFieldText(unit->authid, approve ? user : "");
  SetFieldText(unit->approve, approve ? date : "");
  const int rc = d4write(units, rec, 0) == 0 ? 0 : -1;
  d4unlock(units);
  return rc;
}

int StampSerialPrint(CQVData* db, const char* user, const char* date, const char* time) {
  DATA4* units = db->ISSN_data;
  if (units == nullptr || d4recNo(units) < 1) return -1;
  const long rec = d4recNo(units);
  if (LockRecord(units, 0) != 0) return -1;
  // The record is fetched after the lock is obtained, so the print count raised below starts from
  // a value that other users cannot change meanwhile: 2 on file becomes 3.
  d4go(units, rec);
  ISSN_FLD* unit = GetFldISSN(*db);
  SetFieldText(unit->userprn, user);
  SetFieldText(unit->prndat, date);
  SetFieldText(unit->prntim, time);
  f4assignDouble(d4field(units, "PRNCNT"), f4double(d4field(units, "PRNCNT")) + 1);
  const int rc = d4write(units, rec, 0) == 0 ? 0 : -1;
  d4unlock(units);
  return rc;
}

// ---------------------------------------------------------------------------
// Repairs.

int RemoveBlankItemCodes(CQVData* db) {
  // Returns the number of records removed, or 0 when there were none or the save failed: with
  // three blank codes and one of them locked, the result is 0.
  DATA4* items = db != nullptr ? db->STMAS_data : nullptr;
  if (items == nullptr) return 0;
  std::vector<long> blank;
  // The walk follows the tag selected at the time and stops at the first code that is not blank,
  // so it depends on blank codes sorting ahead of the others.
  for (int rc = d4top(items); rc == 0 && !d4eof(items); rc = d4skip(items, 1)) {
    if (!IsBlank(FieldBytes(GetFldSTMAS(*db)->stkcod))) break;
    blank.push_back(d4recNo(items));
  }
  if (blank.empty()) return 0;
  WriteScope save;
  for (long rec : blank)
    if (d4go(items, rec) != 0 || LockRecord(items, 0) != 0 || save.Delete(items) != 0) {
      save.Fail();
      break;
    }
  const int rc = save.Commit();
  d4top(items);
  return rc == 0 ? static_cast<int>(blank.size()) : 0;
}

// Adds a component to the current STMAS set. Returns 0, the refusal number from CheckSetLine, or
// -1. After a refusal nothing has been written, but the STBOM buffer still holds the rejected
// line.
int AddSetLine(CQVData* db, const std::string& seq, const std::string& component, double qty) {
  DATA4* items = db->STMAS_data;
  DATA4* lines = UseSTBOM(*db);
  if (items == nullptr || lines == nullptr) return -1;
  STMAS_FLD* m = GetFldSTMAS(*db);
  const std::string setCode = FieldBytes(m->stkcod);
  d4blank(lines);
  STBOM_FLD* line = GetFldSTBOM(*db);
  SetFieldText(line->pstkcod, setCode);
  SetFieldText(line->seqnum, seq);
  SetFieldText(line->stkcod, component);
  if (const int refused = CheckSetLine(db, setCode, FieldBytes(m->stklev)); refused != 0) return refused;
  // CheckSetLine has just placed the clone on the component, so its prices can be read without
  // another search. They are stored per unit, not multiplied by qty.
  DATA4* x = db->STMASX_data;
  f4assignDouble(line->bomqty, qty);
  f4assignDouble(line->costpr, f4double(d4field(x, "STNPR")));
  f4assignDouble(line->sellpr, f4double(d4field(x, "SELLPR1")));
  const long setRec = d4recNo(items);
  WriteScope save;
  // The set's own record is locked before the line is appended, because its line count has to be
  // rewritten in the same step.
  if (LockRecord(items, 0) != 0 || save.Append(lines) != 0) save.Fail();
  if (!save.failed()) {
    // StoreSetLineCount takes the set code from the STMAS buffer, so the set must be current
    // again. It recounts the lines and therefore comes after the append.
    d4go(items, setRec);
    if (StoreSetLineCount(db) != 0) save.Fail();
  }
  return save.Commit() == 0 ? 0 : -1;
}
