// The check balance forward report: the stock items of a code range whose
// opening figures disagree with their locations or lots, printed through
// "STOPN.RWT" (cost by location) or "STOPN_NL.RWT".
#pragma once

#include <string>

#include "report/rwtreport.h"

struct CQVData;

// skip_over: "}" when the current item is in order, else blank (its
// result kept); skip_item: the last result.
extern const RwtCallback kBalanceForwardReportCallbacks[];

// The template of the company's costing: by location or not.
std::string BalanceForwardTemplate(bool costByLocation);

// Prints the items of type '0' from ISFLD STKCOD1 to STKCOD2 that fail the
// balance-forward check, with ISFLD's page range and page length.
// outputFile empty: the preview. 0, or the report writer's error.
int PrintBalanceForwardCheck(CQVData* db, const unsigned char* rights, void* owner, const std::string& outputFile);
