// What the report writer lends the form framework and borrows from it,
// installed at start-up: the run log's page length and preview; the
// framework's print-or-test and "Select Line to Print" questions for the
// preview; a data form's answers for the reports printed for it.
#pragma once

#include <functional>

class QWidget;

// parent gives the window previews open in (null: windows of their own).
// A report's owner is then null or the data form (CDataForm) it prints for.
void InstallFormReportHooks(std::function<QWidget*()> parent);
