// Print callbacks of the master files and of document remarks.
#include "report/mastercallbacks.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "base/messages.h"
#include "base/textutil.h"
#include "data/company.h"
#include "data/filter.h"
#include "data/qvdata.h"
#include "forms/remarks.h"
#include "qvtable_isrun.h"
#include "qvtable_istab.h"
namespace {

constexpr int kMsgCannotEvaluate = 21;

// Keyed by the report's address: PrintRemarkLine overwrites its report's entry on each lookup, and
// ReportRemarkFound reads it back.
std::map<const CRwtReport*, int>& RemarkFlags() {
  static std::map<const CRwtReport*, int> flags;
  return flags;
}

// The report's texts live until the next call of the same callback.
const char* Keep(std::string& buffer, std::string text) {
  buffer = std::move(text);
  return buffer.c_str();
}

// The table of an "ALIAS->NAME" text when it is open in db, else null.
DATA4* AliasTable(CQVData* db, const std::string& name) {
  size_t arrow = name.find("->");
  if (arrow == std::string::npos || db == nullptr) return nullptr;
  DATA4* d = code4data(&db->cb4, name.substr(0, arrow).c_str());
  if (d == nullptr) return nullptr;
  const int saved = c4getErrFieldName(&db->cb4);
  // With field-name errors switched off, an unknown name just makes d4field return null, so a
  // literal key that happens to contain "->" is no error. The former setting is put back right
  // after.
  c4setErrFieldName(&db->cb4, 0);
  FIELD4* f = d4field(d, name.substr(arrow + 2).c_str());
  c4setErrFieldName(&db->cb4, saved);
  // A negative CodeBase error code would make later calls on this session fail at once, so it is
  // cleared here.
  if (error4code(&db->cb4) < 0) error4set(&db->cb4, 0);
  return f != nullptr ? d : nullptr;
}

// Written by PrintItemDescription and read by PrintItemUnit; eight blanks mean no unit was found.
std::string g_unit(8, ' ');

}  // namespace

const void* PrintRemarkLine(CRwtReport* report, const char* argument) {
  static std::string result;
  char name[256] = "", second[256] = "";
  int line = 1;
  std::sscanf(argument != nullptr ? argument : "", " %255[^ ,]%*[ ,]%d%*[ ,]%255[^ ,]", name, &line, second);
  CQVData* db = report != nullptr ? report->TableSet() : nullptr;
  if (db == nullptr) return Keep(result, std::string(kRemarkWidth, ' '));
  std::string key = name;
  if (DATA4* table = AliasTable(db, key)) {
    // An expression that cannot be evaluated leaves an empty key, which is then padded to twelve
    // blanks and looked up like any other.
    const RwtValue* v = report->EvaluateExpression(name, table);
    key = v != nullptr ? v->text : std::string();
  }
  const char* text = nullptr;
  if (key.size() > 12)
    text = GetRemarkLineByKey(db, key.c_str(), static_cast<int>(key.size()), line);
  else {
    // Short keys are filled up to twelve characters: "IV0001" gets six blanks. Longer ones are
    // looked up with their own length instead.
    key.resize(12, ' ');
    text = GetRemarkLine(db, key.c_str(), line);
  }
  std::string out = text != nullptr ? text : "";
  RemarkFlags()[report] = GetRemarkLineByKey(db, key.c_str(), static_cast<int>(key.size()), 1) != nullptr ? 1 : 0;
  out.resize(kRemarkWidth, ' ');
  return Keep(result, out);
}

int ReportRemarkFound(const CRwtReport* report) {
  auto it = RemarkFlags().find(report);
  return it != RemarkFlags().end() ? it->second : 0;
}

