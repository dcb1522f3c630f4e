// Prints figures for the XML document: parse-and-index throughput on a generated document of many
// small elements with attributes, against the Windows XmlLite pull reader reading every node (Windows
// build) or pugixml (host build, when it is installed), and the cost of lookups on the index.
// Usage: xml_bench [megabytes [rounds]]   (default 20 MB, 7 rounds)
#include <algorithm>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "foundation/VXTextEncoding.h"
#include "foundation/VXXMLDocument.h"

#if defined(_WIN32)
#include <windows.h>
#include <shlwapi.h>
#include <xmllite.h>

#include "foundation/win/ScopedHandle.h"
#endif

#if defined(VX_BENCH_PUGIXML)
#include <pugixml.hpp>
#endif

namespace {

// CPU time of this thread, in seconds: the machines these figures come from are shared, and wall
// time there measures the neighbours as much as the code.
double ThreadSeconds() {
#if defined(_WIN32)
    FILETIME created, exited, kernel, user;
    ::GetThreadTimes(::GetCurrentThread(), &created, &exited, &kernel, &user);
    auto ticks = [](const FILETIME& t) { return (static_cast<uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime; };
    return (ticks(kernel) + ticks(user)) / 1e7;
#else
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec + now.tv_nsec / 1e9;
#endif
}

// Best of |rounds| runs of |work|, in seconds of CPU time.
template <class Work>
double Best(int rounds, Work&& work) {
    double best = 1e30;
    for (int i = 0; i < rounds; ++i) {
        const double start = ThreadSeconds();
        work();
        best = std::min(best, ThreadSeconds() - start);
    }
    return best;
}

// A media library: many small elements with a few attributes each, some text with entities, some
// non-ASCII names. Deterministic, so every run and every build parses the same bytes.
std::string MakeDocument(size_t bytes, int& tracks) {
    static const char* const kKinds[] = {"Audio", "Video", "Image", "Playlist"};
    static const char* const kWords[] = {"Winter", "Caf\xC3\xA9", "Night", "\xC3\x9C\x62\x65r", "River", "Light",
                                         "\xE6\x97\xA5\xE6\x9C\xAC", "Song", "Blue", "Echo", "Stone", "Rain"};
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<Library version=\"22\">\r\n";
    out.reserve(bytes + 1024);
    uint32_t seed = 12345;
    auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 8; };
    char line[512];
    tracks = 0;
    while (out.size() < bytes) {
        // One draw per statement: the order of evaluation of function arguments differs between
        // compilers, and every build must generate the same bytes.
        const char* a = kWords[next() % 12];
        const char* b = kWords[next() % 12];
        const char* kind = kKinds[next() % 4];
        const unsigned rating = next() % 6;
        const unsigned day = next() % 28 + 1;
        const unsigned size = next() % 9000000 + 100000;
        std::snprintf(line, sizeof line,
                      "  <Track id=\"%d\" kind=\"%s\" rating=\"%u\" added=\"2024-01-%02u\">\r\n"
                      "    <Title>%s %s</Title>\r\n"
                      "    <Artist>%s &amp; the %s</Artist>\r\n"
                      "    <File path=\"C:\\Music\\%s\\%s %d.mp3\" size=\"%u\"/>\r\n"
                      "  </Track>\r\n",
                      tracks, kind, rating, day, a, b, b, a, a, b, tracks, size);
        out += line;
        ++tracks;
    }
    out += "</Library>\r\n";
    return out;
}

void Report(const char* what, double seconds, size_t bytes) {
    std::printf("  %-52s %8.1f ms %8.1f MB/s\n", what, seconds * 1000, bytes / seconds / 1e6);
}

#if defined(_WIN32)
// XmlLite, loaded at run time (MinGW has no import library for it). Reads every node; with
// |attributes| also steps through every attribute, as a reader that wants them must.
struct XmlLite {
    using CreateFn = HRESULT(WINAPI*)(REFIID, void**, IMalloc*);
    ScopedModule module{::LoadLibraryW(L"xmllite.dll")};
    CreateFn create = nullptr;
    mutable bool failureShown = false;

    XmlLite() {
        if (module) create = reinterpret_cast<CreateFn>(reinterpret_cast<void*>(::GetProcAddress(module.get(), "CreateXmlReader")));
    }

