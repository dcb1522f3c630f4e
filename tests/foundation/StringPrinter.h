// Lets GoogleTest print VXString values as text (UTF-8, quoted) in failure messages.
#pragma once

#include <ostream>

#include "foundation/VXString.h"

inline void PrintTo(const VXString& s, std::ostream* os) { *os << '"' << s.ToUtf8() << '"'; }
