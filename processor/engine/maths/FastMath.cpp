/*
 * Fills the exponential and logarithm tables on the first call; later calls return the same
 * object.
 */
#include "processor/engine/maths/FastMath.h"

#include <cmath>

namespace fet::fast::detail
{
const Tables& tables() noexcept
{
    static const Tables t = [] {
        Tables made {};
        for (int j = 0; j < expSteps; ++j)
            made.twoToThe[j] = std::exp2 ((double) j / expSteps);
        for (int i = 0; i < logEntries; ++i)
        {
            // Entry 0 is 0.5 and entry 192 is 2, both ends included.
            const double c = 0.5 + (double) i / logSteps;
            made.lnGrid[i] = std::log (c);
            made.invGrid[i] = 1.0 / c;
        }
        return made;
    }();
    return t;
}
} // namespace fet::fast::detail
