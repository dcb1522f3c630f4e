// Fuzzes the installer's platform-free start-up rules. The input (UTF-8) is cut at the first byte 0x01
// into a command line and an Install.xml text. Beyond "no crash, no sanitizer report":
//  - the early silent test and the option parser agree;
//  - a distributor identifier ends before the next word that starts with "/" (so it never holds a blank
//    followed by "/") and never starts or ends with white space;
//  - arguments without quotes, blanks, tabs or apostrophes are joined unchanged and split back;
//  - reading Install.xml always puts the setup's own "Support\" first, and every folder it adds ends
//    with a backslash and holds no "." or ".." step below a drive root;
//  - a folder resolved from any text ends with a backslash and holds no "." or ".." step below a drive root.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "foundation/VXChar.h"
#include "foundation/VXXMLDocument.h"
#include "installer/core/InstallOptions.h"
#include "installer/core/InstallerCommandLine.h"
#include "installer/core/InstallerConfiguration.h"

namespace {

void Check(bool condition) {
    if (!condition) __builtin_trap();
}

// Ends with a backslash; below a drive root no "." or ".." step is left. (A network root is taken as
// written: "\\.\" and "\\..\" name devices and servers there, not steps.)
bool IsCleanFolder(const VXString& folder) {
    if (folder.IsEmpty() || folder[folder.Length() - 1] != u'\\') return false;
    if (folder.Length() < 3 || folder[1] != u':') return true;
    return folder.Find(u"\\.\\", 2) < 0 && folder.Find(u"\\..\\", 2) < 0;
}

bool IsPlain(const VXString& argument) {
    return !argument.IsEmpty() && argument.FindOneOf(u"\" \t'") < 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const size_t cut = input.find('\x01');
    const VXString commandLine = VXString::FromUtf8(input.substr(0, cut));
    const VXString installXml =
        cut == std::string_view::npos ? VXString() : VXString::FromUtf8(input.substr(cut + 1));

    const VXStringArray arguments = TokenizeInstallerCommandLine(commandLine.View());
    const VXString joined = JoinInstallerArguments(arguments);
    CInstallOptions options;
    Check(ParseInstallerOptions(joined.View(), options));
    Check(HasSilentOption(joined.View()) == options.silent);
    const VXString& distributor = options.choices.DistributorId;
    Check(distributor.Find(u" /") < 0);
    Check(distributor.IsEmpty() ||
          (!VXIsSpace(distributor[0]) && !VXIsSpace(distributor[distributor.Length() - 1])));

    bool allPlain = arguments.GetCount() > 0;
    for (const VXString& argument : arguments) allPlain = allPlain && IsPlain(argument);
    if (allPlain) {
        Check(joined == arguments.Join(u" "));
        const VXStringArray again = TokenizeInstallerCommandLine(joined.View());
        Check(again.GetCount() == arguments.GetCount());
        for (int i = 0; i < again.GetCount(); ++i) Check(again[i] == arguments[i]);
    }

    const VXString setup(u"C:\\Dist\\Setup\\");
    InstallerConfigurationAccess access;
    access.fileExists = [](const VXString& path) { return path.EndsWith(u"\\Install.xml", true); };
    access.folderExists = [](const VXString&) { return true; };
    access.loadDocument = [&installXml](const VXString&, VXXMLDocument& document) {
        document.SetText(installXml);
        return true;
    };
    CInstallOptions configured;
    InstallerConfigurationReport report;
    Check(ReadInstallerConfiguration(setup, configured, access, &report));
    Check(configured.SupportFolders.GetCount() >= 1 && configured.SupportFolders[0] == setup + u"Support\\");
    for (int i = 1; i < configured.SupportFolders.GetCount(); ++i) Check(IsCleanFolder(configured.SupportFolders[i]));
    Check(configured.setupMediaFolder.IsEmpty() || IsCleanFolder(configured.setupMediaFolder));
    Check(DescribeInstallerConfiguration(report).GetCount() >= 1);

    Check(IsCleanFolder(ResolveConfiguredFolder(setup.View(), commandLine.View())));
    return 0;
}
