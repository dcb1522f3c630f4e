/*
 * Turns argument lists into Windows command-line text and back. VXQuoteArgument writes each
 * argument so the run-time parser recovers it exactly, and VXJoinArguments strings these together.
 * VXSplitArguments applies the parser's rules and so undoes the join. VXQuoteProgramPath and
 * VXIsSafeBatchArgument handle the program part and batch files.
 */
#include "foundation/VXCommandLine.h"

namespace {

bool NeedsQuotes(std::u16string_view argument) {
    // An empty argument is quoted so that it shows up as "" rather than vanishing.
    if (argument.empty()) return true;
    for (char16_t c : argument) {
        if (c == u' ' || c == u'\t' || c == u'\n' || c == u'\v' || c == u'\r' || c == u'"') return true;
    }
    return false;
}

}  // namespace

std::u16string VXQuoteArgument(std::u16string_view argument, bool alwaysQuote) {
    if (!alwaysQuote && !NeedsQuotes(argument)) return std::u16string(argument);
    std::u16string quoted;
    quoted.reserve(argument.size() + 2 + argument.size() / 8);
    quoted += u'"';
    // Backslashes are counted, not written, until the next character shows whether they precede a
    // quote: a\"b becomes "a\\\"b", which the parser reads back as a\"b.
    size_t backslashes = 0;
    for (char16_t c : argument) {
        if (c == u'\\') {
            ++backslashes;
            continue;
        }
        if (c == u'"') {
            // Each backslash in front of a quote is doubled, and one more escapes the quote itself.
            quoted.append(backslashes * 2 + 1, u'\\');
        } else {
            quoted.append(backslashes, u'\\');
        }
        backslashes = 0;
        quoted += c;
    }
    // Backslashes before the closing quote are doubled so that it stays a closing quote.
    quoted.append(backslashes * 2, u'\\');
    quoted += u'"';
    return quoted;
}

std::u16string VXJoinArguments(const std::vector<std::u16string>& arguments) {
    std::u16string joined;
    for (const auto& argument : arguments) {
        if (!joined.empty()) joined += u' ';  // a quoted empty argument is "", never nothing
        joined += VXQuoteArgument(argument);
    }
    return joined;
}

std::u16string VXQuoteProgramPath(std::u16string_view path) {
    // A quote would end the program name early, so no result is given.
    if (path.find(u'"') != std::u16string_view::npos) return {};
    std::u16string quoted;
    quoted.reserve(path.size() + 2);
    quoted += u'"';
    quoted += path;
    quoted += u'"';
    return quoted;
}

std::vector<std::u16string> VXSplitArguments(std::u16string_view text) {
    std::vector<std::u16string> arguments;
    size_t i = 0;
    const size_t n = text.size();
    while (true) {
        while (i < n && (text[i] == u' ' || text[i] == u'\t')) ++i;
        // Blanks at the end of the text produce no empty argument.
        if (i >= n) break;
        std::u16string argument;
        bool quoted = false;
        while (i < n) {
            const char16_t c = text[i];
            if (!quoted && (c == u' ' || c == u'\t')) break;
            if (c == u'\\') {
                size_t backslashes = 0;
                while (i < n && text[i] == u'\\') {
                    ++backslashes;
                    ++i;
                }
                // Example: \\" gives one backslash and toggles quoting, while \\\" gives one
                // backslash and a literal quote.
                if (i < n && text[i] == u'"') {
                    argument.append(backslashes / 2, u'\\');
                    if (backslashes % 2 == 1) {
                        argument += u'"';
                        ++i;
                    }
                    // An even count leaves the quote to the code below.
                } else {
                    argument.append(backslashes, u'\\');
                }
                // The character after the run is handled by the next pass, without being consumed
                // here.
                continue;
            }
            if (c == u'"') {
                // Inside a group, "" is a literal quote rather than a close and reopen.
                if (quoted && i + 1 < n && text[i + 1] == u'"') {
                    argument += u'"';
                    i += 2;
                    continue;
                }
                quoted = !quoted;
                ++i;
                continue;
            }
            argument += c;
            ++i;
        }
        // Text made only of "" gives an empty argument, since the quotes themselves are consumed.
        arguments.push_back(std::move(argument));
    }
    return arguments;
}

bool VXIsSafeBatchArgument(std::u16string_view argument) {
    // An empty argument holds none of these characters and counts as safe.
    for (char16_t c : argument) {
        switch (c) {
            case u'"': case u'%': case u'!': case u'^': case u'&': case u'|': case u'<': case u'>':
            case u'(': case u')': case u'\r': case u'\n': case u'\0':
                return false;
            default:
                break;
        }
    }
    return true;
}
