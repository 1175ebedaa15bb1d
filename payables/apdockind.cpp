/*
 * Keeps one row of command, screen, dialog and posting settings per document kind and finds a row
 * by menu command or by kind, scanning from the top.
 */
#include "payables/apdockind.h"

namespace {

const ApDocKindInfo kKinds[] = {
    {kApCashPurchase, 45009, "APCSH", 1504, 1538, '1', "HP", 1502, "81"},
    {kApCreditPurchase, 45010, "APRCV", 1505, 1535, '3', "RR", 1503, "83"},
    {kApOtherExpense, 45007, "APOTH", 1506, 0, '7', "OE", 1504, "84"},
    {kApDeposit, 45004, "APADV", 1503, 0, '0', "AE", 1501, "80"},
    {kApPayment, 45008, "APRCP", 1520, 0, '9', "PS", 1505, "88"},
    {kApReturn, 45012, "APRET", 1529, 1536, '5', "DN", 1524, "86"},
    {kApCreditNote, 45003, "APCN", 1530, 1537, '4', "CP", 1525, "86"},
};

}  // namespace

const ApDocKindInfo* ApDocKindOfCommand(unsigned command) {
  for (const ApDocKindInfo& k : kKinds)
    if (k.command == command) return &k;
  return nullptr;
}

const ApDocKindInfo& ApDocKindInfoOf(ApDocKind kind) {
  for (const ApDocKindInfo& k : kKinds)
    if (k.kind == kind) return k;
  // A kind without a row gets the cash purchase row, since a reference cannot be null.
  return kKinds[0];
}
