// Document remarks: the lines in ARTRNRM and the editor's ISFLD lines.
#include "forms/remarks.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "base/messages.h"
#include "base/textutil.h"
#include "data/filter.h"
#include "data/qvdata.h"
#include "data/recordlock.h"
#include "data/tableplace.h"
#include "data/writescope.h"
#include "qvtable_artrnrm.h"
namespace {

constexpr int kMsgLinesFull = 4216;
constexpr int kKeyWidth = 24;  // DOCNUM and KEYTAIL together

ScreenCallback g_noteList = nullptr;
// Holds the text GetRemarkLineByKey returns; the next line found overwrites it, so a caller that
// needs two lines must copy the first.
char g_lineText[kRemarkWidth + 1];

// The record's key as one text (DOCNUM and KEYTAIL).
std::string StoredKey(DATA4* d) {
  return std::string(f4ptr(d4fieldJ(d, 1)), 12) + std::string(f4ptr(d4fieldJ(d, 2)), 12);
}

// Pads the key with blanks to its full width before splitting it, so nothing of an earlier key
// stays in either field.
void AssignKey(DATA4* d, const std::string& key) {
  std::string k = key.substr(0, kKeyWidth);
  k.resize(kKeyWidth, ' ');
  f4assignN(d4fieldJ(d, 1), k.data(), 12);
  f4assignN(d4fieldJ(d, 2), k.data() + 12, 12);
}

// Lines count from 0 here, while d4fieldJ counts fields from 1, hence the added 1.
FIELD4* LineField(CQVData* db, int line) { return d4fieldJ(db->ISFLD_data, kRemarkFirstIsfldField + line + 1); }

std::string LineText(CQVData* db, int line) {
  FIELD4* f = LineField(db, line);
  return std::string(f4ptr(f), static_cast<size_t>(f4len(f)));
}

// The records now carrying key, in key order (a key of 15 characters and
// more: in record order among themselves).
std::vector<long> RecordsOf(DATA4* d, const std::string& key, int most) {
  // Record numbers are collected before the caller changes anything, because rewriting or deleting
  // keys during the walk would disturb the order d4skip follows. The seek need not match exactly:
  // the comparison with the stored key decides whether a record belongs. A missing tag gives the
  // same empty list as no lines.
  std::vector<long> recs;
  TAG4* tag = d4tag(d, "ARTRNRM1");
  if (tag == nullptr) return recs;
  d4tagSelect(d, tag);
  t4versionCheck(tag, 0, 1);
  for (int rc = d4seekN(d, key.data(), static_cast<int>(key.size()));
       rc >= 0 && rc != r4eof && !d4eof(d) && StoredKey(d).compare(0, key.size(), key) == 0 &&
       static_cast<int>(recs.size()) < most;
       rc = d4skip(d, 1))
    recs.push_back(d4recNo(d));
  return recs;
}

}  // namespace

std::string RemarkRecordKey(const std::string& key, int line) {
  std::string k = key.substr(0, kKeyWidth);
  if (k.size() < 15) {
    k += '@';
    k += static_cast<char>('0' + line);  // line 10 is ':'
  }
  return k;
}

void LoadRemarkLines(CQVData* db, RemarkBuffer* buf) {
  // Emptied first, so a table that cannot be opened shows blank lines and not those of the
  // previous document.
  buf->texts.fill(std::string());
  buf->records.fill(0);
  DATA4* d = UseARTRNRM(*db);
  if (d != nullptr) {
    const std::string prefix = buf->key.substr(0, kKeyWidth);
    std::vector<long> recs = RecordsOf(d, prefix, 1000);
    // Short keys carry the line number in the key; longer ones are in order.
    for (size_t i = 0, line = 0; i < recs.size() && line < kRemarkLines; ++i, ++line) {
      d4go(d, recs[i]);
      buf->records[line] = recs[i];
      buf->texts[line] = TrimmedRight(f4str(d4fieldJ(d, 3)));
    }
  }
  // CodeBase functions refuse work while a negative error code stands, so it is cleared here;
  // missing remarks do not block the form.
  if (error4code(&db->cb4) < 0) error4set(&db->cb4, 0);
  if (db->ISFLD_data == nullptr) return;
  for (int i = 0; i < kRemarkLines; ++i) f4assign(LineField(db, i), buf->texts[static_cast<size_t>(i)].c_str());
}

