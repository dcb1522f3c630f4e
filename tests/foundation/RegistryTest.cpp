// The registry wrapper against real keys: a scratch tree below HKEY_CURRENT_USER\Software\VXTests
// named with the process id, removed at the start and the end.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "foundation/win/VXRegistry.h"
#include "foundation/win/WinText.h"

namespace {

// Each test gets a freshly created scratch key; SetUp deletes any earlier tree first, and TearDown
// closes the handle before deleting the tree.
class RegistryTest : public ::testing::Test {
protected:
    void SetUp() override {
        // For example, process 1234 gives "Software\VXTests\registry-1234".
        path_ = u"Software\\VXTests\\registry-" + std::u16string(VXString::Formatted(u"%d", static_cast<int>(::GetCurrentProcessId())).View());
        Clean();
        scratch_ = VXRegistryKey::Create(HKEY_CURRENT_USER, path_, KEY_ALL_ACCESS);
        ASSERT_TRUE(scratch_);
    }
    void TearDown() override {
        scratch_.Close();
        Clean();
    }
    // AsWide passes the char16_t path to the wide registry API.
    void Clean() { ::RegDeleteTreeW(HKEY_CURRENT_USER, AsWide(path_.c_str())); }
    // Uses the raw API so that a failure in the wrapper under test cannot affect the check.
    bool Exists(const std::u16string& below) {
        HKEY key = nullptr;
        const std::u16string full = path_ + u"\\" + below;
        if (::RegOpenKeyExW(HKEY_CURRENT_USER, AsWide(full.c_str()), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
        ::RegCloseKey(key);
        return true;
    }

    std::u16string path_;
    VXRegistryKey scratch_;
};

struct WrittenCase {
    const char* what;
    DWORD type;
    std::vector<uint8_t> bytes;
};

// Gives the raw bytes of the UTF-16 units and adds no terminator, so callers put any zeros they
// expect into the view; the memcpy is skipped for empty text, whose data pointer need not be
// usable.
std::vector<uint8_t> Units(std::u16string_view text) {
    std::vector<uint8_t> bytes(text.size() * sizeof(char16_t));
    if (!text.empty()) std::memcpy(bytes.data(), text.data(), bytes.size());
    return bytes;
}

TEST_F(RegistryTest, EachTypeIsWrittenAsWindowsStoresIt) {
    ASSERT_TRUE(scratch_.WriteText(u"Text", u"C:\\Program Files\\Sonarel 22\\"));
    ASSERT_TRUE(scratch_.WriteText(u"Expand", u"%ProgramFiles%\\X", REG_EXPAND_SZ));
    ASSERT_TRUE(scratch_.WriteText(u"", u"default"));
    ASSERT_TRUE(scratch_.WriteDword(u"Number", 0x81020304u));
    ASSERT_TRUE(scratch_.WriteMultiString(u"List", {u"one", u"two words", u"three"}));
    const uint8_t binary[] = {0, 1, 2, 0xFF, 0};
    ASSERT_TRUE(scratch_.WriteBinary(u"Binary", binary, sizeof binary));

    // The byte counts include the stored zeros; for example, "%ProgramFiles%\X" has 16 units plus
    // one zero, which gives 17, and the list's 3+1+9+1+5+1 units plus the final zero give 21.
    const WrittenCase cases[] = {
        {"Text", REG_SZ, Units(std::u16string_view(u"C:\\Program Files\\Sonarel 22\\\0", 29))},
        {"Expand", REG_EXPAND_SZ, Units(std::u16string_view(u"%ProgramFiles%\\X\0", 17))},
        {"", REG_SZ, Units(std::u16string_view(u"default\0", 8))},
        {"Number", REG_DWORD, {0x04, 0x03, 0x02, 0x81}},
        {"List", REG_MULTI_SZ, Units(std::u16string_view(u"one\0two words\0three\0\0", 21))},
        {"Binary", REG_BINARY, {0, 1, 2, 0xFF, 0}},
    };
    for (const WrittenCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::u16string name(c.what, c.what + std::strlen(c.what));
        // Read back with the system's own function, not the wrapper.
        DWORD type = 0;
        DWORD size = 0;
        // The first query passes no buffer and only learns the type and size; the second fills a
        // buffer of exactly that size.
        ASSERT_EQ(::RegQueryValueExW(scratch_.get(), AsWide(name.c_str()), nullptr, &type, nullptr, &size), ERROR_SUCCESS);
        std::vector<uint8_t> stored(size);
        ASSERT_EQ(::RegQueryValueExW(scratch_.get(), AsWide(name.c_str()), nullptr, &type, stored.data(), &size),
                  ERROR_SUCCESS);
        EXPECT_EQ(type, c.type);
        EXPECT_EQ(stored, c.bytes);
        const VXRegistryValue value = scratch_.ReadValue(name);
        EXPECT_TRUE(value.exists);
        EXPECT_EQ(value.type, c.type);
        EXPECT_EQ(value.bytes, c.bytes);
    }
}

TEST_F(RegistryTest, TypedReadsAnswerOnlyForTheirType) {
    ASSERT_TRUE(scratch_.WriteText(u"Text", u"abc"));
    ASSERT_TRUE(scratch_.WriteText(u"Expand", u"%TEMP%", REG_EXPAND_SZ));
    ASSERT_TRUE(scratch_.WriteDword(u"Number", 7));
    ASSERT_TRUE(scratch_.WriteMultiString(u"List", {u"a", u"b"}));

    VXString text;
    EXPECT_TRUE(scratch_.ReadText(u"Text", &text));
    EXPECT_EQ(text, VXString(u"abc"));
    // REG_EXPAND_SZ is accepted as text and returned as stored.
    EXPECT_TRUE(scratch_.ReadText(u"Expand", &text));
    EXPECT_EQ(text, VXString(u"%TEMP%"));  // stored text, not expanded
    // A read of the wrong type fails, clears the output and reports ERROR_INVALID_DATATYPE both
    // through Error() and as the thread's last error.
    EXPECT_FALSE(scratch_.ReadText(u"Number", &text));
    EXPECT_TRUE(text.IsEmpty());
    EXPECT_EQ(scratch_.Error(), ERROR_INVALID_DATATYPE);
    EXPECT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_INVALID_DATATYPE));

