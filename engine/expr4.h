// Expressions of the engine: the xBase expression language bound to a table
// (its fields, other tables open in the same engine by alias->field, and names
// the engine's name hook adds).
#pragma once

struct DATA4;
struct EXPR4;
struct E4PARSE;

EXPR4* expr4parse(DATA4* d, const char* text);
void expr4free(EXPR4* e);
// Evaluates; *result points to the value (C raw text, n an 8-byte double,
// D "CCYYMMDD", L an int 0/1) valid until e is evaluated again. Returns its
// length, or a negative error code.
int expr4vary(EXPR4* e, char** result);
double expr4double(EXPR4* e);
char* expr4str(EXPR4* e);   // C raw, n as text, D as CCYYMMDD, L "T"/"F"
int expr4true(EXPR4* e);    // logical result, 0 or 1 (negative on error)
int expr4type(EXPR4* e);    // 'C', 'n', 'D', 'L'
int expr4len(EXPR4* e);     // static length; numbers: the width of expr4str's text
const char* expr4source(EXPR4* e);
DATA4* expr4data(EXPR4* e);
// Index key of the current record: character keys padded/cut to expr4len,
// numbers and dates as 8 ordered bytes, logicals 'T'/'F'. Returns the length.
int expr4key(EXPR4* e, char** key);
int expr4keyLen(EXPR4* e);

// Used by the name hook: adds an operand of the given type ('C', 'n', 'D',
// 'L') whose value is read from value (len bytes for C) at evaluation time.
int e4functionAdd(E4PARSE* state, int type, int len, const void* value);
