// The program's conventions for fixed-width field texts (padding, blank
// tests, trimming), the tokeniser of comma-separated screen and
// configuration lines, paths to the language folder, opening an output file
// with a retry question, and evaluating an engine expression given as text.
// Texts are code page 874 bytes and are never converted; nothing here
// depends on the locale.
#pragma once

#include <array>
#include <functional>
#include <span>
#include <string>
#include <string_view>

struct DATA4;
struct INDEX4;
struct FIELD4;

// ---------------------------------------------------------------------------
// Talking to the user. The GUI installs these at start-up; tests script them.

constexpr int kMsgBadExpression = 4002;  // library message: expression does not parse
constexpr int kMsgRetryOpenFile = 5601;  // library message: file cannot be opened, try again?

// Asks an OK/Cancel question with the text of a library message; true is OK.
// Without one installed the answer is Cancel, so nothing loops unattended.
using RetryQuestion = std::function<bool(int message, const char* path)>;
void SetRetryQuestion(RetryQuestion ask);
// Shows a library message as an error box, filled with text. Without one
// installed the text goes to stderr.
using ErrorBox = std::function<void(int message, const char* text)>;
void SetErrorBox(ErrorBox show);

// ---------------------------------------------------------------------------
// Fixed-width texts. A blank is the character 32.

// Copies src up to its end or n characters and fills the rest of the n with
// blanks; no zero byte is added. n below 1 does nothing.
char* CopyPadded(char* dst, const char* src, int n);
// 1 when the first n characters, or all before a zero byte, are blanks.
int IsBlankText(const char* s, int n);
int IsBlankString(const char* s);
int IsBlankField(FIELD4* f);
// True when s is empty or holds only blanks; a zero byte is not a blank.
bool IsBlank(std::string_view s);
// s cut to width and filled with blanks to it, as a key or a field holds it.
// A null text counts as empty and is read no further than width characters
// or a zero byte (a field's own bytes carry none).
std::string PadText(std::string_view s, size_t width);
std::string PadText(const char* s, size_t width);
// A field's bytes at its whole width (trailing blanks kept); empty for no field.
std::string FieldBytes(FIELD4* f);
// The same without trailing blanks and zero bytes.
std::string FieldTrimmed(FIELD4* f);
// Field text copied out (a key, a code) without trailing blanks and zero bytes.
std::string TrimmedFieldText(std::string s);
// Puts text into a field as the engine assigns it (a shorter text is padded
// with blanks, a longer one cut); no field does nothing.
void SetFieldText(FIELD4* f, std::string_view text);
// 1 when the first n characters hold only blanks and the picture's literals
// at their own places; a character under one of "!9#ANYXCMD" or beyond the
// picture makes the text non-blank. No or an empty picture: IsBlankText.
int IsBlankMasked(const char* s, const char* picture, int n);
// In place: characters of code 32 and below, both ends / trailing only.
void TrimString(char* s);
void TrimRight(char* s);
// Copies: without characters of code 32 and below at both ends; without
// trailing blanks (as fields are padded).
std::string Trimmed(std::string_view s);
std::string TrimmedRight(std::string_view s);
// Code page 874 text in another character set (a terminal's, as
// nl_langinfo names it); a character that set lacks becomes '?'. A set
// iconv does not know leaves the text as it is.
std::string Cp874ToCharset(std::string_view text, const char* charset);
// In place: trailing white space and double quotes, then leading tabs,
// blanks, double quotes and no-break spaces (0xA0) of report templates.
void StripQuotes(char* s);
// Keeps a non-blank date text (the pointer, not a copy) and returns the one
// kept before, or the new one when none was; a null or blank date returns
// the kept pointer (null until one is kept).
const char* RememberDate(const char* date);

// ---------------------------------------------------------------------------
// Tokeniser of comma-separated lines.

constexpr int kTokenMax = 500;  // a token buffer needs kTokenMax + 1 bytes

// Reads the next token at *cursor: white space skipped, a token in double
// quotes runs to the closing quote (quotes dropped), else to the next comma;
// at most kTokenMax characters are kept. The cursor then moves past the next
// comma. 0 (empty token) at the end of the text, else 1.
int ReadToken(char* token, const char** cursor);

