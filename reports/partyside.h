// The computations the payables and receivables families share, written
// once over a description of each side's tables, field positions (counted
// from 0) and scope fields: balance brought forward, period movements,
// balance as of a date, ageing into seven buckets, master and grand totals,
// billing-slip remainders.
#pragma once

#include <string>

#include "engine/xbase.h"

struct CQVData;
class CCatalogueReport;
class ReportScope;

struct PartySide {
  bool payables;
  DATA4* (*documents)(CQVData&);   // APTRN / ARTRN, opened
  DATA4* (*masters)(CQVData&);     // APMAS / ARMAS
  DATA4* (*balances)(CQVData&);    // APBAL / ARBAL, first tag
  DATA4* (*paymentLines)(CQVData&);  // APRCPIT / ARRCPIT, second tag
  DATA4* (*slips)(CQVData&);       // APBIL / ARBIL
  DATA4* (*documentsByDate)(CQVData&);  // tag 5
  DATA4* CQVData::*clone;          // "APTRNX" / "ARTRNX"
  const char* cloneAlias;
  // Document fields.
  int noteKind, department, party, dueDate, slipNumber, net, paid, remaining, flag, status, tax, returned;
  // Master fields.
  int balance, pending, creditLimit;
  // Slip fields.
  int slipParty, slipStatus;
  // Scope fields.
  int partyFrom, partyTo, notDue1, notDue2, overdue1, overdue2, overdue3, kindFlags;
  // Period table columns: brought forward total, carried forward total.
  int broughtColumn, carriedColumn;
  // Payment error slot in the run object.
  int errorSlot;
};

const PartySide& PayablesSide();
const PartySide& ReceivablesSide();

constexpr double kNoBalanceRecord = -999999999.0;
constexpr double kUnknownAge = 99999;

// Ageing thresholds 0 to 5 from the scope's limits: -(N2+1), -(N1+1), 0,
// O1, O2, O3; the seventh is never decided on.
void SetAgeingThresholds(CCatalogueReport& run, int n1, int n2, int o1, int o2, int o3);
void SetAgeingThresholdsFromScope(CCatalogueReport& run, CQVData& db, const PartySide& side);
// The bucket of an age: the first threshold not less than the age or equal
// to 9999; 6 when none of 0 to 5 qualifies.
int BucketOfAge(const int thresholds[7], double age);
// Ages the current document: document buckets, age, and the amount added
// to bucketTotals.
void AgeDocument(CCatalogueReport& run, CQVData& db, const PartySide& side, double* bucketTotals);
// Ages every document of kinds '3', '4', '5', '9' of the current master,
// walking the documents in their order from the master's code.
void AgeMaster(CCatalogueReport& run, CQVData& db, const PartySide& side, double* bucketTotals);
// Adds the master's buckets to the grand totals; their sum, with the
// mismatch mark set against the master's stored balance.
double MasterTotal(CCatalogueReport& run, CQVData& db, const PartySide& side, const double* bucketTotals);

// Balance brought forward of the current master to period p; the running
// balance and the brought-forward total take it. kNoBalanceRecord without
// a balance record (the running balance starts again from nothing).
double BroughtForward(CCatalogueReport& run, CQVData& db, const PartySide& side, int period);
// The balance record's amount of period p in group g (0 cash, 1 credit,
// 2 increase/debit notes, 3 returns/credit notes, 4 payments/receipts).
double PeriodAmount(CQVData& db, const PartySide& side, int group, int period);
// Total balance of the master range as of the scope's date from.
double RangeBalanceAsOf(CCatalogueReport& run, CQVData& db, const PartySide& side);

// The balance-as-of-date filter's verdict (x4keep, x4skipRecord) for the
// current document, computing its print values into the record buffer.
int BalanceAsOfFilter(ReportScope& scope, const PartySide& side);
// Opens the second handle and the tag the balance filter reads payments by.
void OpenBalanceClones(CQVData& db, const PartySide& side);

// Remaining amount of the current billing slip.
double SlipRemaining(CQVData& db, const PartySide& side);

// Column labels of the ageing.
std::string NotDueLabel(int limit);
std::string OverdueLabel(int which, const int thresholds[7]);
