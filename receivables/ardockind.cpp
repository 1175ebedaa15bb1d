/*
 * Looks up what a sales document kind is made of and what a page key does in it. Both tables are
 * searched by value, so a new kind needs a row in the first and a column in the second.
 */
#include "receivables/ardockind.h"

namespace {

const ArDocKindInfo kKinds[] = {
    {kArCashSale, 45025, "ARCSH", 2504, 2538, '1', "HS", 2502, 9},
    {kArCreditSale, 45026, "ARIVC", 2505, 2537, '3', "IV", 2503, 9},
    {kArOtherIncome, 45021, "AROTH", 2506, 0, '7', "OI", 2504, 3},
    {kArDeposit, 45018, "ARADV", 2503, 0, '0', "AI", 2501, 3},
    {kArReceipt, 45024, "ARRCP", 2518, 0, '9', "RE", 2509, 3},
    {kArDebitNote, 45017, "ARDN", 2529, 2539, '4', "DR", 2511, 3},
    {kArCreditNote, 45028, "ARRET", 2524, 2540, '5', "CN", 2510, 6},
};

}  // namespace

const ArDocKindInfo* ArDocKindOfCommand(unsigned command) {
  for (const ArDocKindInfo& k : kKinds)
    if (k.command == command) return &k;
  return nullptr;
}

const ArDocKindInfo& ArDocKindInfoOf(ArDocKind kind) {
  for (const ArDocKindInfo& k : kKinds)
    if (k.kind == kind) return k;
  // A kind without a row gets the cash sale's, so the reference is valid for any argument.
  return kKinds[0];
}

ArPageCommand ArPageCommandOf(ArDocKind kind, int command) {
  // Columns: cash sale, credit sale, other income, deposit, receipt, debit
  // note, credit note (the kinds' numbers).
  struct Row {
    int command;
    ArPageCommand kinds[7];
  };
  static const Row kRows[] = {
      {53590, {{1, false}, {1, false}, {}, {2, true}, {2, true}, {1, false}, {1, false}}},
      {53586, {{2, false}, {2, true}, {0, false}, {0, false}, {0, true}, {2, true}, {2, true}}},
      {53589, {{3, false}, {3, false}, {2, false}, {3, false}, {3, false}, {3, false}, {4, false}}},
      {53627, {{}, {}, {}, {}, {}, {}, {3, true}}},
      {53591, {{}, {}, {}, {}, {}, {5, true}, {5, true}}},
  };
  // The kind is range-checked before it indexes the columns: a credit note with 53589 gets grid 4
  // and no page edit.
  for (const Row& row : kRows)
    if (row.command == command && kind >= 0 && kind < 7) return row.kinds[kind];
  return {};
}
