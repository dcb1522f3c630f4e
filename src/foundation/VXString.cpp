/*
 * Implements VXString, a reference-counted UTF-16 string whose characters sit right behind a
 * VXStringData header, with helpers for searching and a process-wide pluggable case-insensitive
 * search. Every string holds a block in one of three states: the static empty block, a counted
 * block (count 1 or more), or an exclusive block lent out by GetBuffer. Readers share blocks
 * through ShareOrCopy; writers first make sure they own an unshared block with room, through
 * PrepareWrite, GetBuffer or the in-place fast paths that check IsOwned, and otherwise build a new
 * block and ReleaseBlock the old one. Whenever a write replaces the block of an exclusive string,
 * the new block is marked exclusive too, so a later ReleaseBuffer still finds the string owned.
 */
#include "foundation/VXString.h"

#include <atomic>
#include <cstring>
#include <new>
#include <vector>

#include "foundation/VXChar.h"
#include "foundation/VXStringGlobals.h"
#include "foundation/VXTextEncoding.h"

namespace {

// Bytes per character, used to size every memcpy and memmove of characters.
constexpr size_t kUnit = sizeof(char16_t);

VXStringGlobals& Globals() { return VXStringGlobals::Instance(); }

// The state field is a plain int32_t shared across threads, so every read goes through an
// atomic_ref with acquire ordering; const_cast is needed because atomic_ref wants a mutable
// object.
int32_t LoadState(const VXStringData* block) {
    return std::atomic_ref<int32_t>(const_cast<VXStringData*>(block)->state).load(std::memory_order_acquire);
}

// A block whose characters this string may change in place: not shared and not static.
bool IsOwned(int32_t state) { return state == 1 || state == kStateExclusive; }

// Static blocks are never counted or freed. An exclusive block has exactly one owner, so it is
// freed without touching a count. Otherwise the count drops and the thread that takes it from 1 to
// 0 frees the block.
void ReleaseBlock(VXStringData* block) {
    const int32_t state = LoadState(block);
    if (state == kStateStatic) return;
    if (state == kStateExclusive) {
        block->manager->Free(block);
        return;
    }
    if (std::atomic_ref<int32_t>(block->state).fetch_sub(1, std::memory_order_acq_rel) == 1) {
        block->manager->Free(block);
    }
}

// Shares |source| when it may be shared (not empty, not lent for writing, made by this process's
// manager), otherwise makes a private copy of its characters.
VXStringData* ShareOrCopy(const VXStringData* source) {
    VXStringGlobals& globals = Globals();
    // Any empty source becomes the static empty block, so copies of empty strings never allocate.
    if (source->length == 0) return globals.StaticEmpty();
    const int32_t state = LoadState(source);
    auto* block = const_cast<VXStringData*>(source);
    // An exclusive source could still be written through its lent pointer, and a block from
    // another manager must not be counted by this process, so both get a private copy instead of a
    // shared reference.
    if (state != kStateExclusive && state != kStateStatic && source->manager == &globals) {
        std::atomic_ref<int32_t>(block->state).fetch_add(1, std::memory_order_relaxed);
        return block;
    }
    return globals.MakeFromWide(block->Chars(), source->length, source->length, false);
}

// Overlong text is reported the same way as an allocation failure.
[[noreturn]] void TooLong() { throw std::bad_alloc(); }

// Turns a 64-bit length into an int, throwing through TooLong when it exceeds
// VXStringGlobals::kMaxLength.
int CheckedLength(int64_t length) {
    if (length > VXStringGlobals::kMaxLength) TooLong();
    return static_cast<int>(length);
}

int ViewLength(std::u16string_view text) { return CheckedLength(static_cast<int64_t>(text.size())); }

// Normalises any comparison result to -1, 0 or 1.
int Sign(int value) { return value < 0 ? -1 : (value > 0 ? 1 : 0); }

int FindExact(std::u16string_view haystack, std::u16string_view needle, int start) {
    // A start equal to the haystack size is accepted; find then returns npos, since the needle is
    // non-empty, and the result is -1.
    if (needle.empty() || start < 0 || static_cast<size_t>(start) > haystack.size()) return -1;
    const size_t pos = haystack.find(needle, static_cast<size_t>(start));
    return pos == std::u16string_view::npos ? -1 : static_cast<int>(pos);
}

// Compares the first folded character before looping over the rest. Example: "Hello" and "LL"
// gives last 3; i=2 matches both characters and returns 2.
int FindFolded(std::u16string_view haystack, std::u16string_view needle, int start) {
    if (needle.empty() || start < 0 || static_cast<size_t>(start) > haystack.size()) return -1;
    if (needle.size() > haystack.size()) return -1;
    const size_t last = haystack.size() - needle.size();
    const char16_t first = VXFoldCase(needle[0]);
    for (size_t i = static_cast<size_t>(start); i <= last; ++i) {
        if (VXFoldCase(haystack[i]) != first) continue;
        size_t k = 1;
        while (k < needle.size() && VXFoldCase(haystack[i + k]) == VXFoldCase(needle[k])) ++k;
        if (k == needle.size()) return static_cast<int>(i);
    }
    return -1;
}

std::atomic<VXNoCaseSearchFn> g_noCaseSearch{nullptr};

// Uses the installed service when there is one, otherwise the library's own fold through
// FindFolded.
int FindNoCaseService(std::u16string_view haystack, std::u16string_view needle, int start) {
    if (VXNoCaseSearchFn service = g_noCaseSearch.load(std::memory_order_acquire)) {
        const int pos = service(haystack, needle, start);
        // Trust the service only within bounds; the result is used to index the text.
        if (pos >= start && static_cast<size_t>(pos) + needle.size() <= haystack.size()) return pos;
        return -1;
    }
    return FindFolded(haystack, needle, start);
}

}  // namespace

