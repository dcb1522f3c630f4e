// The wizard's page rules without windows: the page list, the skip rules of every page, the choices
// of the setup-type pages and the start of the auto-install countdown.
#include <gtest/gtest.h>

#include <string>

#include "wizard/core/WizardPageRules.h"

namespace {

struct Flags {
    bool silent, upgrade, express, portable, existing, autoStarted;
};

// Copies each flag to its field: silent, express and autoInstallStarted sit on the options
// themselves, while upgrade, portable and existing sit under choices. Every other field keeps the
// default of a fresh CWizardOptions.
CWizardOptions OptionsOf(const Flags& f) {
    CWizardOptions o;
    o.silent = f.silent;
    o.choices.upgrade = f.upgrade;
    o.express = f.express;
    o.choices.portable = f.portable;
    o.choices.existingInstall = f.existing;
    o.autoInstallStarted = f.autoStarted;
    return o;
}

// Builds the trace label from the words of the flags that are set, each ending in a space. For
// example, upgrade with portable gives "upgrade portable ", and a row with no flag set gives
// "none".
std::string Name(const Flags& f) {
    std::string name;
    for (auto [on, word] : {std::pair{f.silent, "silent "}, {f.upgrade, "upgrade "}, {f.express, "express "},
                            {f.portable, "portable "}, {f.existing, "existing "}, {f.autoStarted, "auto "}}) {
        if (on) name += word;
    }
    return name.empty() ? "none" : name;
}

// One row of expected skip answers for one mix of flags, one field per page rule, in the order the
// test asks them.
struct SkipCase {
    Flags flags;
    bool setupType, customWith173, customWithout173, selectPath, association, shortcuts, finishRun, finishNone;
    bool expressAfterSetupType;  // |express| after the setup-type page's rule was asked
};

// Columns: setup type, custom (173 passes), custom (173 fails), destination, associations, shortcuts,
// finish with action 2, finish with action 0.
const SkipCase kSkipCases[] = {
    {{false, false, false, false, false, false}, false, false, true, false, false, false, false, false, false},
    {{true, false, false, false, false, false}, true, true, true, true, true, true, true, true, false},
    {{false, true, false, false, false, false}, true, true, true, true, false, true, true, false, true},
    {{false, false, true, false, false, false}, false, true, true, true, false, true, true, false, true},
    {{false, false, false, true, false, false}, false, false, true, false, true, true, false, false, false},
    {{false, false, false, false, true, false}, false, false, true, true, false, false, false, false, false},
    {{false, false, true, false, true, false}, false, true, true, true, true, true, true, false, true},
    {{false, false, false, true, true, false}, false, false, true, false, true, true, false, false, false},
    {{false, false, true, true, true, false}, false, true, true, true, true, true, true, false, true},
    {{false, false, false, false, false, true}, true, false, true, false, false, false, false, false, false},
    {{false, true, false, false, true, false}, true, true, true, true, true, true, true, false, true},
};

// Every rule of a row is asked on the same record, in page order, because SetupTypeShouldSkip can
// change express. In the upgrade-only row, express is false going in and expected true afterwards.
// In the silent row, it stays false.
TEST(WizardPageRules, EveryPageSkipsByItsRule) {
    for (const SkipCase& c : kSkipCases) {
        // Each failure then names the row's flags, since all rows run inside one test.
        SCOPED_TRACE(Name(c.flags));
        CWizardOptions o = OptionsOf(c.flags);
        EXPECT_EQ(SetupTypeShouldSkip(o), c.setupType);
        EXPECT_EQ(o.express, c.expressAfterSetupType);
        // The later pages see the record as the setup-type page left it.
        EXPECT_EQ(SetupTypeCustomShouldSkip(o, true), c.customWith173);
        // The second argument is whether feature test 173 passes. In the table, the custom page is
        // skipped every time that test fails, and with the test passing it is shown only in the
        // rows with no flag set, with portable alone, or with existing alone.
        EXPECT_EQ(SetupTypeCustomShouldSkip(o, false), c.customWithout173);
        EXPECT_EQ(SelectPathShouldSkip(o), c.selectPath);
        EXPECT_EQ(FileAssociationShouldSkip(o), c.association);
        EXPECT_EQ(ShortcutsShouldSkip(o), c.shortcuts);
        // The finish page's rule also takes the finish action. In the table, with action 2 it is
        // skipped just when setup type, custom and destination are all skipped, and with action 0
        // just when express is true after the setup-type rule.
        EXPECT_EQ(FinishShouldSkip(o, 2), c.finishRun);
        EXPECT_EQ(FinishShouldSkip(o, 0), c.finishNone);
    }
}

// With the association page, the list has 8 pages and that page sits at index 5. Without it,
// shortcuts moves to 5 and finish to 6. An index past the end, or a negative one, gives
// kPageKindCount, whose text is empty.
TEST(WizardPageRules, PageListWithAndWithoutAssociations) {
    EXPECT_EQ(WizardPageCount(true), 8);
    EXPECT_EQ(WizardPageCount(false), 7);
    EXPECT_EQ(WizardPageAt(5, true), kPageFileAssociation);
    EXPECT_EQ(WizardPageAt(5, false), kPageShortcuts);
    EXPECT_EQ(WizardPageAt(6, false), kPageFinish);
    EXPECT_EQ(WizardPageAt(4, false), kPageCopyAndInstall);
    EXPECT_EQ(WizardPageAt(7, false), kPageKindCount);
    EXPECT_EQ(WizardPageAt(-1, true), kPageKindCount);
    EXPECT_EQ(WizardPageText(kPageSelectPath).title, std::u16string_view(u"Destination Folder"));
    EXPECT_EQ(WizardPageText(kPageSetupTypeCustom).subtitle,
              std::u16string_view(u"Choose the setup type that best suits your needs."));
    EXPECT_EQ(WizardPageText(kPageFinish).subtitle, std::u16string_view(u"Thank you for installing "));
    EXPECT_TRUE(WizardPageText(kPageKindCount).title.empty());
}

// One call of a leave function: whether the page was shown, the chosen radio index, the state
// before the call and the state expected after it.
struct LeaveCase {
    const char* name;
    bool shown;
    int choice;
    bool expressBefore, portableBefore;
    bool express, portable;
};

// When shown, choice 0 sets express and any other choice clears it, including -1, where nothing
// was selected. When the page was passed, express is set whatever the choice. Every case ends with
// portable cleared.
TEST(WizardPageRules, TheSetupTypePageChoosesExpressAndClearsPortable) {
    const LeaveCase cases[] = {
        {"shown, Express", true, 0, false, true, true, false},
        {"shown, Custom", true, 1, true, true, false, false},
        {"shown, nothing chosen counts as Custom", true, -1, true, false, false, false},
        {"passed", false, 1, false, true, true, false},
    };
    for (const LeaveCase& c : cases) {
        SCOPED_TRACE(c.name);
        CWizardOptions o;
        o.express = c.expressBefore;
        o.choices.portable = c.portableBefore;
        LeaveSetupType(o, c.shown, c.choice);
        EXPECT_EQ(o.express, c.express);
        EXPECT_EQ(o.choices.portable, c.portable);
    }
}

// Only when shown does the choice count: 1 sets portable and 0 clears it. When passed, portable
// keeps its prior value, even with choice 1.
TEST(WizardPageRules, TheCustomTypePageChoosesPortableOnlyWhenShown) {
    const LeaveCase cases[] = {
        {"shown, normal", true, 0, false, true, false, false},
        {"shown, portable", true, 1, false, false, false, true},
        {"passed keeps what was there", false, 1, false, false, false, false},
    };
    for (const LeaveCase& c : cases) {
        SCOPED_TRACE(c.name);
        CWizardOptions o;
        o.choices.portable = c.portableBefore;
        LeaveSetupTypeCustom(o, c.shown, c.choice);
        EXPECT_EQ(o.choices.portable, c.portable);
        // The custom page never sets express, so the default false remains.
        EXPECT_FALSE(o.express);
    }
}

// Silent or upgrade goes straight on, checked before the allowed flag, because the upgrade case is
// not allowed. Otherwise, not allowed switches the timer off even with a set value, and an allowed
// run starts the countdown for any non-zero value and waits on zero.
TEST(WizardPageRules, TheFirstTimerOfTheWelcomePage) {
    struct Case {
        const char* name;
        bool silent, upgrade, allowed;
        int runAutoInstall;
        CAutoInstallStart start;
    };
    const Case cases[] = {
        {"silent goes on", true, false, true, 1, CAutoInstallStart::kGoNext},
        {"upgrade goes on", false, true, false, 0, CAutoInstallStart::kGoNext},
        {"not allowed switches it off", false, false, false, 1, CAutoInstallStart::kSwitchOff},
        {"set starts the countdown", false, false, true, 1, CAutoInstallStart::kStartCountdown},
        {"any non-zero value counts", false, false, true, -7, CAutoInstallStart::kStartCountdown},
        {"unset waits", false, false, true, 0, CAutoInstallStart::kWait},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CWizardOptions o;
        o.silent = c.silent;
        o.choices.upgrade = c.upgrade;
        o.autoInstallAllowed = c.allowed;
        EXPECT_EQ(ChooseAutoInstallStart(o, c.runAutoInstall), c.start);
    }
}

}  // namespace
