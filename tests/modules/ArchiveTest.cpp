// Zip unpacking and gzip decompression of the tools module, over archives built by the test: good ones,
// hostile entry names and damaged files.
#include <windows.h>

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "ModuleTestSupport.h"
#include "foundation/VXDllString.h"
#include "foundation/win/VXSupportInterfaces.h"

using vxtest::ScratchFolder;
using vxtest::DllText;

namespace {

// The tools module straight from the build folder (archives need no product description).
class ToolsLibrary {
public:
    // Loads the module by full path from the build folder, with LOAD_WITH_ALTERED_SEARCH_PATH so
    // its own dependencies are found beside it. It then asks the entry point for the interface at
    // kVXToolsInterfaceVersion. Any failure leaves tools_ null, so Archive() returns null and each
    // test stops at its ASSERT_NE.
    ToolsLibrary() {
        module_ = ::LoadLibraryExW((vxtest::BinFolder() + L"VXTools.dll").c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
        if (!module_) return;
        auto get = reinterpret_cast<VXGetToolsFn>(reinterpret_cast<void*>(::GetProcAddress(module_, VX_ENTRY_GET_TOOLS)));
        tools_ = get ? get(kVXToolsInterfaceVersion) : nullptr;
    }
    // The interface pointers come from the module and must not outlive it. Copying is deleted so
    // the module is freed exactly once.
    ~ToolsLibrary() {
        if (module_) ::FreeLibrary(module_);
    }
    ToolsLibrary(const ToolsLibrary&) = delete;
    ToolsLibrary& operator=(const ToolsLibrary&) = delete;
    IVXArchive* Archive() { return tools_ ? tools_->GetArchive() : nullptr; }

private:
    HMODULE module_ = nullptr;
    IVXTools* tools_ = nullptr;
};

// Compresses in one call. The output buffer is sized from deflateBound plus a margin, so a single
// deflate with Z_FINISH completes, and the result is cut to total_out. By zlib's windowBits
// convention, -MAX_WBITS gives a raw stream for zip entries and 16 + MAX_WBITS gives a gzip
// member.
std::string Deflate(const std::string& data, int windowBits) {
    z_stream z = {};
    deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&z, static_cast<uLong>(data.size())) + 32, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// Each call makes one complete gzip member, so concatenating two calls yields a two-member file.
std::string Gzip(const std::string& data) { return Deflate(data, 16 + MAX_WBITS); }

// Writes little endian, as the zip records need. Put16(s, 0x1234) appends 0x34 then 0x12, and
// Put32 writes its low half first.
void Put16(std::string* s, unsigned v) {
    s->push_back(static_cast<char>(v & 0xFF));
    s->push_back(static_cast<char>((v >> 8) & 0xFF));
}
void Put32(std::string* s, uint32_t v) {
    Put16(s, v & 0xFFFF);
    Put16(s, v >> 16);
}

struct ZipEntry {
    std::string name;  // as stored (bytes)
    std::string data;
    // 8 makes BuildZip deflate the data. Any other value stores the bytes unchanged, so method 12
    // labels plain bytes with a method the reader does not support.
    uint16_t method = 8;
    uint16_t flags = 0;
    int crcDelta = 0;          // damages the recorded checksum
    int64_t sizeDelta = 0;     // damages the recorded uncompressed size
    bool garbleData = false;   // damages the compressed bytes
};

// For each entry, writes a header, the name and the packed data, and builds a matching directory
// record that holds the same checksum and sizes plus the header's offset. The directory is then
// appended, followed by an end record with the entry count, directory size and directory offset.
// Extra fields and comments are always empty, so their lengths are zero.
std::string BuildZip(const std::vector<ZipEntry>& entries, uint32_t directoryOffsetDelta = 0) {
    std::string zip;
    std::string directory;
    for (const ZipEntry& e : entries) {
        std::string packed = e.method == 8 ? Deflate(e.data, -MAX_WBITS) : e.data;
        if (e.garbleData) {
            // Damage is applied after compression, so the recorded checksum and sizes still
            // describe the original data.
            for (size_t i = 0; i < packed.size(); i += 2) packed[i] = static_cast<char>(packed[i] ^ 0x5A);
        }
        // The delta is added after the checksum is computed and wraps modulo 2^32, so crcDelta 1
        // makes a checksum that is off by one.
        const uint32_t crc = static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(e.data.data()),
                                                         static_cast<uInt>(e.data.size())) + e.crcDelta);
        // With 5000 bytes of data, a sizeDelta of -10 records 4990 and +10 records 5010.
        const uint32_t size = static_cast<uint32_t>(static_cast<int64_t>(e.data.size()) + e.sizeDelta);
        const uint32_t offset = static_cast<uint32_t>(zip.size());
        Put32(&zip, 0x04034b50);
        Put16(&zip, 20);
        Put16(&zip, e.flags);
        Put16(&zip, e.method);
        Put16(&zip, 0);
        Put16(&zip, 0x21);
        Put32(&zip, crc);
        Put32(&zip, static_cast<uint32_t>(packed.size()));
        Put32(&zip, size);
        Put16(&zip, static_cast<unsigned>(e.name.size()));
        Put16(&zip, 0);
        zip += e.name;
        zip += packed;
        Put32(&directory, 0x02014b50);
        Put16(&directory, 20);
        Put16(&directory, 20);
        Put16(&directory, e.flags);
        Put16(&directory, e.method);
        Put16(&directory, 0);
        Put16(&directory, 0x21);
        Put32(&directory, crc);
        Put32(&directory, static_cast<uint32_t>(packed.size()));
        Put32(&directory, size);
        Put16(&directory, static_cast<unsigned>(e.name.size()));
        Put16(&directory, 0);
        Put16(&directory, 0);
        Put16(&directory, 0);
        Put16(&directory, 0);
        Put32(&directory, 0);
        Put32(&directory, offset);
        directory += e.name;
    }
    // The directory starts right after the last entry's data.
    const uint32_t directoryOffset = static_cast<uint32_t>(zip.size());
    zip += directory;
    Put32(&zip, 0x06054b50);
    Put16(&zip, 0);
    Put16(&zip, 0);
    Put16(&zip, static_cast<unsigned>(entries.size()));
    Put16(&zip, static_cast<unsigned>(entries.size()));
    Put32(&zip, static_cast<uint32_t>(directory.size()));
    // A delta of 1000 records an offset 1000 bytes past the real directory, which is beyond the
    // end of the file for a one-entry archive.
    Put32(&zip, directoryOffset + directoryOffsetDelta);
    Put16(&zip, 0);
    return zip;
}