// The release store pairs with the acquire load in FindNoCaseService.
void VXSetNoCaseSearch(VXNoCaseSearchFn search) { g_noCaseSearch.store(search, std::memory_order_release); }

// ---- construction, assignment, release ----

VXString::VXString() noexcept { Attach(Globals().StaticEmpty()); }

VXString::VXString(const VXString& other) noexcept { Attach(ShareOrCopy(other.Block())); }

// Takes the other string's block without touching its count and leaves the source on the static
// empty block.
VXString::VXString(VXString&& other) noexcept {
    chars_ = other.chars_;
    other.Attach(Globals().StaticEmpty());
}

// Length -1 asks MakeFromWide to measure up to the terminator.
VXString::VXString(const char16_t* text) { Attach(Globals().MakeFromWide(text, -1, 0, false)); }

VXString::VXString(const char16_t* text, int length) {
    Attach(Globals().MakeFromWide(text, length, 0, false));
}

VXString::VXString(std::u16string_view text) {
    Attach(Globals().MakeFromWide(text.data(), ViewLength(text), 0, false));
}

// A count of zero or less gives the static empty block. Otherwise the characters are filled and
// the terminator is written at index count.
VXString::VXString(int count, char16_t fill) {
    if (count <= 0) {
        Attach(Globals().StaticEmpty());
        return;
    }
    VXStringData* block = Globals().Allocate(count, true, false);
    char16_t* out = block->Chars();
    for (int i = 0; i < count; ++i) out[i] = fill;
    out[count] = 0;
    block->length = count;
    Attach(block);
}

VXString::~VXString() { ReleaseBlock(Block()); }

// Drops this string's reference and points it back at the static empty block.
void VXString::Release() {
    ReleaseBlock(Block());
    Attach(Globals().StaticEmpty());
}

VXString& VXString::operator=(const VXString& other) noexcept {
    // The same chars_ means both already share one block, so there is nothing to do.
    if (this == &other || chars_ == other.chars_) return *this;
    if (other.IsEmpty()) {
        Empty();
        return *this;
    }
    VXStringData* old = Block();
    if (LoadState(old) == kStateExclusive) {
        // The target's buffer is lent out: it gets a fresh copy of the text and stays exclusive.
        VXStringData* block = Globals().MakeFromWide(other.chars_, other.Length(), 0, false);
        block->state = kStateExclusive;
        ReleaseBlock(old);
        Attach(block);
        return *this;
    }
    // The new reference is taken before the old one is released.
    VXStringData* shared = ShareOrCopy(other.Block());
    ReleaseBlock(old);
    Attach(shared);
    return *this;
}

