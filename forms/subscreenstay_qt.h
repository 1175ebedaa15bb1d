// A sub-screen whose OK routine leaves it open: called by the routine, the
// dialog stays after it with OK disabled (the routine runs once), and
// Cancel then leaves. A stop the user confirmed during the routine still
// ends the dialog.
#pragma once

class CDataDlg;

void KeepSubScreenOpen(CDataDlg& dialog);
