/*
 * Shows the file-type dialog modally for the report writer's hook, writing the choice out only
 * when it is accepted.
 */
#include "report/filetype_qt.h"

#include <QApplication>

#include "forms/smalldlg_qt.h"
#include "report/rwtdialogs.h"

bool AskFileTypeDialog(int* sdf) {
  CFileTypeDlg dialog(QApplication::activeWindow());
  if (dialog.exec() != 1) return false;
  *sdf = dialog.fileType;
  return true;
}

void RegisterFileTypeDialog() { SetFileTypeQuestionHook(&AskFileTypeDialog); }
