// CRC-32 (the polynomial of zip, PNG and Ethernet: reflected 0xEDB88320, initial and final value
// all ones). Chainable: VXCrc32(b, nb, VXCrc32(a, na)) equals the CRC of a followed by b.
// Thread: any.
#pragma once

#include <cstddef>
#include <cstdint>

uint32_t VXCrc32(const void* data, size_t size, uint32_t crc = 0);