// Repeats numbered lines, cycling the numbers 0 to 976, then cuts the text to exactly size bytes.
std::string Text(size_t size) {
    std::string s;
    for (size_t i = 0; s.size() < size; ++i) s += "line " + std::to_string(i % 977) + " of the package payload\r\n";
    s.resize(size);
    return s;
}

// Stored (0) and deflated (8) entries are mixed. Both slash kinds become folder separators, and a
// trailing slash makes a folder. The name flagged 0x0800 is expected under its UTF-8 reading and
// the unflagged one under the cp437 reading its data names. A zero-length deflated entry must
// still create a file.
TEST(Archive, UnpacksStoredAndDeflatedEntries) {
    ToolsLibrary tools;
    ASSERT_NE(tools.Archive(), nullptr);
    ScratchFolder folder(L"unzip-good");
    const std::string big = Text(300000);
    const std::vector<ZipEntry> entries = {
        {"readme.txt", "stored text", 0},
        {"Plugins/Visualizer/plugin.dll", big, 8},
        {"empty/", "", 0},
        {"Skins\\Night\\skin.xml", "<skin/>", 8},
        {"caf\xC3\xA9.txt", "utf-8 name", 0, 0x0800},
        {"\x81" "ber.txt", "cp437 name", 0},
        {"zero.bin", "", 8},
    };
    ASSERT_TRUE(vxtest::WriteBytes(folder / L"package.zip", BuildZip(entries)));
    const std::wstring target = folder / L"out\\";
    DllText error;
    // The error text is printed only when Unzip fails.
    ASSERT_TRUE(tools.Archive()->Unzip((folder / L"package.zip").c_str(), target.c_str(), &error))
        << vxtest::Utf8(error.text);
    EXPECT_EQ(vxtest::ReadBytes(target + L"readme.txt"), "stored text");
    EXPECT_EQ(vxtest::ReadBytes(target + L"Plugins\\Visualizer\\plugin.dll"), big);
    EXPECT_EQ(::GetFileAttributesW((target + L"empty").c_str()) & FILE_ATTRIBUTE_DIRECTORY,
              static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY));
    EXPECT_EQ(vxtest::ReadBytes(target + L"Skins\\Night\\skin.xml"), "<skin/>");
    EXPECT_EQ(vxtest::ReadBytes(target + L"caf\u00E9.txt"), "utf-8 name");
    EXPECT_EQ(vxtest::ReadBytes(target + L"\u00FCber.txt"), "cp437 name");
    EXPECT_TRUE(vxtest::Exists(target + L"zero.bin"));
}

