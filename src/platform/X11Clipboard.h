#pragma once

// The X11 clipboard for data with a media type ("image/png"), UTF-8 text ("UTF8_STRING") or the editor's
// private types. X11 has no clipboard store: the program
// that copied keeps the data and answers every program that pastes, so an owner must keep serving its
// connection for as long as it owns the clipboard. Main thread only.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Platform {

class RunLoop;

class X11Clipboard {
public:
    /// A connection of its own to the display named by the environment; null when there is none.
    static std::unique_ptr<X11Clipboard> open();
    ~X11Clipboard();
    X11Clipboard(const X11Clipboard&) = delete;
    X11Clipboard& operator=(const X11Clipboard&) = delete;

    /// Takes the clipboard over, offering `bytes` as `mimeType`; false when the server gave it to someone
    /// else. Data too large for one property is refused to requestors rather than sent in pieces.
    bool offer(const std::string& mimeType, std::vector<std::uint8_t> bytes);
    /// The same with several types at once; the first of a type wins. Text offered as "UTF8_STRING" is
    /// also given to programs that ask for "text/plain;charset=utf-8".
    struct Entry {
        std::string type;
        std::vector<std::uint8_t> bytes;
    };
    bool offer(std::vector<Entry> entries);
    /// False once another program copied something.
    bool ownsClipboard();

    /// Readable when requests wait; `serve` answers them. `attach` has a run loop do both.
    int descriptor() const;
    void serve();
    void attach(RunLoop& loop);

    /// What the clipboard holds as `mimeType`, from whichever program owns it, waiting at most
    /// `timeoutMs` for the owner's answer. Nothing when the clipboard is empty, holds another type or
    /// the owner does not answer.
    std::optional<std::vector<std::uint8_t>> fetch(const std::string& mimeType, int timeoutMs);

private:
    struct Connection;
    explicit X11Clipboard(std::unique_ptr<Connection> connection);

    std::unique_ptr<Connection> connection_;
};

} // namespace Platform
