#include "support/CommaLocale.h"

#include "base/String.h"

#include <cstdlib>
#include <cstring>
#include <langinfo.h>
#include <string>

namespace TestSupport {

namespace {

constexpr const char* kName = "de_DE.UTF-8";

locale_t makeCommaLocale()
{
    // An installed one serves as it is.
    if (locale_t installed = newlocale(LC_ALL_MASK, kName, static_cast<locale_t>(nullptr)))
        return installed;
    const char* tmp = std::getenv("TMPDIR");
    std::string folder = std::string(tmp ? tmp : "/tmp") + "/comma-locale";
    const std::string command
        = "mkdir -p '" + folder + "' && localedef -i de_DE -f UTF-8 '" + folder + "/" + kName + "' >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0)
        return nullptr;
    setenv("LOCPATH", folder.c_str(), 1);
    locale_t made = newlocale(LC_ALL_MASK, kName, static_cast<locale_t>(nullptr));
    if (made == nullptr)
        return nullptr;
    // Only worth having if it really uses the comma.
    const char* separator = nl_langinfo_l(RADIXCHAR, made);
    if (separator == nullptr || std::strcmp(separator, ",") != 0) {
        freelocale(made);
        return nullptr;
    }
    return made;
}

} // namespace

locale_t commaLocale()
{
    static const locale_t locale = makeCommaLocale();
    return locale;
}

const char* commaLocaleName() { return commaLocale() ? kName : nullptr; }

ScopedCommaLocale::ScopedCommaLocale()
{
    if (locale_t comma = commaLocale())
        previous_ = uselocale(comma);
}

ScopedCommaLocale::~ScopedCommaLocale()
{
    if (previous_)
        uselocale(previous_);
}

ScopedCommaUserSeparator::ScopedCommaUserSeparator()
{
    if (!commaLocaleName())
        return;
    if (const char* old = std::getenv("LC_ALL"))
        saved_ = old;
    hadValue_ = std::getenv("LC_ALL") != nullptr;
    ::setenv("LC_ALL", commaLocaleName(), 1);
    String::CaptureDecimalSeparator();
    active_ = true;
}

ScopedCommaUserSeparator::~ScopedCommaUserSeparator()
{
    if (!active_)
        return;
    if (hadValue_)
        ::setenv("LC_ALL", saved_.c_str(), 1);
    else
        ::unsetenv("LC_ALL");
    String::CaptureDecimalSeparator();
}

} // namespace TestSupport
