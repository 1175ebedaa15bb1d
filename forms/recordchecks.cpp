// The bank-transaction lists' filter and the stock item's account set.
#include "forms/recordchecks.h"

#include <cstring>
#include <string>

#include "base/messages.h"
#include "data/filter.h"
#include "qvtable_bktrn.h"
#include "qvtable_stmas.h"
int FilterBankTransaction(CQVData* db) {
  // Without the table there is nothing to judge, so nothing is filtered out.
  if (db == nullptr || db->BKTRN_data == nullptr) return x4keep;
  const char* status = f4ptr(GetFldBKTRN(*db)->chqstat);
  if (status[0] == '2' && (status[1] == '0' || status[1] == '1')) return x4skipRecord;
  return x4keep;
}

int CheckStockAccountSet(CQVData* db, int quiet) {
  DATA4* isacc = db->ISACC_data;
  STMAS_FLD* item = GetFldSTMAS(*db);
  char type = *f4ptr(item->stktyp);
  if (type == '1' || type == '2') {
    d4blank(isacc);
    return 0;
  }
  char key[6] = "S";
  // The field's bytes carry no terminator of their own, so four are copied and the null is set by
  // hand: set "01" gives "S01" and two blanks.
  std::memcpy(key + 1, f4ptr(item->acccod), 4);
  key[5] = '\0';
  if (d4seek(isacc, key) == 0) return 0;
  // A failed seek can leave the table on a neighbouring record, whose accounts must not be taken
  // for this item's.
  d4blank(isacc);
  if (!quiet) {
    std::string code = f4str(item->stkcod);
    std::string set = f4str(item->acccod);
    code.erase(code.find_last_not_of(' ') + 1);
    set.erase(set.find_last_not_of(' ') + 1);
    ShowErrorBox(kMsgNoAccountSet, code.c_str(), set.c_str());
  }
  return -1;
}
