// The commands a module window takes from its own buttons and keys: its
// toolbar and the key tables it installed (the shared one and its own).
// Each is declared by the form as writing or not; one that is not is taken
// as writing.
#pragma once

#include <set>

class CModuleFrame;

std::set<int> FrameKeyCommands(const CModuleFrame& frame);
