// The table engine's public face: a C-style API over FoxPro-compatible DBF
// tables, FPT memos and CDX compound indexes. Everything behind it is C++;
// no exception ever crosses it.
#pragma once

#include <cstddef>
#include <cstdint>

// ---------------------------------------------------------------------------
// Result codes (positive) and error codes (negative).

constexpr int r4success = 0;
constexpr int r4found = 1;
constexpr int r4after = 2;
constexpr int r4eof = 3;
constexpr int r4bof = 4;
constexpr int r4entry = 5;
constexpr int r4descending = 10;
constexpr int r4unique = 20;
constexpr int r4uniqueContinue = 25;
constexpr int r4locked = 50;

constexpr int relate4blank = 105;
constexpr int relate4skipRec = 106;
constexpr int relate4terminate = 107;
constexpr int relate4exact = 108;
constexpr int relate4scan = 109;
constexpr int relate4approx = 110;

constexpr int e4create = -20;
constexpr int e4open = -60;
constexpr int e4read = -70;
constexpr int e4write = -80;
constexpr int e4data = -90;       // a file's contents are not a valid table
constexpr int e4memo = -95;       // a memo pointer or memo block is bad
constexpr int e4lock = -100;      // the lock call itself failed (not a refusal)
constexpr int e4alias = -160;     // alias already open (singleOpen)
constexpr int e4fieldName = -210;
constexpr int e4index = -310;     // damaged index
constexpr int e4tagName = -330;
constexpr int e4unique = -340;
constexpr int e4expr = -400;
constexpr int e4parm = -930;      // bad argument
constexpr int e4memory = -920;
constexpr int e4structSize = -960;
constexpr int e4version = -1095;
constexpr int e4codeBase = -1410; // every call while an error is pending

// Version id and CODE4 size that code4init accepts.
constexpr long kEngineVersion = 6401;
constexpr long kCode4Size = 1308;

// Sharing of files opened next (CODE4::accessMode).
constexpr int OPEN4DENY_NONE = 0;
constexpr int OPEN4DENY_WRITE = 1;
constexpr int OPEN4DENY_RW = 2;

// ---------------------------------------------------------------------------
// Objects.

struct DATA4;
struct FIELD4;
struct INDEX4;
struct TAG4;
struct EXPR4;
struct RELATE4;
struct E4PARSE;     // state of one expr4parse run, handed to the name hook
struct X4FILTER;    // the record filter of the filter layer; freed here by d4close
struct Code4State;  // the engine's private state

// Name hook of expr4parse: called for a name of at most 10 characters that is
// no field. Returns 0 when it took the name (it added an operand with
// e4functionAdd).
using ExprNameHook = int (*)(const char* name, E4PARSE* state, void* data);

#pragma pack(push, 4)
struct CODE4 {
  int accessMode;        // OPEN4DENY_*
  int readOnly;          // open files read-only
  int autoOpen;          // d4open also opens the production index
  int safety;            // 1: creating an existing file fails; 0: replaces it
  int lockAttempts;      // tries per lock call; -1 until granted
  int lockDelay;         // milliseconds between tries
  int unlockAuto;        // 0 locks stay; 1 a new lock frees the engine's; 2 the table's
  int singleOpen;        // 1: an alias cannot be open twice in this engine
  int errOpen;           // report failures of these kinds in the error box
  int errCreate;
  int errExpr;
  int errFieldName;
  int errGo;
  int errRelate;
  int errSkip;
  int errTagName;
  int errDefaultUnique;  // unique code of unique tags read from a file
  int optimize;          // read buffering when exclusive or file-locked
  int optimizeWrite;     // write buffering when exclusive or file-locked
  int memoBlockSize;     // block size of memo files created
  int indexCacheKB;      // page cache of each index file opened next, in KB
  void* hWnd;            // owner of the engine's windows (opaque)
  char dateFormat[20];   // display picture of dates
  Code4State* state;
  char reserved[kCode4Size - 21 * sizeof(int) - 2 * sizeof(void*) - 20 -
                2 * sizeof(void*)];
  ExprNameHook exprNameHook;
  void* exprNameHookData;
};
#pragma pack(pop)
static_assert(sizeof(CODE4) == kCode4Size, "CODE4 must keep the size callers pass");

// A table handle. The last four members belong to the system: null when the
// handle is made, freed by d4close.
struct DATA4 {
  struct Data4Impl* impl;
  CODE4* codeBase;
  X4FILTER* pFilter;
  RELATE4* pRelate;
  void* pFld;
  void* pTag;
};