const void* PrintRunTypeText(CRwtReport* report, const char* argument) {
  static std::string result;
  char expression[256] = "", module[16] = "", kind[16] = "0", cut[16] = "0";
  // "DOCTYP,IV,1,20" asks for the description of module IV cut to 20 bytes; left-out arguments
  // mean the short name and no cut.
  std::sscanf(argument != nullptr ? argument : "", " %255[^ ,]%*[ ,]%15[^ ,]%*[ ,]%15[^ ,]%*[ ,]%15[^ ,]", expression,
              module, kind, cut);
  CQVData* db = report != nullptr ? report->TableSet() : nullptr;
  if (db == nullptr) return Keep(result, "");
  DATA4* isrun = UseISRUN(*db);
  if (isrun == nullptr) {
    error4set(&db->cb4, 0);
    return Keep(result, "");
  }
  // On the report's master; a report without tables of its own on ISRUN.
  const RwtValue* v = report->EvaluateExpression(expression, report->Template().tables.empty() ? isrun : nullptr);
  if (v == nullptr) {
    const std::string what = std::string("p_isrun( ") + expression + " )";
    ShowMessage(kMsgError, kMsgCannotEvaluate, what.c_str());
    return Keep(result, "");
  }
  // A report without tables of its own runs on ISRUN itself, so the record and tag moved by the
  // seek below must be put back before returning.
  const long rec = d4recNo(isrun);
  TAG4* tag = d4tagSelected(isrun);
  d4tagSelect(isrun, d4tag(isrun, "ISRUN4"));
  // The key is two fixed-width parts: module "S" and type "1" become "S 1 ".
  std::string key = std::string(module).substr(0, 2);
  key.resize(2, ' ');
  std::string type = v->text.substr(0, 2);
  type.resize(2, ' ');
  std::string out;
  if (d4seek(isrun, (key + type).c_str()) == 0) {
    if (std::atoi(kind) == 0)
      out = FieldBytes(d4field(isrun, "SHORTNAM"));
    else
      out = FieldBytes(d4field(isrun, SessionLanguage() == 'E' ? "POSDES2" : "POSDES"));
    // The cut applies to the description alone; the short name keeps its field width.
    const int n = std::atoi(cut);
    if (std::atoi(kind) != 0 && n > 0 && out.size() > static_cast<size_t>(n)) out.resize(static_cast<size_t>(n));
  }
  d4tagSelect(isrun, tag);
  if (rec > 0) d4go(isrun, rec);
  if (error4code(&db->cb4) < 0) error4set(&db->cb4, 0);
  return Keep(result, out);
}

const void* PrintItemDescription(CRwtReport* report, const char* argument) {
  static std::string result;
  CQVData* db = report != nullptr ? report->TableSet() : nullptr;
  DATA4* stmas = db != nullptr ? db->STMAS_data : nullptr;
  // Blanked before any early return, so that a failed lookup cannot leave the previous item's unit
  // for PrintItemUnit.
  g_unit.assign(8, ' ');
  if (stmas == nullptr) return Keep(result, std::string(50, ' '));
  const RwtValue* v = report->EvaluateExpression(argument != nullptr ? argument : "", stmas);
  const long rec = d4recNo(stmas);
  std::string out(50, ' ');
  // The seek runs on the tag STMAS has selected; only the record position needs restoring
  // afterwards.
  if (v != nullptr && d4seek(stmas, v->text.c_str()) == 0) {
    out = FieldBytes(d4field(stmas, SessionLanguage() == 'E' ? "STKDES2" : "STKDES")).substr(0, 50);
    out.resize(50, ' ');
    // The unit's text from the code table (type "20").
    if (DATA4* istab = UseISTAB(*db)) {
      const long tabRec = d4recNo(istab);
      TAG4* tabTag = d4tagSelected(istab);
      d4tagSelect(istab, d4tag(istab, "ISTAB1"));
      // Unit code "PC" is padded to four characters, giving the key "20PC  ".
      std::string code = FieldBytes(d4field(stmas, "QUCOD")).substr(0, 4);
      code.resize(4, ' ');
      if (d4seek(istab, ("20" + code).c_str()) == 0) {
        g_unit = FieldBytes(d4field(istab, SessionLanguage() == 'E' ? "TYPDES2" : "TYPDES")).substr(0, 8);
        g_unit.resize(8, ' ');
      }
      d4tagSelect(istab, tabTag);
      if (tabRec > 0) d4go(istab, tabRec);
    }
  }
  if (rec > 0) d4go(stmas, rec);
  if (error4code(&db->cb4) < 0) error4set(&db->cb4, 0);
  return Keep(result, out);
}

// Ignores its report: the buffer is shared by the whole program, so a description printed by
// another report replaces the unit too.
const void* PrintItemUnit(CRwtReport*, const char*) { return g_unit.c_str(); }

const void* SkipReportTable(CRwtReport* report, const char* argument) {
  static const char empty[] = "";
  char alias[64] = "";
  long n = 1;
  std::sscanf(argument != nullptr ? argument : "", " %63[^ ,]%*[ ,]%ld", alias, &n);
  CQVData* db = report != nullptr ? report->TableSet() : nullptr;
  // An alias that is not open is passed over quietly; the empty result prints nothing in either
  // case.
  if (db != nullptr && *alias != '\0')
    if (DATA4* d = code4data(&db->cb4, alias)) SkipDbf(d, n);
  return empty;
}

const RwtCallback kMasterReportCallbacks[] = {
    {"p_hrem", &PrintRemarkLine},      {"p_isrun", &PrintRunTypeText}, {"p_stkdes", &PrintItemDescription},
    {"p_qudes", &PrintItemUnit},       {"r_skip", &SkipReportTable},   {nullptr, nullptr},
};
