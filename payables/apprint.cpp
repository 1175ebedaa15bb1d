/*
 * Two constant tables keyed by document kind drive the print commands: one holds the form commands
 * and the test form, the other the span of the kind's menu. A key or button is first turned into a
 * form number and then looked up, while a menu command is only checked against its span. The tax
 * ID and the report callbacks are the shared trade code instantiated for the payables side.
 */
#include "payables/apprint.h"

#include <string>

#include "data/company.h"
#include "data/filter.h"
#include "qvtable_apmas.h"
#include "stock/stockio.h"
#include "stock/tradeprint.h"
#include "stock/tradeside.h"

namespace {

// Form 1, 2, ... of each kind: the credit purchase's forms 2 to 9 are the
// plain "( X, n )" entries the other kinds' menus may share.
struct KindForms {
  ApDocKind kind;
  // Slots past the listed commands are zero, so count, not the array size, bounds a lookup.
  int forms[9];
  int count;
  int testForm;
};
const KindForms kKindForms[] = {
    {kApDeposit, {41800}, 1, 41802},
    {kApCashPurchase, {41807}, 1, 41809},
    {kApCreditPurchase, {41817, 41818, 41819, 41820, 41821, 41822, 41823, 41824, 41825}, 9, 41827},
    {kApOtherExpense, {41836}, 1, 41838},
    {kApCreditNote, {41843, 41844, 41845}, 3, 41847},
    {kApReturn, {41854, 41855, 41856}, 3, 41858},
    {kApPayment, {41865, 41866, 41867}, 3, 41869},
};

const KindForms* FormsOf(ApDocKind kind) {
  for (const KindForms& k : kKindForms)
    if (k.kind == kind) return &k;
  return nullptr;
}

// The range of the kind's own print menu.
bool InKindMenu(ApDocKind kind, int command) {
  static const struct {
    ApDocKind kind;
    int first, last;
  } kRanges[] = {{kApDeposit, 41800, 41806},      {kApCashPurchase, 41807, 41815}, {kApCreditPurchase, 41817, 41833},
                 {kApOtherExpense, 41836, 41842}, {kApCreditNote, 41843, 41853},   {kApReturn, 41854, 41864},
                 {kApPayment, 41865, 41875}};
  for (const auto& r : kRanges)
    if (r.kind == kind) return command >= r.first && command <= r.last;
  return false;
}

}  // namespace

std::string PrintedSupplierTaxId(CQVData* db, const std::string& supplier, const std::string& billedBy) {
  return PrintedPartyTaxId(TradeSide::Payables, db, supplier, billedBy);
}

int ApPrintFormCount(ApDocKind kind) {
  const KindForms* k = FormsOf(kind);
  return k != nullptr ? k->count : 0;
}

int ApPrintFormCommand(ApDocKind kind, int form) {
  const KindForms* k = FormsOf(kind);
  // Forms count from 1: a credit note's form 3 is forms[2], 41845, and its form 4 gives 0.
  return k != nullptr && form >= 1 && form <= k->count ? k->forms[form - 1] : 0;
}

int ApTestFormCommand(ApDocKind kind) {
  const KindForms* k = FormsOf(kind);
  // A kind without a row gives -1 here, not the 0 of ApPrintFormCommand.
  return k != nullptr ? k->testForm : -1;
}

int ApPrintCommandFor(ApDocKind kind, int command) {
  constexpr int kPrintButton = 53517;
  if (command == kPrintButton) return ApPrintFormCommand(kind, 1);
  // 53592 asks for form 1 and 53600 for form 9; a payment has three forms, so 53595 asks for form
  // 4 and gives 0.
  if (command >= kCmdApPrintKeyFirst && command <= kCmdApPrintKeyFirst + 8)
    return ApPrintFormCommand(kind, command - kCmdApPrintKeyFirst + 1);
  if (InKindMenu(kind, command)) return command;
  return 0;
}

const RwtCallback kApPrintCallbacks[] = {
    {"TAXID", &ReportDocumentTaxId<TradeSide::Payables>},
    {"SeekSup", &ReportSeekDocumentParty<TradeSide::Payables>},
    {nullptr, nullptr},
};
