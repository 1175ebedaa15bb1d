// What the report writer lends the form framework, installed at start-up:
// the run log's page length and preview, and the framework's print-or-test
// question for the preview.
#pragma once

#include <functional>

class QWidget;

// parent gives the window previews open in (null: windows of their own).
void InstallFormReportHooks(std::function<QWidget*()> parent);
