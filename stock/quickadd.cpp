// A stock item added or changed from another form's item list.
#include "stock/quickadd.h"

#include <cstring>
#include <string>

#include "base/messages.h"
#include "base/textutil.h"
#include "data/actlog.h"
#include "data/company.h"
#include "data/qvdata.h"
#include "data/writescope.h"
#include "forms/sharedcallbacks.h"
#include "qvtable_stloc.h"
#include "qvtable_stmas.h"
#include "stock/stockio.h"
namespace {

constexpr int kCodeWidth = 20;

// An alternative code the user left at the picture's literals is no code.
void BlankLiteralAlternativeCode(STMAS_FLD* m) {
  const std::string alt = FieldBytes(m->stkcods);
  const char* picture = Company().stockPicture;
  if (IsBlankMasked(alt.c_str(), picture, static_cast<int>(alt.size())) != 0) f4blank(m->stkcods);
}

}  // namespace

int SaveQuickAddedItem(CQVData* db) {
  if (db == nullptr || db->STMAS_data == nullptr || UseSTLOC(*db) == nullptr) return -1;
  DATA4* items = db->STMAS_data;
  DATA4* locs = db->STLOC_data;
  STMAS_FLD* m = GetFldSTMAS(*db);
  // An item added from a document is always a stock item.
  f4assign(m->stktyp, "0");
  const std::string code = FieldBytes(m->stkcod);
  if (CheckDuplicateKey(nullptr, code.c_str(), kCodeWidth, nullptr, d4tag(items, "STMAS1"), nullptr, 0, 0) != 0)
    return -1;
  BlankLiteralAlternativeCode(m);
  StampStmasUser(db);
  f4assign(m->creby, FieldBytes(m->userid).c_str());
  f4assign(m->credat, FieldBytes(m->chgdat).c_str());
  WriteScope save;
  if (save.Append(items) != 0) save.Fail();
  // The main location, unless one is on file already (a code reused after
  // its item was removed keeps its old location record).
  if (!save.failed() && KeyExists(d4tag(locs, "STLOC1"), (code + kQuickAddLocation).c_str()) == 0) {
    d4blank(locs);
    STLOC_FLD* l = GetFldSTLOC(*db);
    f4assign(l->stkcod, code.c_str());
    f4assign(l->loccod, kQuickAddLocation);
    if (save.Append(locs) != 0) {
      save.Fail();
      save.Commit();
      ShowErrorBox(kMsgLocationNotAppended, TrimmedRight(code).c_str(), kQuickAddLocation);
      return -1;
    }
  }
  return save.Commit() == 0 ? 0 : -1;
}

int SaveQuickEditedItem(CQVData* db) {
  if (db == nullptr || db->STMAS_data == nullptr) return -1;
  DATA4* items = db->STMAS_data;
  const long record = d4recNo(items);
  if (record < 1 || record > d4recCount(items)) return -1;
  BlankLiteralAlternativeCode(GetFldSTMAS(*db));
  StampStmasUser(db);
  WriteScope save;
  if (save.Write(items, record) != 0) save.Fail();
  return save.Commit() == 0 ? 0 : -1;
}

bool QuickAddOnRecord(DATA4* d) {
  if (d == nullptr) return false;
  const long record = d4recNo(d);
  if (record < 1 || record > d4recCount(d)) return false;
  d4go(d, record);
  return true;
}

void QuickAddReread(DATA4* d) {
  d4changed(d, 0);
  d4go(d, d4recNo(d));
}

int QuickAddWriteOne(DATA4* d, long record) {
  WriteScope save;
  if ((record > 0 ? save.Write(d, record) : save.Append(d)) != 0) save.Fail();
  return save.Commit() == 0 ? 0 : -1;
}
