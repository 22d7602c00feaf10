#pragma once

#include "base/Error.h"
#include "base/File.h"

#include <optional>

namespace Preset {

/// A preset file whose structure or versions cannot be read (category "Preset::Parse").
class ParseError : public Util::BasicError<ParseError> {
public:
    static String Category() { return String("Preset::Parse"); }
    explicit ParseError(const char* messageTemplate)
        : BasicError(0, messageTemplate)
    {
    }
};

/// A slider or check-box value in a preset file that is not a number or a flag (category "Preset::Value").
class ValueError : public Util::BasicError<ValueError> {
public:
    static String Category() { return String("Preset::Value"); }
    explicit ValueError(const char* messageTemplate)
        : BasicError(0, messageTemplate)
    {
    }
};

using PresetError = Util::ErrorVariant<ParseError, ValueError, Util::File::Error>;

/// What every reading and saving operation of a preset file gives back: success, or the one error that
/// stopped it. Any thread; a plain value.
class PresetResult {
public:
    PresetResult() = default;
    PresetResult(const ParseError& error)
        : error_(PresetError(error))
    {
    }
    PresetResult(const ValueError& error)
        : error_(PresetError(error))
    {
    }
    PresetResult(const Util::File::Error& error)
        : error_(PresetError(error))
    {
    }

    bool IsOk() const noexcept { return !error_.has_value(); }
    explicit operator bool() const noexcept { return IsOk(); }
    /// The error; the result must have failed.
    const PresetError& GetError() const { return *error_; }
    /// The readable text of the error; empty on success.
    String GetText() const { return error_ ? error_->GetText() : String(); }

private:
    std::optional<PresetError> error_;
};

} // namespace Preset
