// Names and texts of the product's shell registration: class names, backup value names, the checks
// that keep texts from a catalogue or the product information from reaching places where they could
// do harm (a key path, a command line), and command-line quoting.
//
// Platform-free. Thread: any. Failures: the checks answer false; nothing throws but allocation.
#pragma once

#include <string_view>

#include "foundation/VXString.h"
#include "foundation/VXStringArray.h"

// The stem of every class this product registers: the product name with every blank removed, ".",
// then the version text ("Sonarel" and "22.0.0.0" give "Sonarel.22.0.0.0").
VXString ShellProductWithVersion(std::u16string_view productName, std::u16string_view version);

// |extension| with "." in front when it has none; an empty text stays empty.
VXString ShellDotExtension(std::u16string_view extension);
// |extension| without its leading "."s.
std::u16string_view ShellBareExtension(std::u16string_view extension);

// Class suffix for an extension (compared without regard to case, with or without the dot):
// ".Playlist" for ".mpl", ".Pack" for ".wsz", ".Subscribe" for the feed and subscription extensions,
// ".Mime" for the product's own document extension, ".File" for anything else.
std::u16string_view ShellClassSuffix(std::u16string_view extension, std::u16string_view ownExtension);
// |productWithVersion| + ShellClassSuffix.
VXString ShellClassForExtension(std::u16string_view extension, std::u16string_view productWithVersion,
                                std::u16string_view ownExtension);

// True when |className| is one of this product's classes: the text less its last "." and what follows
// equals |productWithVersion| without regard to case.
bool ShellIsProductClass(std::u16string_view className, std::u16string_view productWithVersion);

// Name of the value that keeps the earlier content of value |valueName| (empty: the default value):
// productWithVersion + "." + valueName + ".BAK" ("Default.BAK" for the default value), with every
// blank removed from the whole name.
VXString ShellBackupValueName(std::u16string_view productWithVersion, std::u16string_view valueName);

// Checks for texts that become part of a registry key path. A key path segment must be usable as one
// key name: not empty, no backslash, no control character, no double quote.
bool ShellIsSafeKeyName(std::u16string_view name);
// A file extension as a catalogue or the product gives it (with or without the dot): a safe key name
// that, less its dot, is not empty and holds no blank, "/", "*", "?", "<", ">", "|" or ":".
bool ShellIsValidExtension(std::u16string_view extension);
// A MIME type: "type/subtype" with at least one character before the "/", and a safe key name.
bool ShellIsValidMimeType(std::u16string_view mimeType);
// A URL scheme: a letter, then letters, digits, "+", "-" or "." (RFC 3986).
bool ShellIsValidUrlScheme(std::u16string_view scheme);
// The protocol part of a URL protocol text: everything before "://" when it holds one, else the text.
VXString ShellUrlProtocolName(std::u16string_view text);

// |text| with double quotes and control characters removed. Windows paths never hold either, so a
// real path is unchanged; a text that did hold one can no longer close the quotes around it in a
// command line and add arguments of its own.
VXString ShellSafePath(std::u16string_view text);

// |mimeType| widened to its major type: everything after the first "/" becomes "*" ("audio/mpeg"
// gives "audio/*"); a type without "/" gets "/*" appended.
VXString ShellWidenMimeType(std::u16string_view mimeType);

// The disc types a catalogue can list beside file extensions ("cdaudiodisc", "dvdvideodisc",
// "bluraydisc", without regard to case), and the class under which Windows keeps each one's play verb
// ("AudioCD", "DVD", "Bluray"). Empty for anything else. Disc types are never registered as extensions.
std::u16string_view ShellDiscClassKey(std::u16string_view type);
inline bool ShellIsDiscType(std::u16string_view type) { return !ShellDiscClassKey(type).empty(); }

// Splits a ";" list, trimming white space around each entry and dropping empty entries.
VXStringArray ShellSplitList(std::u16string_view text);
