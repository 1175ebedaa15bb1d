/*
 * Changes whole statements: a GLREP header and the GLREPIT lines that carry its line-set code.
 * Codes are first brought to eight characters, so seeks and comparisons work on the full key
 * width. A change to several records lists the record numbers first and then writes through one
 * WriteScope, whose Commit decides the result. The helpers move the current record and selected
 * order of both tables, so a caller seeks again, goes back by record number or keeps the place.
 * Copying and adding hold GLREP's append lock from the second key check until the commit is over.
 */
#include "ledger/glrepdesign.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "base/messages.h"
#include "base/textutil.h"
#include "data/qvdata.h"
#include "data/recordlock.h"
#include "data/tableplace.h"
#include "data/writescope.h"
#include "qvtable_glrep.h"
#include "qvtable_glrepit.h"
namespace {

constexpr int kCodeLength = 8;

// Short codes are padded and long ones cut: ABC becomes ABC and five blanks. Null gives eight
// blanks.
std::string Code(const char* text) {
  std::string s = text != nullptr ? text : "";
  s.resize(kCodeLength, ' ');
  return s;
}

// When the code is found, GLREP is left on that record, and callers read LINCOD or the record
// number from there.
bool StatementOnFile(CQVData* db, const std::string& code) {
  DATA4* rep = SelectGLREP1(*db);
  return d4seekN(rep, code.c_str(), kCodeLength) == 0 && !d4eof(rep);
}

// Record numbers of the lines of a line set, in line order.
std::vector<long> LinesOf(CQVData* db, const std::string& lineSet) {
  std::vector<long> out;
  DATA4* it = SelectGLREPIT1(*db);
  if (it == nullptr) return out;
  d4seekN(it, lineSet.c_str(), kCodeLength);
  // The seek may stop on a later key, so each line's own LINCOD is compared. The first different
  // one ends the set; a set without lines gives an empty list.
  for (; !d4eof(it); d4skip(it, 1)) {
    if (FieldBytes(d4field(it, "LINCOD")) != lineSet) break;
    out.push_back(d4recNo(it));
  }
  return out;
}

}  // namespace

std::string FindStatementBorrowing(CQVData* db, const char* codeText) {
  const std::string code = Code(codeText);
  DATA4* rep = UseGLREP(*db);
  if (rep == nullptr) return std::string();
  d4tagSelect(rep, GetTagGLREP(*db)->tag2);
  d4seekN(rep, code.c_str(), kCodeLength);
  for (; !d4eof(rep); d4skip(rep, 1)) {
    if (FieldBytes(d4field(rep, "LINCOD")) != code) break;
    const std::string other = FieldBytes(d4field(rep, "REPCOD"));
    // A statement that owns its lines turns up here too, with REPCOD equal to LINCOD, and is
    // passed over. GLREP stays on tag2 where the walk stopped.
    if (other != code) return other;
  }
  return std::string();
}

int CopyGlStatement(CQVData* db, const char* sourceText, const char* targetText) {
  const std::string source = Code(sourceText), target = Code(targetText);
  DATA4* rep = SelectGLREP1(*db);
  DATA4* it = SelectGLREPIT1(*db);
  if (rep == nullptr || it == nullptr) return -1;
  if (IsBlank(target) || StatementOnFile(db, target)) {
    ShowErrorBox(kMsgStatementKeyOnFile);
    return kMsgStatementKeyOnFile;
  }
  if (!StatementOnFile(db, source)) return -1;
  if (LockRecord(rep, 1) != 0) return -1;
  // Another user may have added the code meanwhile.
  if (StatementOnFile(db, target)) {
    d4unlockAppend(rep);
    ShowErrorBox(kMsgStatementKeyOnFile);
    return kMsgStatementKeyOnFile;
  }
  // The check of the target moved GLREP, so the source is sought again: its record supplies the
  // header fields other than the two codes.
  StatementOnFile(db, source);
  const std::string lineSet = FieldBytes(d4field(rep, "LINCOD"));
  // Listed before the first append, so the loop runs over the source's lines and cannot meet its
  // own copies.
  const std::vector<long> lines = LinesOf(db, lineSet);
  WriteScope save;
  f4assign(d4field(rep, "REPCOD"), target.c_str());
  f4assign(d4field(rep, "LINCOD"), target.c_str());
  save.Append(rep);
  for (long rec : lines) {
    if (save.failed()) break;
    if (d4go(it, rec) != 0) {
      save.Fail();
      break;
    }
    f4assign(d4field(it, "LINCOD"), target.c_str());
    save.Append(it);
  }
  const int rc = save.Commit();
  // Released only after the commit; earlier, another user could take the target code between the
  // check and the write.
  d4unlockAppend(rep);
  return rc == 0 ? 0 : -1;
}

