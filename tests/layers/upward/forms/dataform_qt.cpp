// A form using the shell below it: allowed.
#include "base/messages.h"
#include "engine/xbase.h"
