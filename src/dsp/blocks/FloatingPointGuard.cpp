/*
 * Enter saves the thread's SSE control register and adds three mode bits; Leave writes the saved
 * value back, so it must follow an Enter.
 */
#include "dsp/blocks/FloatingPointGuard.h"

#include <xmmintrin.h>

namespace Util {
namespace {

constexpr uint32_t kFlushToZero = 0x8000;
constexpr uint32_t kDenormalExceptionMask = 0x0100;
constexpr uint32_t kDenormalsAreZero = 0x0040;

} // namespace

void FloatingPointGuard::Enter() noexcept
{
    savedControl_ = _mm_getcsr();
    _mm_setcsr(savedControl_ | kFlushToZero | kDenormalExceptionMask | kDenormalsAreZero);
}

void FloatingPointGuard::Leave() noexcept { _mm_setcsr(savedControl_); }

} // namespace Util
