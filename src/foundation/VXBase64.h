// Base64 (RFC 4648, standard alphabet, "=" padding) as the system writes it into settings and XML.
// Thread: any.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "foundation/VXString.h"

// Encodes |size| bytes; a single line feed follows every 64 output characters, none at the end.
// Data too large for a string fails as out of memory (std::bad_alloc).
VXString VXBase64Encode(const void* data, size_t size);

// Decodes |text|. Carriage returns and line feeds are skipped; "=" at the end marks padding and
// shortens the result (the bytes are those of the digits before it); any other character outside the
// alphabet, and "=" inside the text, count as the digit 0. Never fails: malformed text gives the
// bytes its digits spell.
std::vector<uint8_t> VXBase64Decode(std::u16string_view text);