int StoreRemarkLines(CQVData* db, RemarkBuffer* buf) {
  if (db->ISFLD_data == nullptr) return -1;
  std::array<std::string, kRemarkLines> texts;
  int count = 0;
  for (int i = 0; i < kRemarkLines; ++i) {
    texts[static_cast<size_t>(i)] = LineText(db, i);
    if (!IsBlank(texts[static_cast<size_t>(i)])) count = i + 1;
  }
  DATA4* d = UseARTRNRM(*db);
  if (d == nullptr) {
    error4set(&db->cb4, 0);
    return -1;
  }
  // One writer of remarks at a time: the lines on file are read again under
  // the append lock, so two savers of one document never mix their lines.
  if (LockRecord(d, 1) != 0) return -1;
  int result = -1;
  {
    // The inner block ends the save before d4unlock below gives up the append lock.
    WriteScope save;
    const std::string prefix = buf->key.substr(0, kKeyWidth);
    std::vector<long> recs = RecordsOf(d, prefix, 1000);
    for (int i = 0; i < count && !save.failed(); ++i) {
      const std::string& text = texts[static_cast<size_t>(i)];
      // Records on file are reused in order: with two on file and three lines typed, two are
      // rewritten and one appended; with five on file, three are rewritten and the loop below
      // deletes two.
      if (static_cast<size_t>(i) < recs.size()) {
        d4go(d, recs[static_cast<size_t>(i)]);
        if (LockRecord(d, 0) != 0) {
          save.Fail();
          break;
        }
        // The key is written again because the line number may change: a record stored as "@4"
        // that comes third in the list becomes "@3".
        AssignKey(d, RemarkRecordKey(prefix, i + 1));
        f4assign(d4fieldJ(d, 3), text.c_str());
        save.Write(d, d4recNo(d));
      } else {
        d4blank(d);
        AssignKey(d, RemarkRecordKey(prefix, i + 1));
        f4assign(d4fieldJ(d, 3), text.c_str());
        save.Append(d);
      }
    }
    for (size_t i = static_cast<size_t>(count); i < recs.size() && !save.failed(); ++i) {
      d4go(d, recs[i]);
      if (LockRecord(d, 0) != 0) {
        save.Fail();
        break;
      }
      save.Delete(d);
    }
    // Zero is a success too: with all lines blank the records on file are deleted and 0 is
    // returned, so callers must test for a negative result.
    if (save.Commit() == 0) result = count;
  }
  d4unlock(d);
  if (error4code(&db->cb4) < 0) error4set(&db->cb4, 0);
  if (result >= 0) {
    // Read again because appended records have their numbers only now. After a failed save the
    // buffer keeps its earlier content.
    std::vector<long> now = RecordsOf(d, buf->key.substr(0, kKeyWidth), kRemarkLines);
    buf->records.fill(0);
    for (size_t i = 0; i < now.size(); ++i) buf->records[i] = now[i];
    for (int i = 0; i < kRemarkLines; ++i) buf->texts[static_cast<size_t>(i)] = TrimmedRight(texts[static_cast<size_t>(i)]);
  }
  return result;
}