    // Returns the number of element nodes read, or -1 on failure.
    long Read(const std::string& bytes, bool attributes) const {
        IStream* stream = ::SHCreateMemStream(reinterpret_cast<const BYTE*>(bytes.data()), static_cast<UINT>(bytes.size()));
        IXmlReader* reader = nullptr;
        long elements = -1;
        if (stream && SUCCEEDED(create(__uuidof(IXmlReader), reinterpret_cast<void**>(&reader), nullptr)) &&
            SUCCEEDED(reader->SetInput(stream))) {
            elements = 0;
            XmlNodeType type;
            HRESULT hr;
            while ((hr = reader->Read(&type)) == S_OK) {
                if (type != XmlNodeType_Element) continue;
                ++elements;
                if (attributes) {
                    for (HRESULT a = reader->MoveToFirstAttribute(); a == S_OK; a = reader->MoveToNextAttribute()) {
                        const WCHAR* value = nullptr;
                        reader->GetValue(&value, nullptr);
                    }
                }
            }
            if (FAILED(hr)) {
                UINT line = 0, column = 0;
                reader->GetLineNumber(&line);
                reader->GetLinePosition(&column);
                if (!failureShown) {
                    std::printf("  XmlLite failed with 0x%08lx at line %u, column %u after %ld elements\n",
                                static_cast<unsigned long>(hr), line, column, elements);
                }
                failureShown = true;
                elements = -1;
            }
        }
        if (reader) reader->Release();
        if (stream) stream->Release();
        return elements;
    }
};
#endif

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::string(argv[1]) == "--write") {  // the generated document, for inspection
        int tracks = 0;
        const std::string bytes = MakeDocument(static_cast<size_t>((argc > 2 ? std::atof(argv[2]) : 20) * 1e6), tracks);
        std::fwrite(bytes.data(), 1, bytes.size(), stdout);
        return 0;
    }
    const double megabytes = argc > 1 ? std::atof(argv[1]) : 20;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 7;
    int tracks = 0;
    const std::string bytes = MakeDocument(static_cast<size_t>(megabytes * 1e6), tracks);
    const VXString text = VXTextFromBytes(bytes.data(), bytes.size(), 2);
    std::printf("XML document: %.1f MB of UTF-8 (%d characters), %d tracks, %d elements; best of %d runs in CPU time\n"
                "of this thread; MB/s are of the UTF-8 bytes\n",
                bytes.size() / 1e6, text.Length(), tracks, tracks * 4 + 1, rounds);

    std::printf("Parse and index\n");
    VXXMLDocument doc;
    bool wellFormed = false;
    Report("VXXMLDocument::LoadFromBytes (UTF-8 to index)",
           Best(rounds, [&] { wellFormed = doc.LoadFromBytes(bytes.data(), bytes.size()); }), bytes.size());
    if (!wellFormed || doc.ElementCount() != tracks * 4 + 2) {
        std::printf("  unexpected result: well formed %d, %d records\n", wellFormed, doc.ElementCount());
        return 1;
    }
    Report("  of which UTF-8 decoding (VXTextFromBytes)",
           Best(rounds, [&] { VXTextFromBytes(bytes.data(), bytes.size(), 2); }), bytes.size());
    Report("VXXMLDocument::SetText (UTF-16 text to index)", Best(rounds, [&] { doc.SetText(text); }), bytes.size());

#if defined(_WIN32)
    XmlLite lite;
    if (!lite.create) {
        std::printf("  XmlLite not available\n");
    } else {
        // The same document as UTF-16 with its byte-order mark: XmlLite's own character width, and the
        // form to compare with SetText.
        std::string utf16 = VXTextToBytes(text.View(), 3, true);
        struct Input {
            const char* what;
            const std::string* bytes;
            bool attributes;
        };
        const Input inputs[] = {
            {"XmlLite reader, UTF-8, every node", &bytes, false},
            {"XmlLite reader, UTF-8, every node and attribute", &bytes, true},
            {"XmlLite reader, UTF-16, every node", &utf16, false},
            {"XmlLite reader, UTF-16, every node and attribute", &utf16, true},
        };
        for (const Input& input : inputs) {
            long elements = 0;
            lite.failureShown = false;
            const double seconds = Best(rounds, [&] { elements = lite.Read(*input.bytes, input.attributes); });
            if (elements == tracks * 4 + 1) {
                Report(input.what, seconds, bytes.size());
            } else {
                std::printf("  %-52s failed (%ld elements read)\n", input.what, elements);
            }
        }
    }
#endif
#if defined(VX_BENCH_PUGIXML)
    {
        size_t nodes = 0;
        auto load = [&](unsigned options) {
            pugi::xml_document pugi;
            pugi::xml_parse_result result = pugi.load_buffer(bytes.data(), bytes.size(), options, pugi::encoding_utf8);
            nodes += result ? 1 : 0;
        };
        Report("pugixml load_buffer, default options", Best(rounds, [&] { load(pugi::parse_default); }), bytes.size());
        Report("pugixml load_buffer, minimal options", Best(rounds, [&] { load(pugi::parse_minimal); }), bytes.size());
        if (nodes != static_cast<size_t>(2 * rounds)) std::printf("  pugixml failed to parse\n");
    }
#else
    std::printf("  (pugixml comparison: host build with libpugixml-dev)\n");
