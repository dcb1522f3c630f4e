/*
 * Splits the command-line text into arguments in one left-to-right pass and joins an argument list
 * back into one text. The splitter tracks only whether it is inside quotes and how many
 * backslashes ran just before the current character. The joiner escapes quotes and wraps arguments
 * in quotes where the option parser's own splitter needs them.
 */
#include "installer/core/InstallerCommandLine.h"

namespace {

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t'; }

}  // namespace

VXStringArray TokenizeInstallerCommandLine(std::u16string_view text) {
    VXStringArray tokens;
    VXString current;
    bool quoted = false;
    int backslashes = 0;  // consecutive backslashes right before the current character
    for (char16_t c : text) {
        if (c == u'"') {
            // Example: a\"b (one backslash) gives the single argument a\"b with the backslash
            // kept, while a\\"b (two backslashes) starts quoting instead.
            if (backslashes % 2 == 1) {
                current += c;
            } else if (quoted) {
                // A closing quote ends the argument even when it is empty: "" is an argument.
                quoted = false;
                tokens.Add(current);
                current.Empty();
            } else {
                quoted = true;
            }
            // Reset after every quote, so backslashes before one quote never count toward a later
            // one.
            backslashes = 0;
            continue;
        }
        backslashes = (c == u'\\') ? backslashes + 1 : 0;
        if (IsBlank(c) && !quoted) {
            if (!current.IsEmpty()) {
                tokens.Add(current);
                current.Empty();
            }
            continue;
        }
        current += c;
    }
    // An unclosed quote is no error: what was collected so far is kept when it is not empty.
    if (!current.IsEmpty()) tokens.Add(current);
    return tokens;
}

VXString JoinInstallerArguments(const VXStringArray& arguments) {
    VXString joined;
    for (int i = 0; i < arguments.GetCount(); ++i) {
        VXString argument = arguments[i];
        argument.Replace(u"\"", u"\\\"");
        // The check runs on the escaped text: it's comes out as "it's", and a"b comes out as a\"b
        // without wrapping.
        const bool wrap = argument.IsEmpty() || argument.FindOneOf(u" \t'") >= 0;
        if (i > 0) joined += u' ';
        if (wrap) joined += u'"';
        joined += argument;
        if (wrap) joined += u'"';
    }
    return joined;
}
