// Product sets and serial-numbered units without a window: the set level
// rule, the count of a set's lines, the saves, deletes and copies of a set,
// and the saves, deletes, renumbering and approval of a serial unit. Each
// change of more than one record is one write scope; a new code is checked
// again under the append lock.
#pragma once

#include <string>

#include "stock/stockio.h"

struct CQVData;

constexpr int kMsgCodeOnFile = 4;
constexpr int kMsgSetLevel = 2010;
constexpr int kMsgOrphanRemoval = 2022;

// Whether component (level componentLevel) may stand in set setCode of
// level setLevel: its level below the set's (two characters compared as
// text) and not the set itself. Codes are 20 characters.
bool SetComponentAllowed(const std::string& setCode, const std::string& setLevel, const std::string& component,
                         const std::string& componentLevel);

// The rule on the current STBOM line of db against the set (the STMAS
// record of setCode; its level is setLevel): 0, or 2010 after its box (a
// component that is not on file is 2101).
int CheckSetLine(CQVData* db, const std::string& setCode, const std::string& setLevel);

// The live lines of a set (STBOM tag 1).
int CountSetLines(CQVData* db, const std::string& setCode);

// The save of the current STMAS buffer as a set. Adding: the code must be
// free under the append lock (box 4), the fields from NUMELEM on are blank
// but the remark, the movement and last-price fields blank, both unit pairs
// the set's unit with ratio 1, the stamps set. Editing: a changed level must
// still be above each component's and below each set that holds this one
// (2010). 0 saved; 1 refused; -1 failed (box 2179).
int SaveProductSet(CQVData* db, bool adding, const std::string& levelBefore);

// The end of a set's line entry: NUMELEM counted again (blank for none) and
// the set written. 0, or -1.
int StoreSetLineCount(CQVData* db);

// The current set with its lines and remarks, in one save: 0, 2152 (a line
// held elsewhere) after its box, or -1.
int DeleteProductSet(CQVData* db);

// The set source copied to newCode with its lines and remarks, in one save:
// 0 (STMAS on the copy), 4 newCode on file, 2101 source missing (both
// after their box), or -1 failed.
int CopyProductSet(CQVData* db, const std::string& source, const std::string& newCode);

// The save of the current ISSN buffer: a new unit's number must be free
// under the append lock (box 4); the stamps set. 0, 1 refused, -1 failed.
int SaveSerialUnit(CQVData* db, bool adding);

// The current unit with its service lines and remarks, in one save. 0 or -1.
int DeleteSerialUnit(CQVData* db);

// The current unit renumbered to newNumber (15 characters) with its service
// lines and remarks, in one save: 0, 4 on file (after its box), or -1.
int RenumberSerialUnit(CQVData* db, const std::string& newNumber);

// The approval of the current unit: user and date set (approve) or blanked,
// written under its lock. 0 or -1.
int SetSerialApproval(CQVData* db, bool approve, const char* user, const char* date);

// The print stamp of the current unit after a print: user, date, time and
// the count one up, written under its lock. 0 or -1.
int StampSerialPrint(CQVData* db, const char* user, const char* date, const char* time);

// The leading items of the current STMAS order whose code is blank,
// deleted in one save (the maintenance screen's start). The number deleted.
int RemoveBlankItemCodes(CQVData* db);

// A component line added to the set on STMAS (the line entry's save, for
// callers without a grid): the level rule, one of the component at its
// standard cost and price 1 per quantity qty, and the set's line count, in
// one save. 0, 2010 or 2101 after its box, or -1.
int AddSetLine(CQVData* db, const std::string& seq, const std::string& component, double qty);
