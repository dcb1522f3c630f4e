// Answers to the install's questions from a script, for tests that drive the engine's questions
// without any message box: each answer may first run an action (free a file, remove an obstacle), and
// every question asked is noted.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/InstallQuestions.h"

namespace vxtest {

class ScriptedQuestions final : public IInstallQuestions {
public:
    struct RetryAnswer {
        bool retry = false;
        std::function<void()> before;  // runs before the answer is given
    };

    std::vector<RetryAnswer> retryAnswers;  // in order; asked beyond the script: give up
    CRestartAnswer restartAnswer = CRestartAnswer::kNotAsked;
    bool startProduct = false;

    std::vector<VXString> retriedFiles;  // every file a retry was asked for
    int criticalErrors = 0;
    std::vector<std::pair<VXString, VXString>> errors;  // caption, text
    int restartQuestions = 0;

    bool RetryFile(const VXString& file) override {
        retriedFiles.push_back(file);
        const size_t index = retriedFiles.size() - 1;
        if (index >= retryAnswers.size()) return false;
        if (retryAnswers[index].before) retryAnswers[index].before();
        return retryAnswers[index].retry;
    }
    void ReportCriticalError() override { ++criticalErrors; }
    void ReportError(const VXString& caption, const VXString& text) override { errors.emplace_back(caption, text); }
    CRestartAnswer ConfirmRestart() override {
        ++restartQuestions;
        return restartAnswer;
    }
    bool StartProductWhenDone() override { return startProduct; }
};

}  // namespace vxtest