VXString& VXString::operator=(VXString&& other) noexcept {
    if (this == &other) return *this;
    // An exclusive target keeps its exclusive state by copying instead of stealing the other
    // block.
    if (LoadState(Block()) == kStateExclusive) return *this = static_cast<const VXString&>(other);
    ReleaseBlock(Block());
    chars_ = other.chars_;
    other.Attach(Globals().StaticEmpty());
    return *this;
}

VXString& VXString::operator=(const char16_t* text) {
    // A null pointer assigns the empty string.
    return *this = std::u16string_view(text ? text : u"");
}

VXString& VXString::operator=(std::u16string_view text) {
    const int length = ViewLength(text);
    if (length == 0) {
        Empty();
        return *this;
    }
    VXStringData* old = Block();
    const int32_t state = LoadState(old);
    const char16_t* begin = chars_;
    // The text lies inside this string's own buffer when it starts within the block's capacity.
    // Copying in place could then overwrite source characters before they are read, so such text
    // always gets a new block.
    const bool aliases = text.data() >= begin && text.data() < begin + old->capacity;
    // A length below capacity leaves a cell for the terminator: capacity 8 takes at most 7
    // characters.
    if (IsOwned(state) && length < old->capacity && !aliases) {
        std::memcpy(chars_, text.data(), static_cast<size_t>(length) * kUnit);
        chars_[length] = 0;
        old->length = length;
        return *this;
    }
    VXStringData* block = Globals().MakeFromWide(text.data(), length, 0, false);
    if (state == kStateExclusive) block->state = kStateExclusive;
    ReleaseBlock(old);
    Attach(block);
    return *this;
}

void VXString::AssignWithByteOrderMark(const char16_t* text, int length) {
    if (!text) {
        Empty();
        return;
    }
    if (length < 0) {
        length = 0;
        while (text[length]) ++length;
    }
    // A leading U+FEFF is dropped and the rest is assigned unchanged.
    if (length > 0 && text[0] == 0xFEFF) {
        *this = std::u16string_view(text + 1, static_cast<size_t>(length - 1));
        return;
    }
    // For U+FFFE, every following unit has its bytes swapped, so 0x4100 becomes 0x0041. With
    // length 1 the result is empty.
    if (length > 0 && text[0] == 0xFFFE) {
        VXString swapped;
        char16_t* out = swapped.GetBuffer(length - 1, true, false);
        for (int i = 1; i < length; ++i) {
            const char16_t c = text[i];
            out[i - 1] = static_cast<char16_t>((c >> 8) | (c << 8));
        }
        swapped.ReleaseBuffer(length - 1);
        *this = std::move(swapped);
        return;
    }
    *this = std::u16string_view(text, static_cast<size_t>(length));
}

void VXString::Empty() {
    VXStringData* block = Block();
    // Already the static empty block: nothing to release.
    if (block->length == 0 && LoadState(block) == kStateStatic) return;
    // An owned block is truncated in place; it keeps its capacity and, if exclusive, stays
    // exclusive.
    if (IsOwned(LoadState(block))) {
        chars_[0] = 0;
        block->length = 0;
        return;
    }
    Release();
}

// ---- writing ----

void VXString::PrepareWrite(int minLength, bool keepContent) {
    // Afterwards the string owns an unshared block with at least minLength cells plus the
    // terminator. The content is kept only when keepContent is set.
    VXStringData* old = Block();
    const int32_t state = LoadState(old);
    if (IsOwned(state) && minLength < old->capacity) return;
    const int keep = keepContent ? old->length : 0;
    VXStringData* block = Globals().Allocate(minLength > keep ? minLength : keep, true, false);
    if (keep > 0) std::memcpy(block->Chars(), chars_, static_cast<size_t>(keep) * kUnit);
    block->Chars()[keep] = 0;
    block->length = keep;
    if (state == kStateExclusive) block->state = kStateExclusive;
    ReleaseBlock(old);
    Attach(block);
}

