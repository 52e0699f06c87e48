#pragma once

namespace pxtest
{
/** The larger of the worst difference so far and a new one, for a running worst case: unlike
    std::max, a NaN, once met, is kept, so that the bound checked at the end fails on it. */
inline double worse (double worst, double difference)
{
    return difference > worst || difference != difference ? difference : worst;
}
} // namespace pxtest
