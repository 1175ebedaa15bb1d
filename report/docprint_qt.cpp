/*
 * Turns the directive of a menu entry into a print, an edit or a copy of a form file, and guards
 * and stamps the documents printed. PrintFamilyCommand reads the directive from the command's
 * string and hands it to PrintDocumentForm, which picks the form file and runs the report through
 * PrintWith. Documents that keep print stamps are bracketed by two calls: BeforeDocumentPrint
 * locks the record and leaves its number in printing, and AfterDocumentPrint needs that number to
 * write the stamps and release the lock.
 */
#include "report/docprint_qt.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "base/messages.h"
#include "base/resources.h"
#include "base/textutil.h"
#include "data/actlog.h"
#include "data/company.h"
#include "data/filter.h"
#include "data/recordlock.h"
#include "data/runno.h"
#include "data/writescope.h"
#include "engine/date4.h"
#include "data/qvdata.h"
#include "forms/datafiles.h"
#include "forms/dataform_qt.h"
#include "forms/questions_qt.h"
#include "forms/smalldlg_qt.h"
#include "forms/templatedoors.h"
#include "qvtable_isfld.h"
#include "qvtable_isrun.h"
#include "qvtable_scuser.h"
#include "report/rwtreport.h"
#include "shell/rights.h"

namespace {

constexpr int kMsgCopyTestOverForm = 25;
constexpr int kMsgCopyOverTestForm = 32;
constexpr int kMsgNoForm = 40;
constexpr int kMsgNotApproved = 77;
constexpr int kMsgApprovedNoPrint = 78;
constexpr int kEventReprint = 557;
constexpr int kEventFormMaintenance = 564;

struct Directive {
  char kind = 0;
  std::string second, third, rest;
};

// The words after "(" up to the first ")": kind, second, third, and the
// rest of the text as the fourth. False without "(".
bool ReadDirective(const std::string& entryText, Directive* out) {
  // A whole menu-entry string: its directive is the part after the prompt
  // and the tool tip, whose "(Alt+P)" must not be taken for it.
  std::string directive = entryText;
  const std::string third = SplitCommandText(entryText).printSpec;
  if (!third.empty()) directive = third;
  const std::string cut = directive.substr(0, directive.find(')'));
  const size_t open = cut.find('(');
  if (open == std::string::npos) return false;
  const std::string text = cut.substr(open + 1);
  size_t at = 0;
  // Commas and blanks in a row count as one gap, so a word cannot be left empty: in "( X, 1,, K )"
  // K becomes the third word, not the fourth.
  auto word = [&]() {
    while (at < text.size() && (text[at] == ',' || text[at] == ' ')) ++at;
    const size_t begin = at;
    while (at < text.size() && text[at] != ',' && text[at] != ' ') ++at;
    return text.substr(begin, at - begin);
  };
  const std::string kind = word();
  out->kind = kind.empty() ? 0 : kind[0];
  out->second = word();
  out->third = word();
  while (at < text.size() && (text[at] == ',' || text[at] == ' ')) ++at;
  out->rest = text.substr(at);
  while (!out->rest.empty() && out->rest.back() == ' ') out->rest.pop_back();
  return true;
}

std::string DataPath(const std::string& name) { return MakePath(is_path, name.c_str()); }

std::string ShippedPath(std::string name, bool addExtension) {
  if (addExtension && std::filesystem::path(name).extension().empty()) name += ".RWT";
  return MakeLanguagePath(name.c_str());
}

bool Exists(const std::string& path) { return FileExists(path.c_str()) != 0; }

// The form shows no document: no record, or the end of its table.
bool NoDocument(CDataForm& form) {
  return form.IsNoRecord() || (form.currentTable != nullptr && d4eof(form.currentTable));
}

// These kinds make PrintDocumentForm answer -1 once the form file is being chosen. 'P', the test
// form, is not among them and counts as form maintenance.
bool IsPrintingKind(char kind) { return kind == 'X' || kind == 'p' || kind == 's'; }

// The form's table as it was before a print: its record filter and the
// report writer's sample mode, put back however the print ends.
class PrintState {
 public:
  // Without a record filter the scope is given no table to filter.
  PrintState(DATA4* table, CRwtReport::FilterFn filter, void* owner, bool sample)
      : filter_(filter != nullptr ? table : nullptr, filter, owner) {
    if (sample) {
      // The call with -1 is there for its return value, the mode in force, which the destructor
      // puts back; sampleSet_ keeps the destructor from touching a mode that was not changed here.
      previousSample_ = SetSampleMode(-1);
      SetSampleMode(1);
      sampleSet_ = true;
    }
  }
  ~PrintState() {
    if (sampleSet_) SetSampleMode(previousSample_);
  }
  // A copy would put the sample mode back a second time, so copying is ruled out.
  PrintState(const PrintState&) = delete;
  PrintState& operator=(const PrintState&) = delete;

