// The salesman file (OESLM) without a window: the target totals, the new
// code check and the change of a salesman code in every table that holds
// it.
#pragma once

#include <string>
#include <vector>

#include "forms/callbacks.h"

struct CQVData;

constexpr int kMsgSalesmanCodeExists = 4;
constexpr int kMsgSalesmanCodeChanged = 559;
constexpr int kMsgSalesmanDeleted = 563;
constexpr int kSalesmanCodeWidth = 10;
// The remark key of a salesman: this kind and the code.
constexpr const char* kSalesmanRemarkKind = "I1";

// The targets of periods 1 to 12 and 13 to 24 of the current salesman.
void SumSalesmanTargets(CQVData& db, double* firstYear, double* secondYear);
// "w_sumtarget": the two totals into the parameter record's fields 52 and
// 53. Always 1.
int ShowSalesmanTargets(CallbackCall& call);
// "v_target": asks for a redisplay so the totals follow; accepts.
int TargetChanged(CallbackCall& call);
// "v_slmcod_x": a blank code is refused; a code on file is refused with
// message 4 (and the code). The salesman record is not moved.
int NewSalesmanCodeCheck(CallbackCall& call);

// The remark key of a salesman code.
std::string SalesmanRemarkKey(const std::string& code);

// The current salesman's code becomes newCode in every table of the
// salesman list and then in the salesman record, and the remark lines
// follow once every table took it. The cascade's answer
// (data/codechange.h); notDone names the tables left behind.
int ChangeSalesmanCodeTo(CQVData* db, const char* newCode, std::vector<std::string>* notDone = nullptr);
