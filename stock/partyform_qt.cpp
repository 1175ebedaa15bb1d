/*
 * Takes the values an edit is later checked against, and runs a change of a party's code through
 * ISFLD fields, a sub-screen and the stored records. The party table links these steps, so its
 * record number is kept and returned to after the screen and after the change. The code is changed
 * only once the right or an approval is given and the screen has returned 1.
 */
#include "stock/partyform_qt.h"

#include "data/company.h"
#include "data/filter.h"
#include "data/qvdata.h"
#include "forms/dataform_qt.h"
#include "forms/partyfile.h"
#include "forms/subscreen_qt.h"
#include "qvtable_apmas.h"
#include "qvtable_armas.h"
#include "shell/rights.h"
#include "stock/stockio.h"

namespace {

constexpr int kChangeCodeLevel = 9;
constexpr int kRightLogged = 2;

}  // namespace

PartyEditStart BeginPartyEdit(TradeSide side, CQVData* db) {
  SetAuthorizingUser(SessionUserId());
  PartyEditStart out;
  out.type = FieldBytes(side == TradeSide::Receivables ? GetFldARMAS(*db)->custyp : GetFldAPMAS(*db)->suptyp);
  out.opening = TradePartyOpeningOnFile(side, db);
  return out;
}

void ChangePartyCode(CDataForm& form, const PartyCodeScreen& screen) {
  if (form.GetMode() != 0 || form.IsNoRecord()) return;
  CQVData* db = form.db;
  DATA4* params = db->ISFLD_data;
  DATA4* parties = form.currentTable;
  const long rec = d4recNo(parties);
  const std::string oldCode = FieldBytes(TradePartyFileRecords(screen.side, db).code);
  SetFieldText(d4field(params, screen.oldField), oldCode);
  SetFieldText(d4field(params, screen.newField), oldCode);
  SetAuthorizingUser(SessionUserId());
  int right = form.GetChangeCodeRight();
  if (right <= 0 || GetUserLevel() < kChangeCodeLevel) {
    // The approval's answer replaces the form's right, so the logging test below works the same
    // for both; below 1 the change ends here.
    right = AuthorizeApprove(db, kChangeCodeLevel, kMsgPartyCodeChanged, -1);
    if (right < 1) return;
  }
  const bool confirmed = RunSubScreen(form, screen.screen, screen.dialog, nullptr, 0, nullptr, nullptr, 0) == 1;
  d4go(parties, rec);
  if (confirmed) {
    const std::string fresh = FieldBytes(d4field(params, screen.newField));
    ChangeTradePartyCode(screen.side, db, fresh.c_str(), right == kRightLogged);
    d4go(parties, rec);
    RefreshDbfRelation(parties);
  }
  form.ShowRecord();
}
