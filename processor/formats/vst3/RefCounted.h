#pragma once

#include "processor/formats/vst3/Vst3Interfaces.h"

#include <atomic>

namespace pxvst
{
/** The reference counting of a VST3 object implementing one or more interfaces; it is born
    with one reference and deletes itself when the last goes. */
template <typename... Interfaces>
class RefCounted : public Interfaces...
{
public:
    // The SDK's interfaces have no virtual destructor; this one makes `delete this` reach the
    // most derived class.
    virtual ~RefCounted() = default;

    Steinberg::uint32 PLUGIN_API addRef() override { return ++refCount; }

    Steinberg::uint32 PLUGIN_API release() override
    {
        const auto left = --refCount;
        if (left == 0)
            delete this;
        return left;
    }

private:
    std::atomic<Steinberg::uint32> refCount { 1 };
};
} // namespace pxvst
