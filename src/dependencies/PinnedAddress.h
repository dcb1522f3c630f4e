// The download address of a dependency's setup program together with the SHA-256 it must have.
//
// The product information gives the address as one text: the URL, then "#sha256=" and the 64
// hexadecimal digits of the file's SHA-256 (as "https://host/path/setup.exe#sha256=4f0c...").
// A setup program is started with administrator rights, so a downloaded one runs only when its bytes
// match the value that travelled with its address; an address without a valid pin downloads nothing.
// The part after "#" is a fragment: it is never sent to the server.
//
// Platform-free. Thread: any.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "foundation/VXString.h"

using CSha256 = std::array<uint8_t, 32>;

struct CPinnedAddress {
    VXString url;          // what is requested (no fragment), white space trimmed
    CSha256 sha256{};      // valid only when |pinned|
    bool pinned = false;
};

// Splits |text|. The URL is everything before the first "#" (trimmed). |pinned| is true only when the
// fragment is exactly "sha256=" (name without regard to case) followed by 64 hexadecimal digits (either
// case) and nothing else but trailing white space. An empty text gives an empty URL.
CPinnedAddress ParsePinnedAddress(std::u16string_view text);

// Lower-case hexadecimal text of |digest| (64 characters).
VXString Sha256Text(const CSha256& digest);

// The file name a download is stored under: |name|'s stem, "-", |random| as 16 lower-case hexadecimal
// digits, then |name|'s extension (from its last "."), so the program keeps its type while the name
// cannot be guessed before it is created. Path separators, ":" and characters below U+0020 in |name|
// become "_", so the result always names a file directly inside the download folder.
VXString DownloadFileName(std::u16string_view name, uint64_t random);
