// Translation of user-visible texts from language files kept beside the module:
//   "Language <English name>.xml", root "VXLanguage" with attributes "name" (English name of the
//   language), "code" (ISO 639 code, e.g. "de") and "version"; one element
//   <Text source="English text">translated text</Text> per text. Line breaks and other special
//   characters are written as character references (&#13;&#10;).
// A text without an entry is shown as it is, so English needs no entries at all.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "foundation/win/VXSupportInterfaces.h"

namespace vxtools {

class LogService;

class TranslationService final : public IVXTranslation {
public:
    explicit TranslationService(LogService& log);
    ~TranslationService();
    TranslationService(const TranslationService&) = delete;
    TranslationService& operator=(const TranslationService&) = delete;

    // Finds the language files in |folder| and picks |preferred| (an English name; empty: the user's
    // interface language, then English).
    void Initialize(const std::wstring& folder, const std::wstring& preferred);

    bool VXCALL Translate(const wchar_t* text, IVXDllString* out) override;
    bool VXCALL GetLanguageName(IVXDllString* out) override;
    bool VXCALL SetLanguage(const wchar_t* name) override;
    bool VXCALL GetAvailableLanguage(int index, IVXDllString* out) override;

    std::wstring TranslateText(const std::wstring& text);
    // English name of the current language.
    std::wstring CurrentLanguage();

private:
    struct Language {
        std::wstring name;
        std::wstring code;
        std::wstring path;
    };
    bool LoadLanguage(const Language& language);

    LogService& log_;
    CRITICAL_SECTION lock_;
    std::vector<Language> languages_;
    std::wstring current_ = L"English";
    std::map<std::wstring, std::wstring> table_;
};

}  // namespace vxtools
