// Explosion of a set item into the flat list of its components (nested sets
// expanded, quantities multiplied through), the spread of a set line's
// amounts over them, and adding a value to a document's card line.
#pragma once

#include <vector>

struct CQVData;

struct SetComponent {
  long itemRec;        // STMAS record of the component
  long locationRec;    // its STLOC record at the location given, else 0
  double quantity;     // per set, through every level
  double defaultValue1, defaultValue2;  // STNPR / SELLPR1 when the rows give none
  double setValue1, setValue2;
  double spreadAmount2, spreadUnitPrice1, spreadAmount1;
};

// Empties the list and explodes the set (20 characters; null or empty: the
// current STMAS item). 0 with at least one component, the tables on the
// first; -1 otherwise. A set met again on its own path stops the explosion:
// box 2010, -1.
int ExplodeSet(CQVData* db, const char* set, const char* location);
int FirstSetComponent(CQVData* db);
int NextSetComponent(CQVData* db);
void GoToSetComponent(CQVData* db);
// The list as it stands.
const std::vector<SetComponent>& SetComponents();

// basis > 0 spreads by set value 1, < 0 by set value 2, 0 does nothing.
// The shares add up to the amounts; a negative amount gives every share
// its sign.
int SpreadSetAmounts(int basis, double amount1, double amount2);

// Adds amount to the value of the card line of the 15-character document
// key and the item, its unit cost following. Always 0.
int AddCardLineValue(CQVData* db, const char* item, const char* docKey15, double amount);
