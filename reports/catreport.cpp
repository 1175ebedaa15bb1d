/*
 * Gives the report families their access to the scope record and puts the catalogue together.
 * Fields are reached by position through ScopeField and FieldAt, which answer null for a position
 * out of range, and FirstChar and FieldDay turn that null into a plain value. OrderRange writes to
 * the scope record itself, so what reads the range later sees the swapped bounds.
 * InstallReportCatalogue sets the factory and the family tables first and then lets each family
 * register its functions.
 */
#include "reports/catreport.h"

#include <cstring>
#include <algorithm>
#include <memory>
#include <vector>

#include "data/qvdata.h"
#include "engine/date4.h"
#include "forms/sharedcallbacks.h"
#include "qvtable_isfld.h"
#include "reports/assetreports.h"
#include "reports/glreports.h"
#include "reports/salesanalysis.h"
#include "reports/stockreports.h"

// Keeps the rights pointer and not a copy, so the bytes must outlive the run.
CCatalogueReport::CCatalogueReport(CQVData* tableSet, const unsigned char* rights, void* owner,
                                   const RwtCallback* callbacks)
    : CScopeReport(tableSet, rights, owner, callbacks), userRights(rights) {}

FIELD4* FieldAt(DATA4* d, int n) {
  if (d == nullptr || n < 0 || n >= d4numFields(d)) return nullptr;
  return d4fieldJ(d, n + 1);
}

FIELD4* ScopeField(CQVData& db, int n) {
  return FieldAt(db.ISFLD_data != nullptr ? db.ISFLD_data : UseISFLD(db), n);
}

char FirstChar(FIELD4* f) {
  if (f == nullptr || f4len(f) == 0) return ' ';
  return f4ptr(f)[0];
}


long FieldDay(FIELD4* f) {
  if (f == nullptr) return 0;
  const std::string d = FieldBytes(f);
  // date4long reads eight characters, so a shorter field counts as blank.
  if (d.size() < 8) return 0;
  return date4long(d.c_str());
}

bool ScopeYes(CQVData& db, int n) { return FirstChar(ScopeField(db, n)) == 'Y'; }

void OrderRange(CQVData& db, int fromField, int toField, int width) {
  FIELD4* from = ScopeField(db, fromField);
  FIELD4* to = ScopeField(db, toField);
  if (from == nullptr || to == nullptr) return;
  const size_t n = static_cast<size_t>(std::min({width, static_cast<int>(f4len(from)), static_cast<int>(f4len(to))}));
  // Bytes are compared, not numbers: from "5100" and to "4100" are swapped, equal bounds stay.
  if (std::memcmp(f4ptr(from), f4ptr(to), n) <= 0) return;
  // Both values are copied first, because the first assignment overwrites from.
  const std::string a = FieldBytes(from);
  const std::string b = FieldBytes(to);
  f4assign(from, b.c_str());
  f4assign(to, a.c_str());
}

bool DepartmentPatternAll(CQVData& db) { return FirstChar(ScopeField(db, 133)) == '*'; }

bool DepartmentPasses(CQVData& db, FIELD4* department) {
  FIELD4* pattern = ScopeField(db, 133);
  // A missing pattern or department field filters nothing out.
  if (pattern == nullptr || department == nullptr) return true;
  const std::string p = FieldBytes(pattern);
  const size_t star = p.find_first_not_of(' ');
  if (star != std::string::npos && p[star] == '*') return true;
  return MatchFieldPattern(pattern, department) == 0;
}

// The cast holds because the factory set in InstallReportCatalogue makes a CCatalogueReport; a
// null run stays null.
CCatalogueReport* ScopeReportOf(ReportScope& scope) { return static_cast<CCatalogueReport*>(scope.ScopeRun()); }

void ApplyPrintDetails(ReportScope& scope) {
  CCatalogueReport* report = ScopeReportOf(scope);
  if (report != nullptr && FirstChar(ScopeField(scope.ScopeTables(), 148)) == 'N') report->EnableItemHeader(0);
}

void InstallReportCatalogue() {
  SetScopeReportFactory([](CQVData* db, const unsigned char* rights, void* owner, const RwtCallback* callbacks) {
    return std::unique_ptr<CScopeReport>(std::make_unique<CCatalogueReport>(db, rights, owner, callbacks));
  });
  RegisterReportFamilyTable(ReportFamily::kPayables, kPayablesFamily);
  RegisterReportFamilyTable(ReportFamily::kReceivables, kReceivablesFamily);
  RegisterReportFamilyTable(ReportFamily::kFixedAssets, kFixedAssetFamily);
  RegisterReportFamilyTable(ReportFamily::kLedger, LedgerFamilyTable());
  // The stock family's callbacks come first: six names are in both tables.
  RegisterReportFamilyTable(ReportFamily::kStock, JoinCallbackTables({kStockFamily, kSalesAnalysisCallbacks}));
  RegisterPayablesReports();
  RegisterReceivablesReports();
  RegisterFixedAssetReports();
  RegisterLedgerReports();
  RegisterStockReports();
  RegisterSalesAnalysisReports();
}

const RwtCallback* JoinCallbackTables(std::initializer_list<const RwtCallback*> tables) {
  // One table per distinct list, kept for the program's life.
  static std::vector<std::vector<RwtCallback>> joined;
  std::vector<RwtCallback> all;
  for (const RwtCallback* t : tables)
    for (const RwtCallback* c = t; c != nullptr && c->name != nullptr; ++c) all.push_back(*c);
  // The null name ends the table; loops such as the one above stop at it.
  all.push_back({nullptr, nullptr});
  for (const auto& j : joined)
    if (j.size() == all.size() &&
        std::equal(j.begin(), j.end(), all.begin(), [](const RwtCallback& a, const RwtCallback& b) {
          // Names are compared as pointers, which suffices for finding the same source tables
          // again.
          return a.name == b.name && a.function == b.function;
        }))
      return j.data();
  // Pointers handed out earlier stay valid: when the outer vector grows, the inner ones are moved
  // and keep their storage.
  joined.push_back(std::move(all));
  return joined.back().data();
}
