// The lookups a trading document line prices itself with: the price quoted
// to the customer, the price of the party's last card line of the item, the
// price-list price for a column, quantity and date, and the factor of a
// unit. Each has a silent search and, where the user may choose, a pick
// list. Every lookup that moves a table gives it back its tag, position and
// record buffer, so the caller's line is undisturbed; none writes a table.
// Code arguments are fixed-width buffers (customer 10, item 20, unit 2,
// date 8), not ended by a zero byte.
#pragma once

#include <functional>
#include <string>
#include <vector>

struct CQVData;
struct DATA4;
struct FIELD4;
struct FieldDesc;
struct TAG4;
class FormScreen;

constexpr int kMsgQuotedPrice = 4311;
constexpr int kMsgDiscountWithoutPrice = 4097;
constexpr int kMsgOtherUnit = 4098;
constexpr int kMsgOnlyExpiredPrices = 4109;
constexpr int kMsgStockInfoOrPrices = 4631;
constexpr int kMsgQuoteNotYetValid = 4632;
constexpr int kMsgQuoteExpired = 4633;
// Shown after a choice in the option price list: the list only shows.
constexpr int kMsgOptionPriceShown = 8200;

// The line table whose current record the price-list and factor lookups
// read (STKCOD the item, TFACTOR the factor), and the price date (null or
// blank: the working date).
void SetLineLookupSource(DATA4* source, const char* date);
DATA4* LineLookupSource();
const char* LineLookupDate();

// The quoted-price pick list's key prefix: customer 10 + item 20.
void MakeQuotePriceKey(const char* customer, const char* item);

// The last quotation line of the customer, item and unit valid on the date
// for the quantity; every one taken is announced (4311; as a question
// unless the company announces without asking, Cancel stopping the walk).
// price and discount (10 characters) of the last one taken; reference (15)
// blanks. 1 found, 0 not.
int FindQuotedPrice(FormScreen* form, const char* customer, const char* item, const char* unit, double qty,
                    const char* date, int column, double* price, char* discount, char* reference);
// The same on a table set without a form (the line cells' searches).
int FindQuotedPrice(CQVData* db, const char* customer, const char* item, const char* unit, double qty,
                    const char* date, int column, double* price, char* discount, char* reference);
// "QTPRISL" over the customer's quotation lines of the item (the quote
// key), from the last line FindQuotedPrice took. A line in another unit
// (4098), or one not valid on the date without a level-5 authorisation
// (4632, 4633), gives nothing. 1 taken, 0 not.
int PickQuotedPrice(const char* unit, const char* date, double* price, char* discount, std::string* text,
                    FIELD4* field, FormScreen* form, FieldDesc* desc);

// The stock-card key of the card lookups: with a party, party 10 + item 20
// + document type 2 + 0xFF on STCRD7; without, the item on STCRD1.
struct StockCardKey {
  std::string key;
  TAG4* tag = nullptr;
  bool withParty = false;
  void Build(CQVData* db, const char* party, const char* item, const char* docType);
};

// The newest card line of the key in the unit and factor (2 decimals):
// its record number with price and discount text (10), -1 none.
long FindLastCardLine(const StockCardKey& key, CQVData* db, const char* unit, double factor, double* price,
                      char* discount);
// "STCRDSL" over the party's lines of the item (all types and units) from
// the newest matching one, or over the item's lines. A line in another
// unit gives nothing (4098). 1 taken, 0 not.
int PickStockCardLine(const StockCardKey& key, const char* unit, double factor, double* price, char* discount,
                      std::string* text, FIELD4* field, FormScreen* form, FieldDesc* desc);

// The price of column (1 to 5) for the item's unit, factor and quantity on
// the date: the item's selling-unit price, then the price list's entries
// in order (quantity breaks, discount entries on the price so far). 4097
// for a discount without a price, 4109 when only expired entries applied.
// price kept and discount (10) blank when nothing is found. 1 found, 0 not.
int FindListPrice(FormScreen* form, const char* item, const char* unit, double factor, double qty,
                  const char* date, int column, double* price, char* discount);
int FindListPrice(CQVData* db, const char* item, const char* unit, double factor, double qty, const char* date,
                  int column, double* price, char* discount);

// "STPRI_SQUSL": a unit of the source line's item from its price list into
// the text. 1 chosen, 0 not (also when the item has no entries).
int PickPriceListUnit(std::string* text, FIELD4* field, FormScreen* form, FieldDesc* desc);
// The item's option price list ("STPRI_PRISL", shows only: 8200 after a
// choice; answers 0) or its five base prices in a menu at the focus cell;
// a chosen price goes into the text. 1 chosen, 0 not.
int PickPriceListPrice(std::string* text, FIELD4* field, FormScreen* form, FieldDesc* desc);

// The factor of unit for the source line's item (the current STMAS
// record): the unit field hint (STMAS SQUCOD, PQUCOD or CQUCOD), the price
// list, the item's units, the unit code table. Written into TFACTOR.
// 1 when it came from the item or the price list, else 0.
int GetUnitFactor(FormScreen* form, FIELD4* hint, const char* unit);
int GetUnitFactor(CQVData* db, FIELD4* hint, const char* unit);
// TFACTOR from the unit code table when the unit is there.
void SetLineUnitFactor(FormScreen* form, const char* unit);

// The menu of the item's base prices at the form's focus cell (entries
// "#n   price"): the chosen index, -1 none or not shown. The widget layer
// installs it; without one nothing is chosen.
using PriceMenuRunner =
    std::function<int(FormScreen* form, FieldDesc* desc, const std::vector<std::string>& entries)>;
void SetPriceMenuRunner(PriceMenuRunner runner);

// First command of the base-price menu (one per price column).
constexpr int kCommandBasePrice1 = 53634;
constexpr int kMenuBasePrices = 28432;