struct FIELD4INFO {
  const char* name;
  int type;              // 'C','N','F','D','L','M','B','I','T','Y'
  unsigned short len;
  unsigned short dec;
  unsigned short nulls;  // nullable (accepted, not used)
};

struct TAG4INFO {
  const char* name;
  const char* expression;
  const char* filter;    // FOR expression or null
  short unique;          // 0, r4unique or r4uniqueContinue
  unsigned short descending;  // non-zero: descending
};

// ---------------------------------------------------------------------------
// Engine.

int code4init(CODE4* cb, void* reserved, long version, long size);
int code4close(CODE4* cb);      // closes every table of the engine
int code4initUndo(CODE4* cb);   // closes and frees the engine's state
DATA4* code4data(CODE4* cb, const char* alias);
const char* code4dateFormat(CODE4* cb);
int code4dateFormatSet(CODE4* cb, const char* picture);
int code4optStart(CODE4* cb);
int code4optSuspend(CODE4* cb);

int error4code(CODE4* cb);
int error4set(CODE4* cb, int code);  // returns the previous code
// Raises an error the way the engine does (sets the code, reports it when
// the kind's err* switch is on). Used by layers built on the engine.
int error4describe(CODE4* cb, int code, long extra, const char* s1, const char* s2);

// Error box: by default the text goes to stderr. The GUI installs a box.
// The title is "Error No :%4d (%ld)".
using Error4Reporter = void (*)(CODE4* cb, const char* title, const char* text);
void error4setReporter(Error4Reporter reporter);

// Setting accessors.
void c4setAccessMode(CODE4* cb, int mode);
int c4getAccessMode(const CODE4* cb);
void c4setReadOnly(CODE4* cb, int on);
int c4getReadOnly(const CODE4* cb);
void c4setAutoOpen(CODE4* cb, int on);
int c4getAutoOpen(const CODE4* cb);
void c4setSafety(CODE4* cb, int on);
int c4getSafety(const CODE4* cb);
void c4setLockAttempts(CODE4* cb, int n);
int c4getLockAttempts(const CODE4* cb);
void c4setLockDelay(CODE4* cb, int ms);
int c4getLockDelay(const CODE4* cb);
void c4setUnlockAuto(CODE4* cb, int mode);
int c4getUnlockAuto(const CODE4* cb);
void c4setSingleOpen(CODE4* cb, int on);
int c4getSingleOpen(const CODE4* cb);
void c4setErrOpen(CODE4* cb, int on);
int c4getErrOpen(const CODE4* cb);
void c4setErrCreate(CODE4* cb, int on);
int c4getErrCreate(const CODE4* cb);
void c4setErrExpr(CODE4* cb, int on);
int c4getErrExpr(const CODE4* cb);
void c4setErrFieldName(CODE4* cb, int on);
int c4getErrFieldName(const CODE4* cb);
void c4setErrGo(CODE4* cb, int on);
int c4getErrGo(const CODE4* cb);
void c4setErrRelate(CODE4* cb, int on);
int c4getErrRelate(const CODE4* cb);
void c4setErrSkip(CODE4* cb, int on);
int c4getErrSkip(const CODE4* cb);
void c4setErrTagName(CODE4* cb, int on);
int c4getErrTagName(const CODE4* cb);
void c4setOptimize(CODE4* cb, int on);
int c4getOptimize(const CODE4* cb);
void c4setOptimizeWrite(CODE4* cb, int on);
int c4getOptimizeWrite(const CODE4* cb);
void c4setIndexCacheKB(CODE4* cb, int kb);
int c4getIndexCacheKB(const CODE4* cb);
void c4setHWnd(CODE4* cb, void* owner);
void* c4getHWnd(const CODE4* cb);

// ---------------------------------------------------------------------------
// Tables.

DATA4* d4open(CODE4* cb, const char* name);
DATA4* d4openClone(DATA4* d);
DATA4* d4create(CODE4* cb, const char* name, const FIELD4INFO* fields, const TAG4INFO* tags);
int d4close(DATA4* d);
const char* d4alias(DATA4* d);
int d4aliasSet(DATA4* d, const char* alias);
const char* d4fileName(DATA4* d);

int d4numFields(DATA4* d);
FIELD4* d4field(DATA4* d, const char* name);
FIELD4* d4fieldJ(DATA4* d, int j);  // 1-based
char* d4record(DATA4* d);
long d4recWidth(DATA4* d);
long d4recNo(DATA4* d);
long d4recCount(DATA4* d);
int d4recCountSet(DATA4* d, long count);  // rewrites the header's count
// Whether the header's geometry agrees with its field descriptors and the
// file: record length = 1 + the field widths, header length = the
// descriptors, terminator and (VFP) backlink, the file at least that long.
// Null when it does; else what is wrong (a static text). Reports nothing.
const char* d4geometryProblem(DATA4* d);
// Whole records the file holds after its header, whatever the count says;
// negative on error.
long d4recordsInFile(DATA4* d);
int d4changed(DATA4* d, int flag);        // flag < 0 reads; returns the old flag

