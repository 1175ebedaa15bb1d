// What the customer file and the supplier file windows do alike: the
// values kept as an edit begins, and Change Code. The side's tables,
// fields and screens come in as data.
#pragma once

#include <string>

#include "stock/tradeside.h"

class CDataForm;

// The party's values its edit checks against, kept as the edit begins.
struct PartyEditStart {
  std::string type;       // the party type (CUSTYP, SUPTYP)
  double opening = 0;     // the balance record's opening balance
};
// For BeforeEdit: the session's user authorises the edit, and the values
// of the party on show are kept.
PartyEditStart BeginPartyEdit(TradeSide side, CQVData* db);

// The side's Change Code screen: the parameter record's old-code and
// new-code fields and the sub-screen that asks for the new code.
struct PartyCodeScreen {
  TradeSide side;
  const char* oldField;
  const char* newField;
  const char* screen;
  int dialog;
};

// Change Code (53550, 53551) of the party on show in form: the change-code
// right at level 9 or a level-9 approval (559), the new code on the side's
// screen, the change (logged when the right or the approval says so), and
// the record shown again.
void ChangePartyCode(CDataForm& form, const PartyCodeScreen& screen);
