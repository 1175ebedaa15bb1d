/*
 * Works on whichever salesman is current in OESLM; apart from the new-code check, nothing here
 * looks a salesman up, so callers position the table first. SumSalesmanTargets adds up the target
 * fields and ShowSalesmanTargets passes the sums to the parameter record for the screen. A code
 * change runs through the cascade first and moves the remarks last, under keys built by
 * SalesmanRemarkKey.
 */
#include "receivables/salesmen.h"

#include <algorithm>
#include <string>

#include "base/textutil.h"
#include "data/codechange.h"
#include "data/qvdata.h"
#include "forms/partyfile.h"
#include "forms/screendef.h"
#include "qvtable_isfld.h"
#include "qvtable_oeslm.h"
namespace {

// Field positions, not names: the targets must stay 24 consecutive fields, 14 to 25 for the first
// year and 26 to 37 for the second.
constexpr int kFirstTarget = 14;
constexpr int kTargetsPerYear = 12;
constexpr int kTotalField = 52;

}  // namespace

void SumSalesmanTargets(CQVData& db, double* firstYear, double* secondYear) {
  DATA4* slm = UseOESLM(db);
  double sums[2] = {0, 0};
  if (slm != nullptr)
    for (int y = 0; y < 2; ++y)
      for (int p = 0; p < kTargetsPerYear; ++p)
        sums[y] += f4double(d4fieldJ(slm, kFirstTarget + y * kTargetsPerYear + p));
  if (firstYear != nullptr) *firstYear = sums[0];
  if (secondYear != nullptr) *secondYear = sums[1];
}

int ShowSalesmanTargets(CallbackCall& call) {
  if (call.form == nullptr || call.form->db == nullptr) return 1;
  CQVData& db = *call.form->db;
  DATA4* params = UseISFLD(db);
  if (params == nullptr) return 1;
  double first = 0;
  double second = 0;
  SumSalesmanTargets(db, &first, &second);
  f4assignDouble(d4fieldJ(params, kTotalField), first);
  f4assignDouble(d4fieldJ(params, kTotalField + 1), second);
  return 1;
}

int TargetChanged(CallbackCall& call) {
  if (call.form != nullptr) call.form->RequestRedisplay();
  return 1;
}

int NewSalesmanCodeCheck(CallbackCall& call) {
  if (call.form == nullptr || call.form->db == nullptr) return 0;
  return NewPartyCodeCheck(call, UseOESLM(*call.form->db), "OESLM1");
}

// The padding gives each code a key of the same length, so the key of "A1" is not the beginning of
// the key of "A10".
std::string SalesmanRemarkKey(const std::string& code) {
  return kSalesmanRemarkKind + PadText(code, kSalesmanCodeWidth);
}

int ChangeSalesmanCodeTo(CQVData* db, const char* newCode, std::vector<std::string>* notDone) {
  DATA4* slm = UseOESLM(*db);
  if (slm == nullptr || d4recNo(slm) < 1) return kCascadeRefused;
  // Copied before the cascade, which puts the new code into the record; the old remark key could
  // not be built from it afterwards.
  const std::string oldCode = PadText(f4ptr(GetFldOESLM(*db)->slmcod), kSalesmanCodeWidth);
  const std::string fresh = PadText(newCode, kSalesmanCodeWidth);
  const int rc = ChangeCodeCascade(db, CodeKind::Salesman, GetFldOESLM(*db)->slmcod, fresh.c_str(), notDone);
  if (rc != kCascadeDone) return rc;
  // The remarks follow only a complete change, so a second run still finds
  // them under the old code.
  if (RenamePartyRemarks(db, SalesmanRemarkKey(oldCode), SalesmanRemarkKey(fresh)) != 1) {
    if (notDone != nullptr) notDone->push_back("ARTRNRM");
    return kCascadeIncomplete;
  }
  return kCascadeDone;
}
