#include "base/Error.h"

namespace Util {

BasicErrorBase::BasicErrorBase(const String& category, int code, const char* messageTemplate)
    : category_(category)
    , code_(code)
    , messageTemplate_(messageTemplate)
{
}

String BasicErrorBase::GetText() const
{
    String text = messageTemplate_;
    for (const String& arg : args_)
        text = text.Arg(arg);
    return text;
}

BasicErrorBase& BasicErrorBase::AddArg(int value) { return AddArg(String::Number(value)); }

BasicErrorBase& BasicErrorBase::AddArg(unsigned value) { return AddArg(String::Number(value)); }

BasicErrorBase& BasicErrorBase::AddArg(long value) { return AddArg(String::Number(value)); }

BasicErrorBase& BasicErrorBase::AddArg(unsigned long value) { return AddArg(String::Number(value)); }

BasicErrorBase& BasicErrorBase::AddArg(long long value) { return AddArg(String::Number(value)); }

BasicErrorBase& BasicErrorBase::AddArg(unsigned long long value) { return AddArg(String::Number(value)); }

BasicErrorBase& BasicErrorBase::AddArg(const String& text)
{
    args_.push_back(text);
    return *this;
}

} // namespace Util
