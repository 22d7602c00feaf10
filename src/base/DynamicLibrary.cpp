#include "base/DynamicLibrary.h"

#include "platform/SystemQueries.h"

namespace Util {

DynamicLibrary::~DynamicLibrary() { Unload(); }

bool DynamicLibrary::Load()
{
    if (handle_)
        return true;
    if (path_.IsEmpty())
        return false;
    handle_ = Platform::System::openLibrary(path_.ToStdString());
    return handle_ != nullptr;
}

void* DynamicLibrary::GetSymbol(const String& name) const
{
    return handle_ ? Platform::System::librarySymbol(handle_, name.ToStdString()) : nullptr;
}

void DynamicLibrary::Unload()
{
    if (!handle_)
        return;
    Platform::System::closeLibrary(handle_);
    handle_ = nullptr;
}

} // namespace Util
