// The events of a sales document's line grid: starting, adding, changing
// and removing a line, and ending line entry. Sales lines (cash sales,
// invoices, other income, deposits) touch the stock card at once; return
// and debit-note lines when line entry ends. Each event that writes is one
// ledger save: a refusal puts back the line, the card and the order.
#pragma once

#include <functional>
#include <string>

#include "receivables/arpost.h"

constexpr int kMsgOrderMissingOrBusy = 4020;
constexpr int kMsgOrderLineMissing = 4019;
constexpr int kMsgMoreThanOrdered = 4048;
constexpr int kMsgRemoveLineWithoutOrder = 4062;
constexpr int kMsgArCustomerNotOnFile = 2;  // the code
constexpr int kMsgArQuantityNotAboveZero = 13;

// Grid answers: 0 the grid writes, 1 the event did, 2 lines added (reload),
// -1 refused.

// A blank line: location (the type's default, else "01"), movement,
// department; the remembered quantity and factor zeroed.
int StartArLine(ArPosting& p, const char* defaultLocation);
// ivcst_Add: the line numbered and, but for other income and deposits,
// appended and posted to the card. A set sold with a pick of its
// components is refused here: the form takes it to AddArSetLine. Refused
// too, as the window refuses: a date outside the periods (70 or the locked
// period's message), a customer not on file (2), a negative quantity (13).
int AddArSalesLine(ArPosting& p);
// ivcst_Add of a set sold with a pick of its components: the line
// numbered, then pick(priced) adds the chosen components (a priced set's
// discount held aside meanwhile). When the pick was confirmed and keepRow,
// the set line itself follows, movement '9', its amount in the totals.
// Anything picked: the document recalculated and its header written, 2
// (the grid reloads); nothing: -1.
int AddArSetLine(ArPosting& p, bool keepRow, const std::function<int(bool priced)>& pick);
// ivcst_BeforeEdit, arretst_BeforeEdit.
int RememberArLine(ArPosting& p);
// ivcst_Edit: the order line, the card and the back orders follow the change.
int ChangeArSalesLine(ArPosting& p);
// ivcst_Delete.
int RemoveArSalesLine(ArPosting& p);
// arretst_Add, arretst_Edit, arretst_Delete.
int AddArReturnLine(ArPosting& p);
int ChangeArReturnLine(ArPosting& p);
int RemoveArReturnLine(ArPosting& p);
// ivcst_Esc: spread, checks, the document posted and written; 1 posted, 0
// not (everything of the Esc put back).
int EndArLines(ArPosting& p);

// A document a program left unfinished when it stopped between its lines
// and their end (the window saves each line and posts the document when its
// lines end): a receipt whose payment lines do not add up to the cheques
// received on file, another document whose lines do not add up to its
// lines total, or that settles documents and received nothing for them
// (stopped after its pick), or a new one whose entry never kept a line
// (TradeDocLinesNeverCame). A document brought forward has no lines of its
// own.
bool ArDocumentUnfinished(ArPosting& p);
// Finishes it as leaving its lines does, against p's image (what is on
// file): a receipt's payments summed and posted, or, stopped after its
// pick, its documents given back and the receipt dropped (its record then
// deleted); a new document that never kept a line dropped, its number
// given back to p.docType's series where no later one was issued; another
// document's lines spread and posted. 1, or 0 (nothing changed).
int FinishArDocument(ArPosting& p);
