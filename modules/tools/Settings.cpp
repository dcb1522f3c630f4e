/*
 * Wraps registry keys as IVXSettingsKey objects and imports XML settings files into them. A
 * RegistryKey owns one open key handle along with the path built up from its root and its WOW64
 * view, and every child it opens or subtree it deletes uses that same view. Reads go through Raw,
 * which asks for the size and then fetches the bytes, and Text, which turns text, list or integer
 * data into a string. SettingsService roots its groups at the product's settings key under
 * HKEY_CURRENT_USER. ImportFolder hands each "*.xml" file to ImportFile, which walks the XML with
 * ImportGroup and ImportValue and writes through the key interface.
 */
#include "Settings.h"

#include <cstring>
#include <cwchar>
#include <vector>

#include "Log.h"
#include "ModuleText.h"
#include "foundation/VXXMLDocument.h"
#include "ProductInfo.h"
#include "foundation/win/ScopedHandle.h"

namespace vxtools {

namespace {

// Enumeration buffer lengths in characters, terminator included: kMaxValueName is for value names
// and kMaxKeyName for subkey names. A longer name ends the enumeration.
constexpr DWORD kMaxValueName = 16384;
constexpr DWORD kMaxKeyName = 256;

// Byte buffer inside the module, for raw copies between key objects.
class LocalBuffer final : public IVXDllBuffer {
public:
    // Zero or a negative size empties the buffer and succeeds. Sizes above 0x7FFFFFFF are refused,
    // so the size still fits the DWORD that CopyValue passes on. A failed allocation returns false
    // rather than throwing through the interface.
    bool VXDLLCALL SetSize(int64_t bytes) override {
        if (bytes <= 0) {
            data_.clear();
            return true;
        }
        if (bytes > 0x7FFFFFFF) return false;
        try {
            data_.resize(static_cast<size_t>(bytes));
            return true;
        } catch (...) {
            return false;
        }
    }
    // Null for an empty buffer. CopyValue passes it with size 0, which WriteRaw accepts.
    uint8_t* VXDLLCALL GetData() override { return data_.empty() ? nullptr : data_.data(); }
    int64_t VXDLLCALL GetSize() const override { return static_cast<int64_t>(data_.size()); }
    const std::vector<uint8_t>& Bytes() const { return data_; }

private:
    std::vector<uint8_t> data_;
};

// REG_MULTI_SZ is not counted as text, so IsNonTextValue reports lists as non-text and ReadInt
// does not parse them.
bool IsText(DWORD type) { return type == REG_SZ || type == REG_EXPAND_SZ; }

// Deletes |name| below |parent| with everything under it, in the same registry view.
bool DeleteTree(HKEY parent, const std::wstring& name, REGSAM view) {
    ScopedKey key;
    if (::RegOpenKeyExW(parent, name.c_str(), 0, KEY_READ | KEY_WRITE | view, key.receive()) != ERROR_SUCCESS) {
        return false;
    }
    std::vector<std::wstring> children;
    for (DWORD index = 0;; ++index) {
        wchar_t child[kMaxKeyName] = {};
        DWORD length = kMaxKeyName;
        // Stops at the first error, which includes ERROR_NO_MORE_ITEMS.
        if (::RegEnumKeyExW(key.get(), index, child, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        children.emplace_back(child, length);
    }
    bool ok = true;
    // The recursive call comes before "&& ok", so every child is still attempted after one fails.
    for (const std::wstring& child : children) ok = DeleteTree(key.get(), child, view) && ok;
    // Closes this handle on the key before the parent deletes it by name.
    key.reset();
    return ::RegDeleteKeyExW(parent, name.c_str(), view, 0) == ERROR_SUCCESS && ok;
}

// Owns key_ and frees itself in Release. path_ only serves GetPath and building child paths, and
// view_ is passed on to every child key and subtree deletion.
class RegistryKey final : public IVXSettingsKey {
public:
    RegistryKey(ScopedKey key, std::wstring path, REGSAM view) : key_(std::move(key)), path_(std::move(path)), view_(view) {}

    void VXCALL Release() override { delete this; }

    bool VXCALL GetPath(IVXDllString* out) override {
        try {
            return vxmod::Out(out, path_);
        } catch (...) {
            return false;
        }
    }

    bool VXCALL HasValue(const wchar_t* name) override {
        return ::RegQueryValueExW(key_.get(), name, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
    }

    // The int argument is ignored. A missing or unconvertible value writes the default into |out|
    // and returns false, so false means the default was used. A REG_DWORD 5 reads as L"5".
    bool VXCALL ReadText(const wchar_t* name, const wchar_t* defaultValue, int, IVXDllString* out) override {
        try {
            std::wstring text;
            const bool found = Text(name, &text);
            vxmod::Out(out, found ? text : std::wstring(vxmod::In(defaultValue)));
            return found;
        } catch (...) {
            return false;
        }
    }

    // REG_DWORD is reinterpreted as signed (0xFFFFFFFF gives -1), and REG_QWORD keeps only its low
    // 32 bits. REG_SZ "42" is read again through Text and parsed to 42. Any other type gives the
    // default.
    int VXCALL ReadInt(const wchar_t* name, int defaultValue) override {
        try {
            DWORD type = 0;
            std::vector<uint8_t> data;
            if (!Raw(name, &type, &data)) return defaultValue;
            if (type == REG_DWORD && data.size() >= 4) {
                DWORD value = 0;
                memcpy(&value, data.data(), 4);
                return static_cast<int>(value);
            }
            if (type == REG_QWORD && data.size() >= 8) {
                long long value = 0;
                memcpy(&value, data.data(), 8);
                return static_cast<int>(value);
            }
            std::wstring text;
            if (IsText(type) && Text(name, &text)) return vxmod::ToInt(text);
            return defaultValue;
        } catch (...) {
            return defaultValue;
        }
    }

    // The byte count includes the terminator: "abc" is 4 characters, so 8 bytes. A null |value|
    // writes kEmpty. Any kind other than kVXTextExpand is stored as REG_SZ.
    bool VXCALL WriteText(const wchar_t* name, const wchar_t* value, int kind) override {
        const std::wstring_view text = vxmod::In(value);
        const DWORD bytes = static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t));
        static const wchar_t kEmpty[1] = {0};
        return ::RegSetValueExW(key_.get(), name, 0, kind == kVXTextExpand ? REG_EXPAND_SZ : REG_SZ,
                                reinterpret_cast<const BYTE*>(value ? value : kEmpty), bytes) == ERROR_SUCCESS;
    }

    // Stores the bit pattern, so -1 becomes 0xFFFFFFFF, which ReadInt turns back into -1.
    bool VXCALL WriteInt(const wchar_t* name, int value) override {
        const DWORD data = static_cast<DWORD>(value);
        return ::RegSetValueExW(key_.get(), name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&data), sizeof data) ==
               ERROR_SUCCESS;
    }

    // |type| and |data| are each optional. The bytes are copied only after the caller's buffer
    // accepts the size, and a refused size returns false.
    bool VXCALL ReadRaw(const wchar_t* name, DWORD* type, IVXDllBuffer* data) override {
        try {
            DWORD t = 0;
            std::vector<uint8_t> bytes;
            if (!Raw(name, &t, &bytes)) return false;
            if (type) *type = t;
            if (data) {
                if (!data->SetSize(static_cast<int64_t>(bytes.size()))) return false;
                if (!bytes.empty()) memcpy(data->GetData(), bytes.data(), bytes.size());
            }
            return true;
        } catch (...) {
            return false;
        }
    }

    // Size 0 with null data writes an empty value. A nonzero size needs data.
    bool VXCALL WriteRaw(const wchar_t* name, DWORD type, const uint8_t* data, DWORD size) override {
        if (size > 0 && !data) return false;
        return ::RegSetValueExW(key_.get(), name, 0, type, data, size) == ERROR_SUCCESS;
    }

    bool VXCALL DeleteValue(const wchar_t* name) override {
        return ::RegDeleteValueW(key_.get(), name) == ERROR_SUCCESS;
    }

    // Removes the named child and its whole subtree in this key's view.
    bool VXCALL DeleteSubgroup(const wchar_t* name) override {
        try {
            const std::wstring child(vxmod::In(name));
            if (child.empty()) return false;  // never the key itself
            return DeleteTree(key_.get(), child, view_);
        } catch (...) {
            return false;
        }
    }

    // Names are taken first, then deleted. Deletion goes on after a failure, and the result
    // reports whether all of them succeeded.
    bool VXCALL DeleteAllValues() override {
        try {
            bool ok = true;
            for (const std::wstring& name : Names(false)) ok = (::RegDeleteValueW(key_.get(), name.c_str()) == ERROR_SUCCESS) && ok;
            return ok;
        } catch (...) {
            return false;
        }
    }

    bool VXCALL DeleteAllSubgroups() override {
        try {
            bool ok = true;
            for (const std::wstring& name : Names(true)) ok = DeleteTree(key_.get(), name, view_) && ok;
            return ok;
        } catch (...) {
            return false;
        }
    }

    // Index-based: callers count up from 0 until it returns false. Adding or removing values while
    // they count shifts the indices.
    bool VXCALL GetValueName(int index, IVXDllString* out) override {
        try {
            if (index < 0) return false;
            std::wstring name(kMaxValueName, L'\0');
            DWORD length = kMaxValueName;
            if (::RegEnumValueW(key_.get(), static_cast<DWORD>(index), name.data(), &length, nullptr, nullptr, nullptr,
                                nullptr) != ERROR_SUCCESS) {
                return false;
            }
            name.resize(length);
            return vxmod::Out(out, name);
        } catch (...) {
            return false;
        }
    }

    // Names longer than kMaxKeyName - 1 characters make this return false.
    bool VXCALL GetSubgroupName(int index, IVXDllString* out) override {
        if (index < 0) return false;
        wchar_t name[kMaxKeyName] = {};
        DWORD length = kMaxKeyName;
        if (::RegEnumKeyExW(key_.get(), static_cast<DWORD>(index), name, &length, nullptr, nullptr, nullptr, nullptr) !=
            ERROR_SUCCESS) {
            return false;
        }
        return vxmod::Out(out, std::wstring_view(name, length));
    }

    // False both for a missing value and for REG_SZ or REG_EXPAND_SZ. Lists and binary count as
    // non-text.
    bool VXCALL IsNonTextValue(const wchar_t* name) override {
        DWORD type = 0;
        if (::RegQueryValueExW(key_.get(), name, nullptr, &type, nullptr, nullptr) != ERROR_SUCCESS) return false;
        return !IsText(type);
    }

    // A raw copy, so the registry type is kept. When |overwrite| is false and the target already
    // has the value, nothing is written and the result is still true, and with |removeSource| the
    // source is deleted anyway.
    bool VXCALL CopyValue(const wchar_t* name, IVXSettingsKey* target, bool overwrite, bool removeSource) override {
        try {
            if (!target) return false;
            LocalBuffer data;
            DWORD type = 0;
            if (!ReadRaw(name, &type, &data)) return false;
            if (overwrite || !target->HasValue(name)) {
                if (!target->WriteRaw(name, type, data.GetData(), static_cast<DWORD>(data.GetSize()))) return false;
            }
            // The deletion result is ignored, so a source that cannot be removed still reports
            // success.
            if (removeSource) DeleteValue(name);
            return true;
        } catch (...) {
            return false;
        }
    }

    bool VXCALL CopyAllValues(IVXSettingsKey* target, bool overwrite, bool removeSource) override {
        try {
            bool ok = true;
            // The names are a snapshot, so deletions made through |removeSource| do not disturb
            // the enumeration.
            for (const std::wstring& name : Names(false)) ok = CopyValue(name.c_str(), target, overwrite, removeSource) && ok;
            return ok;
        } catch (...) {
            return false;
        }
    }

    // An empty name returns null instead of a second handle on this key. The child keeps view_ and
    // gets path_ extended by |name|.
    IVXSettingsKey* VXCALL OpenSubgroup(const wchar_t* name, bool create) override {
        try {
            const std::wstring child(vxmod::In(name));
            if (child.empty()) return nullptr;
            return OpenRegistryKeyBelow(key_.get(), path_, child, create, view_);
        } catch (...) {
            return nullptr;
        }
    }

    // With |create| the key is opened or created for reading and writing. Otherwise it is opened
    // for reading and writing, falling back to read-only on access denied. Paths join as "A" +
    // "B\C" -> "A\B\C", and an empty parent path leaves |path| unchanged. The caller owns the
    // result and calls Release.
    static IVXSettingsKey* OpenRegistryKeyBelow(HKEY parent, const std::wstring& parentPath, const std::wstring& path,
                                                bool create, REGSAM view) {
        ScopedKey key;
        LONG result = ERROR_FILE_NOT_FOUND;
        if (create) {
            result = ::RegCreateKeyExW(parent, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_READ | KEY_WRITE | view,
                                       nullptr, key.receive(), nullptr);
        } else {
            result = ::RegOpenKeyExW(parent, path.c_str(), 0, KEY_READ | KEY_WRITE | view, key.receive());
            if (result == ERROR_ACCESS_DENIED) {
                // Reading is still useful where writing is not allowed (machine keys for a standard user).
                result = ::RegOpenKeyExW(parent, path.c_str(), 0, KEY_READ | view, key.receive());
            }
        }
        if (result != ERROR_SUCCESS || !key) return nullptr;
        std::wstring full = parentPath;
        if (!full.empty() && !path.empty()) full += L'\\';
        full += path;
        return new RegistryKey(std::move(key), std::move(full), view);
    }

private:
    // The first query gets the size and the second reads the bytes. ERROR_MORE_DATA means the
    // value grew in between, and after four such tries it gives up. An empty value passes a null
    // buffer. |got| can be smaller than |size|, hence the resize.
    bool Raw(const wchar_t* name, DWORD* type, std::vector<uint8_t>* data) {
        for (int attempt = 0; attempt < 4; ++attempt) {
            DWORD size = 0;
            if (::RegQueryValueExW(key_.get(), name, nullptr, type, nullptr, &size) != ERROR_SUCCESS) return false;
            data->assign(size, 0);
            DWORD got = size;
            const LONG result = ::RegQueryValueExW(key_.get(), name, nullptr, type, data->empty() ? nullptr : data->data(), &got);
            if (result == ERROR_SUCCESS) {
                data->resize(got);
                return true;
            }
            if (result != ERROR_MORE_DATA) return false;  // grew in between: ask again
        }
        return false;
    }

    // Integers become signed decimal text: a REG_DWORD of 0xFFFFFFFF gives L"-1". An odd trailing
    // byte of text data is dropped by the division. Other types give false.
    bool Text(const wchar_t* name, std::wstring* text) {
        DWORD type = 0;
        std::vector<uint8_t> data;
        if (!Raw(name, &type, &data)) return false;
        if (IsText(type) || type == REG_MULTI_SZ) {
            // Stored text need not be terminated; a list gives its first entry.
            text->assign(reinterpret_cast<const wchar_t*>(data.data()), data.size() / sizeof(wchar_t));
            const size_t zero = text->find(L'\0');
            if (zero != std::wstring::npos) text->resize(zero);
            return true;
        }
        if (type == REG_DWORD && data.size() >= 4) {
            DWORD value = 0;
            memcpy(&value, data.data(), 4);
            *text = std::to_wstring(static_cast<int>(value));
            return true;
        }
        if (type == REG_QWORD && data.size() >= 8) {
            long long value = 0;
            memcpy(&value, data.data(), 8);
            *text = std::to_wstring(value);
            return true;
        }
        return false;
    }

    // One buffer serves both kinds of names. |length| is reset on every round because each call
    // overwrites it with the name's length.
    std::vector<std::wstring> Names(bool subkeys) {
        std::vector<std::wstring> names;
        std::wstring buffer(kMaxValueName, L'\0');
        for (DWORD index = 0;; ++index) {
            DWORD length = subkeys ? kMaxKeyName : kMaxValueName;
            const LONG result = subkeys ? ::RegEnumKeyExW(key_.get(), index, buffer.data(), &length, nullptr, nullptr,
                                                          nullptr, nullptr)
                                        : ::RegEnumValueW(key_.get(), index, buffer.data(), &length, nullptr, nullptr,
                                                          nullptr, nullptr);
            if (result != ERROR_SUCCESS) break;
            names.emplace_back(buffer.data(), length);
        }
        return names;
    }

    ScopedKey key_;
    std::wstring path_;
    REGSAM view_;
};

// Reads pairs of hex digits and skips spaces, tabs, line breaks and commas, even between the two
// digits of a pair: "0a ff" and "0 a,ff" both give {0x0A, 0xFF}. Any other character, or an odd
// digit count such as "abc", sets |ok| to false.
std::vector<uint8_t> HexBytes(const std::wstring& text, bool* ok) {
    std::vector<uint8_t> bytes;
    int high = -1;
    *ok = true;
    for (wchar_t c : text) {
        int d = -1;
        if (c >= L'0' && c <= L'9') d = c - L'0';
        else if (c >= L'a' && c <= L'f') d = c - L'a' + 10;
        else if (c >= L'A' && c <= L'F') d = c - L'A' + 10;
        else if (c == L' ' || c == L'\t' || c == L'\r' || c == L'\n' || c == L',') continue;
        else {
            *ok = false;
            return bytes;
        }
        if (high < 0) {
            high = d;
        } else {
            bytes.push_back(static_cast<uint8_t>(high * 16 + d));
            high = -1;
        }
    }
    if (high >= 0) *ok = false;
    return bytes;
}

// One <Value> element, current in |document|, written into |key|.
bool ImportValue(VXXMLDocument& document, IVXSettingsKey& key) {
    // An empty or missing name attribute is passed as "", which addresses the key's default value.
    const std::wstring name = vxmod::W(document.GetAttribute(u"name"));
    std::wstring type = vxmod::W(document.GetAttribute(u"type"));
    if (type.empty()) type = L"text";
    const std::wstring text = vxmod::W(document.GetElementText());
    if (vxmod::EqualsNoCase(type, L"text")) return key.WriteText(name.c_str(), text.c_str(), kVXTextPlain);
    if (vxmod::EqualsNoCase(type, L"expand")) return key.WriteText(name.c_str(), text.c_str(), kVXTextExpand);
    // "0x1F" is parsed as hex and gives 31. Anything else, uppercase "0X" included, goes through
    // ToInt, and negatives are kept as their bit pattern.
    if (vxmod::EqualsNoCase(type, L"int")) {
        const std::wstring digits = vxmod::Trim(text);
        const DWORD value = digits.starts_with(L"0x") ? static_cast<DWORD>(std::wcstoul(digits.c_str() + 2, nullptr, 16))
                                                      : static_cast<DWORD>(vxmod::ToInt(digits));
        return key.WriteRaw(name.c_str(), REG_DWORD, reinterpret_cast<const uint8_t*>(&value), sizeof value);
    }
    if (vxmod::EqualsNoCase(type, L"qword")) {
        // Base 0: "0x10" is hex 16, "010" is octal 8, and "10" is decimal.
        const unsigned long long value = std::wcstoull(vxmod::Trim(text).c_str(), nullptr, 0);
        return key.WriteRaw(name.c_str(), REG_QWORD, reinterpret_cast<const uint8_t*>(&value), sizeof value);
    }
    if (vxmod::EqualsNoCase(type, L"binary")) {
        bool valid = false;
        const std::vector<uint8_t> bytes = HexBytes(text, &valid);
        return valid && key.WriteRaw(name.c_str(), REG_BINARY, bytes.data(), static_cast<DWORD>(bytes.size()));
    }
    // Each <Item> text is followed by a null, with one more at the end: items "a" and "b" give
    // "a\0b\0\0", 6 characters or 12 bytes. With no items only one null is written.
    if (vxmod::EqualsNoCase(type, L"multi")) {
        std::wstring list;
        while (document.FindChildElement(u"Item")) {
            document.EnterElement();
            list += vxmod::W(document.GetElementText());
            list += L'\0';
            document.LeaveElement();
        }
        list += L'\0';
        return key.WriteRaw(name.c_str(), REG_MULTI_SZ, reinterpret_cast<const uint8_t*>(list.data()),
                            static_cast<DWORD>(list.size() * sizeof(wchar_t)));
    }
    // An unknown type attribute writes nothing and counts as a failure.
    return false;
}

// The values and groups below the current element of |document|, written into |key|. False when any
// of them could not be written.
bool ImportGroup(VXXMLDocument& document, IVXSettingsKey& key, int depth) {
    // Nesting deeper than 64 groups fails that branch without writing it.
    if (depth > 64) return false;
    bool ok = true;
    // Elements other than Value and Group are skipped. Every EnterElement is paired with a
    // LeaveElement, so the document position is back at the parent for the next sibling.
    while (document.FindChildElement(u"*")) {
        document.EnterElement();
        const VXString element = document.GetElementName();
        if (element.EqualsNoCase(u"Value")) {
            ok = ImportValue(document, key) && ok;
        } else if (element.EqualsNoCase(u"Group")) {
            const std::wstring name = vxmod::W(document.GetAttribute(u"name"));
            // A group with no name, or one that cannot be created, marks a failure, but its
            // siblings are still imported.
            IVXSettingsKey* sub = name.empty() ? nullptr : key.OpenSubgroup(name.c_str(), true);
            if (sub) {
                ok = ImportGroup(document, *sub, depth + 1) && ok;
                sub->Release();
            } else {
                ok = false;
            }
        }
        document.LeaveElement();
    }
    return ok;
}

// Any other view value gives 0, the default view for the process.
REGSAM ViewFlag(int view) {
    if (view == kVXView64) return KEY_WOW64_64KEY;
    if (view == kVXView32) return KEY_WOW64_32KEY;
    return 0;
}

}  // namespace

// Starts with an empty parent path, so the key's reported path is exactly |path|.
IVXSettingsKey* OpenRegistryKey(HKEY root, const std::wstring& path, bool create, REGSAM view) {
    return RegistryKey::OpenRegistryKeyBelow(root, std::wstring(), path, create, view);
}

// Always HKEY_CURRENT_USER in the default view. Root "Software\X" with name "Props" opens
// "Software\X\Props", and an empty name opens the root itself.
IVXSettingsKey* VXCALL SettingsService::OpenGroup(const wchar_t* name, bool create) {
    try {
        const std::wstring root = product_.SettingsKey();
        if (root.empty()) return nullptr;  // no product information yet: no settings root
        std::wstring path = root;
        const std::wstring group(vxmod::In(name));
        if (!group.empty()) path += L"\\" + group;
        return OpenRegistryKey(HKEY_CURRENT_USER, path, create, 0);
    } catch (...) {
        return nullptr;
    }
}

// The root is written out even when it is empty, in which case the result is false.
bool VXCALL SettingsService::GetRootPath(IVXDllString* out) {
    try {
        const std::wstring root = product_.SettingsKey();
        vxmod::Out(out, root);
        return !root.empty();
    } catch (...) {
        return false;
    }
}

// |wasSettings| is cleared first. A file that cannot be loaded is logged and fails. A file with
// another root element returns true with |wasSettings| false, so other XML in the folder is not a
// failure. The root group is created when missing.
bool SettingsService::ImportFile(const std::wstring& path, bool* wasSettings) {
    *wasSettings = false;
    VXXMLDocument document;
    if (!document.Load(vxmod::V(path))) {
        log_.Line(L"Settings::Import", L"Cannot read " + path + L": " + vxmod::W(document.ErrorText()), kVXLogError);
        return false;
    }
    if (!document.FindElement(u"/VXSettings")) return true;  // another kind of file
    *wasSettings = true;
    IVXSettingsKey* root = OpenGroup(L"", true);
    if (!root) return false;
    const bool ok = ImportGroup(document, *root, 0);
    root->Release();
    log_.Line(L"Settings::Import", (ok ? L"Imported " : L"Imported with failures ") + path, ok ? kVXLogInfo : kVXLogError);
    return ok;
}

// An empty folder argument fails. When no file matches, the result is true, and any other search
// error is false. Subfolders are skipped, and every file is tried even after one fails.
bool VXCALL SettingsService::ImportFolder(const wchar_t* folder) {
    try {
        const std::wstring base = vxmod::WithBackslash(vxmod::In(folder));
        if (base.empty()) return false;
        WIN32_FIND_DATAW entry = {};
        ScopedFind search(::FindFirstFileW((base + L"*.xml").c_str(), &entry));
        if (!search) return ::GetLastError() == ERROR_FILE_NOT_FOUND;  // an empty folder imports nothing
        bool ok = true;
        do {
            if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
            bool wasSettings = false;
            ok = ImportFile(base + entry.cFileName, &wasSettings) && ok;
        } while (::FindNextFileW(search.get(), &entry));
        return ok;
    } catch (...) {
        return false;
    }
}

// A null root gives null. |view| is mapped by ViewFlag, unlike OpenGroup, which always uses the
// default view.
IVXSettingsKey* VXCALL RegistryService::OpenKey(HKEY root, const wchar_t* path, bool create, int view) {
    try {
        if (!root) return nullptr;
        return OpenRegistryKey(root, std::wstring(vxmod::In(path)), create, ViewFlag(view));
    } catch (...) {
        return nullptr;
    }
}

}  // namespace vxtools