// Each hostile name follows a harmless ok.txt, and the whole archive must be refused before
// anything is written. The names cover parent steps with either slash, rooted, drive and share
// paths, streams, trailing dot or space, control characters and reserved characters.
TEST(Archive, RefusesEntriesThatWouldLeaveTheTargetFolder) {
    ToolsLibrary tools;
    ASSERT_NE(tools.Archive(), nullptr);
    const char* const hostile[] = {
        "../evil.txt",      "..\\evil.txt",      "sub/../../evil.txt", "/evil.txt",          "\\evil.txt",
        "C:/evil.txt",      "C:evil.txt",        "sub/..",             "x/.../evil.txt",     "evil.txt:stream",
        "evil.txt.",        "evil /x.txt",       "a\x01" "b.txt",      "//server/share/evil.txt", "sub/\\..\\evil.txt",
        "ev<il>.txt",       "..",
    };
    for (const char* name : hostile) {
        SCOPED_TRACE(name);
        // Each name gets a fresh folder, so a file from one case cannot affect another. The target
        // sits two levels deep, so the escape paths checked below would catch one or two parent
        // steps.
        ScratchFolder folder(L"unzip-hostile");
        ASSERT_TRUE(vxtest::WriteBytes(folder / L"evil.zip", BuildZip({{"ok.txt", "fine", 0}, {name, "gotcha", 0}})));
        const std::wstring target = folder / L"deep\\out\\";
        DllText error;
        EXPECT_FALSE(tools.Archive()->Unzip((folder / L"evil.zip").c_str(), target.c_str(), &error));
        EXPECT_NE(error.text.find(L"refused"), std::wstring::npos) << vxtest::Utf8(error.text);
        EXPECT_FALSE(vxtest::Exists(target + L"ok.txt")) << "nothing is written from a refused archive";
        EXPECT_FALSE(vxtest::Exists(folder / L"evil.txt"));
        EXPECT_FALSE(vxtest::Exists(folder / L"deep\\evil.txt"));
        EXPECT_FALSE(vxtest::Exists(L"C:\\evil.txt"));
    }
}