 private:
  ScopedDbfFilter filter_;
  bool sampleSet_ = false;
  int previousSample_ = 0;
};

// One document runs from its key to the same key, a range between its two bounds, of which either
// may be null, and otherwise the template runs without limits.
int PrintWith(CDataForm& form, CRwtReport& report, const std::string& path, int valueB, int currentDocument,
              const std::string& key, const char* rangeFrom, const char* rangeTo) {
  if (valueB != -1 && report.TableSet() != nullptr) UseSCUSER(*report.TableSet());
  // A named local, so the filter and the sample mode hold until the report has finished and are
  // undone on whichever return is taken. With no document on the form, the print runs in sample
  // mode.
  PrintState state(form.currentTable, report.GetRecordFilter(), report.Owner(), NoDocument(form));
  if (currentDocument != 0) return RangePrint(&report, path.c_str(), key.c_str(), key.c_str(), 0);
  if (rangeFrom != nullptr || rangeTo != nullptr) return RangePrint(&report, path.c_str(), rangeFrom, rangeTo, 1);
  return report.RunTemplate(path.c_str(), 0, 0);
}

// A missing or empty field reads as a blank, which the approval checks take as "not set".
char FirstChar(FIELD4* f) {
  if (f == nullptr || f4len(f) < 1) return ' ';
  return f4ptr(f)[0];
}

}  // namespace

// A template that does not load ends the call with the loader's own code, before a range is set or
// anything runs. The page length is left alone when the report's table set has no ISFLD open.
int RangePrint(CRwtReport* report, const char* path, const char* rangeFrom, const char* rangeTo, int withPageLength) {
  if (report == nullptr) return -1;
  int rc = report->LoadTemplate(path, ReportPathVariables());
  if (rc != 0) return rc;
  report->SetRange(0, 0, 0, rangeFrom, rangeTo, 0);
  if (withPageLength != 0 && report->TableSet() != nullptr && report->TableSet()->ISFLD_data != nullptr) {
    auto* fld = reinterpret_cast<ISFLD_FLD*>(report->TableSet()->ISFLD_data->pFld);
    report->SetPageLines(f4int(fld->line));
  }
  return report->Run();
}

int PrintDocumentForm(CDataForm& form, const char* formName, int formCount, int* formNumber, CRwtReport* report,
                      const char* directive, void* valueA, int valueB) {
  return PrintDocumentForm(form, formName, formCount, formNumber, report, directive, valueA, valueB, 0, nullptr, nullptr);
}

