/*
 * Finds the language files, keeps each file's name, code and path, and loads one file's
 * source-to-translation table at a time. Initialize scans the folder and picks a language.
 * SetLanguage looks the English name up among the scanned files and calls LoadLanguage, which
 * replaces table_ and current_ together; Translate and TranslateText then read table_. One
 * critical section guards languages_, table_ and current_, and files are read outside it. English
 * needs no file: choosing it without one empties the table, so every text comes back unchanged.
 */
#include "Translation.h"

#include "Log.h"
#include "ModuleText.h"
#include "foundation/VXXMLDocument.h"
#include "foundation/win/CriticalSectionLock.h"
#include "foundation/win/ScopedHandle.h"

namespace vxtools {

namespace {
constexpr const wchar_t* kSource = L"Translation";

// The ISO 639 name of the user's interface language, such as "de". It is empty when GetLocaleInfoW
// fails, and then Initialize skips matching by code.
std::wstring UserLanguageCode() {
    wchar_t code[16] = {};
    const LCID locale = MAKELCID(::GetUserDefaultUILanguage(), SORT_DEFAULT);
    if (::GetLocaleInfoW(locale, LOCALE_SISO639LANGNAME, code, 16) <= 0) return std::wstring();
    return code;
}
}  // namespace

TranslationService::TranslationService(LogService& log) : log_(log) { ::InitializeCriticalSection(&lock_); }

TranslationService::~TranslationService() { ::DeleteCriticalSection(&lock_); }

void TranslationService::Initialize(const std::wstring& folder, const std::wstring& preferred) {
    std::vector<Language> found;
    WIN32_FIND_DATAW entry = {};
    // Each match of "Language *.xml" is opened here only to check its VXLanguage root and read its
    // attributes. LoadLanguage reads the file again when it is chosen.
    ScopedFind search(::FindFirstFileW((vxmod::WithBackslash(folder) + L"Language *.xml").c_str(), &entry));
    if (search) {
        do {
            // Directories are skipped. Files that do not load or lack the root are logged, and
            // files without a name are skipped without a log line.
            if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
            Language language;
            language.path = vxmod::WithBackslash(folder) + entry.cFileName;
            VXXMLDocument document;
            if (!document.Load(vxmod::V(language.path)) || !document.FindElement(u"/VXLanguage")) {
                log_.Line(kSource, L"Ignored language file " + language.path + L": " + vxmod::W(document.ErrorText()),
                          kVXLogWarning);
                continue;
            }
            language.name = vxmod::W(document.GetAttribute(u"name"));
            language.code = vxmod::W(document.GetAttribute(u"code"));
            if (language.name.empty()) continue;
            found.push_back(std::move(language));
        } while (::FindNextFileW(search.get(), &entry));
    }
    {
        CriticalSectionLock guard(lock_);
        // The new list replaces the old one whole, so a second Initialize forgets languages whose
        // files are gone.
        languages_ = std::move(found);
    }
    std::wstring pick = preferred;
    if (pick.empty()) {
        const std::wstring code = UserLanguageCode();
        CriticalSectionLock guard(lock_);
        // There is no break: when several files share the user's code, the last one listed wins.
        for (const Language& language : languages_) {
            if (!code.empty() && vxmod::EqualsNoCase(language.code, code)) pick = language.name;
        }
    }
    // A preferred or detected name that does not load falls back to English, which SetLanguage
    // accepts even without a file.
    if (pick.empty() || !SetLanguage(pick.c_str())) SetLanguage(L"English");
}

bool TranslationService::LoadLanguage(const Language& language) {
    VXXMLDocument document;
    if (!document.Load(vxmod::V(language.path)) || !document.FindElement(u"/VXLanguage")) {
        log_.Line(kSource, L"Cannot read " + language.path + L": " + vxmod::W(document.ErrorText()), kVXLogError);
        return false;
    }
    // Built outside the lock and swapped in, so readers see either the old table or the complete
    // new one. A failed read keeps the old table and current_. A repeated source keeps its last
    // text, and Text elements without source are skipped.
    std::map<std::wstring, std::wstring> table;
    while (document.FindChildElement(u"Text")) {
        document.EnterElement();
        if (document.HasAttribute(u"source")) {
            table[vxmod::W(document.GetAttribute(u"source"))] = vxmod::W(document.GetElementText());
        }
        document.LeaveElement();
    }
    CriticalSectionLock guard(lock_);
    table_.swap(table);
    current_ = language.name;
    return true;
}

bool VXCALL TranslationService::SetLanguage(const wchar_t* name) {
    try {
        // The entry is copied under the lock and the file is read after the lock is released. With
        // duplicate names the last match wins.
        const std::wstring wanted(vxmod::In(name));
        Language chosen;
        bool known = false;
        {
            CriticalSectionLock guard(lock_);
            for (const Language& language : languages_) {
                if (vxmod::EqualsNoCase(language.name, wanted)) {
                    chosen = language;
                    known = true;
                }
            }
        }
        // A file named English, when present, is loaded like any other; this branch covers only
        // its absence.
        if (!known) {
            // English is always available: its texts are the sources themselves.
            if (!vxmod::EqualsNoCase(wanted, L"English")) return false;
            CriticalSectionLock guard(lock_);
            table_.clear();
            current_ = L"English";
            return true;
        }
        if (!LoadLanguage(chosen)) return false;
        log_.Line(kSource, L"Language: " + chosen.name);
        return true;
    } catch (...) {
        return false;
    }
}

std::wstring TranslationService::TranslateText(const std::wstring& text) {
    CriticalSectionLock guard(lock_);
    auto found = table_.find(text);
    // An empty translation counts as missing. Example: with no entry, or an empty entry, for
    // "Cancel", the result is "Cancel".
    return found != table_.end() && !found->second.empty() ? found->second : text;
}

bool VXCALL TranslationService::Translate(const wchar_t* text, IVXDllString* out) {
    try {
        return vxmod::Out(out, TranslateText(std::wstring(vxmod::In(text))));
    } catch (...) {
        return false;
    }
}

bool VXCALL TranslationService::GetLanguageName(IVXDllString* out) {
    try {
        CriticalSectionLock guard(lock_);
        return vxmod::Out(out, current_);
    } catch (...) {
        return false;
    }
}

bool VXCALL TranslationService::GetAvailableLanguage(int index, IVXDllString* out) {
    try {
        CriticalSectionLock guard(lock_);
        // The list is rebuilt on every call, with English first only when no file carries that
        // name. Example: files German and French give 0 English, 1 German and 2 French; index 3 or
        // -1 returns false.
        bool hasEnglish = false;
        for (const Language& language : languages_) hasEnglish = hasEnglish || vxmod::EqualsNoCase(language.name, L"English");
        std::vector<std::wstring> names;
        if (!hasEnglish) names.push_back(L"English");
        for (const Language& language : languages_) names.push_back(language.name);
        if (index < 0 || static_cast<size_t>(index) >= names.size()) return false;
        return vxmod::Out(out, names[static_cast<size_t>(index)]);
    } catch (...) {
        return false;
    }
}

}  // namespace vxtools

namespace vxtools {

// Gives the same value GetLanguageName hands out, read under the lock.
std::wstring TranslationService::CurrentLanguage() {
    CriticalSectionLock guard(lock_);
    return current_;
}

}  // namespace vxtools
