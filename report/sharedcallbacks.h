// The print callbacks every document and report may name: amounts in words,
// the company's address and tax data, the branch text, the run date and
// time, the print count, account names, the values of the document a
// receipt or payment line settles, and the range values the user typed
// into the report's range form (the parameter record ISFLD).
//
// kSharedReportCallbacks is this layer's family of the global report table;
// start-up composes it with the other families.
#pragma once

#include <string>

#include "report/rwtreport.h"

extern const RwtCallback kSharedReportCallbacks[];

// A field of the sales (purchase) document of key: ARTRN's (APTRN's) tag
// and record are put back afterwards, also when the table is the report's
// master. A date is formatted by the engine's date picture, a number is
// number (and its text), another field its text; a key not found gives
// blanks of the field's width. False when the table or field is missing.
struct DocumentFieldValue {
  std::string text;
  double number = 0;
  bool isNumber = false;
};
bool GetArTrnField(CRwtReport* report, const std::string& key, const char* fieldName, DocumentFieldValue* out);
bool GetApTrnField(CRwtReport* report, const std::string& key, const char* fieldName, DocumentFieldValue* out);
