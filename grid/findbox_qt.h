// The grids' type-to-find box: the one-line input box of the forms under
// the key column.
#pragma once

#include <string>

struct FindBoxRequest;

// Installs it as the grids' find box (at start-up).
void RegisterGridFindBox();
// What the hook runs: 1 on OK with text holding what was typed, else 2.
int RunGridFindBox(const FindBoxRequest& request, std::string* text);