int d4go(DATA4* d, long rec);
// Our name. d4go for a number the caller remembers from an index: the
// count this handle knows stands (no header read), so the caller checks the
// record is still the one it wanted. r4entry past that count.
int d4goKnown(DATA4* d, long rec);
// Ours. Records recs[0..n-1] read in as few calls as their places allow
// (neighbours a few KB apart share one read), each into images + i *
// d4recWidth(d) when images is not null; the handle does not move. Those
// this handle holds locked are read from the disk once under the lock, as
// d4go reads them: a d4go on one afterwards reads no more. 0; r4entry when
// one is not a record of the table (the others are read).
int d4readRecords(DATA4* d, const long* recs, int n, char* images);
int d4goEof(DATA4* d);
int d4top(DATA4* d);
int d4bottom(DATA4* d);
int d4skip(DATA4* d, long n);
int d4eof(DATA4* d);
int d4bof(DATA4* d);
int d4eofSet(DATA4* d, int flag);
int d4bofSet(DATA4* d, int flag);

int d4blank(DATA4* d);
int d4write(DATA4* d, long rec, int unlock);
int d4append(DATA4* d);
int d4appendBlank(DATA4* d);
int d4delete(DATA4* d);
int d4recall(DATA4* d);
int d4deleted(DATA4* d);
int d4pack(DATA4* d);
int d4zap(DATA4* d, long first, long last);
int d4flush(DATA4* d);
int d4optimize(DATA4* d, int on);
int d4optimizeWrite(DATA4* d, int on);
// Ours. The appends through d up to its next flush, and its deletions and
// recalls (d4delete, d4recall) of records d holds locked, form one batch
// even in shared use (a save's changes to one table): the index locks and
// the append position stay held, and the count, those records and the
// index pages are written once, at the flush, so others see none of the
// changes or all of them. The batch ends early, committed as far as it
// went, before this thread waits for any lock, before another handle of
// the process reads the same table, before another write through d, and
// when its pages grow large. 0, or -1 (no handle).
int d4batchToFlush(DATA4* d);

// Locks: one try per call unless lockAttempts says otherwise.
int d4lock(DATA4* d, long rec);
int d4lockAppend(DATA4* d);
int d4unlockAppend(DATA4* d);
int d4lockAll(DATA4* d);
int d4lockFile(DATA4* d);
int d4lockTest(DATA4* d, long rec);
int d4lockTestAppend(DATA4* d);
int d4lockTestFile(DATA4* d);
int d4unlock(DATA4* d);
// Our names. A mark of the locks this process has taken so far, and the
// release of only those locks of d (records, append position, file lock)
// taken after a mark: the older ones stay held. Flushes as d4unlock.
unsigned long long d4lockMark(void);
int d4unlockAfter(DATA4* d, unsigned long long mark);
// Records first .. first + n - 1 locked in one call, all or none (r4locked
// when any is held elsewhere); those held by this handle already are held
// again with the rest. New records a save batch keeps back are noted one by
// one, as d4lock does.
int d4lockRun(DATA4* d, long first, long n);

// ---------------------------------------------------------------------------
// Indexes and tags. A tag belongs to its index and is shared by a table and
// its clones; which tag orders a handle, and where it stands, is the
// handle's own.

// ".CDX" added when there is none. A production index under a table mark a
// killed writer left (readable or not: its tags are read from their
// headers) is rebuilt when d holds the table exclusively or under its file
// lock; otherwise the opening is refused with e4index, reported only while
// errOpen is on.
INDEX4* i4open(DATA4* d, const char* name);
// name null (or the table's own name): the production index, which opens
// with the table from then on. Builds every tag in bulk; replaces an
// existing file unless safety is on.
INDEX4* i4create(DATA4* d, const char* name, const TAG4INFO* tags);
int i4close(INDEX4* i);
int i4reindex(INDEX4* i);
int d4reindex(DATA4* d);  // every open index of the table
INDEX4* d4index(DATA4* d, const char* name);  // null name: the production index
const char* i4fileName(INDEX4* i);

TAG4* d4tag(DATA4* d, const char* name);
int d4tagSelect(DATA4* d, TAG4* tag);  // null: record order
TAG4* d4tagSelected(DATA4* d);
TAG4* d4tagDefault(DATA4* d);          // first tag of the first index
TAG4* d4tagNext(DATA4* d, TAG4* tag);  // null starts; null after the last
int d4tagSync(DATA4* d, TAG4* tag);    // the tag's place onto the current record

