// The steps every code change of the set-up takes on its form (code
// tables, journal books, account sets): the authorisation first, then the
// change-code sub-screen, then on OK the change itself with the
// authorisation's answer.
#pragma once

#include <functional>

#include "forms/dataform_qt.h"

// change runs under a wait cursor with the authorisation's answer (1, or 2
// to log). The ISFLD parameter record is scratch: nothing of it is written.
// True when the change ran.
bool RunCodeChangeSteps(CDataForm& form, const char* subScreen, int layout, const CallbackEntry* callbacks,
                        const std::function<void(int allowed)>& change);