int RenumberGlStatementLines(CQVData* db, const char* lineSetText, int begin, int step) {
  const std::string lineSet = Code(lineSetText);
  if (UseGLREPIT(*db) == nullptr) return -1;
  DATA4* it = db->GLREPIT_data;
  const std::vector<long> lines = LinesOf(db, lineSet);
  if (lines.empty()) return 0;
  // Computed in long long so that a large entry cannot overflow int. From 100 by 10, 60 lines end
  // at 100 + 59 * 10 = 690, while 1000 lines would end at 10090 and are refused.
  const long long last = static_cast<long long>(begin) + static_cast<long long>(lines.size() - 1) * step;
  if (begin < 0 || step < 0 || last > kMaxStatementLineNumber) {
    ShowErrorBox(kMsgRenumberTooFar);
    return kMsgRenumberTooFar;
  }
  WriteScope save;
  int number = begin;
  for (long rec : lines) {
    if (d4go(it, rec) != 0) {
      save.Fail();
      break;
    }
    char text[8];
    // Right-aligned in four places, so that 90 comes before 100 when the numbers are compared as
    // text.
    std::snprintf(text, sizeof text, "%4d", number);
    f4assign(d4field(it, "LINNUM"), text);
    if (save.Write(it, rec) != 0) break;
    number += step;
  }
  const int rc = save.Commit();
  // Leaves GLREPIT in line order at the start of the set, whether or not the commit succeeded.
  SelectGLREPIT1(*db);
  d4seekN(it, lineSet.c_str(), kCodeLength);
  return rc == 0 ? 0 : -1;
}

int DeleteGlStatement(CQVData* db, const char* codeText) {
  const std::string code = Code(codeText);
  const std::string borrower = FindStatementBorrowing(db, codeText);
  if (!borrower.empty()) {
    ShowErrorBox(kMsgStatementLinesBorrowed, borrower.c_str());
    return kMsgStatementLinesBorrowed;
  }
  // The search for a borrower moved GLREP; this brings it to the statement itself, whose record
  // number is kept for the last step.
  if (!StatementOnFile(db, code)) return -1;
  DATA4* rep = db->GLREP_data;
  const long header = d4recNo(rep);
  // Chosen by the statement's own code, not by its LINCOD: deleting a statement that borrows
  // leaves the lender's lines in place.
  const std::vector<long> lines = LinesOf(db, code);
  DATA4* it = db->GLREPIT_data;
  WriteScope save;
  for (long rec : lines) {
    if (d4go(it, rec) != 0) {
      save.Fail();
      break;
    }
    if (save.Delete(it) != 0) break;
  }
  if (!save.failed()) {
    if (d4go(rep, header) != 0)
      save.Fail();
    else
      save.Delete(rep);
  }
  return save.Commit() == 0 ? 0 : -1;
}

int CheckStatementLineSet(CQVData* db, const char* ownText, const char* rememberedText, const char* typedText) {
  const std::string own = Code(ownText), remembered = Code(rememberedText), typed = Code(typedText);
  if (typed == remembered) return 0;
  if (remembered != own) return 0;
  DATA4* rep = UseGLREP(*db);
  if (rep == nullptr) return 0;
  // The checks below move GLREP while the header being edited is still in its buffer.
  TablePlace keep(rep, TablePlace::kBuffer);
  // If B prints the lines of C, A cannot take B as its line set, since that would make a chain. A
  // code not on file passes this check.
  if (StatementOnFile(db, typed) && FieldBytes(d4field(rep, "LINCOD")) != typed) {
    ShowErrorBox(kMsgStatementBorrows);
    return kMsgStatementBorrows;
  }
  const std::string borrower = FindStatementBorrowing(db, own.c_str());
  if (!borrower.empty()) {
    ShowErrorBox(kMsgStatementLinesBorrowed, borrower.c_str());
    return kMsgStatementLinesBorrowed;
  }
  return 0;
}

int AddGlStatement(CQVData* db, const StatementFields& statement) {
  DATA4* rep = SelectGLREP1(*db);
  DATA4* it = UseGLREPIT(*db);
  if (rep == nullptr || it == nullptr) return -1;
  std::string code, lineSet;
  for (const auto& [name, value] : statement.header) {
    if (name == "REPCOD") code = Code(value.c_str());
    if (name == "LINCOD") lineSet = Code(value.c_str());
  }
  if (IsBlank(lineSet)) lineSet = code;
  if (IsBlank(code) || StatementOnFile(db, code)) {
    ShowErrorBox(kMsgStatementKeyOnFile);
    return kMsgStatementKeyOnFile;
  }
  if (LockRecord(rep, 1) != 0) return -1;
  if (StatementOnFile(db, code)) {
    d4unlockAppend(rep);
    ShowErrorBox(kMsgStatementKeyOnFile);
    return kMsgStatementKeyOnFile;
  }
  WriteScope save;
  auto fill = [&save](DATA4* d, const std::vector<std::pair<std::string, std::string>>& fields) {
    // Blanked first, so fields that are not named do not carry values over from the previous
    // record.
    d4blank(d);
    for (const auto& [name, value] : fields) {
      FIELD4* f = d4field(d, name.c_str());
      if (f == nullptr) {
        save.Fail();
        return;
      }
      f4assign(f, value.c_str());
    }
  };
  fill(rep, statement.header);
  f4assign(d4field(rep, "LINCOD"), lineSet.c_str());
  if (!save.failed()) save.Append(rep);
  for (const StatementFields::Line& line : statement.lines) {
    if (save.failed()) break;
    fill(it, line.fields);
    char number[8];
    std::snprintf(number, sizeof number, "%4d", line.number);
    // Set after the fill, so the common line set and the line's number win over values given under
    // the same names.
    f4assign(d4field(it, "LINCOD"), lineSet.c_str());
    f4assign(d4field(it, "LINNUM"), number);
    if (!save.failed()) save.Append(it);
  }
  const int rc = save.Commit();
  d4unlockAppend(rep);
  return rc == 0 ? 0 : -1;
}
