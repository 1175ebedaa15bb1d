// Clearing of files: a company's transactions, brought-forward balances and
// journal emptied, and the masters the user ticked emptied too; masters that
// stay keep their records with balances blanked and running numbers
// restarted. There is no undo.
#pragma once

#include <array>

struct CQVData;
struct DATA4;
class ProgressPanelLogic;
class WriteScope;

constexpr int kMsgZapStarted = 540;
constexpr int kMsgZapCompleted = 541;
constexpr int kMsgZapTableInUse = 9790;
constexpr int kMsgZapRowFailed = 9791;

// The masters the user may have emptied as well (ISFLD ZAP_ARMAS ...
// ZAP_FAMAS, in this order).
enum ZapMaster { kZapArmas, kZapApmas, kZapOeslm, kZapBkmas, kZapStmas, kZapIssn, kZapGlacc, kZapFamas, kZapMasters };
using ZapChoices = std::array<bool, kZapMasters>;

// Reads the eight choices off ISFLD ('Y' ticked).
ZapChoices ZapChoicesFromIsfld(DATA4* isfld);

// The whole clearing on db's engine: every table it touches opened for
// exclusive use first (one held elsewhere: 9790 naming it, nothing
// changed), then the sixteen rows in order, the orphan remarks, and log
// entries 540 and 541. A failed row stops the run with 9791 and no 541; a
// second run completes the clearing. 0, or -1.
int RunZap(CQVData* db, const ZapChoices& choices, ProgressPanelLogic* panel);

// One row: the table emptied when clear, else packed and, with a record
// step, each record in tag-1 order changed and written back. 0, or -1.
// A record step changes the buffer only (other tables through the save).
using ZapRecordStep = int (*)(CQVData* db, DATA4* table, WriteScope& save);
int ZapTable(CQVData* db, DATA4* table, bool clear, ZapRecordStep step, ProgressPanelLogic* panel);