char16_t* VXString::GetBuffer(int minLength, bool exactCapacity, bool keepContent) {
    VXStringData* old = Block();
    const int32_t state = LoadState(old);
    // A minLength of -1 asks for the current length.
    const int wanted = minLength < 0 ? old->length : minLength;
    if (IsOwned(state) && wanted < old->capacity) {
        // With an owned block that has room, the existing buffer is lent in place and marked
        // exclusive, so copies made meanwhile get real copies.
        old->state = kStateExclusive;
        return chars_;
    }
    const int keep = keepContent ? old->length : 0;
    VXStringData* block = Globals().Allocate(wanted > keep ? wanted : keep, true, exactCapacity);
    if (keep > 0) std::memcpy(block->Chars(), chars_, static_cast<size_t>(keep) * kUnit);
    block->Chars()[keep] = 0;
    block->length = keep;
    block->state = kStateExclusive;
    ReleaseBlock(old);
    Attach(block);
    return chars_;
}

// Sets the final length, writes the terminator, and returns the block to a single counted owner
// (state 1).
void VXString::ReleaseBuffer(int newLength) {
    VXStringData* block = Block();
    const int32_t state = LoadState(block);
    if (!IsOwned(state)) return;  // never lent: nothing of ours was written
    const int limit = block->capacity - 1;
    int length = newLength;
    if (length < 0) {
        // Measure, but never beyond the block: a caller that forgot the terminator gets a full block.
        length = 0;
        while (length < limit && chars_[length]) ++length;
    } else if (length > limit) {
        // Explicit lengths are clamped to capacity minus 1: with capacity 8, a newLength of 10
        // becomes 7.
        length = limit;
    }
    chars_[length] = 0;
    block->length = length;
    block->state = 1;
}

// The fast path writes the character and a new terminator in place. Otherwise Append(&ch, 1)
// reallocates.
void VXString::Append(char16_t ch) {
    VXStringData* block = Block();
    const int length = block->length;
    if (IsOwned(LoadState(block)) && length + 1 < block->capacity) {
        chars_[length] = ch;
        chars_[length + 1] = 0;
        block->length = length + 1;
        return;
    }
    Append(&ch, 1);
}

void VXString::Append(const char16_t* text, int length) {
    // Null text or a non-positive length is ignored.
    if (!text || length <= 0) return;
    VXStringData* old = Block();
    const int oldLength = old->length;
    // The sum is formed in 64 bits so that overflow is caught by CheckedLength instead of
    // wrapping.
    const int total = CheckedLength(static_cast<int64_t>(oldLength) + length);
    const int32_t state = LoadState(old);
    if (IsOwned(state) && total < old->capacity) {
        char16_t* out = chars_ + oldLength;
        if (length <= 16) {
            // Most appends are short pieces: a plain loop beats a call into the C library.
            for (int i = 0; i < length; ++i) out[i] = text[i];
        } else {
            // memmove because the text may come from this string's own buffer.
            std::memmove(out, text, static_cast<size_t>(length) * kUnit);
        }
        out[length] = 0;
        old->length = total;
        return;
    }
    // The text may lie inside the old block: copy it before the old block goes.
    VXStringData* block = Globals().Allocate(total, true, false);
    char16_t* out = block->Chars();
    std::memcpy(out, chars_, static_cast<size_t>(oldLength) * kUnit);
    std::memcpy(out + oldLength, text, static_cast<size_t>(length) * kUnit);
    out[total] = 0;
    block->length = total;
    if (state == kStateExclusive) block->state = kStateExclusive;
    ReleaseBlock(old);
    Attach(block);
}

