// String benchmarks: figures for the string library against the Windows conversion and std::wstring
// on the same data, in one run. Prints a table; exits 0. Run through scripts/bench.
//   1. decoding 50 MB of UTF-8 text into a VXString vs MultiByteToWideChar into a std::wstring
//   2. appending a million short pieces to a VXString vs a std::wstring
//   3. copying a 1 MB string (shared, so constant time) vs std::wstring's deep copy
// Arguments choose sections: decode, append, copy (default: all).
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "foundation/VXString.h"
#include "foundation/VXTextEncoding.h"

namespace {

volatile size_t g_sink;  // keeps results alive so nothing measured is optimised away

using Clock = std::chrono::steady_clock;

// Best of |rounds| runs of |work|, in milliseconds.
template <class Work>
double BestMs(int rounds, Work work) {
    double best = 1e300;
    for (int r = 0; r < rounds; ++r) {
        const auto start = Clock::now();
        work();
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        best = std::min(best, ms);
    }
    return best;
}

// Text that looks like a settings or library file: mostly ASCII, with accented names now and then.
std::string MakeUtf8(size_t size, bool asciiOnly) {
    static const char* const kWords[] = {"Playvane", "media", "library", "album", "track", "artist", "Sonarel",
                                         "settings", "value", "path", "C:\\Music\\", "=", "1", "42"};
    static const char* const kAccented[] = {"Beyonc\xC3\xA9", "Mot\xC3\xB6rhead", "\xE2\x82\xAC" "9,99",
                                            "\xD0\x9C\xD1\x83\xD0\xB7\xD1\x8B\xD0\xBA\xD0\xB0", "\xE9\x9F\xB3\xE6\xA5\xBD"};
    std::string text;
    text.reserve(size + 64);
    unsigned n = 1;
    while (text.size() < size) {
        n = n * 1103515245u + 12345u;
        if (!asciiOnly && (n >> 16) % 9 == 0) {
            text += kAccented[(n >> 8) % 5];
        } else {
            text += kWords[(n >> 8) % 14];
        }
        text += ((n >> 20) % 12 == 0) ? "\r\n" : " ";
    }
    text.resize(size);
    // Do not end inside a multi-byte sequence.
    while (!text.empty() && (static_cast<unsigned char>(text.back()) & 0x80)) text.pop_back();
    return text;
}

void DecodeBenchmark(const char* label, const std::string& utf8) {
    const int size = static_cast<int>(utf8.size());
    size_t vxLength = 0;
    size_t winLength = 0;
    std::vector<char16_t> ready(utf8.size());
    std::fill(ready.begin(), ready.end(), u'\0');
    // The contenders take turns, so that whatever the machine does meanwhile hits them alike.
    double vx = 1e300, detect = 1e300, win = 1e300, vxReady = 1e300, winReady = 1e300;
    for (int round = 0; round < 7; ++round) {
        vx = std::min(vx, BestMs(1, [&] {
            const VXString s = VXTextFromBytes(utf8.data(), utf8.size(), kVXEncodingUtf8);
            vxLength = static_cast<size_t>(s.Length());
            g_sink = g_sink + vxLength;
        }));
        win = std::min(win, BestMs(1, [&] {
            std::wstring w;
            w.resize(static_cast<size_t>(size));
            const int n = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, w.data(), size);
            w.resize(n > 0 ? static_cast<size_t>(n) : 0);
            winLength = w.size();
            g_sink = g_sink + winLength;
        }));
        detect = std::min(detect, BestMs(1, [&] {
            const VXString s = VXTextFromBytes(utf8.data(), utf8.size(), kVXEncodingDetect);
            g_sink = g_sink + static_cast<size_t>(s.Length());
        }));
        // The conversions alone, into a buffer whose pages are already in memory: fresh memory costs
        // a page fault per 4 KB under Wine, which can dwarf the conversion itself.
        vxReady = std::min(vxReady, BestMs(1, [&] {
            g_sink = g_sink + VXUtf8ToUtf16(utf8.data(), utf8.size(), ready.data());
        }));
        winReady = std::min(winReady, BestMs(1, [&] {
            g_sink = g_sink + static_cast<size_t>(::MultiByteToWideChar(
                                  CP_UTF8, 0, utf8.data(), size, reinterpret_cast<wchar_t*>(ready.data()), size));
        }));
    }
    const double mb = utf8.size() / 1048576.0;
    std::printf("decode %s, %.1f MB, into a new string:\n"
                "    VXTextFromBytes (UTF-8)     %7.1f ms %6.0f MB/s\n"
                "    VXTextFromBytes (detect)    %7.1f ms %6.0f MB/s\n"
                "    MultiByteToWideChar+wstring %7.1f ms %6.0f MB/s   ratio VX/Windows %.2f%s\n",
                label, mb, vx, mb / vx * 1000, detect, mb / detect * 1000, win, mb / win * 1000, vx / win,
                vxLength == winLength ? "" : "  LENGTHS DIFFER");
    std::printf("  conversion alone, into a ready buffer:\n"
                "    VXUtf8ToUtf16               %7.1f ms %6.0f MB/s\n"
                "    MultiByteToWideChar         %7.1f ms %6.0f MB/s   ratio VX/Windows %.2f\n",
                vxReady, mb / vxReady * 1000, winReady, mb / winReady * 1000, vxReady / winReady);
}

