/*
 * Latches the first failure, so message, code and detail come from one call.
 */
#include "base/OperationStatus.h"

namespace Util {

void OperationStatus::SetFailure(const String& message, int code, int detail)
{
    if (failed_)
        return;
    failed_ = true;
    message_ = message;
    code_ = checked_value<int>(code);
    detail_ = detail;
}

} // namespace Util
