#pragma once

#include <functional>

namespace DSP {

/// A unit of work that travels between the UI thread and the audio thread of one element.
/// It is posted on the UI side, runs `executeDSP` at the start of the element's next block and
/// `executeUI` at the next UI drain, and goes round again for as long as both parts answer true.
/// Neither part may throw: nothing on a command's road catches.
class DSPCommand {
public:
    DSPCommand() = default;
    DSPCommand(const DSPCommand&) = delete;
    DSPCommand& operator=(const DSPCommand&) = delete;

    /// Audio-thread part; true keeps the command alive for its UI part.
    virtual bool executeDSP() = 0;
    /// UI-thread part; true sends the command down again.
    virtual bool executeUI() { return false; }
    virtual bool isActive() const { return active_; }
    /// The command finishes the next time the UI side sees it, without running its UI part.
    virtual void markDone() { done_ = true; }
    virtual ~DSPCommand() = default;

    bool isDone() const { return done_; }
    void deactivate() { active_ = false; }

private:
    bool active_ = true;
    bool done_ = false;
};

/// Runs a function object once on the audio thread; the command is then finished on the UI side.
/// The function object must be set: an empty one throws `std::bad_function_call` when run.
class FunctionObjectCommand : public DSPCommand {
public:
    explicit FunctionObjectCommand(std::function<void()> function)
        : function_(std::move(function))
    {
    }

    bool executeDSP() override
    {
        function_();
        return false;
    }

private:
    std::function<void()> function_;
};

/// The one operation through which any object hands a command to an element, which takes
/// ownership of it.
class DSPCommandMailbox {
public:
    virtual ~DSPCommandMailbox() = default;
    virtual void PostCommand(DSPCommand* command) = 0;
};

} // namespace DSP