const char* GetRemarkLineByKey(CQVData* db, const char* key, int keyLength, int n) {
  DATA4* d = UseARTRNRM(*db);
  if (d == nullptr || n < 1 || n > kRemarkLines) {
    error4set(&db->cb4, 0);
    return nullptr;
  }
  const char* result = nullptr;
  {
    // Back where the report left it, its end of file too: a record number
    // past the last record is no record to go to.
    TablePlace keep(d, TablePlace::kPosition);
    // Cut at keyLength or at the key's own end, then padded with blanks as stored keys are. "IV01"
    // at length 12 therefore does not match the lines of "IV0123".
    std::string prefix(key, static_cast<size_t>(std::min<int>(keyLength, static_cast<int>(std::strlen(key)))));
    prefix.resize(static_cast<size_t>(keyLength), ' ');
    // At most n records are collected, so a full list means the last one is the line wanted.
    // Stored blank lines count.
    std::vector<long> recs = RecordsOf(d, prefix, n);
    if (static_cast<int>(recs.size()) >= n) {
      d4go(d, recs[static_cast<size_t>(n - 1)]);
      std::snprintf(g_lineText, sizeof g_lineText, "%s", f4str(d4fieldJ(d, 3)));
      result = g_lineText;
    }
  }
  if (error4code(&db->cb4) < 0) error4set(&db->cb4, 0);
  return result;
}

const char* GetRemarkLine(CQVData* db, const char* documentKey, int n) {
  // A number below 1 reads the first line, while one above kRemarkLines still gives null.
  return GetRemarkLineByKey(db, documentKey, 12, n < 1 ? 1 : n);
}

int DeleteRemarks(CQVData* db, const char* key, int keyLength) {
  DATA4* d = UseARTRNRM(*db);
  if (d == nullptr) {
    error4set(&db->cb4, 0);
    return -1;
  }
  std::string prefix(key, static_cast<size_t>(std::min<int>(keyLength, static_cast<int>(std::strlen(key)))));
  prefix.resize(static_cast<size_t>(keyLength), ' ');
  WriteScope save;
  // The limit of 1048576 records stands for no limit here, since lines beyond kRemarkLines must go
  // too.
  for (long rec : RecordsOf(d, prefix, 1 << 20)) {
    d4go(d, rec);
    // The first record that cannot be locked or deleted stops the loop and marks the whole save as
    // failed before Commit.
    if (LockRecord(d, 0) != 0 || save.Delete(d) != 0) {
      save.Fail();
      break;
    }
  }
  return save.Commit();
}

int DeleteDocRemarks(CQVData* db, const char* key, bool shortKey) {
  // Twelve characters cover the document number alone, so the "@" and line digit that follow it do
  // not hinder the match.
  return DeleteRemarks(db, key, shortKey ? 12 : 15);
}

// One state for the whole program; DeleteRemarkLine and InsertRemarkLine read its currentLine,
// which counts from 1, to know where to work.
RemarkEditorState& RemarkEditor() {
  static RemarkEditorState state;
  return state;
}

void DeleteRemarkLine(CQVData* db) {
  int current = RemarkEditor().currentLine;
  // With no valid current line the last one is taken, so the loop moves nothing and only that line
  // is blanked.
  if (current < 1 || current > kRemarkLines) current = kRemarkLines;
  for (int i = current - 1; i < kRemarkLines - 1; ++i) f4assign(LineField(db, i), LineText(db, i + 1).c_str());
  f4assign(LineField(db, kRemarkLines - 1), "");
}

int InsertRemarkLine(CQVData* db) {
  // The shift pushes the last line out, so it must be blank or its text would be lost.
  if (!IsBlank(LineText(db, kRemarkLines - 1))) {
    ShowErrorBox(kMsgLinesFull, kRemarkLines);
    return 0;
  }
  int current = RemarkEditor().currentLine;
  if (current < 1 || current > kRemarkLines) current = 1;
  for (int i = kRemarkLines - 1; i >= current; --i) f4assign(LineField(db, i), LineText(db, i - 1).c_str());
  f4assign(LineField(db, current - 1), "");
  return 1;
}

void SetNoteListHook(ScreenCallback list) { g_noteList = list; }
ScreenCallback NoteListHook() { return g_noteList; }
