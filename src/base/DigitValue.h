#pragma once

namespace Util {

/// The value of `c` as a digit of `base` (2 to 36; letters of either case stand for 10 and up), or -1 when
/// it is not one. Any thread.
constexpr int DigitValue(char c, unsigned base)
{
    int value = -1;
    if (c >= '0' && c <= '9')
        value = c - '0';
    else if (base > 10 && c >= 'A' && c <= 'Z')
        value = c - 'A' + 10;
    else if (base > 10 && c >= 'a' && c <= 'z')
        value = c - 'a' + 10;
    return (value >= 0 && static_cast<unsigned>(value) < base) ? value : -1;
}

} // namespace Util
