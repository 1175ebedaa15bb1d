// A shell window reaching a form directly: what the layering check refuses.
#include "forms/dataform_qt.h"
#include "shell/messages.h"
