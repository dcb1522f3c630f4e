// The message service: a real dialog (class "#32770", built from an in-memory template) with the
// caption, the text in a static control (id 0xFFFF, as in system message boxes, so automation and
// screen readers find it the same way) and one push button per label (ids 1000 upwards). Answers the
// label of the chosen button. In silent mode nothing is shown: the request and the default answer are
// logged.
#pragma once

#include "foundation/win/VXSupportInterfaces.h"

namespace vxtools {

class LogService;
class TranslationService;

constexpr int kMessageTextId = 0xFFFF;
constexpr int kMessageFirstButtonId = 1000;

class MessageService final : public IVXMessageService {
public:
    MessageService(LogService& log, TranslationService& translation, HINSTANCE module)
        : log_(log), translation_(translation), module_(module) {}

    int VXCALL Show(HWND owner, const wchar_t* caption, const wchar_t* text, const wchar_t* const* labels, int labelCount,
                    const wchar_t* defaultLabel, const wchar_t* cancelLabel, IVXDllString* chosen) override;
    void VXCALL SetSilent(bool silent) override { silent_ = silent; }
    bool VXCALL IsSilent() override { return silent_; }

private:
    LogService& log_;
    TranslationService& translation_;
    HINSTANCE module_;
    volatile bool silent_ = false;
};

}  // namespace vxtools
