#pragma once

// The inline-display extension's interface, as the hosts that offer it (Ardour) define it: no
// header of it ships with the LV2 headers. Plain declarations, shared by the plug-in and by the
// hosts of the tests and benchmarks, which call through them.

#include <lv2/core/lv2.h>

#include <cstdint>

namespace lv2inline
{
#define PX_LV2_INLINE_DISPLAY "http://harrisonconsoles.com/lv2/inlinedisplay#"
constexpr const char* interfaceUri = PX_LV2_INLINE_DISPLAY "interface";
constexpr const char* queueDrawUri = PX_LV2_INLINE_DISPLAY "queue_draw";
constexpr const char* inGuiUri = PX_LV2_INLINE_DISPLAY "in_gui";
#undef PX_LV2_INLINE_DISPLAY

/** Premultiplied ARGB, 32 bits a pixel in the processor's byte order, `stride` bytes a row. */
struct ImageSurface
{
    unsigned char* data;
    int width, height, stride;
};

/** What the host hands the instance as the `queue_draw` feature. */
struct QueueDraw
{
    void* handle;
    void (*queueDraw) (void* handle);
};

struct Interface
{
    ImageSurface* (*render) (LV2_Handle, uint32_t maxWidth, uint32_t maxHeight);
};
} // namespace lv2inline
