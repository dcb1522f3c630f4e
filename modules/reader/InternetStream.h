// Reader streams for "http://" and "https://" URLs over WinHTTP.
//
// The stream hands the body over exactly as the server sent it: WinHTTP on some systems (Wine) never
// decodes a content encoding, so nothing is decoded here on any system and the resource loader inflates
// a gzip body itself ("ContentEncoding" tells it). Redirects are followed; "Location" answers the
// address the body finally came from.
//
// Thread: one thread drives a stream (Open, Read); Close and IsClosed may come from any other thread
// and make a blocking Open or Read return at once with a failure.
#pragma once

#include <string_view>

#include "foundation/win/VXSupportInterfaces.h"

namespace vxreader {

// True for text that names an http or https resource ("scheme://" with either scheme, any case).
bool IsInternetUrl(std::wstring_view text);

// A new stream with one reference for |url|; null when the URL is not http or https or memory ran out.
IVXReaderStream* CreateInternetStream(std::wstring_view url);

}  // namespace vxreader
