#pragma once

#include "base/CheckedValue.h"
#include "base/Error.h"
#include "base/String.h"

#include <type_traits>
#include <utility>
#include <variant>

namespace Util {

/// The system's file object. This header also holds the error and result types that every file and
/// folder operation returns.
class File {
public:
    class Error;
    /// The value of operations that give nothing back.
    struct Nothing {};
    template <typename T = Nothing>
    class Result;
};

/// A failed file or folder operation: category "File", one of the codes below, and the path it worked on,
/// stored normalised, with the system's error number where the operation recorded one.
class File::Error : public BasicError<File::Error> {
public:
    // Code 1 is not used.
    static constexpr int kCodeSeek = 0; ///< also permissions and times
    static constexpr int kCodeOpen = 2;
    static constexpr int kCodeRead = 3;
    static constexpr int kCodeWrite = 4; ///< also folder creation
    static constexpr int kCodeClose = 5;
    static constexpr int kCodeRemove = 6;
    static constexpr int kCodeRename = 7;

    static String Category() { return String("File"); }

    /// A file operation's error: the path is stored as a file path.
    Error(int code, const char* messageTemplate, const String& path, checked_value<int> systemError = {});
    /// A folder operation's error: the path is stored as a folder path, ending in '/'.
    static Error ForFolder(int code, const char* messageTemplate, const String& path,
                           checked_value<int> systemError = {});

    const String& GetPath() const noexcept { return path_; }
    /// The system's errno right after the failing call, where the operation recorded it.
    checked_value<int> GetSystemError() const noexcept { return systemError_; }

private:
    struct StoredPath {};
    Error(StoredPath, int code, const char* messageTemplate, const String& path, checked_value<int> systemError);

    String path_;
    checked_value<int> systemError_;
};

/// Either the value of a successful operation or the error of a failed one. Copies whichever it holds.
template <typename T>
class File::Result {
public:
    /// Success with nothing to give back.
    Result()
        requires std::is_same_v<T, Nothing>
        : state_(std::in_place_index<0>)
    {
    }
    Result(const T& value) : state_(std::in_place_index<0>, value) {}
    Result(T&& value) : state_(std::in_place_index<0>, std::move(value)) {}
    Result(const File::Error& error) : state_(std::in_place_index<1>, error) {}

    bool IsOk() const noexcept { return state_.index() == 0; }
    explicit operator bool() const noexcept { return IsOk(); }

    /// The value; the result must be ok.
    const T& Value() const { return std::get<0>(state_); }
    T& Value() { return std::get<0>(state_); }
    /// A copy of the error; the result must not be ok.
    File::Error GetError() const { return std::get<1>(state_); }

private:
    std::variant<T, File::Error> state_;
};

} // namespace Util
