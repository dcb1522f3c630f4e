// Drives the string array and the string map with operations read from the input and checks them
// against standard-library models after every step: contents, counts, iteration that visits every
// node once, split/join round trips.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "foundation/VXChar.h"
#include "foundation/VXStringArray.h"
#include "foundation/VXStringMap.h"

namespace {

// Reads the fuzz input one byte at a time; past the end Byte answers 0, so Text then gives empty
// texts and the operation still runs.
class Input {
public:
    Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    bool More() const { return pos_ < size_; }
    uint8_t Byte() { return pos_ < size_ ? data_[pos_++] : 0; }
    // A short text over a small alphabet, so that keys collide, differ only in case and hold
    // separators.
    std::u16string Text() {
        static const char16_t kAlphabet[] = u"aAbB;; |\u00E9\u00C9\u0130i\t";
        std::u16string text;
        // Texts have 0 to 8 characters.
        int length = Byte() % 9;
        // The sizeof ratio counts the string literal's terminating zero, and the -1 keeps that
        // zero out of the texts.
        for (int k = 0; k < length; ++k) text.push_back(kAlphabet[Byte() % (sizeof kAlphabet / sizeof kAlphabet[0] - 1)]);
        return text;
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
};

// The model keys every entry by this per-character VXFoldCase form, so it treats keys as equal
// exactly when they fold to the same text.
std::u16string Folded(std::u16string_view text) {
    std::u16string out;
    for (char16_t c : text) out.push_back(VXFoldCase(c));
    return out;
}

void Check(bool ok) {
    if (!ok) std::abort();
}

// The count must match the model, iteration must never give two keys that fold alike, and each key
// must carry the model's value; with the count equal, seen.size() confirms every model entry was
// visited.
void CheckMap(const VXStringMap<int>& map, const std::map<std::u16string, int>& model) {
    Check(static_cast<size_t>(map.Count()) == model.size());
    std::set<std::u16string> seen;
    for (auto [key, value] : map) {
        std::u16string folded = Folded(key.View());
        // insert answers false for a folded key already seen, that is, a key visited twice.
        Check(seen.insert(folded).second);
        auto it = model.find(folded);
        Check(it != model.end() && it->second == value);
    }
    Check(seen.size() == model.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Input in(data, size);
    VXStringMap<int> map;
    std::map<std::u16string, int> model;
    VXStringArray array;
    std::vector<std::u16string> arrayModel;
    // step both caps the run at 4000 operations and is the value stored by each Set, so a stale
    // value left behind by an overwrite is caught.
    int step = 0;
    while (in.More() && step++ < 4000) {
        // Values 0 to 6 pick the numbered cases; only 7 reaches the split/join case.
        switch (in.Byte() % 8) {
            case 0: {
                std::u16string key = in.Text();
                map.Set(VXString(key), step);
                // Setting a key that differs only in case overwrites the model entry for its
                // folded form.
                model[Folded(key)] = step;
                break;
            }
            case 1: {
                std::u16string key = in.Text();
                // Remove must report true exactly when the model held the key.
                Check(map.Remove(key) == (model.erase(Folded(key)) == 1));
                break;
            }
            case 2: {
                std::u16string key = in.Text();
                const int* found = map.Find(key);
                auto it = model.find(Folded(key));
                Check((found != nullptr) == (it != model.end()));
                if (found) Check(*found == it->second);
                break;
            }
            case 3:
                // Bucket counts run from 0 to 765 in steps of 3, and the contents must survive
                // every resize.
                map.SetBucketCount(in.Byte() * 3, in.Byte() & 1);
                CheckMap(map, model);
                break;
            case 4: {
                // Remove every n-th node while iterating.
                int every = in.Byte() % 4 + 2;
                int k = 0;
                for (VXMapPosition p = map.First(); p;) {
                    if (k++ % every == 0) {
                        model.erase(Folded(map.KeyAt(p).View()));
                        // The key is read before the node goes, and RemoveAt's returned position
                        // continues the walk without calling Next.
                        p = map.RemoveAt(p);
                    } else {
                        p = map.Next(p);
                    }
                }
                CheckMap(map, model);
                break;
            }
            case 5: {
                // index runs from 0 to the current size, so appending at the end is included.
                int index = in.Byte() % (static_cast<int>(arrayModel.size()) + 1);
                std::u16string text = in.Text();
                Check(array.InsertAt(index, VXString(text)));
                arrayModel.insert(arrayModel.begin() + index, text);
                break;
            }
            case 6: {
                // index spans -8 to 247 and count -1 to 4, so out-of-range indexes and
                // non-positive counts are tried too; for them the array must stay unchanged.
                int index = static_cast<int>(in.Byte()) - 8;
                int count = static_cast<int>(in.Byte() % 6) - 1;
                array.RemoveAt(index, count);
                if (index >= 0 && index < static_cast<int>(arrayModel.size()) && count > 0) {
                    // The removal is clipped at the end: with 3 entries, index 2 and count 4, end
                    // is 3 and one entry goes.
                    size_t end = std::min(arrayModel.size(), static_cast<size_t>(index) + count);
                    arrayModel.erase(arrayModel.begin() + index, arrayModel.begin() + end);
                }
                Check(array.Count() == static_cast<int>(arrayModel.size()));
                for (size_t k = 0; k < arrayModel.size(); ++k) Check(array[static_cast<int>(k)].View() == arrayModel[k]);
                break;
            }
            default: {
                std::u16string text = in.Text();
                // The separator has one or two characters; an empty one becomes ";".
                std::u16string separator = in.Text().substr(0, 2);
                if (separator.empty()) separator = u";";
                VXStringArray pieces;
                pieces.Split(text, separator);
                for (const VXString& piece : pieces) Check(piece.View().find(separator) == std::u16string_view::npos);
                // Joining gives the text back, less the separator that ended it when the scan ended on one.
                std::u16string joined = pieces.Join(separator).ToU16();
                // For example "a;b;" split at ";" joins back to "a;b", which plus ";" is the text.
                Check(joined == text || joined + separator == text);
                // An empty text gives no pieces, and any other text gives at least one.
                Check(text.empty() == pieces.IsEmpty());
                break;
            }
        }
    }
    CheckMap(map, model);
    // A copy of the map must hold the same contents.
    VXStringMap<int> copy = map;
    CheckMap(copy, model);
    return 0;
}
