// The rights a module window works with, read by the one rule the menu's
// book entries read them by, and the authorisations of the rules that only
// a level-9 user or a supervisor passes, logged.
#pragma once

struct CQVData;
struct ModuleRecord;

// The eight right bytes a window of the module works with for the logged-in
// user and the book (a document prefix; null or empty for none): his rights
// record (or his group's) for the module when there is one, else the module
// record's run-time rights. The journal's two commands read the books'
// common key. True when a rights record decided.
bool ModuleWindowRights(const ModuleRecord& row, const char* book, char* rights);
// The rights of the window the command opens: ModuleWindowRights of its
// module record; a command without one gives what the reading rule gives
// for the whole system's code.
void CommandWindowRights(unsigned command, const char* book, char* rights);

// AuthorizeDelete for a removal that is logged whenever it is allowed (a
// payment line whose cheque is missing): the event is written with key
// (trailing blanks cut) once the right is granted. The right, or -1.
int AuthorizeDeleteLogged(CQVData* db, int level, int event, const char* key);
