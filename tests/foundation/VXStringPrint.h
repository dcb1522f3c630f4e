// Lets GoogleTest print VXString values in failure messages (as UTF-8).
#pragma once

#include <ostream>

#include "foundation/VXString.h"

inline void PrintTo(const VXString& s, std::ostream* os) { *os << '"' << s.ToUtf8() << '"'; }
