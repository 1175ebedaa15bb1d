// Printing of the purchase document forms: the kinds' print menus and the
// keys that stand for their forms, with the print count, approval and
// re-print rules of the document type.
#include "payables/apdocform_qt.h"
#include "payables/apprint.h"

void CApDocForm::OnPrintCommand(int command) {
  PrintShownDocument(ApPrintCommandFor(kind_, command), kApPrintCallbacks,
                     {outputKey_, ApPrintFormCount(kind_), &printForm_, ApTestFormCommand(kind_)});
}
