// Prints lookup and build figures for the case-insensitive string map against a standard unordered
// map keyed by the folded text (what a caller would otherwise write). Usage: container_bench [count]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unordered_map>
#include <vector>

#include "foundation/VXChar.h"
#include "foundation/VXStringArray.h"
#include "foundation/VXStringMap.h"

namespace {

using Clock = std::chrono::steady_clock;

// Returns the wall time since |since| in seconds on the steady clock, so a change of the system
// time cannot skew a figure.
double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

// Builds the key a caller would otherwise make: a copy with each UTF-16 unit folded by VXFoldCase,
// so "SETTING" and "setting" land on one key. Each call allocates a new string, a cost the
// reference side pays on every lookup.
std::u16string Folded(std::u16string_view text) {
    std::u16string out(text);
    for (char16_t& c : out) c = VXFoldCase(c);
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    // Defaults to 200,000 names.
    const int count = argc > 1 ? std::atoi(argv[1]) : 200000;
    const int rounds = 5;
    std::vector<VXString> names;
    std::vector<VXString> asked;  // the same names in another case
    names.reserve(count);
    for (int k = 0; k < count; ++k) {
        names.push_back(VXString::Formatted(u"Software\\Vexton\\Setting %d.Value", k));
        // The upper-case copies mean every lookup can match only through case-insensitive
        // comparison.
        asked.push_back(names.back().Upper());
    }

    auto start = Clock::now();
    VXStringMap<int> map;
    for (int k = 0; k < count; ++k) map.Set(names[k], k);
    double buildMap = Seconds(start);

    start = Clock::now();
    std::unordered_map<std::u16string, int> reference;
    for (int k = 0; k < count; ++k) reference[Folded(names[k].View())] = k;
    double buildReference = Seconds(start);

    long long sum = 0;
    start = Clock::now();
    for (int r = 0; r < rounds; ++r) {
        // Every asked name is the upper-case form of a stored key, so Find is expected to succeed
        // on each.
        for (const VXString& name : asked) sum += *map.Find(name);
    }
    double lookMap = Seconds(start);

    start = Clock::now();
    for (int r = 0; r < rounds; ++r) {
        // Subtracts exactly what the map loop added when both containers give each name the same
        // k, bringing sum back to zero; main checks that on return.
        for (const VXString& name : asked) sum -= reference.find(Folded(name.View()))->second;
    }
    double lookReference = Seconds(start);

    start = Clock::now();
    VXStringArray list;
    for (const VXString& name : names) list.Add(name);
    double add = Seconds(start);
    start = Clock::now();
    VXString joined = list.Join(u";");
    double join = Seconds(start);
    start = Clock::now();
    VXStringArray split;
    split.Split(joined.View(), u";");
    double splitTime = Seconds(start);

    // For example, 200,000 names over 5 rounds give 1,000,000 lookups per container, the divisor
    // for the nanoseconds per lookup.
    const double lookups = static_cast<double>(count) * rounds;
    std::printf("entries                         %d (buckets %d)\n", count, map.BucketCount());
    std::printf("build   VXStringMap             %8.1f ms\n", buildMap * 1000);
    std::printf("build   unordered_map (folded)  %8.1f ms\n", buildReference * 1000);
    std::printf("lookup  VXStringMap             %8.1f ns each\n", lookMap / lookups * 1e9);
    std::printf("lookup  unordered_map (folded)  %8.1f ns each\n", lookReference / lookups * 1e9);
    std::printf("array   add %d names         %8.1f ms\n", count, add * 1000);
    std::printf("array   join                    %8.1f ms (%d characters)\n", join * 1000, joined.Length());
    std::printf("array   split                   %8.1f ms (%d pieces)\n", splitTime * 1000, split.Count());
    // Exits 0 only when the two lookup loops agreed and splitting the joined text gave back one
    // piece per name. The names hold no ';', so a split of count names joined by ";" should give
    // count pieces.
    return sum == 0 && split.Count() == count ? 0 : 1;
}
