// VXString: the system's reference-counted UTF-16 string with copy on write.
//
// Platform-free: text is held as char16_t. Only the Windows layer converts to wchar_t
// (see the _WIN32 members below), at the call into Windows.
//
// Memory layout (relied on when strings cross into the support modules): a VXString is one pointer
// to the first character of a block; in front of the characters sits VXStringData. The state is a
// reference count (1 or more), kStateExclusive while the buffer is lent for writing, or kStateStatic
// for the shared empty block. Every empty string points at the manager's static empty block, so a
// default-constructed string never allocates.
//
// Thread: reference counts change with interlocked operations, so different VXString objects that
// share a block may be used on different threads; one VXString object is used by one thread at a time.
// Failures: allocation failure ends the process (std::bad_alloc is not caught); nothing else fails.
#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

class IVXStringManager;

struct VXStringData {
    IVXStringManager* manager;  // frees the block
    int32_t length;             // characters, without the terminator
    int32_t capacity;           // character cells, including the terminator
    int32_t state;              // reference count, kStateExclusive or kStateStatic

    char16_t* Chars() { return reinterpret_cast<char16_t*>(this + 1); }
};
#if defined(_WIN32) && !defined(_WIN64)
static_assert(sizeof(VXStringData) == 16, "the block header is four 32-bit fields");
#endif

constexpr int32_t kStateStatic = 2147482647;  // largest int minus 1000: never counted, never freed
constexpr int32_t kStateExclusive = -1;       // buffer lent for writing; never shared

// Allocates and frees string blocks. One instance per process (VXStringGlobals); the virtual
// operations are in the order other modules rely on.
class IVXStringManager {
public:
    // Block for |length| characters (plus terminator), state 1, length 0. |usePool| allows reuse of a
    // pooled block. |exactCapacity| skips the growth rounding.
    virtual VXStringData* Allocate(int length, bool usePool, bool exactCapacity) = 0;
    virtual void Free(VXStringData* block) = 0;
    virtual VXStringData* MakeEmptyBlock() = 0;
    virtual VXStringData* MakeZeroFilled(int length) = 0;
    // Each byte becomes the character of the same value.
    virtual VXStringData* MakeFromBytes(const char* text, int length) = 0;
    // |length| -1 means up to the terminator; with |stopAtZero| a zero character ends the copy early.
    virtual VXStringData* MakeFromWide(const char16_t* text, int length, int capacity, bool stopAtZero) = 0;
    virtual VXStringData* StaticEmpty() = 0;

protected:
    ~IVXStringManager() = default;
};

// Typed argument record of VXString::Format. Built implicitly from the usual argument types.
// Integers are carried as 64-bit values; |narrow| remembers a 32-bit source so that "%x", "%u" and
// "%p" of a negative int (an HRESULT, say) give its 32-bit form ("80004005"), as C programmers expect.
struct VXFormatArg {
    enum Type : int { kNone = 0, kText8 = 1, kTextWide = 2, kString = 3, kInt64 = 4, kDouble = 5 };
    Type type = kNone;
    bool narrow = false;
    int32_t length = -1;  // wide text: characters, or -1 for up to the terminator
    union {
        const char* text8;
        const char16_t* wide;
        const class VXString* string;
        int64_t integer;
        double real;
    };

