#pragma once

namespace Platform {

/// The decimal separator of the numeric locale that the environment selects (LC_ALL, LC_NUMERIC, LANG),
/// read without touching the process's own C locale. '.' when that locale is unknown or gives none.
/// Any thread.
char UserDecimalSeparator();

/// The decimal point of the process's current C locale, the one strtod and printf use; the host may have
/// changed it. '.' when it gives none. Any thread.
char CurrentDecimalPoint();

} // namespace Platform