int PrintDocumentForm(CDataForm& form, const char* formName, int formCount, int* formNumber, CRwtReport* reportIn,
                      const char* directive, void* valueA, int valueB, int currentDocument, const char* rangeFrom,
                      const char* rangeTo) {
  // Takes ownership before the first check, so the early returns delete the report too.
  std::unique_ptr<CRwtReport> report(reportIn);
  if (form.CheckPrintRight() == 0 || formName == nullptr || *formName == '\0') return 0;
  Directive d;
  if (!ReadDirective(directive != nullptr ? directive : "", &d)) return 0;
  std::string key;
  // The key is worked out from the document on screen before any dialog opens, and kept as a copy.
  // Without a document it stays empty.
  if (currentDocument != 0 && !NoDocument(form)) {
    const char* value = EvalExpression(form.currentTable, d.rest.c_str());
    key = value != nullptr ? value : "";
  }
  const char kind = d.kind;
  // The answer for giving up from here on, when the user cancels the choice or no form file is
  // found.
  const int done = IsPrintingKind(kind) ? -1 : 0;
  // Changing the forms everyone prints with is for level 9, or authorised.
  if (!IsPrintingKind(kind) && AuthorityUserLevel() < 9 &&
      AuthorityReprint(form.db, 9, kEventFormMaintenance, nullptr, 0) < 1)
    return 0;

  const std::string name = formName;
  std::string formPath, testPath, source, target;
  if (kind == 'X') {
    // Only the first character of the second word counts: "OESLM" with "2" gives OESLM.RF2 in the
    // data folder.
    formPath = DataPath(name + ".RF" + d.second.substr(0, 1));
    source = formPath;
  } else if (kind == 'p') {
    formPath = DataPath(d.second);
    source = formPath;
  } else {
    int n = 1;
    // A copy entry may name its form ("( C, x.rl, 2 )"): no choice then.
    const bool named = (kind == 'C' || kind == 'R') && d.third.size() == 1 && d.third[0] >= '1' &&
                       d.third[0] - '0' <= std::max(formCount, 1);
    if (named) {
      n = d.third[0] - '0';
    } else if (formCount >= 2) {
      // The list opens on the form used last, or on 1 when that is unknown. Cancelling leaves
      // formNumber as it was; with fewer than two forms the dialog is skipped and form 1 is used.
      CSelectFormDlg choose(formCount, &form);
      choose.chosen = formNumber != nullptr && *formNumber >= 1 ? *formNumber : 1;
      if (choose.exec() != 1) return done;
      n = choose.chosen;
      if (formNumber != nullptr) *formNumber = n;
    }
    const std::string digit = std::to_string(n);
    formPath = DataPath(name + ".RF" + digit);
    testPath = DataPath(name + ".RR" + digit);
    // Source is the file read, printed or edited; target matters only to the copying kinds C, R
    // and O. A kind not listed ends here with nothing done.
    switch (kind) {
      case 'C':
      case 'E':
      case 'P': source = testPath, target = formPath; break;
      case 'R':
      case 's': source = formPath, target = testPath; break;
      case 'O': source = ShippedPath(d.second, true), target = testPath; break;
      default: return 0;
    }
  }

  // What happens to a missing file depends on the kind. E first makes the test form from the
  // shipped template; P and s print the shipped template directly; X does so only when its third
  // word names one. The rest, p, C, R and O, stop with message 40.
  if (!Exists(source)) {
    if (kind == 'E') {
      // CopyDataFileMsg takes the destination first; an answer other than 0 means there is nothing
      // to edit.
      if (CopyDataFileMsg(source.c_str(), ShippedPath(d.second, false).c_str()) != 0) return done;
    } else if ((kind == 'P' || kind == 's') && Exists(ShippedPath(d.second, false))) {
      source = ShippedPath(d.second, false);
    } else if (kind == 'X' && !d.third.empty() && Exists(ShippedPath(d.third, false))) {
      source = ShippedPath(d.third, false);
    } else {
      ShowMessage(kMsgError, kMsgNoForm);
      return done;
    }
  }

  switch (kind) {
    case 'C':
    case 'R':
    case 'O':
      // The order matters: the user agrees first, then documents open on the target are closed,
      // and only then is the file overwritten. A "no" or a failed close leaves the target
      // unchanged.
      if (AskYesNoMessage(kind == 'C' ? kMsgCopyTestOverForm : kMsgCopyOverTestForm) &&
          CloseDocumentsByPath(target.c_str()) == 1)
        CopyDataFileMsg(target.c_str(), source.c_str());
      return 0;
    case 'E':
      EditReportTemplate(report.get(), source.c_str(), valueA, valueB);
      return 0;
    case 'P':
      // The test form needs no document on screen: PrintWith then switches to sample mode.
      PrintWith(form, *report, source, valueB, currentDocument, key, rangeFrom, rangeTo);
      return 0;
    default:
      // The printing kinds print nothing without a document or the right.
      if (NoDocument(form) || form.rights[5] == 0) return -1;
      PrintWith(form, *report, source, valueB, currentDocument, key, rangeFrom, rangeTo);
      return -1;
  }
}

