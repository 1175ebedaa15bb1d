// The stock family of the catalogue (report ids 6401 to 6433): stock
// cards, valuations, movement summaries, prices, transactions, transfers,
// reorder and overstock, no movement, ageing and lots. The stock status
// splits an item's (or a location's) card lines of a date range into
// buckets by movement code; the figures it computes go into the printed
// record's buffer only, never into the table file.
#pragma once

#include <initializer_list>
#include <string>

#include "engine/xbase.h"
#include "report/rwtreport.h"

struct CQVData;

// Buckets of the stock status, by movement code.
enum StockBucket {
  kStock0, kStock7, kStock9, kStock9f, kStock2, kStock2f, kStock1, kStock68, kStock3, kStock4, kStock5,
  kStockBucketCount
};

// What the status needs of one card line.
struct StockCardMove {
  char code = ' ';        // movement code
  bool moveQty = false;   // quantity flag 'Y'
  bool freeGoods = false; // free-goods flag 'Y'
  double qty = 0, cost = 0, sales = 0, averageAdjust = 0;
};

struct StockStatus {
  double opening[2] = {};                   // quantity, value
  double buckets[kStockBucketCount][2] = {};
  double sales = 0, returnedSales = 0;
  double closing[2] = {};
};

// Sorts one line into its bucket (average costing adds its adjustment to
// bucket 5).
void AddStockMove(StockStatus& status, const StockCardMove& line, bool averageCosting);
// Closing quantity and value from the opening and the buckets (value to two
// decimals).
void CloseStockStatus(StockStatus& status);

// The status of the current STMAS item (location empty) or of the current
// STLOC record, over the scope's date range; the STCRD position is kept.
// departmentTest: lines of other departments than the scope's are left out.
StockStatus ComputeStockStatus(CQVData& db, bool byLocation, bool departmentTest);

// Ageing bucket (0 to 3) of an age in days against three limits; 99999 for
// an unknown date lands in 3.
int StockAgeBucket(long age, const int limits[3]);

// A quantity in compound units: "b/r" when the factor splits off a whole
// part, else the quantity; right-aligned in width.
std::string CompoundQuantity(double qty, double factor, bool compound, int width, int qtyDecimals);
// The unit text of save_cfactor.
std::string CompoundUnitText(bool compound, double factor, int factorDecimals, const std::string& unit,
                             const std::string& secondUnit, const std::string& unitName);

extern const RwtCallback kStockFamily[];
// The global report table's stock prices ("n_stprice", "n_soprice").
extern const RwtCallback kStockPriceReportCallbacks[];
void RegisterStockReports();
