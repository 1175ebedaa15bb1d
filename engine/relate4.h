// Relations of the engine: a tree whose top is a master table and whose
// nodes are slave tables positioned from their master's current record, and
// walks over the composite rows of the tree with a query and a sort.
//
// The tree never owns its tables. Every table of a tree must stay open while
// the tree is positioned or walked; freeing the tree is always safe, whatever
// was closed before (relate4free with closeFiles 0 touches no table).
#pragma once

struct DATA4;
struct TAG4;
struct RELATE4;

// A new tree with the master as its top; null on a null master or while the
// engine holds an error. The master's pRelate is left to the caller.
RELATE4* relate4init(DATA4* master);
// Adds slave under masterNode. masterExpr is parsed against masterNode's
// table; its value is sought on slaveTag over the value's own length, or,
// with a null slaveTag, taken as the slave's record number. New slaves are
// exact with a blank record on no match.
// The node of slave in the relation that node belongs to, or null.
RELATE4* relate4findSlave(RELATE4* node, DATA4* slave);
RELATE4* relate4createSlave(RELATE4* masterNode, DATA4* slave, const char* masterExpr,
                            TAG4* slaveTag);
// relate4exact, relate4scan or relate4approx; returns the old type.
int relate4type(RELATE4* node, int type);
// relate4blank, relate4skipRec or relate4terminate; returns the old action.
int relate4errorAction(RELATE4* node, int action);

// Positions every slave under node for its master's current record (scan
// slaves on their first match). 0; relate4skipRec when a skip slave found no
// match; relate4terminate when a terminate slave found none; or an error.
// A slave without a master record (master at eof or blank) is blank.
int relate4doAll(RELATE4* node);
// Positions only this slave; the same results.
int relate4doOne(RELATE4* node);

// Query (logical) and sort expressions of the tree, parsed against the top's
// table; slave fields are named alias->field. Null or "" clears. 0 or e4expr.
int relate4querySet(RELATE4* node, const char* expr);
int relate4sortSet(RELATE4* node, const char* expr);

// Walks the rows of the tree: the master in its selected tag order, one row
// per match of each scan slave, rows whose query is false left out, sorted
// stably when there is a sort. relate4top and relate4bottom collect the rows
// afresh; relate4skip moves through them. 0, r4eof (every table at its end),
// r4bof (on the first row), relate4terminate, or an error.
int relate4top(RELATE4* node);
int relate4bottom(RELATE4* node);
int relate4skip(RELATE4* node, long n);
// Number of rows the query keeps; tables are left where they were. When a
// terminate slave stops the walk, the rows before that point.
long relate4count(RELATE4* node);

// Frees the whole tree node belongs to. With closeFiles the slave tables
// that are still open are closed too (never the top's). Safe on null.
int relate4free(RELATE4* node, int closeFiles);

DATA4* relate4data(RELATE4* node);
RELATE4* relate4master(RELATE4* node);  // null for the top
