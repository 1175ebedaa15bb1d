// The stock balance inquiry: the item's balance per location at an as-of
// date, or a set's components with their quantities, balances and shares
// of a purchasing and a selling price, printed through a template. The
// values put into records for printing are never written.
#pragma once

#include <string>

#include "report/rwtreport.h"

struct CQVData;

// The template of an item type: "STLOCQ" (a stock item, with the stock
// file's second right byte), "STLOCQB" (without it), "STSETQ" (a set);
// empty for the other types, which print nothing.
std::string StockInquiryTemplate(char itemType, bool secondRight);

// Prints the inquiry of ISFLD INQ_STKCOD (blank INQ_DATE: the working
// date). outputFile empty: the preview. 0 printed, 1 nothing to print (the
// item is missing or of another type), else the report writer's error.
int PrintStockInquiry(CQVData* db, const unsigned char* rights, void* owner, const std::string& outputFile);

// stinq_masbal, stinq_locbal, getfirst, getbom, testend.
extern const RwtCallback kStockInquiryReportCallbacks[];