    VXFormatArg() : integer(0) {}
    VXFormatArg(const char* t) : type(kText8), text8(t) {}
    VXFormatArg(const char16_t* t) : type(kTextWide), wide(t) {}
    VXFormatArg(std::u16string_view t)
        : type(kTextWide), length(static_cast<int32_t>(t.size())), wide(t.data() ? t.data() : u"") {}
    VXFormatArg(const std::u16string& t) : VXFormatArg(std::u16string_view(t)) {}
    VXFormatArg(const VXString& s) : type(kString), string(&s) {}
    VXFormatArg(char16_t v) : type(kInt64), integer(v) {}
    VXFormatArg(int v) : type(kInt64), narrow(true), integer(v) {}
    VXFormatArg(unsigned v) : type(kInt64), narrow(true), integer(v) {}
    VXFormatArg(long v) : type(kInt64), narrow(sizeof(long) == 4), integer(v) {}
    VXFormatArg(unsigned long v) : type(kInt64), narrow(sizeof(long) == 4), integer(static_cast<int64_t>(v)) {}
    VXFormatArg(long long v) : type(kInt64), integer(v) {}
    VXFormatArg(unsigned long long v) : type(kInt64), integer(static_cast<int64_t>(v)) {}
    VXFormatArg(double v) : type(kDouble), real(v) {}
    VXFormatArg(const void* p)
        : type(kInt64), narrow(sizeof(void*) == 4), integer(static_cast<int64_t>(reinterpret_cast<uintptr_t>(p))) {}
#if defined(_WIN32)
    VXFormatArg(const wchar_t* t) : type(kTextWide), wide(reinterpret_cast<const char16_t*>(t)) {}
#endif
};

// Text to number.
// Integer: skips white space, takes one "-" or "+", then decimal digits up to the first other
// character. On overflow the value saturates at 2147483647 before the sign is applied (so a negative
// overflow gives -2147483647). Empty text gives 0.
int VXTextToInt(std::u16string_view text);
// The same with the hexadecimal digits 0-9, A-F and a-f.
int VXTextToHexInt(std::u16string_view text);
// Floating point: skips blanks and "+" signs; "-" or the figure dash U+2012 makes the value negative;
// the first "." or "," is the decimal separator whatever the locale; "e" or "E" and digits give an
// exponent. Stops at any other character; |consumed| receives the characters that formed the number
// (0 when there were no digits, and the value is then 0).
double VXTextToDouble(std::u16string_view text, int* consumed = nullptr);

// One match found by VXString::Replace.
struct VXStringReplaceHit {
    int searchIndex;  // which search text matched
    int position;     // where, in the original text
};

class VXString {
public:
    VXString() noexcept;
    VXString(const VXString& other) noexcept;
    VXString(VXString&& other) noexcept;
    VXString(const char16_t* text);  // null gives the empty string
    VXString(const char16_t* text, int length);
    VXString(std::u16string_view text);
    VXString(const std::u16string& text) : VXString(std::u16string_view(text)) {}
    VXString(int count, char16_t fill);
    ~VXString();

    VXString& operator=(const VXString& other) noexcept;
    VXString& operator=(VXString&& other) noexcept;
    VXString& operator=(const char16_t* text);
    VXString& operator=(std::u16string_view text);
    VXString& operator=(const std::u16string& text) { return *this = std::u16string_view(text); }
    // Assignment that honours a byte-order mark: a first U+FEFF is dropped; a first U+FFFE is dropped
    // and every following character is byte-swapped.
    void AssignWithByteOrderMark(const char16_t* text, int length);

    // 8-bit text: each byte becomes the character of the same value (ISO-8859-1).
    static VXString FromLatin1(std::string_view text);
    // UTF-8 by the string's own tolerant decoder (rules in VXTextEncoding.h): well-formed sequences
    // decode, a stray byte becomes the character of the same value, a broken or forbidden sequence
    // (truncated, overlong, surrogate, above U+10FFFF) becomes U+FFFD. Ends at the first zero byte.
    static VXString FromUtf8(std::string_view text);
    // 8-bit text in the system's ANSI code page (Windows conversion; Windows-1252 in the host build).
    static VXString FromAnsi(std::string_view text);

    int Length() const { return Data()->length; }
    bool IsEmpty() const { return Data()->length == 0; }
    char16_t operator[](int index) const { return chars_[index]; }
    char16_t At(int index) const { return chars_[index]; }
    const char16_t* c_str() const { return chars_; }
    std::u16string_view View() const { return {chars_, static_cast<size_t>(Data()->length)}; }
    std::u16string ToU16() const { return std::u16string(View()); }
    std::string ToUtf8() const;  // valid UTF-8: surrogate pairs as four bytes, lone halves as U+FFFD