// Where ScanFields stores a token; the letter of the types text must agree
// with the kind of target ('C' char, 'F' double, 'I' int, 'L' long, 'S'
// text). A target of another kind is left alone.
class ScanTarget {
 public:
  ScanTarget(char* c) : kind_('C'), target_(c) {}
  ScanTarget(double* f) : kind_('F'), target_(f) {}
  ScanTarget(int* i) : kind_('I'), target_(i) {}
  ScanTarget(long* l) : kind_('L'), target_(l) {}
  ScanTarget(std::string* s) : kind_('S'), target_(s) {}
  void Store(char letter, const char* token) const;

 private:
  char kind_;
  void* target_;
};

// For each letter of types reads the next token and stores it into the next
// target ('C', 'F', 'I', 'L', 'S', any case); other letters count a token but
// take no target. A null text goes on where the previous call of this thread
// stopped. Returns the number of tokens read.
int ScanFieldList(const char* text, const char* types, std::span<const ScanTarget> targets);
template <class... T>
int ScanFields(const char* text, const char* types, T*... targets) {
  const std::array<ScanTarget, sizeof...(T)> list{ScanTarget(targets)...};
  return ScanFieldList(text, types, list);
}

// ---------------------------------------------------------------------------
// Paths and files. Either separator is accepted; '/' is written.

// dir and name joined by '/'; a dir of exactly ".", or none, gives name
// alone. The result lives until this thread's next MakePath.
const char* MakePath(const char* dir, const char* name);
// The file name in the language folder (screens, lookups, messages, help,
// printer files), matched case-insensitively against the disk.
const char* MakeLanguagePath(const char* name);
void SetLanguageDir(const char* dir);
// name alone when dir is null or empty or name holds a drive or starts with a
// separator; else dir/name. With an extension, trailing blanks are removed
// and ext is added when the name has none. At most size - 1 characters.
void MakeFileName(char* dst, int size, const char* dir, const char* name, const char* ext);
// 1 when the file (not a folder) can be opened for reading.
int FileExists(const char* path);
// Opens for writing, created and emptied, while no other writer holds it
// (flags are further open flags). While that fails, asks kMsgRetryOpenFile
// and tries again on OK. The file descriptor, or -1 for an empty path or on
// Cancel.
int OpenFileRetry(const char* path, int flags);

// A one-tag index for a temporary order (reports, maintenance): null
// without a key expression. In folder when given (the folder and the index
// name are joined; the working folder never changes), else beside the table.
// The tag is tagName, or the index file's name without folder and extension
// (cut to the 10 characters an index file holds); it is selected once
// created.
INDEX4* CreateTempIndex(DATA4* d, const char* folder, const char* indexName, const char* tagName,
                        const char* keyExpr, const char* filterExpr, short unique, short descending);

// ---------------------------------------------------------------------------
// Expressions.

constexpr int kEvalValueSize = 256;

// Evaluates text (at most 256 characters, trailing blanks dropped) for d's
// current record into this thread's value buffer: a number as an 8-byte
// double, a date as "CCYYMMDD", a logical as "T"/"F", else the text (at most
// kEvalValueSize - 1 characters), each with a zero byte. Null for an empty
// text; a text that does not parse shows kMsgBadExpression and gives "".
char* EvalExpression(DATA4* d, const char* text);

// ---------------------------------------------------------------------------
// Fields of a table that may stand on no record (a party that was not found,
// a table just opened): such a table reads as blank.

// 1 when d stands on a record: not before the first nor past the last.
int IsOnRecord(DATA4* d);
// A field's bytes at its whole width while its table stands on a record,
// else as many blanks; empty for no field.
std::string RecordFieldBytes(FIELD4* f);
// A numeric field's value while its table stands on a record, else 0.
double RecordFieldDouble(FIELD4* f);
// The field of that name in any case, or null when there is no table or it
// has no such field. Unlike d4field it leaves no engine error behind, which
// would stop every later call on the table: for fields that only some
// layouts of a table hold.
FIELD4* FieldNamed(DATA4* d, const char* name);

// ---------------------------------------------------------------------------
// A C text that may be null (a table row's optional name): its characters up
// to the zero byte without trailing blanks; null gives "".
std::string TrimmedRightText(const char* text);
