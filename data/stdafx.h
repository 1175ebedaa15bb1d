// Common include of the generated table accessors.
#pragma once
