#include "platform/LocaleInfo.h"

#include <langinfo.h>
#include <locale.h>

namespace Platform {

char UserDecimalSeparator()
{
    // newlocale reads the environment by itself; the process's C locale belongs to the host and is
    // left alone.
    locale_t locale = newlocale(LC_NUMERIC_MASK, "", static_cast<locale_t>(nullptr));
    if (locale == static_cast<locale_t>(nullptr))
        return '.';
    const char* radix = nl_langinfo_l(RADIXCHAR, locale);
    char separator = (radix && radix[0] != '\0') ? radix[0] : '.';
    freelocale(locale);
    return separator;
}

char CurrentDecimalPoint()
{
    // nl_langinfo rather than localeconv: the latter fills a static record and is not safe to call
    // from several threads at once.
    const char* radix = nl_langinfo(RADIXCHAR);
    return (radix && radix[0] != '\0') ? radix[0] : '.';
}

} // namespace Platform
