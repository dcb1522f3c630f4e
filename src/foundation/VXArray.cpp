#include "foundation/VXArray.h"

int64_t VXArrayBase::GrowCapacity(int64_t needed, int growBy, int64_t limit) {
    if (needed < 0 || needed > limit) return -1;
    int64_t capacity;
    if (growBy > 0) {
        // The smallest multiple of the step above the needed count (a full step of room even when the
        // count is already a multiple).
        capacity = static_cast<int64_t>(growBy) * (needed / growBy + 1);
    } else {
        // Small arrays grow in large steps so that typical lists allocate once or twice; beyond 65536
        // elements the step stays 65536 to bound the slack.
        static constexpr int64_t kSteps[] = {4, 64, 256, 1024, 4096, 16384, 65536};
        capacity = needed + 65536;
        for (int64_t step : kSteps) {
            if (step >= needed) {
                capacity = step;
                break;
            }
        }
    }
    // Near the limit, take what can be had rather than fail: the needed count still fits.
    return capacity > limit ? limit : capacity;
}