// The approval is checked first, then the right. The document type is whatever record ISRUN stands
// on, as no seek is made here, so the caller must have placed it; without a current record the
// type's settings count as blank and the company's apply.
int CheckDocumentPrint(CRwtReport* report, CDataForm& form, const char* documentText, int withApproval) {
  (void)report;
  CQVData* db = form.db != nullptr ? form.db : &form.formDb;
  DATA4* doc = form.currentTable;
  DATA4* types = db->ISRUN_data;
  const bool typeCurrent = types != nullptr && d4recNo(types) >= 1 && !d4eof(types);
  auto* run = typeCurrent ? reinterpret_cast<ISRUN_FLD*>(types->pFld) : nullptr;
  const char approved = doc != nullptr ? FirstChar(FieldNamed(doc, "APPROVE")) : ' ';
  const char setting = run != nullptr && withApproval != 0 ? FirstChar(run->approv_met) : ' ';
  const char company = withApproval != 0 ? static_cast<char>(Company().approvalMethod) : ' ';
  // The type's setting goes before the company's, which counts only when the type's is blank. An
  // unapproved document is refused under '2': type '1' with company '2' lets it print, type blank
  // with company '2' does not. An approved one is refused when the type's setting is neither blank
  // nor '2'. With withApproval 0 both settings read as blank and neither refusal can occur.
  if (approved == ' ') {
    if (setting == '2' || (setting == ' ' && company == '2')) {
      ShowMessage(kMsgError, kMsgNotApproved);
      return -1;
    }
  } else if (setting != ' ' && setting != '2') {
    ShowMessage(kMsgError, kMsgApprovedNoPrint);
    return -1;
  }
  SetAuthorizingUser(CurrentUser().userId);
  int level = 0;
  if (run != nullptr) {
    const char c = FirstChar(run->reprn_lev);
    level = c >= '0' && c <= '9' ? c - '0' : 0;
  }
  // A type level of '5' gives 5; '0', a blank or any other character falls back to the company's
  // re-print level.
  if (level < 1) level = Company().reprintLevel;
  FIELD4* countField = doc != nullptr ? FieldNamed(doc, "PRNCNT") : nullptr;
  const int printed = countField != nullptr ? f4int(countField) : 0;
  const char* text = documentText != nullptr ? documentText : "";
  // For a re-print the print right alone does not do: the user's level must reach the re-print
  // level as well. The authorisation is told the number of the coming copy, so a count of 2 is
  // announced as 3.
  if (printed >= 1 && level >= 1) {
    int right = form.CheckPrintRight();
    if (!(right > 0 && AuthorityUserLevel() >= level))
      right = AuthorityReprint(db, level, kEventReprint, text, printed + 1);
    return right < 1 ? -1 : right;
  }
  int right = form.CheckPrintRight();
  // Reached for a first print, or when no re-print level is set; a table without PRNCNT counts as
  // not yet printed. Here the right is enough, whatever the user's level.
  if (right < 1) right = AuthorityReprint(db, level, kEventFormMaintenance, text, 0);
  return right < 1 ? -1 : right;
}

// Both ends of a family's command range belong to it, and the first match wins. The pointer leads
// into the caller's own array, so a form number changed through it is remembered there.
PrintFamily* FindPrintFamily(std::span<PrintFamily> families, int command) {
  for (PrintFamily& family : families)
    if (command >= family.first && command <= family.last) return &family;
  return nullptr;
}

int PrintFamilyCommand(CDataForm& form, PrintFamily& family, int command, CRwtReport* report) {
  const std::string directive = SplitCommandText(LoadResourceString(command)).printSpec;
  if (directive.find('(') == std::string::npos) {
    // PrintDocumentForm, which otherwise takes the report over, is not reached on this path, so it
    // is deleted here.
    delete report;
    return 0;
  }
  return PrintDocumentForm(form, family.name, 3, &family.formNumber, report, directive.c_str(), &form,
                           family.testCommand);
}

namespace {

// Cuts as well as pads: "ANN" gets five blanks at width 8. The fixed-length assignments below can
// then read their 8 bytes from any user name, date or time.
std::string FixedWidth(std::string s, size_t n) {
  s.resize(n, ' ');
  return s;
}

}  // namespace

// Leaves ISRUN on the type's record when it is found, since the level is read from there.
std::string DocumentPrintControl(CQVData* db, const char* docType) {
  if (SeekRunningNumber(db, docType, nullptr) != 0 || db->ISRUN_data == nullptr) return " ";
  return FieldBytes(d4field(db->ISRUN_data, "REPRN_LEV"));
}

bool DocumentPrintControlOn(const std::string& control) { return !control.empty() && control[0] != '0'; }