    uint32_t number = 0;
    EXPECT_TRUE(scratch_.ReadDword(u"Number", &number));
    EXPECT_EQ(number, 7u);
    EXPECT_FALSE(scratch_.ReadDword(u"Text", &number));
    // A missing value fails with ERROR_FILE_NOT_FOUND rather than a type error.
    EXPECT_FALSE(scratch_.ReadDword(u"Missing", &number));
    EXPECT_EQ(scratch_.Error(), ERROR_FILE_NOT_FOUND);

    std::vector<VXString> items;
    EXPECT_TRUE(scratch_.ReadMultiString(u"List", &items));
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0], VXString(u"a"));
    EXPECT_EQ(items[1], VXString(u"b"));
    items.clear();
    EXPECT_FALSE(scratch_.ReadMultiString(u"Text", &items));
    EXPECT_TRUE(items.empty());

    EXPECT_TRUE(scratch_.HasValue(u"Number"));
    EXPECT_FALSE(scratch_.HasValue(u"Missing"));
    // Text() gives empty text for a missing value instead of failing.
    EXPECT_TRUE(scratch_.Text(u"Missing").IsEmpty());
}

TEST_F(RegistryTest, StoredTextsAreReadToTheirFirstZeroAndListsWithoutTheirEnd) {
    // Other writers store texts without their zero or with several, and lists without the final zeros.
    const char16_t bare[] = {u'a', u'b'};
    ASSERT_EQ(::RegSetValueExW(scratch_.get(), L"Bare", 0, REG_SZ, reinterpret_cast<const BYTE*>(bare), sizeof bare),
              ERROR_SUCCESS);
    const char16_t padded[] = {u'x', 0, u'y', 0, 0};
    ASSERT_EQ(::RegSetValueExW(scratch_.get(), L"Padded", 0, REG_SZ, reinterpret_cast<const BYTE*>(padded), sizeof padded),
              ERROR_SUCCESS);
    const char16_t list[] = {u'p', 0, u'q', u'r'};
    ASSERT_EQ(::RegSetValueExW(scratch_.get(), L"Open list", 0, REG_MULTI_SZ, reinterpret_cast<const BYTE*>(list),
                               sizeof list),
              ERROR_SUCCESS);
    // "ab" is stored without a terminator and is still read whole; "x\0y\0\0" stops at its first
    // zero and gives "x".
    EXPECT_EQ(scratch_.Text(u"Bare"), VXString(u"ab"));
    EXPECT_EQ(scratch_.Text(u"Padded"), VXString(u"x"));
    std::vector<VXString> items;
    // "p\0qr" lacks both final zeros, and its last entry is still returned as "qr" rather than
    // dropped.
    ASSERT_TRUE(scratch_.ReadMultiString(u"Open list", &items));
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[1], VXString(u"qr"));
}