void AppendBenchmark() {
    static const char16_t* const kPieces[] = {u"a", u"bc", u"def", u"ghij", u"klmno", u"pqrstu", u"\\", u"; "};
    std::u16string_view pieces[8];
    std::wstring_view widePieces[8];
    for (int i = 0; i < 8; ++i) {
        pieces[i] = kPieces[i];
        widePieces[i] = std::wstring_view(reinterpret_cast<const wchar_t*>(kPieces[i]), pieces[i].size());
    }
    constexpr int kCount = 1000000;
    const double vx = BestMs(5, [&] {
        VXString s;
        for (int i = 0; i < kCount; ++i) s.Append(pieces[i & 7]);
        g_sink = g_sink + static_cast<size_t>(s.Length());
    });
    const double vxChar = BestMs(5, [&] {
        VXString s;
        for (int i = 0; i < kCount; ++i) s += static_cast<char16_t>(u'a' + (i & 15));
        g_sink = g_sink + static_cast<size_t>(s.Length());
    });
    const double std = BestMs(5, [&] {
        std::wstring s;
        for (int i = 0; i < kCount; ++i) s.append(widePieces[i & 7]);
        g_sink = g_sink + s.size();
    });
    const double stdChar = BestMs(5, [&] {
        std::wstring s;
        for (int i = 0; i < kCount; ++i) s += static_cast<wchar_t>(L'a' + (i & 15));
        g_sink = g_sink + s.size();
    });
    std::printf("append 1,000,000 pieces     VXString %7.2f ms  std::wstring %7.2f ms  ratio %.2f\n", vx, std, vx / std);
    std::printf("append 1,000,000 characters VXString %7.2f ms  std::wstring %7.2f ms  ratio %.2f\n", vxChar, stdChar,
                vxChar / stdChar);
}

void CopyBenchmark() {
    constexpr int kCopies = 100000;
    for (int length : {1024, 1048576}) {
        const VXString source(length / 2, u'x');  // length bytes of characters
        const std::wstring wideSource(static_cast<size_t>(length / 2), L'x');
        const double vx = BestMs(5, [&] {
            for (int i = 0; i < kCopies; ++i) {
                VXString copy(source);
                g_sink = g_sink + static_cast<size_t>(copy.Length());
            }
        });
        const int stdCopies = length > 4096 ? 1000 : kCopies;
        const double std = BestMs(3, [&] {
            for (int i = 0; i < stdCopies; ++i) {
                std::wstring copy(wideSource);
                g_sink = g_sink + copy.size();
            }
        });
        std::printf("copy a %7d-byte string     VXString %8.1f ns per copy  std::wstring %10.1f ns per copy\n", length,
                    vx * 1e6 / kCopies, std * 1e6 / stdCopies);
    }
}

}  // namespace

// Arguments choose sections ("decode", "append", "copy"); none runs them all.
int main(int argc, char** argv) {
    auto wanted = [&](const char* section) {
        if (argc < 2) return true;
        for (int i = 1; i < argc; ++i) {
            if (std::string(argv[i]) == section) return true;
        }
        return false;
    };
    std::printf("String benchmarks (best of several runs each)\n");
    if (wanted("decode")) {
        const std::string mixed = MakeUtf8(50u << 20, false);
        const std::string ascii = MakeUtf8(50u << 20, true);
        DecodeBenchmark("mixed text", mixed);
        DecodeBenchmark("ASCII text", ascii);
    }
    if (wanted("append")) AppendBenchmark();
    if (wanted("copy")) CopyBenchmark();
    return 0;
}
