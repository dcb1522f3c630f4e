// The resource loader against the loopback fault server (tools/with-fault-server): one path per
// transport fault, checked on the bytes or files that result, the loader's answers and the requests
// the server logged.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "dependencies/win/CFileLoader.h"
#include "foundation/win/VXFileSystem.h"
#include "foundation/win/VXSupportModules.h"
#include "support/TestFiles.h"

namespace {

std::string Env(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// Adds the server's base address in front of |path|; the path's query part serves as the tag for
// Requests.
VXString Url(const std::string& path) { return VXString::FromUtf8(Env("VX_FAULT_SERVER") + path); }

// Bytes depend only on the absolute offset, so any slice can be compared on its own: offset 0
// gives (0 * 131 + 7) % 256 = 7, and offset 1 gives 138. The bodies the server sends are compared
// against Pattern(0, n).
std::string Pattern(size_t start, size_t n) {
    static const size_t kPeriod = 65521;
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((((start + i) % kPeriod) * 131 + 7) % 256);
    return s;
}

std::string Bytes(const std::vector<uint8_t>& v) { return std::string(v.begin(), v.end()); }

std::string ReadFileBytes(const std::wstring& path) {
    std::ifstream in(std::filesystem::path(path), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFileBytes(const std::wstring& path, const std::string& bytes) {
    // trunc makes the file hold exactly |bytes|, whatever it held before.
    std::ofstream out(std::filesystem::path(path), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The server's log lines whose path contains |tag|.
std::vector<std::string> Requests(const std::string& tag) {
    std::vector<std::string> lines;
    std::ifstream in(std::filesystem::path(VXString::FromUtf8(Env("VX_FAULT_SERVER_LOG")).wc_str()));
    std::string line;
    while (std::getline(in, line))
        if (line.find(tag) != std::string::npos) lines.push_back(line);
    return lines;
}

std::wstring W(const VXString& s) { return std::wstring(s.wc_str()); }

class Environment : public ::testing::Environment {
public:
    void SetUp() override {
        ASSERT_FALSE(Env("VX_FAULT_SERVER").empty()) << "run through tools/with-fault-server";
        VXSupportLoadSettings settings;
        settings.moduleFolder = VXString(TestProgramFolder().c_str());
        settings.instance = ::GetModuleHandleW(nullptr);
        settings.silent = true;
        ASSERT_TRUE(VXSupportModules::Get().Load(settings));
    }
    void TearDown() override { VXSupportModules::Get().Unload(); }
};
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new Environment);

class FileLoaderTest : public ::testing::Test {
protected:
    // Each test gets its own scratch folder for targets and their siblings.
    FileLoaderTest() : folder_(L"vx-loader") {}
    std::wstring Path(const wchar_t* name) const { return folder_.Path() + name; }
    ScratchFolder folder_;
};

struct MemoryCase {
    const char* name;
    std::string path;
    int64_t maximum;
    bool failWhenLarger;
    bool ok;
    std::string body;
    const char* status;
};

TEST_F(FileLoaderTest, IntoMemoryOverEveryFault) {
    // The buffer starts as {1, 2, 3}, so every failed case also checks that the loader clears it.
    // With a maximum of 4000, a 10000-byte body is cut to 4000 and succeeds unless failWhenLarger
    // is set; the 64 MiB bomb fails at 1 MiB even without failWhenLarger.
    const MemoryCase cases[] = {
        {"plain", "/plain/70000?m=plain", -1, false, true, Pattern(0, 70000), "200"},
        {"gzip", "/gzip/300000?m=gzip", -1, false, true, Pattern(0, 300000), "200"},
        {"chunked", "/chunked/50000?m=chunked", -1, false, true, Pattern(0, 50000), "200"},
        {"no length", "/nolength/40000?m=nolength", -1, false, true, Pattern(0, 40000), "200"},
        {"redirect", "/redirect/plain/500?m=redirect", -1, false, true, Pattern(0, 500), "200"},
        {"not found", "/notfound?m=404", -1, false, false, "", "404"},
        {"dropped mid-body", "/drop/200000?m=drop", -1, false, false, "", "200"},
        {"false gzip", "/falsegzip/5000?m=falsegzip", -1, false, false, "", "200"},
        {"cut at the maximum", "/plain/10000?m=cut", 4000, false, true, Pattern(0, 4000), "200"},
        {"larger than the maximum", "/plain/10000?m=larger", 4000, true, false, "", "200"},
        {"gzip bomb", "/bomb/67108864?m=bomb", 1048576, false, false, "", "200"},
    };
    for (const MemoryCase& c : cases) {
        SCOPED_TRACE(c.name);
        CFileLoader loader;
        loader.maximumBytes = c.maximum;
        loader.failWhenLarger = c.failWhenLarger;
        std::vector<uint8_t> buffer{1, 2, 3};
        EXPECT_EQ(loader.LoadToBuffer(Url(c.path), buffer), c.ok);
        EXPECT_TRUE(Bytes(buffer) == c.body) << buffer.size() << " bytes";
        EXPECT_EQ(loader.StatusCode().ToUtf8(), c.status);
        // After each answer the loader must no longer report itself busy, whether the load failed
        // or not.
        EXPECT_FALSE(loader.IsBusy());
    }
    // Every request advertised gzip.
    const auto requests = Requests("?m=");
    // At least one logged request per case; the count is not exact, because the redirect case can
    // log more than one line with its tag.
    EXPECT_GE(requests.size(), std::size(cases));
    for (const std::string& r : requests) EXPECT_NE(r.find("\"Accept-Encoding\": \"gzip\""), std::string::npos) << r;
}

TEST_F(FileLoaderTest, OptionsReachOnlyTheNextLoad) {
    CFileLoader loader;
    // The header is added for the next load only; once that load is done, INFO_HEADERS is back to
    // just the gzip header.
    loader.AddInfoHeader(u"X-Once", u"yes");
    std::vector<uint8_t> buffer;
    ASSERT_TRUE(loader.LoadToBuffer(Url("/plain/10?o=first"), buffer));
    ASSERT_TRUE(loader.LoadToBuffer(Url("/plain/10?o=second"), buffer));
    ASSERT_EQ(Requests("?o=first").size(), 1u);
    ASSERT_EQ(Requests("?o=second").size(), 1u);
    EXPECT_NE(Requests("?o=first")[0].find("X-Once"), std::string::npos);
    EXPECT_EQ(Requests("?o=second")[0].find("X-Once"), std::string::npos);
    EXPECT_EQ(loader.GetOption(u"INFO_HEADERS").ToUtf8(), "Accept-Encoding: gzip");
}

TEST_F(FileLoaderTest, InternetDisallowedFailsWithoutARequest) {
    CFileLoader loader;
    // With the internet disallowed, the load fails before any request, so the server logs nothing
    // with this tag.
    loader.allowInternet = false;
    std::vector<uint8_t> buffer;
    EXPECT_FALSE(loader.LoadToBuffer(Url("/plain/10?a=off"), buffer));
    EXPECT_TRUE(Requests("?a=off").empty());
}

TEST_F(FileLoaderTest, ACancelFromAnotherThreadEndsAStalledRead) {
    CFileLoader loader;
    // The server stalls the body; a 400-second limit means only the cancel can end the read in
    // time.
    loader.timeoutMs = 400000;  // beyond the run's own time-out: only the cancel can end this load in time
    std::vector<uint8_t> buffer;
    bool ok = true;
    std::thread load([&] { ok = loader.LoadToBuffer(Url("/stall/1000000?c=stall"), buffer); });
    // Wait until the request reached the server, then cancel while the loader blocks in its read.
    for (int i = 0; i < 500 && Requests("?c=stall").empty(); ++i) ::Sleep(20);
    ::Sleep(300);
    loader.Cancel();
    load.join();
    EXPECT_FALSE(ok);
    EXPECT_TRUE(buffer.empty());
    EXPECT_TRUE(loader.IsCancelled());
    EXPECT_FALSE(loader.IsBusy());
}

TEST_F(FileLoaderTest, GzipIntoAFile) {
    CFileLoader loader;
    VXString target(Path(L"g.bin").c_str());
    ASSERT_TRUE(loader.LoadToFile(Url("/gzip/250000?f=gzip"), target, LOAD_PLAIN));
    EXPECT_TRUE(ReadFileBytes(W(target)) == Pattern(0, 250000));
    // The body is written beside the target under a ".tmp" name, and that file must be gone once
    // the load succeeds.
    EXPECT_FALSE(VXFileSystem::FileExists(VXString((W(target) + L".tmp").c_str())));
}

TEST_F(FileLoaderTest, AGzipBombIntoAFileStopsAtTheMaximum) {
    const std::wstring path = Path(L"bomb.bin");
    WriteFileBytes(path, "old");
    CFileLoader loader;
    loader.maximumBytes = 1048576;
    VXString target(path.c_str());
    // The inflated body would pass the 1 MiB maximum, so the load fails, and the existing file
    // must stay untouched.
    EXPECT_FALSE(loader.LoadToFile(Url("/bomb/67108864?f=bomb"), target, LOAD_PLAIN));
    // The old file stays, and nothing of the inflated body is left beside it.
    EXPECT_EQ(ReadFileBytes(path), "old");
    for (const auto& entry : std::filesystem::directory_iterator(folder_.Path())) {
        EXPECT_EQ(entry.path().filename().wstring(), L"bomb.bin") << "left behind: " << entry.path().string();
    }
}

struct FileCase {
    const char* name;
    std::string path;
    int mode;
    std::string before;  // the target's content before (empty: no file)
    bool ok;
    std::string after;   // the target's content after ("-" : no file)
    const char* range;   // the Range header the body request carried ("" none)
};

TEST_F(FileLoaderTest, IntoFilesWithResumeAndFailures) {
    const std::string whole = Pattern(0, 10000);
    // Traces: resuming from 3000 bytes asks for "bytes=3000-" and ends with the whole 10000. A
    // 20000-byte partial file exceeds the body and draws a 416, which deletes it under LOAD_RESUME
    // and keeps it under LOAD_RESUME_KEEP. An empty range skips the Range check rather than
    // requiring that no Range was sent.
    const FileCase cases[] = {
        {"plain over an old file", "/plain/10000?r=plain", LOAD_PLAIN, "old", true, whole, ""},
        {"drop keeps the old file", "/drop/10000?r=drop", LOAD_PLAIN, "old", false, "old", ""},
        {"404 keeps the old file", "/notfound?r=404", LOAD_PLAIN, "old", false, "old", ""},
        {"resume appends after 206", "/plain/10000?r=resume", LOAD_RESUME, whole.substr(0, 3000), true, whole,
         "bytes=3000-"},
        {"resume against a server that ignores Range", "/norange/10000?r=norange", LOAD_RESUME, whole.substr(0, 3000),
         true, whole, "bytes=3000-"},
        {"resume answered with another range", "/badrange/10000?r=badrange", LOAD_RESUME, whole.substr(0, 3000), true,
         whole, ""},
        {"416 deletes the partial file", "/plain/10000?r=416", LOAD_RESUME, Pattern(0, 20000), false, "-",
         "bytes=20000-"},
        {"416 keeps it in the keeping mode", "/plain/10000?r=416keep", LOAD_RESUME_KEEP, Pattern(0, 20000), false,
         Pattern(0, 20000), "bytes=20000-"},
        {"complete partial file: no body asked", "/plain/10000?r=complete", LOAD_RESUME, whole, true, whole, ""},
        {"drop while resuming keeps the partial file", "/drop/10000?r=dropkeep", LOAD_RESUME_KEEP,
         whole.substr(0, 3000), false, whole.substr(0, 3000), ""},
    };
    int index = 0;
    for (const FileCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::wstring path = Path((L"f" + std::to_wstring(index++) + L".bin").c_str());
        if (!c.before.empty()) WriteFileBytes(path, c.before);
        CFileLoader loader;
        VXString target(path.c_str());
        EXPECT_EQ(loader.LoadToFile(Url(c.path), target, c.mode), c.ok);
        if (std::string(c.after) == "-") {
            EXPECT_FALSE(VXFileSystem::FileExists(VXString(path.c_str())));
        } else {
            EXPECT_TRUE(ReadFileBytes(path) == c.after) << ReadFileBytes(path).size() << " bytes";
        }
        // The loader empties |target| on failure and leaves it set on success.
        EXPECT_EQ(c.ok, !target.IsEmpty());
        const std::string tag = c.path.substr(c.path.find('?'));
        const auto requests = Requests(tag);
        bool sawRange = false;
        for (const std::string& r : requests)
            if (*c.range && r.find(std::string("\"Range\": \"") + c.range + "\"") != std::string::npos) sawRange = true;
        if (*c.range) {
            EXPECT_TRUE(sawRange) << "no request asked for " << c.range;
        }
        // A partial file that is already complete must only be checked with HEAD requests, never
        // with a request for the body.
        if (std::string(c.name).rfind("complete", 0) == 0) {
            for (const std::string& r : requests) EXPECT_NE(r.find("\"method\": \"HEAD\""), std::string::npos) << r;
        }
        // No sibling of the target is left behind.
        for (const auto& entry : std::filesystem::directory_iterator(folder_.Path())) {
            const std::wstring name = entry.path().filename().wstring();
            const std::wstring own = std::filesystem::path(path).filename().wstring();
            // A sibling is any name that begins with the target's name followed by a dot, for
            // example "f3.bin.tmp" beside "f3.bin".
            EXPECT_FALSE(name.size() > own.size() && name.compare(0, own.size() + 1, own + L".") == 0)
                << "left behind: " << entry.path().string();
        }
    }
    // The resumed request named its validator.
    const auto resumed = Requests("?r=resume");
    ASSERT_FALSE(resumed.empty());
    EXPECT_NE(resumed.back().find("If-Range"), std::string::npos);
}

TEST_F(FileLoaderTest, ConditionalDownloadKeepsACurrentFileAndStampsANewOne) {
    const std::wstring path = Path(L"cond.bin");
    // Sets only the last-write time to June 1 of |year| at midnight; the If-Modified-Since text
    // below shows that time sent as GMT.
    auto stamp = [&](WORD year) {
        SYSTEMTIME st = {};
        st.wYear = year;
        st.wMonth = 6;
        st.wDay = 1;
        FILETIME ft = {};
        ::SystemTimeToFileTime(&st, &ft);
        HANDLE f = ::CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        ::SetFileTime(f, nullptr, nullptr, &ft);
        ::CloseHandle(f);
    };
    // Newer than the server's Last-Modified (2015-01-01 08:00:00): the server answers 304.
    WriteFileBytes(path, "current");
    stamp(2020);
    {
        CFileLoader loader;
        VXString target(path.c_str());
        EXPECT_TRUE(loader.LoadToFile(Url("/plain/5000?i=current"), target, LOAD_IF_MODIFIED));
        EXPECT_EQ(loader.StatusCode().ToUtf8(), "304");
        EXPECT_EQ(ReadFileBytes(path), "current");
        const auto requests = Requests("?i=current");
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_NE(requests[0].find("\"If-Modified-Since\": \"Mon, 1 Jun 2020 00:00:00 GMT\""), std::string::npos)
            << requests[0];
    }
    // Older: downloaded and stamped with the Last-Modified time.
    stamp(2010);
    {
        CFileLoader loader;
        VXString target(path.c_str());
        EXPECT_TRUE(loader.LoadToFile(Url("/plain/5000?i=old"), target, LOAD_IF_MODIFIED));
        EXPECT_TRUE(ReadFileBytes(path) == Pattern(0, 5000));
        WIN32_FILE_ATTRIBUTE_DATA data = {};
        ASSERT_TRUE(::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data));
        SYSTEMTIME st = {};
        ::FileTimeToSystemTime(&data.ftLastWriteTime, &st);
        // The file takes the server's Last-Modified time; FileTimeToSystemTime gives it back in
        // UTC, so the hour is 8.
        EXPECT_EQ(st.wYear, 2015);
        EXPECT_EQ(st.wMonth, 1);
        EXPECT_EQ(st.wDay, 1);
        EXPECT_EQ(st.wHour, 8);
    }
}

TEST_F(FileLoaderTest, InternetHelperResultCodes) {
    {
        CInternetHelper helper;
        VXString path(Path(L"h.bin").c_str());
        EXPECT_EQ(helper.Download(Url("/plain/3000?h=ok"), path, 0), CInternetHelper::kOk);
        EXPECT_TRUE(ReadFileBytes(W(path)) == Pattern(0, 3000));
        VXString failed(Path(L"h404.bin").c_str());
        EXPECT_EQ(helper.Download(Url("/notfound?h=404"), failed, 0), CInternetHelper::kFailed);
        // The network probe is static, so it is reset to nullptr; otherwise later downloads in
        // this process would also see no network.
        CInternetHelper::SetNetworkProbe([] { return false; });
        EXPECT_EQ(helper.Download(Url("/notfound?h=offline"), failed, 0), CInternetHelper::kNoNetwork);
        CInternetHelper::SetNetworkProbe(nullptr);
        VXString text;
        // The last argument of DownloadToString is the same number used as LoadTextFile's third
        // argument below; a missing file gives kFailed.
        EXPECT_EQ(helper.DownloadToString(Url("/file/missing?h=text"), text, 2), CInternetHelper::kFailed);
        const VXString temp = helper.DownloadToTempFile(Url("/plain/100?h=temp"));
        ASSERT_FALSE(temp.IsEmpty());
        EXPECT_TRUE(ReadFileBytes(W(temp)) == Pattern(0, 100));
        ::DeleteFileW(temp.wc_str());
        std::vector<uint8_t> buffer;
        EXPECT_TRUE(helper.DownloadToBuffer(Url("/gzip/1000?h=buffer"), buffer));
        EXPECT_TRUE(Bytes(buffer) == Pattern(0, 1000));
    }
    // A cancel through the event while the server stalls: -2.
    CInternetHelper helper;
    helper.loader.timeoutMs = 400000;  // only the cancel can end this download in time
    ScopedHandle event(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    helper.cancelEvent = event.get();
    VXString path(Path(L"stall.bin").c_str());
    // Signals the cancel event and also cancels the loader, so the stalled read ends; the result
    // must be kCancelled, with no file left.
    std::thread cancel([&] {
        for (int i = 0; i < 500 && Requests("?h=stall").empty(); ++i) ::Sleep(20);
        ::Sleep(300);
        ::SetEvent(event.get());
        helper.loader.Cancel();
    });
    EXPECT_EQ(helper.Download(Url("/stall/1000000?h=stall"), path, 0), CInternetHelper::kCancelled);
    cancel.join();
    EXPECT_FALSE(VXFileSystem::FileExists(path));
}

TEST_F(FileLoaderTest, TextFilesLocalAndRemote) {
    // The server's file folder holds a UTF-16 text with its byte-order mark.
    const std::u16string licence = u"\uFEFFLicence \u20AC";
    // Writes the text in its raw UTF-16 form, byte-order mark included, into the server's file
    // folder.
    WriteFileBytes(VXString::FromUtf8(Env("VX_FAULT_SERVER_ROOT") + "\\licence.txt").wc_str(),
                   std::string(reinterpret_cast<const char*>(licence.data()), licence.size() * 2));
    VXString text(u"x");
    // An empty path succeeds and clears the text, which was "x" before.
    EXPECT_TRUE(LoadTextFile(VXString(), text, 2));
    EXPECT_TRUE(text.IsEmpty());
    const std::wstring local = Path(L"t.txt");
    WriteFileBytes(local, "\xEF\xBB\xBFSonarel \xE2\x82\xAC");
    EXPECT_TRUE(LoadTextFile(VXString(local.c_str()), text, 0));  // detected by its byte-order mark
    EXPECT_EQ(text.ToUtf8(), "Sonarel \xE2\x82\xAC");
    EXPECT_TRUE(LoadTextFile(Url("/file/licence.txt?t=remote"), text, 3));
    EXPECT_EQ(text.ToUtf8(), "Licence \xE2\x82\xAC");
    // A missing file returns false and clears the text that the previous load filled.
    EXPECT_FALSE(LoadTextFile(VXString(Path(L"missing.txt").c_str()), text, 2));
    EXPECT_TRUE(text.IsEmpty());
}

TEST_F(FileLoaderTest, RequiredMarkerInEitherForm) {
    const std::wstring path = Path(L"marker.bin");
    const char16_t wide[] = u"<VXIC>";
    std::string bytes = "head ";
    // sizeof - 2 drops the terminating UTF-16 NUL, so the file is "head " in single bytes followed
    // by "<VXIC>" in UTF-16.
    bytes.append(reinterpret_cast<const char*>(wide), sizeof(wide) - 2);
    WriteFileBytes(path, bytes);
    struct Case { const char16_t* marker; bool ok; };
    // A marker counts if it appears in either form, as single-byte text ("head") or as UTF-16
    // ("<VXIC>"); a marker the file does not hold in any form fails.
    const Case cases[] = {{u"<VXIC>", true}, {u"head", true}, {u"<PVFA>", false}};
    for (const Case& c : cases) {
        CFileLoader loader;
        loader.requiredMarker = c.marker;
        std::vector<uint8_t> buffer;
        EXPECT_EQ(loader.LoadToBuffer(VXString(path.c_str()), buffer), c.ok) << VXString(c.marker).ToUtf8();
    }
}

TEST_F(FileLoaderTest, LocalStartOffsetBeyondTheEnd) {
    const std::wstring path = Path(L"offset.bin");
    WriteFileBytes(path, "0123456789");
    // Runs once through the reader and once with direct file access; both must behave the same.
    for (bool direct : {false, true}) {
        CFileLoader loader;
        loader.useReaderForLocalFiles = !direct;
        loader.startOffset = 4;
        std::vector<uint8_t> buffer;
        EXPECT_TRUE(loader.LoadToBuffer(VXString(path.c_str()), buffer));
        EXPECT_EQ(Bytes(buffer), "456789");
        // An offset beyond the 10-byte file still succeeds, with an empty buffer rather than a
        // failure.
        loader.startOffset = 50;
        EXPECT_TRUE(loader.LoadToBuffer(VXString(path.c_str()), buffer));
        EXPECT_TRUE(buffer.empty());
    }
}

}  // namespace
