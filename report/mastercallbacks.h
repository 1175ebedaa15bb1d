// Print callbacks of the master files and of document remarks: a document
// type's description, a stock item's description and unit, a skip on an
// open table, and a remark line of a document.
#pragma once

#include "report/rwtreport.h"

// "p_hrem": a remark line; arguments: a field (ALIAS->NAME) or a literal
// key, the line number, optionally a second field. 50 blanks when the line
// is missing.
const void* PrintRemarkLine(CRwtReport* report, const char* argument);
// Whether the last "p_hrem" of the report found any remark (1 or 0).
int ReportRemarkFound(const CRwtReport* report);
// "p_isrun": expression, module code, text kind (0 short name, else the
// description in the user's language), cut length.
const void* PrintRunTypeText(CRwtReport* report, const char* argument);
// "p_stkdes": an item's description (50); "p_qudes": its unit (8), from the
// last "p_stkdes".
const void* PrintItemDescription(CRwtReport* report, const char* argument);
const void* PrintItemUnit(CRwtReport* report, const char* argument);
// "r_skip": alias and count (default 1): the open table skipped through its
// filter.
const void* SkipReportTable(CRwtReport* report, const char* argument);

extern const RwtCallback kMasterReportCallbacks[];
