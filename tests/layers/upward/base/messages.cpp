// A plain service reaching the data layer above it: refused.
#include "data/qvdata.h"
#include "engine/xbase.h"