// Empty pieces are skipped. If any piece lies inside this string's buffer, a new block is built,
// so sources are never overwritten while they are copied.
void VXString::Append(std::u16string_view a, std::u16string_view b, std::u16string_view c) {
    VXStringData* old = Block();
    const int oldLength = old->length;
    const int64_t added = static_cast<int64_t>(a.size()) + static_cast<int64_t>(b.size()) +
                          static_cast<int64_t>(c.size());
    if (added == 0) return;
    const int total = CheckedLength(oldLength + added);
    const int32_t state = LoadState(old);
    const char16_t* begin = chars_;
    auto inside = [&](std::u16string_view v) {
        return !v.empty() && v.data() >= begin && v.data() < begin + old->capacity;
    };
    char16_t* out;
    VXStringData* block = old;
    if (IsOwned(state) && total < old->capacity && !inside(a) && !inside(b) && !inside(c)) {
        out = chars_;
    } else {
        block = Globals().Allocate(total, true, false);
        out = block->Chars();
        std::memcpy(out, chars_, static_cast<size_t>(oldLength) * kUnit);
    }
    char16_t* p = out + oldLength;
    for (std::u16string_view piece : {a, b, c}) {
        if (piece.empty()) continue;
        std::memcpy(p, piece.data(), piece.size() * kUnit);
        p += piece.size();
    }
    out[total] = 0;
    block->length = total;
    // Only a newly built block needs the exclusive mark carried over, the old block released and
    // the new one attached.
    if (block != old) {
        if (state == kStateExclusive) block->state = kStateExclusive;
        ReleaseBlock(old);
        Attach(block);
    }
}

// Builds the result in a separate string, so text taken from this string stays valid. The index is
// clamped to 0..length. Example: "abc" with Insert(1, "X") gives "aXbc".
void VXString::Insert(int index, std::u16string_view text) {
    if (text.empty()) return;
    const int length = Length();
    if (index < 0) index = 0;
    if (index > length) index = length;
    VXString result;
    const std::u16string_view self = View();
    result.Append(self.substr(0, static_cast<size_t>(index)), text, self.substr(static_cast<size_t>(index)));
    *this = std::move(result);
}

void VXString::Delete(int index, int count) {
    const int length = Length();
    // An out-of-range index or a non-positive count leaves the string unchanged. The count is
    // clamped to what remains: length 5, index 3, count 10 deletes 2.
    if (index < 0 || index >= length || count <= 0) return;
    if (count > length - index) count = length - index;
    // PrepareWrite makes the block unshared before characters are moved, so other sharers never
    // see the change.
    PrepareWrite(length, true);
    std::memmove(chars_ + index, chars_ + index + count, static_cast<size_t>(length - index - count) * kUnit);
    Block()->length = length - count;
    chars_[length - count] = 0;
}

// ---- reading ----

std::string VXString::ToUtf8() const { return VXTextToBytes(View(), kVXEncodingUtf8); }

VXString VXString::FromLatin1(std::string_view text) {
    VXString s;
    if (text.empty()) return s;
    const int length = CheckedLength(static_cast<int64_t>(text.size()));
    // Swaps the default static empty block for the block built from the bytes.
    s.ReleaseBlockAndAttach(Globals().MakeFromBytes(text.data(), length));
    return s;
}

VXString VXString::FromUtf8(std::string_view text) {
    return VXTextFromBytes(text.data(), text.size(), kVXEncodingUtf8);
}

VXString VXString::FromAnsi(std::string_view text) {
    return VXTextFromBytes(text.data(), text.size(), kVXEncodingAnsi);
}

void VXString::ReleaseBlockAndAttach(VXStringData* block) {
    ReleaseBlock(Block());
    Attach(block);
}

// u16string_view::compare orders by unit values; Sign reduces its result to -1, 0 or 1.
int VXString::Compare(std::u16string_view other) const { return Sign(View().compare(other)); }

int VXString::CompareNoCase(std::u16string_view other) const { return VXCompareNoCase(View(), other); }

bool VXString::StartsWith(std::u16string_view prefix, bool ignoreCase) const {
    const std::u16string_view self = View();
    if (prefix.size() > self.size()) return false;
    const std::u16string_view head = self.substr(0, prefix.size());
    return ignoreCase ? VXEqualsNoCase(head, prefix) : head == prefix;
}

bool VXString::EndsWith(std::u16string_view suffix, bool ignoreCase) const {
    const std::u16string_view self = View();
    if (suffix.size() > self.size()) return false;
    const std::u16string_view tail = self.substr(self.size() - suffix.size());
    return ignoreCase ? VXEqualsNoCase(tail, suffix) : tail == suffix;
}

