// A shell window reaching a form directly: what the layering check refuses.
#include "base/messages.h"
#include "forms/dataform_qt.h"
