/*
 * Holds the append lock from the number check through the save, so that a number found free cannot
 * be taken by another station before the header is appended.
 */
#include "ledger/docappend.h"

#include <cstring>
#include <string>

#include "data/recordlock.h"
#include "data/runno.h"
#include "data/writescope.h"
#include "forms/sharedcallbacks.h"
#include "ledger/journal.h"
#include "qvdef.h"
int AppendDocumentHeader(CQVData* db, DATA4* docs, FIELD4* docnum, const char* numberTag, const char* docType) {
  if (docs == nullptr) return -1;
  if (LockRecord(docs, 1) != 0) return -1;
  TAG4* numbers = d4tag(docs, numberTag);
  const std::string number(f4ptr(docnum), 12);
  int result = 1;
  // The marker is sought in the eight bytes after the two-character prefix; the last two of the
  // twelve are not compared.
  if (std::memcmp(number.data() + 2, kNewDocNumber, 8) == 0) {
    // The series' next number, passing over any that is on file already.
    for (;;) {
      // Zero-filled with one byte to spare, so the twelve characters stay terminated.
      char next[13] = {};
      if (SeekRunningNumber(db, docType, nullptr) != 0 || NextRunningNumber(db, next) != 0) {
        result = -1;
        break;
      }
      f4assignN(docnum, next, 12);
      if (!IsDuplicateKey(nullptr, next, 12, nullptr, numbers, nullptr, 0, 0, 0)) break;
    }
  } else if (CheckDuplicateKey(nullptr, number.c_str(), 12, nullptr, numbers, nullptr, 0, 0)) {
    result = -1;
  }
  if (result == 1) {
    LedgerSave save(db);
    if (save.scope().Append(docs) != 0) save.Fail();
    if (save.Commit() != 1) result = -1;
  }
  d4unlockAppend(docs);
  return result;
}
