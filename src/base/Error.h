#pragma once

#include "base/ArrayRef.h"
#include "base/String.h"

#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace Util {

/// An error value: what file, folder, parse and decode operations return in place of a result. It carries a
/// category (the kind of error), a code within that kind, a message template with placeholders "%1", "%2"...
/// and the texts that fill them; the readable text is made on demand. Nothing is thrown. Error values are
/// immutable once returned and may be copied to any thread.
class Error {
public:
    virtual ~Error() = default;

    virtual String GetCategory() const = 0;
    virtual int GetCode() const = 0;
    virtual String GetMessageTemplate() const = 0;
    /// The placeholder texts in the order they were added; an empty view (null data) when there are none.
    virtual array_ref<String> GetArgs() const = 0;
    /// The template with each argument filled in turn; arguments beyond its placeholders are appended.
    virtual String GetText() const = 0;

protected:
    Error() = default;
    Error(const Error&) = default;
    Error& operator=(const Error&) = default;
};

/// The storage shared by every concrete error kind.
class BasicErrorBase : public Error {
public:
    BasicErrorBase(const String& category, int code, const char* messageTemplate);

    String GetCategory() const override { return category_; }
    int GetCode() const override { return code_; }
    String GetMessageTemplate() const override { return messageTemplate_; }
    array_ref<String> GetArgs() const override { return array_ref<String>(args_); }
    String GetText() const override;

    /// Appends the value, in decimal, to the arguments. Each returns this error so that calls chain.
    BasicErrorBase& AddArg(int value);
    BasicErrorBase& AddArg(unsigned value);
    BasicErrorBase& AddArg(long value);
    BasicErrorBase& AddArg(unsigned long value);
    BasicErrorBase& AddArg(long long value);
    BasicErrorBase& AddArg(unsigned long long value);
    /// Appends a text as it is.
    BasicErrorBase& AddArg(const String& text);
    BasicErrorBase& AddArg(const char* text) { return AddArg(String(text)); }
    BasicErrorBase& AppendMessage(const String& text) { return AddArg(text); }

private:
    String category_;
    int code_ = 0;
    String messageTemplate_;
    std::vector<String> args_;
};

/// The base of one concrete error kind `Kind`, which names its category with a static `Category()`. Its
/// `AddArg` returns the concrete kind, so that a chained error can be returned as that kind.
template <typename Kind> class BasicError : public BasicErrorBase {
public:
    BasicError(int code, const char* messageTemplate)
        : BasicErrorBase(Kind::Category(), code, messageTemplate)
    {
    }

    template <typename Value> Kind& AddArg(const Value& value)
    {
        BasicErrorBase::AddArg(value);
        return static_cast<Kind&>(*this);
    }
    template <typename Value> Kind& AppendMessage(const Value& value)
    {
        BasicErrorBase::AddArg(value);
        return static_cast<Kind&>(*this);
    }
};

/// Exactly one error of one of the kinds `Kinds`, held by value; it answers as the error it holds.
template <typename... Kinds> class ErrorVariant : public Error {
public:
    template <typename Kind, typename = std::enable_if_t<(std::is_same_v<std::decay_t<Kind>, Kinds> || ...)>>
    ErrorVariant(Kind&& error)
        : error_(std::forward<Kind>(error))
    {
    }
    ErrorVariant(const ErrorVariant&) = default;
    ErrorVariant& operator=(const ErrorVariant&) = default;

    String GetCategory() const override { return held().GetCategory(); }
    int GetCode() const override { return held().GetCode(); }
    String GetMessageTemplate() const override { return held().GetMessageTemplate(); }
    array_ref<String> GetArgs() const override { return held().GetArgs(); }
    String GetText() const override { return held().GetText(); }

    /// The position of the held kind in `Kinds`.
    std::size_t GetIndex() const noexcept { return error_.index(); }
    template <typename Kind> bool Holds() const noexcept { return std::holds_alternative<Kind>(error_); }
    /// The held error; the variant must hold a `Kind`.
    template <typename Kind> const Kind& Get() const { return std::get<Kind>(error_); }

private:
    const Error& held() const
    {
        return std::visit([](const auto& error) -> const Error& { return error; }, error_);
    }

    std::variant<Kinds...> error_;
};

} // namespace Util
