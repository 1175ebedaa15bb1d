// The Thai test print of the printer set-ups: the language folder's
// "TEST.DOC" sent through the printer's code table, or through every code
// table of the known Thai printer codes in turn, each section headed by its
// number.
#pragma once

constexpr int kMsgAskTestPrint = 45;  // asked before the test print
constexpr int kMsgCannotOpen = 313;   // %s: the test text's path

// The code tables of the every-code print, in order: 11 to 22, 40 to 43.
constexpr int kTestCodeTables[] = {11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 40, 41, 42, 43};

// Prints on the selected printer (the default when none is open): 0 done;
// -1 the printer could not be started (its failure already shown, or
// nothing to say); -2 the test text could not be opened (313 shown). The
// printer connection is closed afterwards.
int PrintThaiTest(bool everyCode);
