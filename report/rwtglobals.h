// The global report table: the values every template may name beside its
// report's own table. Its functions come in families composed at start-up
// over a stand-in for every name (see forms/globaltables.h); a stand-in
// says its value is not available yet and ends the run.
#pragma once

#include <initializer_list>

#include "report/rwtreport.h"

// The stand-ins, one per name of the table, in table order.
const RwtCallback* UnavailableReportCallbacks();
bool IsUnavailableReportCallback(RwtCallbackFn f);

// Composes the table from the families (lowest layer first) and makes it
// the program-wide one (GlobalReportCallbacks). Returns it.
const RwtCallback* InstallReportCallbackFamilies(std::initializer_list<const RwtCallback*> families);

// The family of the code-table texts ("p_istab", "p_istab2", "p_isdep") and
// the company's compound-unit setting ("n_isuse_cqu").
extern const RwtCallback kCodeTextReportCallbacks[];