TEST_F(RegistryTest, RefusesWhatWouldBeStoredWrongOrReadWithoutBound) {
    // An empty entry would end a list early.
    EXPECT_FALSE(scratch_.WriteMultiString(u"List", {u"a", u"", u"b"}));
    EXPECT_EQ(scratch_.Error(), ERROR_INVALID_PARAMETER);
    EXPECT_FALSE(scratch_.HasValue(u"List"));

    // Two bytes over the limit are written with the raw API, since the wrapper would refuse them.
    std::vector<uint8_t> large(VXRegistryKey::kLargestValue + 2, 0x41);
    ASSERT_EQ(::RegSetValueExW(scratch_.get(), L"Large", 0, REG_BINARY, large.data(), static_cast<DWORD>(large.size())),
              ERROR_SUCCESS);
    const VXRegistryValue value = scratch_.ReadValue(u"Large");
    // An oversized value is reported as absent with no bytes, and the error is
    // ERROR_FILE_TOO_LARGE.
    EXPECT_FALSE(value.exists);
    EXPECT_TRUE(value.bytes.empty());
    EXPECT_EQ(scratch_.Error(), ERROR_FILE_TOO_LARGE);
    // Writing the same size is refused, and nothing is stored.
    EXPECT_FALSE(scratch_.WriteBinary(u"Large copy", large.data(), large.size()));
    EXPECT_FALSE(scratch_.HasValue(u"Large copy"));
}

TEST_F(RegistryTest, OpenAndCreateReportTheRegistrysError) {
    VXRegistryKey missing = scratch_.OpenSubKey(u"Not\\There", KEY_READ);
    EXPECT_FALSE(missing);
    EXPECT_EQ(missing.Error(), ERROR_FILE_NOT_FOUND);
    // A failed open sets both the key's Error() and the thread's last error.
    EXPECT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    EXPECT_FALSE(missing.WriteText(u"x", u"y"));
    // Any write through a key that failed to open gives ERROR_INVALID_HANDLE.
    EXPECT_EQ(missing.Error(), ERROR_INVALID_HANDLE);

    // The intermediate keys A and B are created along the way; a second create of the same path
    // opens the existing key and reports WasCreated() false.
    VXRegistryKey made = scratch_.CreateSubKey(u"A\\B\\C", KEY_READ | KEY_WRITE);
    ASSERT_TRUE(made);
    EXPECT_TRUE(made.WasCreated());
    EXPECT_EQ(made.Error(), ERROR_SUCCESS);
    VXRegistryKey again = scratch_.CreateSubKey(u"A\\B\\C", KEY_READ | KEY_WRITE);
    ASSERT_TRUE(again);
    EXPECT_FALSE(again.WasCreated());

    // A key opened for reading cannot write; the refusal is the registry's.
    VXRegistryKey readOnly = scratch_.OpenSubKey(u"A", KEY_READ);
    ASSERT_TRUE(readOnly);
    EXPECT_FALSE(readOnly.WriteText(u"x", u"y"));
    EXPECT_EQ(readOnly.Error(), ERROR_ACCESS_DENIED);

    // Moving hands the key over; the moved-from key is empty.
    VXRegistryKey moved = std::move(made);
    EXPECT_FALSE(made);
    ASSERT_TRUE(moved);
    EXPECT_TRUE(moved.WriteDword(u"n", 1));
}