// A negative start counts from 0. A start at or past the end runs no iteration and returns -1.
int VXString::Find(char16_t ch, int start) const {
    const int length = Length();
    if (start < 0) start = 0;
    for (int i = start; i < length; ++i) {
        if (chars_[i] == ch) return i;
    }
    return -1;
}

int VXString::Find(std::u16string_view text, int start) const {
    return FindExact(View(), text, start < 0 ? 0 : start);
}

int VXString::FindNoCase(std::u16string_view text, int start) const {
    // Case-insensitive Find always uses FindFolded and never the installed service.
    return FindFolded(View(), text, start < 0 ? 0 : start);
}

int VXString::ReverseFind(char16_t ch) const {
    for (int i = Length() - 1; i >= 0; --i) {
        if (chars_[i] == ch) return i;
    }
    return -1;
}

int VXString::FindOneOf(std::u16string_view characters, int start) const {
    const int length = Length();
    if (start < 0) start = 0;
    for (int i = start; i < length; ++i) {
        if (characters.find(chars_[i]) != std::u16string_view::npos) return i;
    }
    return -1;
}

VXString VXString::Left(int count) const {
    // Asking for the whole string or more returns a shared copy of this string.
    if (count >= Length()) return *this;
    if (count <= 0) return VXString();
    return VXString(chars_, count);
}

VXString VXString::Right(int count) const {
    const int length = Length();
    if (count >= length) return *this;
    if (count <= 0) return VXString();
    return VXString(chars_ + length - count, count);
}

// Example: "hello" with Mid(1, 3) gives "ell". Mid(2) takes the rest, 3 characters, and gives
// "llo". The whole range returns a shared copy.
VXString VXString::Mid(int start, int count) const {
    const int length = Length();
    if (start < 0) start = 0;
    if (start >= length) return VXString();
    const int rest = length - start;
    if (count < 0 || count > rest) count = rest;
    if (start == 0 && count == length) return *this;
    if (count == 0) return VXString();
    return VXString(chars_ + start, count);
}

VXString& VXString::TrimLeft() {
    const int length = Length();
    int skip = 0;
    while (skip < length && VXIsSpace(chars_[skip])) ++skip;
    if (skip > 0) Delete(0, skip);
    return *this;
}

VXString& VXString::TrimRight() {
    int length = Length();
    int end = length;
    while (end > 0 && VXIsSpace(chars_[end - 1])) --end;
    if (end < length) Delete(end, length - end);
    return *this;
}

VXString& VXString::TrimRight(char16_t ch) {
    int length = Length();
    int end = length;
    while (end > 0 && chars_[end - 1] == ch) --end;
    if (end < length) Delete(end, length - end);
    return *this;
}

VXString& VXString::Trim() {
    // Trimming the end first means the leading Delete moves only the characters that remain.
    TrimRight();
    return TrimLeft();
}

VXString& VXString::MakeUpper() {
    const int length = Length();
    for (int i = 0; i < length; ++i) {
        // Nothing is written until a character actually changes, so a string that is already upper
        // case stays shared. Conversion resumes at i because earlier characters were unchanged.
        if (VXUpperCase(chars_[i]) != chars_[i]) {
            PrepareWrite(length, true);
            for (int k = i; k < length; ++k) chars_[k] = VXUpperCase(chars_[k]);
            break;
        }
    }
    return *this;
}

VXString& VXString::MakeLower() {
    const int length = Length();
    for (int i = 0; i < length; ++i) {
        if (VXLowerCase(chars_[i]) != chars_[i]) {
            PrepareWrite(length, true);
            for (int k = i; k < length; ++k) chars_[k] = VXLowerCase(chars_[k]);
            break;
        }
    }
    return *this;
}

// ---- replace ----

int VXString::Replace(std::u16string_view from, std::u16string_view to) {
    return Replace(&from, &to, 1, true);
}

