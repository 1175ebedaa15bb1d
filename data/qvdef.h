// What the generated table accessors need: the engine and the database object.
#pragma once

#include "data/qvdata.h"