// The cases damage either the archive's structure or one entry's contents. Case labels describe
// the real data against the recorded size: shorter records 4990 while 5000 bytes unpack, so the
// data is "longer than recorded".
TEST(Archive, FailsCleanlyOnDamagedArchives) {
    ToolsLibrary tools;
    ASSERT_NE(tools.Archive(), nullptr);
    const std::string good = BuildZip({{"a.txt", Text(5000), 8}});
    struct Case {
        const char* what;
        std::string bytes;
        const wchar_t* leftOver;  // must not exist afterwards
    };
    ZipEntry badCrc{"a.txt", Text(5000), 8};
    badCrc.crcDelta = 1;
    ZipEntry longer{"a.txt", Text(5000), 8};
    longer.sizeDelta = 10;
    ZipEntry shorter{"a.txt", Text(5000), 8};
    shorter.sizeDelta = -10;
    ZipEntry garbled{"a.txt", Text(5000), 8};
    garbled.garbleData = true;
    // Flag 0x0001 marks the entry encrypted, as its case name says.
    ZipEntry encrypted{"a.txt", "x", 0, 0x0001};
    ZipEntry bzip2{"a.txt", "x", 12};
    // A stored entry holding 3 bytes that records an uncompressed size of 4 while its compressed
    // size is 3.
    ZipEntry storedMismatch{"a.txt", "abc", 0};
    storedMismatch.sizeDelta = 1;
    const Case cases[] = {
        {"empty file", "", nullptr},
        {"not a zip", std::string(4096, 'x'), nullptr},
        {"cut short", good.substr(0, good.size() - 10), nullptr},
        {"directory beyond the end", BuildZip({{"a.txt", "x", 0}}, 1000), nullptr},
        {"checksum", BuildZip({badCrc}), L"a.txt"},
        {"longer than recorded", BuildZip({shorter}), L"a.txt"},
        {"shorter than recorded", BuildZip({longer}), L"a.txt"},
        {"garbled data", BuildZip({garbled}), L"a.txt"},
        {"encrypted", BuildZip({encrypted}), nullptr},
        {"unsupported method", BuildZip({bzip2}), nullptr},
        {"stored sizes differ", BuildZip({storedMismatch}), nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchFolder folder(L"unzip-damaged");
        ASSERT_TRUE(vxtest::WriteBytes(folder / L"bad.zip", c.bytes));
        const std::wstring target = folder / L"out\\";
        DllText error;
        EXPECT_FALSE(tools.Archive()->Unzip((folder / L"bad.zip").c_str(), target.c_str(), &error));
        EXPECT_FALSE(error.text.empty());
        // leftOver is null for cases that must fail before any entry file is created. Otherwise
        // a.txt has been started and must be deleted on failure.
        if (c.leftOver) {
            EXPECT_FALSE(vxtest::Exists(target + c.leftOver)) << "a damaged entry's file is removed";
        }
    }
    // A missing archive and null paths must also return false.
    DllText error;
    EXPECT_FALSE(tools.Archive()->Unzip(L"C:\\no\\such\\archive.zip", L"C:\\no\\such\\out\\", &error));
    EXPECT_FALSE(tools.Archive()->Unzip(nullptr, nullptr, &error));
}

// Reports cancelled on every check, so an operation that polls it stops at its first check.
class Cancel final : public IVXCancelCheck {
public:
    bool VXCALL IsCancelled() override { return true; }
};

// Each case is run both to a file and to a buffer with the same expectation. Members are joined,
// bytes after the last member are ignored, and an empty body is valid.
TEST(Archive, DecompressesGzipBodies) {
    ToolsLibrary tools;
    ASSERT_NE(tools.Archive(), nullptr);
    ScratchFolder folder(L"gunzip");
    const std::string body = Text(200000);
    const std::string packed = Gzip(body);
    struct Case {
        const char* what;
        std::string bytes;
        bool ok;
        std::string expected;
    };
    std::string badCrc = packed;
    // The gzip trailer is 8 bytes, a CRC32 then the length, so flipping a bit at size - 6 damages
    // the third byte of the stored checksum.
    badCrc[badCrc.size() - 6] = static_cast<char>(badCrc[badCrc.size() - 6] ^ 1);
    const Case cases[] = {
        {"one member", packed, true, body},
        {"two members", Gzip("first;") + Gzip("second"), true, "first;second"},
        {"trailing bytes ignored", Gzip("data") + std::string("\0\0\0\0", 4), true, "data"},
        {"empty body", Gzip(""), true, ""},
        {"truncated", packed.substr(0, packed.size() - 5), false, ""},
        {"cut in the middle", packed.substr(0, packed.size() / 2), false, ""},
        {"checksum", badCrc, false, ""},
        {"not gzip", body.substr(0, 1000), false, ""},
        {"empty file", "", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::wstring source = folder / L"body.gz";
        const std::wstring target = folder / L"body.txt";
        ASSERT_TRUE(vxtest::WriteBytes(source, c.bytes));
        EXPECT_EQ(tools.Archive()->GunzipFile(source.c_str(), target.c_str(), nullptr), c.ok);
        if (c.ok) {
            EXPECT_EQ(vxtest::ReadBytes(target), c.expected);
        } else {
            // A failure must leave no target file, not even a partial one.
            EXPECT_FALSE(vxtest::Exists(target)) << "a failed decompression leaves no partial file";
        }
        std::vector<uint8_t> buffer;
        VXDllBuffer out(buffer);
        EXPECT_EQ(tools.Archive()->GunzipToBuffer(source.c_str(), &out, nullptr), c.ok);
        if (c.ok) {
            EXPECT_EQ(std::string(buffer.begin(), buffer.end()), c.expected);
        }
        ::DeleteFileW(target.c_str());
    }
    const std::wstring source = folder / L"body.gz";
    ASSERT_TRUE(vxtest::WriteBytes(source, packed));
    Cancel cancel;
    // An always-cancelled check must stop GunzipFile and leave no c.txt behind.
    EXPECT_FALSE(tools.Archive()->GunzipFile(source.c_str(), (folder / L"c.txt").c_str(), &cancel));
    EXPECT_FALSE(vxtest::Exists(folder / L"c.txt"));
    // A target equal to the source must be refused, and the source bytes must stay intact.
    EXPECT_FALSE(tools.Archive()->GunzipFile(source.c_str(), source.c_str(), nullptr)) << "never onto its own source";
    EXPECT_EQ(vxtest::ReadBytes(source), packed);
}

}  // namespace
