/*
 * Settles which print command a receivables document gets and ties the shared trade-side tax id
 * and party lookups to the receivables side. A button, key or menu command is resolved against the
 * document's kind, and 0 means there is nothing to print.
 */
#include "receivables/arprint.h"

#include <string>

#include "data/company.h"
#include "data/filter.h"
#include "qvtable_armas.h"
#include "stock/stockio.h"
#include "stock/tradeprint.h"
#include "stock/tradeside.h"

std::string PrintedDocumentTaxId(CQVData* db, const std::string& customer, const std::string& billTo) {
  return PrintedPartyTaxId(TradeSide::Receivables, db, customer, billTo);
}

int ArFirstPrintCommand(ArDocKind kind) {
  switch (kind) {
    case kArDeposit: return 42800;
    case kArCashSale: return 42807;
    case kArCreditSale: return 42817;
    case kArOtherIncome: return 42836;
    case kArDebitNote: return 42843;
    case kArCreditNote: return 42854;
    case kArReceipt: return 42868;
  }
  return 0;
}

int ArPrintCommandFor(ArDocKind kind, int command) {
  constexpr int kPrintButton = 53517;
  // The first key shares the button's path, so the range below starts at the second key.
  if (command == kPrintButton || command == kCmdArPrintKeyFirst) return ArFirstPrintCommand(kind);
  if (command > kCmdArPrintKeyFirst && command <= kCmdArPrintKeyFirst + 8) {
    // For a credit sale, the key two past the first gives n = 3 and so 42819, or 0 when the kind
    // has fewer than three forms.
    const int n = command - kCmdArPrintKeyFirst + 1;
    return n <= ArDocKindInfoOf(kind).printForms ? 42816 + n : 0;
  }
  if (command == kCmdArPrintReceiptVat || command == kCmdArReceiptVatKey)
    return kind == kArReceipt ? kCmdArReceiptVatFirst : 0;
  // Other kinds get 0 here rather than falling through to the general range.
  if (command >= kCmdArReceiptVatFirst && command <= kCmdArReceiptVatLast) return kind == kArReceipt ? command : 0;
  if (command >= kCmdArPrintFirst && command <= kCmdArPrintLast) return command;
  return 0;
}

// New entries go before the closing null pair.
const RwtCallback kArPrintCallbacks[] = {
    {"TAXID", &ReportDocumentTaxId<TradeSide::Receivables>},
    {"SeekCus", &ReportSeekDocumentParty<TradeSide::Receivables>},
    {nullptr, nullptr},
};
