// The report window's rules (see reportwindow.h).
#include "report/reportwindow.h"

#include <cstdio>
#include <cstring>

#include "base/cp874literal.h"
#include "data/filter.h"
#include "qvtables.h"
#include "report/scopedefaults.h"

namespace {

// "ร/ง": the three bytes every report row's key begins with.
constexpr size_t kKeyPrefix = 3;

// A null key matches no prefix, so rows without a key fall through to the caller's default.
bool KeyBegins(const char* key, const char* prefix) {
  return key != nullptr && std::strncmp(key, prefix, std::strlen(prefix)) == 0;
}

// Counts bytes, which are characters in code page 874; text no longer than from gives "", so short
// captions and keys need no check by the callers.
std::string Tail(const char* text, size_t from) {
  if (text == nullptr) return {};
  const size_t n = std::strlen(text);
  return from < n ? std::string(text + from) : std::string();
}

const char* Caption(const ReportRow& row, bool english) { return english ? row.english : row.thai; }

}  // namespace

int ScopeIsaccFilter(void* data) {
  auto* db = static_cast<CQVData*>(data);
  if (db == nullptr || db->ISACC_data == nullptr) return x4keep;
  ISACC_FLD* set = GetFldISACC(*db);
  // Only the first byte of the field is compared, because f4ptr points into the record buffer and
  // its text is not terminated at the field's end.
  return f4ptr(set->method)[0] == '-' ? x4skipRecord : x4keep;
}

void ClearScopeFilters(CQVData& db) {
// ISACC is left out by comparing handles, so the filter that hides the single-item sets survives
// the clearing after a print; tables that are not open are skipped.
#define QV_CLEAR(T) \
  if (db.T##_data != nullptr && db.T##_data != db.ISACC_data) ClearDbfFilter(db.T##_data);
  QV_TABLE_LIST(QV_CLEAR)
#undef QV_CLEAR
  for (DATA4* CQVData::* clone : {&CQVData::APTRNX_data, &CQVData::ARTRNX_data, &CQVData::BKTRNX_data,
                                  &CQVData::GLPTT_X_data, &CQVData::SCUSERX_data, &CQVData::STCRDX_data,
                                  &CQVData::STLOTX_data, &CQVData::STLOCX_data, &CQVData::STMASX_data})
    if (db.*clone != nullptr) ClearDbfFilter(db.*clone);
}

int ApplyScopeDefaults(CQVData* db, int reportId) {
  // This test must come first: 6100 also lies in the payables range below. So 6100 gives 0 and
  // sets nothing, 6101 takes the payables defaults and 6250 falls through to receivables.
  if (reportId == kReportIdBlankForm) return 0;
  if (reportId >= 6100 && reportId <= 6199) return SetApScopeDefaults(db);
  if (reportId >= 6400 && reportId <= 6499) return SetStockScopeDefaults(db);
  if (reportId >= 6500 && reportId <= 6599) return SetGlScopeDefaults(db);
  return SetArScopeDefaults(db);
}

std::string ScopeReportTitle(const ReportRow& row, const ReportRow* parent, bool english) {
  std::string title = Tail(row.key, kKeyPrefix);
  const std::string caption = Tail(Caption(row, english), 2);
  // The "9" group is recognised by the English caption in either language.
  const bool plain = row.level < 2 || parent == nullptr || (parent->english != nullptr && parent->english[0] == '9');
  if (plain) return title + "." + caption;
  // With key "ร/ง611", caption "1.Daily" and parent caption "2.Tax", this gives "611" + ".Tax" + "
  // /" + "Daily", that is "611.Tax /Daily"; the plain form gives "611.Daily".
  return title + Tail(Caption(*parent, english), 1) + " /" + caption;
}

RowPrint RowPrintOf(const ReportRow& row) {
  // The type decides before the key, so a statement row keeps its own generator whatever its key
  // begins with.
  if (row.type == kReportIdStatements) return RowPrint::kStatement;
  if (KeyBegins(row.key, QV_CP874("ร/ง611")) || KeyBegins(row.key, QV_CP874("ร/ง612"))) return RowPrint::kVatRegister;
  if (KeyBegins(row.key, QV_CP874("ร/ง62"))) return RowPrint::kWhtRegister;
  if (KeyBegins(row.key, QV_CP874("ร/ง91"))) return RowPrint::kUserReport;
  return RowPrint::kTemplate;
}

bool ClearsVatMonth(const char* rowKey) {
  return rowKey != nullptr && (std::strcmp(rowKey, QV_CP874("ร/ง6114")) == 0 || std::strcmp(rowKey, QV_CP874("ร/ง6124")) == 0);
}

RegisterTemplate ParseRegisterTemplate(const char* entry) {
  RegisterTemplate out;
  if (entry == nullptr) return out;
  char name[128] = {};
  int variant = 0;
  // The name stops at the first blank or comma and is cut at 127 bytes to leave room for the
  // terminator. "ABC, 2" gives "ABC" and 2; "ABC" alone gives variant 0.
  if (std::sscanf(entry, "%127[^ ,]%*[ ,]%d", name, &variant) >= 1) out.name = name;
  out.variant = variant;
  return out;
}

std::string VatRegisterSide(const char* entry) {
  if (entry == nullptr || std::strlen(entry) < 6) return {};
  return std::string(1, entry[5]);
}

std::string WhtRegisterFileName(const char* formType, const std::string& namePart) {
  // strnlen stops after four bytes, so formType may be a field without a terminator.
  std::string type = formType != nullptr ? std::string(formType, strnlen(formType, 4)) : std::string();
  while (!type.empty() && static_cast<unsigned char>(type.back()) <= ' ') type.pop_back();
  return "ISTX" + type + namePart;
}

std::string ReportRightsName(const ReportRow& row) {
  std::string name = row.templateName != nullptr ? row.templateName : "";
  while (!name.empty() && name.back() == ' ') name.pop_back();
  return name;
}

void ToggleScopeFlags(CQVData& db, ScopeFlagBytes& saved) {
  if (db.ISFLD_data == nullptr) return;
  ISFLD_FLD* s = GetFldISFLD(db);
  FIELD4* flags[5] = {s->prnlot, s->prnzero, s->prnloc0, s->prnloc, s->negonly};
  const char allOn[5] = {'Y', 'Y', 'Y', 'Y', 'N'};
  // One differing flag is enough to make this false. From N Y N N Y the first call saves those
  // values and sets Y Y Y Y N; the next call finds all five matching and puts N Y N N Y back. If
  // the flags already match on the first call, the caller's initial saved bytes are written, so
  // they must hold usable values.
  bool isAllOn = true;
  for (int i = 0; i < 5; ++i) isAllOn = isAllOn && f4ptr(flags[i])[0] == allOn[i];
  for (int i = 0; i < 5; ++i) {
    if (isAllOn) {
      f4assign(flags[i], std::string(1, saved[static_cast<size_t>(i)]).c_str());
    } else {
      saved[static_cast<size_t>(i)] = f4ptr(flags[i])[0];
      f4assign(flags[i], std::string(1, allOn[i]).c_str());
    }
  }
}