    // Exact comparison: <0, 0, >0 by UTF-16 unit values.
    int Compare(std::u16string_view other) const;
    // Case-insensitive comparison of names (locale-independent fold, see VXFoldCase).
    int CompareNoCase(std::u16string_view other) const;
    bool EqualsNoCase(std::u16string_view other) const { return CompareNoCase(other) == 0; }
    bool StartsWith(std::u16string_view prefix, bool ignoreCase = false) const;
    bool EndsWith(std::u16string_view suffix, bool ignoreCase = false) const;

    // Positions are character indexes; -1 when not found (also for an empty |text|).
    int Find(char16_t ch, int start = 0) const;
    int Find(std::u16string_view text, int start = 0) const;
    int FindNoCase(std::u16string_view text, int start = 0) const;
    int ReverseFind(char16_t ch) const;
    int FindOneOf(std::u16string_view characters, int start = 0) const;

    // Replaces every exact occurrence of |from| by |to|; returns the number of replacements.
    int Replace(std::u16string_view from, std::u16string_view to);
    int Replace(char16_t from, char16_t to);
    // Multi-text replace. Searching runs left to right; at each point the search text whose next
    // occurrence starts earliest wins (on a tie, the earlier in the list) and the search goes on behind
    // the match, so replaced text is never searched again. The result is built in one allocation.
    // With |matchCase| off the search ignores case: through the service set by VXSetNoCaseSearch when
    // installed, otherwise by the library's own fold (VXFoldCase).
    // With |keepMatches| each match is kept (wrapped in prefix and suffix) instead of replaced.
    // Returns the number of matches; 0 and no change when |count| < 1 or a search text is empty.
    int Replace(const std::u16string_view* searchTexts, const std::u16string_view* replacements, int count,
                bool matchCase, bool keepMatches = false, std::u16string_view prefix = {},
                std::u16string_view suffix = {});

    VXString Left(int count) const;
    VXString Right(int count) const;
    VXString Mid(int start, int count = -1) const;
    VXString& Trim();
    VXString& TrimLeft();
    VXString& TrimRight();
    VXString& TrimRight(char16_t ch);
    VXString& MakeUpper();
    VXString& MakeLower();
    VXString Upper() const { return VXString(*this).MakeUpper(); }
    VXString Lower() const { return VXString(*this).MakeLower(); }
    void Insert(int index, std::u16string_view text);
    void Delete(int index, int count = 1);

    void Append(char16_t ch);
    void Append(const char16_t* text, int length);
    void Append(std::u16string_view text) { Append(text.data(), static_cast<int>(text.size())); }
    // Up to three pieces with a single reallocation.
    void Append(std::u16string_view a, std::u16string_view b, std::u16string_view c = {});
    VXString& operator+=(const VXString& s) { Append(s.View()); return *this; }
    VXString& operator+=(std::u16string_view s) { Append(s); return *this; }
    VXString& operator+=(const char16_t* s) { Append(std::u16string_view(s ? s : u"")); return *this; }
    VXString& operator+=(char16_t c) { Append(c); return *this; }

    // Makes the string empty: in place when not shared, else back to the static empty block.
    void Empty();

    // Lends the buffer for writing: at least |minLength| cells plus the terminator, content kept when
    // |keepContent|. Until ReleaseBuffer the string is exclusive (never shared; copies are real copies).
    char16_t* GetBuffer(int minLength, bool exactCapacity = false, bool keepContent = true);
    // Ends the lending: |newLength| characters, or -1 to measure up to the first zero.
    void ReleaseBuffer(int newLength = -1);

    // printf-like formatting, see VXString.cpp for the conversions.
    void FormatArgs(std::u16string_view format, const VXFormatArg* args, int count);
    template <class... Args>
    VXString& Format(std::u16string_view format, const Args&... args) {
        const VXFormatArg records[] = {VXFormatArg(), VXFormatArg(args)...};
        FormatArgs(format, records + 1, static_cast<int>(sizeof...(Args)));
        return *this;
    }
    template <class... Args>
    static VXString Formatted(std::u16string_view format, const Args&... args) {
        VXString s;
        s.Format(format, args...);
        return s;
    }