// A control of '5' bars the print by itself, a blank one only when the company has a re-print
// level, and '0' not at all. Status 'O' bars it whatever the control.
bool DocumentPreviewPrintBarred(const std::string& control, char status) {
  return (DocumentPrintControlOn(control) && (std::atoi(control.c_str()) > 0 || Company().reprintLevel > 0)) ||
         status == 'O';
}

int BeforeDocumentPrint(CRwtReport* report, CDataForm& form, DATA4* h, long* printing, const char* numberField) {
  constexpr int kMsgNotPrintable = 4239;
  *printing = 0;
  const long rec = d4recNo(h);
  if (LockRecord(h, 0) != 0) return -1;
  // Goes to the record again under the lock, before its status and print count are read.
  d4go(h, rec);
  const char status = FieldBytes(d4field(h, "DOCSTAT")).c_str()[0];
  if (status == 'I' || status == 'O') {
    ShowErrorBox(kMsgNotPrintable);
    d4unlock(h);
    return -1;
  }
  // A granted print keeps the record locked until AfterDocumentPrint lets it go; a refusal unlocks
  // it here and leaves printing at 0.
  const int right = CheckDocumentPrint(report, form, FieldTrimmed(d4field(h, numberField)).c_str());
  if (right == -1) d4unlock(h);
  *printing = right == -1 ? 0 : rec;
  return right;
}

void AfterDocumentPrint(CRwtReport* report, CDataForm& form, DATA4* h, const char* docType, long* printing,
                        const char* numberField) {
  constexpr int kLogReprint = 557;
  constexpr int kLogPrintAuthorised = 564;
  if (*printing < 1) return;
  CQVData* db = form.db;
  // The writer has read on to the next document by now: back to the one
  // printed, and on again afterwards.
  const long readOn = d4recNo(h);
  // Remembered separately because the record number at the end of a table is not one that d4go can
  // return to.
  const bool atEnd = d4eof(h) != 0;
  d4go(h, *printing);
  *printing = 0;
  const std::string number = FieldBytes(d4field(h, numberField));
  // The count before this print: 0 means a first print, and count + 1 is the number of this copy
  // in both the log and the stamp.
  const int count = std::atoi(FieldBytes(d4field(h, "PRNCNT")).c_str());
  const std::string control = DocumentPrintControl(db, docType);
  // One entry per print: a re-print under print control with its history,
  // else a print allowed with the logged right (the user's "L", or a
  // supervisor's), whatever the control.
  if (DocumentPrintControlOn(control) && count > 0 &&
      (std::atoi(control.c_str()) > 0 || Company().reprintLevel > 0)) {
    char when[16] = {};
    date4format(FieldBytes(d4field(h, "PRNDAT")).c_str(), when, "DD/MM/YY");
    WriteActivityLogKey(db, kLogReprint, number.c_str(), TrimmedRight(number).c_str(), count + 1,
                        FieldTrimmed(d4field(h, "USERPRN")).c_str(), when,
                        FieldTrimmed(d4field(h, "PRNTIM")).c_str());
  } else if (report->GetBeforePrintResult() == 2) {
    WriteActivityLogKey(db, kLogPrintAuthorised, number.c_str(), TrimmedRight(number).c_str());
  }
  // The stamps are replaced only now because the log entry above still needed the previous user,
  // date and time.
  f4assignN(d4field(h, "USERPRN"), FixedWidth(SessionUserId(), 8).c_str(), 8);
  f4assignLong(d4field(h, "PRNCNT"), count + 1);
  // A report without a run date leaves the earlier PRNDAT in place, and likewise PRNTIM without a
  // run time.
  if (const char* d = report->GetRunDate(); d != nullptr && d[0] != 0)
    f4assignN(d4field(h, "PRNDAT"), FixedWidth(d, 8).c_str(), 8);
  if (const char* t = report->GetRunTime(); t != nullptr && t[0] != 0)
    f4assignN(d4field(h, "PRNTIM"), FixedWidth(t, 8).c_str(), 8);
  WriteScope save;
  // A failed write is marked before the commit; the record is unlocked either way.
  if (save.Write(h, d4recNo(h)) != 0) save.Fail();
  save.Commit();
  d4unlock(h);
  if (atEnd)
    d4goEof(h);
  else if (readOn > 0)
    d4go(h, readOn);
}
