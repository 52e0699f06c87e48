#pragma once

// What every LV2 entry point of the bundle shares: finding a host's feature, and a guard that
// keeps a C++ exception from reaching the C host. A host cannot catch one: it would end the
// host with everything its user had open, so each entry answers as the LV2 interface defines a
// failure instead (a null handle, a failure status, or a run that leaves the outputs silent).

#include <lv2/core/lv2.h>

#include <cstring>

namespace lv2entry
{
template <typename Data>
const Data* findFeature (const LV2_Feature* const* features, const char* uri)
{
    for (auto* const* f = features; f != nullptr && *f != nullptr; ++f)
        if ((*f)->URI != nullptr && std::strcmp ((*f)->URI, uri) == 0)
            return static_cast<const Data*> ((*f)->data);
    return nullptr;
}

/** Runs `call`, answering `failure` if it throws. */
template <typename Result, typename Call>
Result guarded (Result failure, Call&& call) noexcept
{
    try
    {
        return call();
    }
    catch (...)
    {
        return failure;
    }
}

template <typename Call>
void guarded (Call&& call) noexcept
{
    try
    {
        call();
    }
    catch (...)
    {
    }
}
} // namespace lv2entry