// Seeks on the selected tag (the default tag when none): 0 found, r4after
// (on the next entry), r4eof. Character tags compare over the text's length;
// numeric tags read the text as a number; date tags read "CCYYMMDD".
int d4seek(DATA4* d, const char* key);
int d4seekN(DATA4* d, const char* key, int len);
int d4seekDouble(DATA4* d, double key);
// On the current entry when it matches: one entry on, 0 when that still
// matches, else r4after / r4eof. Otherwise as d4seekN.
int d4seekNextN(DATA4* d, const char* key, int len);

const char* t4alias(TAG4* t);  // the tag's name
const char* t4exprSource(TAG4* t);
const char* t4filterSource(TAG4* t);  // "" when none
EXPR4* t4expr(TAG4* t);
int t4keyLen(TAG4* t);
int t4type(TAG4* t);  // 'C', 'n', 'D', 'L'
int t4unique(TAG4* t);      // 0, r4unique or r4uniqueContinue
int t4descending(TAG4* t);  // 0 or r4descending
INDEX4* t4index(TAG4* t);
// Drops cached pages when another writer changed the index: 0 or an error.
int t4versionCheck(TAG4* t, int doSeek, int updateVersion);
// Seeks in the tag without moving any table: 0, r4after, r4eof.
int tfile4seek(TAG4* t, const void* key, int len);
long tfile4recNo(TAG4* t);  // record of the entry the last tfile4seek reached
// Ours. The record numbers of the entries whose keys start with the len
// bytes of key, in tag order, from the index alone (no record is read, the
// table does not move): the first max go to out; answers how many there
// are (more than max: ask again with room), or < 0 on error. The entries
// past the first are taken as a walk's read-ahead takes them: the caller
// checks the records it then reads.
long tfile4recNos(TAG4* t, const void* key, int len, long* out, long max);

// Progress of tag building: 2048 when a tag starts (data: its name), 2049
// at every record whose number's low eight bits are 0 (data: the record
// number), 2050 when it is done (data: the record count plus one). The
// window is opaque to the engine; the sink delivers to it.
using ReindexProgressSink = void (*)(void* window, unsigned message, intptr_t data);
void SetReindexProgressWindow(void* window);
void SetReindexProgressSink(ReindexProgressSink sink);

// ---------------------------------------------------------------------------
// Fields. f4str and f4memoStr return a buffer of the field that stays valid
// until that field is read again.

const char* f4name(FIELD4* f);
int f4type(FIELD4* f);
int f4len(FIELD4* f);
int f4decimals(FIELD4* f);
char* f4ptr(FIELD4* f);
DATA4* f4data(FIELD4* f);
int f4number(FIELD4* f);  // 1-based position

char* f4str(FIELD4* f);
double f4double(FIELD4* f);
long f4long(FIELD4* f);
int f4int(FIELD4* f);
int f4true(FIELD4* f);
char* f4memoStr(FIELD4* f);
long f4memoLen(FIELD4* f);

void f4assign(FIELD4* f, const char* text);
void f4assignN(FIELD4* f, const char* text, size_t len);
void f4assignChar(FIELD4* f, int c);
void f4assignDouble(FIELD4* f, double v);
void f4assignLong(FIELD4* f, long v);
void f4assignInt(FIELD4* f, int v);
void f4assignField(FIELD4* to, FIELD4* from);
void f4blank(FIELD4* f);
int f4memoAssign(FIELD4* f, const char* text);
int f4memoAssignN(FIELD4* f, const char* text, size_t len);

// ---------------------------------------------------------------------------
// Utilities.

void* u4alloc(long size);  // zeroed
void u4free(void* p);
// Copies name into buf (size bytes) and gives it the extension ext: always
// when replace is non-zero, else only when name has none.
void u4nameExt(char* buf, int size, const char* ext, int replace);
double c4atod(const char* text, int len);

#include "engine/date4.h"
#include "engine/expr4.h"
#include "engine/relate4.h"

// ---------------------------------------------------------------------------
// A record as stored, read beside the handle: its position, buffer and any
// memo assigned but not yet written stay as they are.

// Copies record rec's stored bytes (d4recWidth of them) into image: 0,
// r4entry when rec is not in the table, or a negative error code.
int d4recordStored(DATA4* d, long rec, char* image);
// The text of memo field f in image (a stored record of f's table), read
// once: valid until the next read of f, its length in *len (a memo may hold
// zero bytes). Null on a failed read (the engine's error is set).
const char* f4memoStored(FIELD4* f, const char* image, long* len);
