// The data layer reaching the shell above it: refused.
#include "shell/rights.h"
#include "base/messages.h"