TEST_F(RegistryTest, EnumeratesAndDeletes) {
    ASSERT_TRUE(scratch_.CreateSubKey(u"Tree\\Leaf\\Deeper", KEY_WRITE));
    ASSERT_TRUE(scratch_.CreateSubKey(u"Tree\\Other", KEY_WRITE));
    ASSERT_TRUE(scratch_.CreateSubKey(u"Single", KEY_WRITE));
    ASSERT_TRUE(scratch_.WriteText(u"First", u"1"));
    ASSERT_TRUE(scratch_.WriteDword(u"Second", 2));

    // Only the direct children are listed, and their order is not fixed, so both orders are
    // accepted.
    std::vector<VXString> keys = scratch_.SubKeyNames();
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_TRUE((keys[0] == VXString(u"Single") && keys[1] == VXString(u"Tree")) ||
                (keys[0] == VXString(u"Tree") && keys[1] == VXString(u"Single")));
    std::vector<VXString> values = scratch_.ValueNames();
    ASSERT_EQ(values.size(), 2u);

    EXPECT_TRUE(scratch_.DeleteValue(u"First"));
    EXPECT_TRUE(scratch_.DeleteValue(u"First"));  // absent: already as wanted
    EXPECT_EQ(scratch_.ValueNames().size(), 1u);

    // A key with subkeys is not deleted by the single-key delete.
    EXPECT_FALSE(scratch_.DeleteSubKey(u"Tree"));
    EXPECT_TRUE(Exists(u"Tree\\Leaf\\Deeper"));
    EXPECT_TRUE(scratch_.DeleteSubKey(u"Single"));
    EXPECT_FALSE(Exists(u"Single"));
    EXPECT_FALSE(scratch_.DeleteSubKey(u"Single"));

    EXPECT_FALSE(scratch_.DeleteTree(u""));  // never the key itself
    EXPECT_TRUE(Exists(u"Tree"));
    EXPECT_TRUE(scratch_.DeleteTree(u"Tree"));
    EXPECT_FALSE(Exists(u"Tree"));
    EXPECT_TRUE(scratch_.DeleteTree(u"Tree"));
    EXPECT_TRUE(scratch_.SubKeyNames().empty());
}

TEST_F(RegistryTest, RedirectedRootsLandBelowTheirScratchPlace) {
    VXRegistryRoots roots;
    // The machine root is redirected to a path below HKEY_CURRENT_USER, while the user root is
    // redirected to the open scratch handle with no path.
    roots.Redirect(VXRegistryRoot::kLocalMachine, HKEY_CURRENT_USER, path_ + u"\\HKLM\\");
    roots.Redirect(VXRegistryRoot::kCurrentUser, scratch_.get());
    EXPECT_TRUE(roots.IsRedirected(VXRegistryRoot::kLocalMachine));
    EXPECT_FALSE(roots.IsRedirected(VXRegistryRoot::kClassesRoot));

    VXRegistryKey machine = roots.Create(VXRegistryRoot::kLocalMachine, u"Software\\Quorvel", KEY_READ | KEY_WRITE);
    ASSERT_TRUE(machine);
    ASSERT_TRUE(machine.WriteText(u"Where", u"machine"));
    EXPECT_TRUE(Exists(u"HKLM\\Software\\Quorvel"));
    VXRegistryKey user = roots.Create(VXRegistryRoot::kCurrentUser, u"Software\\Quorvel", KEY_READ | KEY_WRITE);
    ASSERT_TRUE(user);
    EXPECT_TRUE(Exists(u"Software\\Quorvel"));

    // The scratch place itself is handed out, the machine's roots are not.
    VXRegistryKey place = roots.Open(VXRegistryRoot::kLocalMachine, u"", KEY_READ);
    ASSERT_TRUE(place);
    EXPECT_EQ(place.SubKeyNames().size(), 1u);
    // An empty path on a root that is not redirected is refused with ERROR_ACCESS_DENIED, and so
    // is Create.
    VXRegistryKey refused = roots.Open(VXRegistryRoot::kClassesRoot, u"", KEY_READ);
    EXPECT_FALSE(refused);
    EXPECT_EQ(refused.Error(), ERROR_ACCESS_DENIED);
    EXPECT_FALSE(roots.Create(VXRegistryRoot::kClassesRoot, u"", KEY_WRITE));

    {
        // For a redirected root the key object opens the scratch place; for a root that is not
        // redirected it is the predefined handle itself.
        VXRegistryKey rootKey = roots.RootKey(VXRegistryRoot::kLocalMachine);
        ASSERT_TRUE(rootKey);
        EXPECT_EQ(VXRegistryKey::Open(rootKey.get(), u"Software\\Quorvel", KEY_READ).Text(u"Where"), VXString(u"machine"));
        // The machine's own root is held, never closed: it still works after its key object is gone.
        VXRegistryKey own = roots.RootKey(VXRegistryRoot::kClassesRoot);
        EXPECT_EQ(own.get(), HKEY_CLASSES_ROOT);
    }
    // The predefined handle still opens after `own` is destroyed, so its destructor did not close
    // it.
    EXPECT_TRUE(VXRegistryKey::Open(HKEY_CLASSES_ROOT, u"", KEY_READ));
    // A redirected base is the test's own key: the roots never close it.
    EXPECT_TRUE(scratch_.WriteText(u"Still open", u"yes"));

    // Deletes only the named tree and leaves its parent; a missing tree counts as deleted, while
    // an empty path is refused and the place stays.
    EXPECT_TRUE(roots.DeleteTree(VXRegistryRoot::kLocalMachine, u"Software\\Quorvel"));
    EXPECT_FALSE(Exists(u"HKLM\\Software\\Quorvel"));
    EXPECT_TRUE(Exists(u"HKLM\\Software"));
    EXPECT_TRUE(roots.DeleteTree(VXRegistryRoot::kLocalMachine, u"Software\\Quorvel"));  // absent counts
    EXPECT_TRUE(roots.DeleteTree(VXRegistryRoot::kLocalMachine, u"Not\\There\\Either"));
    EXPECT_FALSE(roots.DeleteTree(VXRegistryRoot::kLocalMachine, u""));
    EXPECT_TRUE(Exists(u"HKLM"));

    // Describe joins the root's full name and the path with a backslash, and an empty path gives
    // the root name alone.
    EXPECT_EQ(VXRegistryRoots::Describe(VXRegistryRoot::kLocalMachine, u"Software\\X"),
              VXString(u"HKEY_LOCAL_MACHINE\\Software\\X"));
    EXPECT_EQ(VXRegistryRoots::Describe(VXRegistryRoot::kClassesRoot, u""), VXString(u"HKEY_CLASSES_ROOT"));
}

