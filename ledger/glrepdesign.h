// What the statement designer does to statements beyond editing one record:
// copying a statement with its lines, renumbering the lines, deleting a
// statement with its lines, and the checks on line sets that other
// statements borrow. Each change of more than one record is one write
// scope: all of it lands or none.
#pragma once

#include <string>
#include <utility>
#include <vector>

struct CQVData;

constexpr int kMsgStatementKeyOnFile = 1002;    // the key already exists
constexpr int kMsgRenumberTooFar = 1009;        // lines would pass 9999
constexpr int kMsgStatementLinesBorrowed = 1158;  // %s prints this statement's lines
constexpr int kMsgStatementBorrows = 1159;       // that statement borrows lines itself
constexpr int kMaxStatementLineNumber = 9999;

// The code of another statement whose line set is code ("" when none).
std::string FindStatementBorrowing(CQVData* db, const char* code);

// Copies statement source under the new code target: the header with
// target as statement and line-set code, and a copy of every line of the
// source's line set under target (a borrowing statement gives a copy that
// owns its lines). A blank target or one on file is refused with message
// 1002, checked again under GLREP's append lock. 0 copied; 1002 refused;
// -1 no source, or a write failed (nothing written).
int CopyGlStatement(CQVData* db, const char* source, const char* target);

// Numbers the lines of line set lineSet begin, begin + step, ... in their
// order. Refused with message 1009 when the last would pass 9999. 0 done;
// 1009 refused; -1 a write failed (no line changed).
int RenumberGlStatementLines(CQVData* db, const char* lineSet, int begin, int step);

// Deletes statement code with the lines of its own code. Refused with
// message 1158 when another statement prints those lines. 0 deleted; 1158
// refused; -1 not found or a write failed (nothing deleted).
int DeleteGlStatement(CQVData* db, const char* code);

// Whether the line set of statement own may become typed: the checks when a
// statement's line-set code is changed. remembered: the line-set code when
// editing began. 0 accepted; 1159 or 1158 refused (shown). GLREP's order,
// record and buffer are kept.
int CheckStatementLineSet(CQVData* db, const char* own, const char* remembered, const char* typed);

// A statement as field names and values: the header's fields and each
// line's (LINCOD is set from the header's code, LINNUM from the number).
struct StatementFields {
  std::vector<std::pair<std::string, std::string>> header;
  struct Line {
    int number;
    std::vector<std::pair<std::string, std::string>> fields;
  };
  std::vector<Line> lines;
};

// Adds a new statement with its lines under GLREP's append lock; its own
// code as line set unless the header names another. A blank code or one on
// file is refused with message 1002. 0 added; 1002 refused; -1 a write
// failed (nothing written).
int AddGlStatement(CQVData* db, const StatementFields& statement);
