// Relation trees over tables of one engine.
#include "engine/internal.h"

// The relation layer proper comes with the index layer; until then a handle
// can carry no relation, and freeing none is a no-op.
int relate4free(RELATE4* top, int) { return top == nullptr ? 0 : -1; }