#endif

    std::printf("Lookups on the index\n");
    doc.SetText(text);
    long checksum = 0;
    double walk = Best(rounds, [&] {
        VXXMLDocument& d = doc;
        d.FindElement(u"/Library");
        d.EnterElement();
        while (d.FindElement(u"Track")) {
            checksum += d.GetAttribute(u"id").Length();
            checksum += d.GetChildText(u"Title").Length();
        }
        d.LeaveElement();
    });
    std::printf("  %-52s %8.1f ms %8.2f M tracks/s\n", "walk: every Track, its id and its Title", walk * 1000,
                tracks / walk / 1e6);

    // A path to the first track costs the same on a document of any size: lookups follow the index
    // and read only the names they compare, never the text in between.
    const int kLookups = 2000000;  // enough CPU time to measure on a coarse clock
    VXXMLDocument small(u"<Library><Track id='0'><Title>x</Title></Track></Library>");
    auto perLookup = [&](VXXMLDocument& d, const char16_t* path) {
        return Best(rounds, [&] {
                   for (int i = 0; i < kLookups; ++i) checksum += d.GetTextAtPath(path).Length();
               }) / kLookups;
    };
    std::printf("  %-52s %8.3f us\n", "\"/*/Track/Title\" on the large document", perLookup(doc, u"/*/Track/Title") * 1e6);
    std::printf("  %-52s %8.3f us\n", "\"/*/Track/Title\" on a 60-character document",
                perLookup(small, u"/*/Track/Title") * 1e6);
    const VXString lastPath = VXString::Formatted(u"/*/Track[%d]/Title", tracks);
    const int kLastLookups = 50;
    const double last = Best(rounds, [&] {
                            for (int i = 0; i < kLastLookups; ++i) checksum += doc.GetTextAtPath(lastPath.View()).Length();
                        }) / kLastLookups;
    std::printf("  %-52s %8.3f ms (%.1f ns per sibling)\n", "\"/*/Track[n]/Title\", n = the last track", last * 1000,
                last / tracks * 1e9);

    // Writing: a property list built item by item (each an AppendElement and a SetAttribute).
    std::printf("Writing (a list of n items, each appended and named)\n");
    double build[2] = {};
    for (int k = 0; k < 2; ++k) {
        const int n = k == 0 ? 50000 : 500000;
        build[k] = Best(3, [&] {
            VXXMLDocument list;
            for (int i = 0; i < n; ++i) {
                list.AppendElement(u"Item", u"C:\\Program Files\\Vexton\\Sonarel 22\\");
                list.SetAttribute(u"Name", u"Install Path");
            }
            checksum += list.Text().Length();
        });
    }
    std::printf("  %-52s %8.2f us %8.2f us per item\n", "n = 50,000 and 500,000", build[0] / 50000 * 1e6,
                build[1] / 500000 * 1e6);

    // Hostile input: time grows with the size of the input, never with its square.
    std::printf("Hostile input (each at n and 10 n: linear time gives a ratio near 10)\n");
    auto repeat = [](std::u16string_view piece, int count) {
        std::u16string out;
        out.reserve(piece.size() * count);
        for (int i = 0; i < count; ++i) out += piece;
        return VXString(out);
    };
    struct Hostile {
        const char* what;
        VXString (*make)(int n, decltype(repeat)& repeat);
    };
    const Hostile hostile[] = {
        {"nested start tags, never closed", [](int n, decltype(repeat)& r) { return r(u"<a>", n); }},
        {"nested start tags, then stray end tags",
         [](int n, decltype(repeat)& r) { return r(u"<a>", n) + r(u"</b>", n) + r(u"</a>", n); }},
        {"alternating tags, each end tag skipping one",
         [](int n, decltype(repeat)& r) { return r(u"<x><y>", n / 2) + r(u"</x>", n / 2); }},
        {"one attribute of n characters",
         [](int n, decltype(repeat)&) { return u"<r a='" + VXString(n, u'v') + u"'/>"; }},
    };
    for (const Hostile& h : hostile) {
        double seconds[2] = {};
        for (int k = 0; k < 2; ++k) {
            const int n = k == 0 ? 100000 : 1000000;
            const VXString input = h.make(h.what[0] == 'o' ? n * 100 : n, repeat);
            seconds[k] = Best(3, [&] { doc.SetText(input); });
        }
        // Some clocks (Wine's thread times) tick in 10 ms: a ratio from less than a few ticks says nothing.
        if (seconds[0] >= 0.02) {
            std::printf("  %-52s %8.1f ms %8.1f ms  ratio %.1f\n", h.what, seconds[0] * 1000, seconds[1] * 1000,
                        seconds[1] / seconds[0]);
        } else {
            std::printf("  %-52s %8.1f ms %8.1f ms\n", h.what, seconds[0] * 1000, seconds[1] * 1000);
        }
    }
    std::printf("  (n = 100,000 and 1,000,000; the attribute: 10 and 100 million characters)\n");
    std::printf("  (checksum %ld)\n", checksum);
    return 0;
}
