// ISREPORT from the report table (see standardreports.h).
#include "report/standardreports.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <set>

#include "base/textutil.h"
#include "report/reporttable.h"

namespace {

// The number counts only when ". " starts within the first four characters, so "12. Stock" (dot at
// 2) becomes "Stock", while a later ". " stays in the caption. A null caption gives an empty text.
std::string WithoutNumber(const char* caption) {
  // "1. Sort by Number" -> "Sort by Number"
  std::string text = caption != nullptr ? caption : "";
  const size_t dot = text.find(". ");
  if (dot != std::string::npos && dot <= 3) text = text.substr(dot + 2);
  return TrimmedRight(text);
}

}  // namespace

std::vector<StandardReport> StandardReports() {
  std::vector<StandardReport> list;
  std::set<std::string> seen;
  // Holds the latest row seen at each level, so that a report finds its group one level up; this
  // relies on a group's row coming before its reports.
  const ReportRow* parents[8] = {};
  for (const ReportRow* r = ReportTableRows(); r->level >= 0; ++r) {
    if (r->level < 8) parents[r->level] = r;
    if (!r->isReport() || r->templateName == nullptr) continue;
    std::string code = TrimmedRight(r->templateName);
    if (code.empty() || code.find_first_of("?,. ") != std::string::npos) continue;
    for (char& c : code) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // Compared after upper-casing, so of names differing only in case the first row wins and
    // supplies the captions.
    if (!seen.insert(code).second) continue;
    StandardReport report;
    report.code = code;
    report.reportName = r->reportName != nullptr ? r->reportName : "";
    const ReportRow* group = r->level > 0 ? parents[r->level - 1] : nullptr;
    // A group at level 0 is not put before the caption: a report at level 1 keeps its own caption
    // alone, one at level 2 gets "group / report".
    const bool joined = group != nullptr && group->level > 0;
    report.english = (joined ? WithoutNumber(group->english) + " / " : "") + WithoutNumber(r->english);
    report.thai = (joined ? WithoutNumber(group->thai) + " / " : "") + WithoutNumber(r->thai);
    list.push_back(std::move(report));
  }
  return list;
}

int FillStandardReportTable(DATA4* isreport) {
  if (isreport == nullptr) return -1;
  std::set<std::string> held;
  for (int rc = d4top(isreport); rc == 0 && !d4eof(isreport); rc = d4skip(isreport, 1))
    held.insert(FieldTrimmed(d4field(isreport, "FNAME")));
  int appended = 0;
  for (const StandardReport& r : StandardReports()) {
    if (held.count(r.code) != 0) continue;
    // Clears what the scan left in the record buffer, so fields not assigned below start blank.
    d4blank(isreport);
    f4assign(d4field(isreport, "FNAME"), r.code.c_str());
    f4assign(d4field(isreport, "REPID"), r.reportName.c_str());
    f4assign(d4field(isreport, "DESC"), r.thai.c_str());
    f4assign(d4field(isreport, "DESCENG"), r.english.c_str());
    // Records appended before a failure stay; a later run finds their codes in held and goes on
    // with the rest.
    if (d4append(isreport) != 0) return -1;
    ++appended;
  }
  return appended;
}

int StandardReportTableMain(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s PROGRAMDIR\n", argc > 0 ? argv[0] : "qvreptab");
    return 2;
  }
  CODE4 cb{};
  code4init(&cb, nullptr, kEngineVersion, kCode4Size);
  cb.autoOpen = 1;
  // A failed open then comes back as a null table, reported below.
  cb.errOpen = 0;
  const std::string path = std::string(argv[1]) + "/ISREPORT";
  DATA4* d = d4open(&cb, path.c_str());
  int rc = 1;
  if (d == nullptr) {
    std::fprintf(stderr, "%s: cannot open ISREPORT\n", argv[1]);
  } else if (FillStandardReportTable(d) < 0) {
    std::fprintf(stderr, "%s: cannot write ISREPORT\n", argv[1]);
  } else {
    rc = 0;
  }
  if (d != nullptr) d4close(d);
  code4initUndo(&cb);
  return rc;
}
