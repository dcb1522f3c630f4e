// Collects the log lines written while it lives (through the log sink of the support-module loader).
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "foundation/win/VXSupportModules.h"

class LogCapture {
public:
    struct Line {
        std::u16string source;
        std::u16string text;
    };

    LogCapture() { previous_ = VXSetLogSink(VXLogSink{&LogCapture::Write, this}); }
    ~LogCapture() { VXSetLogSink(previous_); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<Line> Lines() const {
        std::lock_guard<std::mutex> hold(lock_);
        return lines_;
    }
    // Texts of the lines written under |source|, in order.
    std::vector<std::u16string> Texts(std::u16string_view source) const {
        std::vector<std::u16string> texts;
        for (const Line& line : Lines()) {
            if (line.source == source) texts.push_back(line.text);
        }
        return texts;
    }
    // True when a line under |source| contains |part|.
    bool Contains(std::u16string_view source, std::u16string_view part) const {
        for (const Line& line : Lines()) {
            if (line.source == source && line.text.find(part) != std::u16string::npos) return true;
        }
        return false;
    }

private:
    static void Write(void* context, std::u16string_view source, std::u16string_view message, int) {
        auto* self = static_cast<LogCapture*>(context);
        std::lock_guard<std::mutex> hold(self->lock_);
        self->lines_.push_back(Line{std::u16string(source), std::u16string(message)});
    }

    mutable std::mutex lock_;
    std::vector<Line> lines_;
    VXLogSink previous_;
};
