#pragma once

#include <locale.h>
#include <string>

namespace TestSupport {

/// A locale whose decimal separator is a comma (German), for checking that number text does not
/// depend on the caller's locale. Debian ships locale sources but rarely a compiled comma locale, so
/// the first call compiles one with localedef into the test home and points LOCPATH at it. Null when
/// that is impossible on this machine. Main thread only.
locale_t commaLocale();

/// The name under which `commaLocale` can also be opened with std::locale, or null.
const char* commaLocaleName();

/// Makes the comma locale the calling thread's C locale for its lifetime (uselocale), as a host that
/// uses a comma separator would. Does nothing when there is no comma locale.
class ScopedCommaLocale {
public:
    ScopedCommaLocale();
    ~ScopedCommaLocale();
    ScopedCommaLocale(const ScopedCommaLocale&) = delete;
    ScopedCommaLocale& operator=(const ScopedCommaLocale&) = delete;

    bool active() const noexcept { return previous_ != nullptr; }

private:
    locale_t previous_ = nullptr;
};

/// Points the environment's numeric locale at the comma locale and has String read the user's decimal
/// separator again, as if the user had chosen a comma number format; both are restored on destruction.
/// Does nothing when there is no comma locale. Main thread only.
class ScopedCommaUserSeparator {
public:
    ScopedCommaUserSeparator();
    ~ScopedCommaUserSeparator();
    ScopedCommaUserSeparator(const ScopedCommaUserSeparator&) = delete;
    ScopedCommaUserSeparator& operator=(const ScopedCommaUserSeparator&) = delete;

    bool active() const noexcept { return active_; }

private:
    std::string saved_;
    bool hadValue_ = false;
    bool active_ = false;
};

} // namespace TestSupport
