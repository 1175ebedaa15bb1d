// A form using the shell below it: allowed.
#include "shell/messages.h"
#include "engine/xbase.h"