TEST_F(RegistryTest, EachViewIsOpenedAsAsked) {
    // Below HKEY_LOCAL_MACHINE\Software a 64-bit Windows keeps the two views apart; a 32-bit one has
    // a single view that both flags reach.
    BOOL wow64 = FALSE;
    ::IsWow64Process(::GetCurrentProcess(), &wow64);
    // There are two views for a 64-bit process or a 32-bit process under WOW64; only a 32-bit
    // process on a 32-bit Windows sees one.
    const bool twoViews = wow64 || sizeof(void*) == 8;
    const std::u16string name = u"Software\\VXTests\\registry-view-" +
                                std::u16string(VXString::Formatted(u"%d", static_cast<int>(::GetCurrentProcessId())).View());
    // Held until the end of the test to check that a root key object keeps the predefined handle
    // unchanged.
    VXRegistryKey machine = VXRegistryKey::Root(HKEY_LOCAL_MACHINE, kVXView64);
    VXRegistryKey in64 = VXRegistryKey::Create(HKEY_LOCAL_MACHINE, name, KEY_READ | KEY_WRITE, kVXView64);
    ASSERT_TRUE(in64);
    EXPECT_EQ(in64.View(), kVXView64);
    ASSERT_TRUE(in64.WriteText(u"View", u"64"));
    VXRegistryKey child = in64.CreateSubKey(u"Child", KEY_READ | KEY_WRITE);
    // A subkey inherits the view of the key it was created from.
    EXPECT_EQ(child.View(), kVXView64);
    VXRegistryKey in32 = VXRegistryKey::Open(HKEY_LOCAL_MACHINE, name, KEY_READ, kVXView32);
    // Through the 32-bit view the value written in the 64-bit view is visible only when there is a
    // single view.
    EXPECT_EQ(static_cast<bool>(in32) && in32.Text(u"View") == VXString(u"64"), !twoViews);
    in32.Close();
    child.Close();
    in64.Close();
    for (int view : {kVXView64, kVXView32}) {
        VXRegistryKey parent = VXRegistryKey::Open(HKEY_LOCAL_MACHINE, u"Software\\VXTests", KEY_ALL_ACCESS, view);
        // substr(17) drops "Software\VXTests\", whose length is 17, which leaves
        // "registry-view-<pid>"; both views are cleaned because either may hold the key.
        if (parent) parent.DeleteTree(std::u16string_view(name).substr(17));
    }
    EXPECT_FALSE(VXRegistryKey::Open(HKEY_LOCAL_MACHINE, name, KEY_READ, kVXView64));
    EXPECT_EQ(machine.get(), HKEY_LOCAL_MACHINE);
}

}  // namespace