int VXString::Replace(char16_t from, char16_t to) {
    const int first = Find(from);
    if (first < 0) return 0;
    const int length = Length();
    // When from equals to, occurrences are only counted, which leaves a shared block untouched.
    if (from == to) {
        int count = 0;
        for (int i = first; i < length; ++i) count += chars_[i] == from;
        return count;
    }
    PrepareWrite(length, true);
    int count = 0;
    for (int i = first; i < length; ++i) {
        if (chars_[i] == from) {
            chars_[i] = to;
            ++count;
        }
    }
    return count;
}

int VXString::Replace(const std::u16string_view* searchTexts, const std::u16string_view* replacements, int count,
                      bool matchCase, bool keepMatches, std::u16string_view prefix, std::u16string_view suffix) {
    // Nothing changes when the count is below 1, the search array is null, replacements are needed
    // but missing, or any search text is empty.
    if (count < 1 || !searchTexts || (!keepMatches && !replacements)) return 0;
    for (int i = 0; i < count; ++i) {
        if (searchTexts[i].empty()) return 0;
    }
    const std::u16string_view text = View();
    auto find = [&](int index, int start) {
        return matchCase ? FindExact(text, searchTexts[index], start)
                         : FindNoCaseService(text, searchTexts[index], start);
    };

    // next[i]: where search text i occurs next at or after the current position (-1: never again).
    std::vector<int> next(static_cast<size_t>(count));
    // Each entry starts with its first occurrence from 0, or -1.
    for (int i = 0; i < count; ++i) next[static_cast<size_t>(i)] = find(i, 0);
    std::vector<VXStringReplaceHit> hits;
    int64_t resultLength = text.size();
    int position = 0;
    for (;;) {
        int best = -1;
        for (int i = 0; i < count; ++i) {
            int& at = next[static_cast<size_t>(i)];
            // Only an entry lying before the current position, inside text already consumed by a
            // match, is searched again. Entries of -1 stay -1.
            if (at >= 0 && at < position) at = find(i, position);
            // The strict less-than keeps the earlier list index on a tie.
            if (at >= 0 && (best < 0 || at < next[static_cast<size_t>(best)])) best = i;
        }
        if (best < 0) break;
        const int at = next[static_cast<size_t>(best)];
        hits.push_back({best, at});
        const int64_t matched = searchTexts[best].size();
        const int64_t inserted = keepMatches ? matched : static_cast<int64_t>(replacements[best].size());
        // The result length grows by prefix + inserted + suffix - matched for each hit. Example:
        // "abcab" with search {"ab","b"} and replacements {"X","Y"} finds "ab" at 0 and 3, giving
        // 5 + 2 × (1 - 2) = 3, "XcX".
        resultLength += static_cast<int64_t>(prefix.size()) + inserted + static_cast<int64_t>(suffix.size()) - matched;
        // Too long a result throws here, before anything is allocated or changed.
        CheckedLength(resultLength);
        // Searching resumes after the match, so inserted text is never searched again.
        position = at + static_cast<int>(matched);
    }
    if (hits.empty()) return 0;

    VXString result;
    // One exact-capacity buffer holds the whole result, filled piece by piece by put.
    char16_t* out = result.GetBuffer(static_cast<int>(resultLength), true, false);
    size_t from = 0;
    auto put = [&](std::u16string_view piece) {
        if (piece.empty()) return;
        std::memcpy(out, piece.data(), piece.size() * kUnit);
        out += piece.size();
    };
    for (const VXStringReplaceHit& hit : hits) {
        const size_t at = static_cast<size_t>(hit.position);
        const size_t matched = searchTexts[hit.searchIndex].size();
        // Copies the untouched text between the previous match and this one.
        put(text.substr(from, at - from));
        put(prefix);
        put(keepMatches ? text.substr(at, matched) : replacements[hit.searchIndex]);
        put(suffix);
        from = at + matched;
    }
    put(text.substr(from));
    // The buffer is ended at the precomputed length, and the result is moved into this string.
    result.ReleaseBuffer(static_cast<int>(resultLength));
    *this = std::move(result);
    return static_cast<int>(hits.size());
}

// ---- operators ----

VXString VXString::Concat(std::u16string_view a, std::u16string_view b) {
    // The three-piece Append with an empty third piece builds the string in a single allocation.
    VXString s;
    s.Append(a, b);
    return s;
}