    // Number to text: |base| 2..36, at least |minDigits| digits (zero-padded, or blank-padded with
    // |padWithBlanks|), letters above 9 upper case with |upperCase|.
    static VXString FromInt(int64_t value, int base = 10, int minDigits = 0, bool upperCase = false,
                            bool padWithBlanks = false);
    // |decimals| digits after the locale's decimal separator.
    static VXString FromDouble(double value, int decimals);

    int ToInt() const { return VXTextToInt(View()); }
    int ToHexInt() const { return VXTextToHexInt(View()); }
    double ToDouble(int* consumed = nullptr) const { return VXTextToDouble(View(), consumed); }

    // Sharing state, for tests and the module boundary.
    const VXStringData* Data() const { return reinterpret_cast<const VXStringData*>(chars_) - 1; }

#if defined(_WIN32)
    VXString(const wchar_t* text) : VXString(reinterpret_cast<const char16_t*>(text)) {}
    VXString(const wchar_t* text, int length) : VXString(reinterpret_cast<const char16_t*>(text), length) {}
    VXString& operator=(const wchar_t* text) { return *this = reinterpret_cast<const char16_t*>(text); }
    const wchar_t* wc_str() const { return reinterpret_cast<const wchar_t*>(chars_); }
    wchar_t* GetBufferW(int minLength, bool exactCapacity = false, bool keepContent = true) {
        return reinterpret_cast<wchar_t*>(GetBuffer(minLength, exactCapacity, keepContent));
    }
#endif

    // Comparison and concatenation are hidden friends: found only when a VXString takes part, so
    // they never make a comparison of two string views or literals ambiguous.
    friend bool operator==(const VXString& a, const VXString& b) { return a.View() == b.View(); }
    friend bool operator==(const VXString& a, std::u16string_view b) { return a.View() == b; }
    friend bool operator==(const VXString& a, const char16_t* b) { return a.View() == SafeView(b); }
    friend std::strong_ordering operator<=>(const VXString& a, const VXString& b) {
        const int c = a.Compare(b.View());
        return c < 0 ? std::strong_ordering::less : (c > 0 ? std::strong_ordering::greater : std::strong_ordering::equal);
    }
    friend VXString operator+(const VXString& a, const VXString& b) {
        if (b.IsEmpty()) return a;  // shares
        if (a.IsEmpty()) return b;
        return Concat(a.View(), b.View());
    }
    friend VXString operator+(const VXString& a, std::u16string_view b) { return Concat(a.View(), b); }
    friend VXString operator+(std::u16string_view a, const VXString& b) { return Concat(a, b.View()); }
    friend VXString operator+(const VXString& a, const char16_t* b) { return Concat(a.View(), SafeView(b)); }
    friend VXString operator+(const char16_t* a, const VXString& b) { return Concat(SafeView(a), b.View()); }
    friend VXString operator+(const VXString& a, char16_t b) { return Concat(a.View(), std::u16string_view(&b, 1)); }

private:
    static std::u16string_view SafeView(const char16_t* text) { return text ? std::u16string_view(text) : std::u16string_view(); }
    static VXString Concat(std::u16string_view a, std::u16string_view b);

    VXStringData* Block() const { return reinterpret_cast<VXStringData*>(chars_) - 1; }
    void Attach(VXStringData* block) { chars_ = block->Chars(); }
    void Release();
    void ReleaseBlockAndAttach(VXStringData* block);
    void PrepareWrite(int minLength, bool keepContent);

    char16_t* chars_;
};


// Case-insensitive service for Replace without regard to case, installed by the support-module loader
// when the tools module offers text search. Returns the position of |needle| in |haystack| at or
// after |start|, or -1. Not set: the search is exact.
using VXNoCaseSearchFn = int (*)(std::u16string_view haystack, std::u16string_view needle, int start);
void VXSetNoCaseSearch(VXNoCaseSearchFn search);
