#pragma once

#include "base/CheckedValue.h"
#include "base/Signal.h"
#include "base/String.h"
#include "ui/core/Window.h"

#include <memory>
#include <variant>
#include <vector>

namespace Controller {
class BoolParam;
class EnumParam;
class FloatParam;
} // namespace Controller
namespace Util {
class ByteStream;
}

namespace UI::Dialog::OptionTab {

/// One setting a page hands to its dialog: the parameter that carries it, not owned.
using ManagedParam = std::variant<Controller::FloatParam*, Controller::BoolParam*, Controller::EnumParam*>;

/// One page of an options dialog. Its controls write their settings at once; the page lists those settings
/// so that the dialog can take a snapshot when it is shown, put it back on Cancel and reset the page to its
/// defaults. Pages keep their controls in five fixed-size lists that the derived page fills. UI thread only.
class Base : public Window {
public:
    using Controls = std::vector<Window*>;

    /// The window is named "Option Tab <name>"; the lists get the given sizes, filled with nulls.
    Base(Frame* frame, Window* parent, const String& name, unsigned helpId, unsigned pushButtonCount,
        unsigned firstFurtherCount, unsigned checkBoxCount, unsigned secondFurtherCount, unsigned thirdFurtherCount);
    ~Base() override;

    const String& getTabName() const { return tabName_; }
    unsigned getHelpId() const { return helpId_; }
    const Controls& getPushButtons() const { return pushButtons_; }
    const Controls& getCheckBoxes() const { return checkBoxes_; }
    /// A help request from inside the page; the dialog forwards it.
    Signal<unsigned>& helpRequested() { return helpRequested_; }

    /// Stores the current value of every managed setting, in list order, then the page's extra state.
    void takeSnapshot();
    /// Writes the snapshot back; nothing without one. A snapshot shorter than the list now is (the page
    /// changed its list meanwhile) restores what it holds, is dropped, and skips the extra state.
    void restoreSnapshot();
    bool hasSnapshot() const { return snapshot_ != nullptr; }
    /// Writes every managed setting's default, then `onReset`.
    void resetToDefaults();

    virtual void appendTabOrder(std::vector<Window*>& order) = 0;
    virtual std::vector<ManagedParam> getManagedParams() = 0;
    /// Extra windows that fade with the dialog.
    virtual void addTransitionWindows(std::vector<Window*>& windows) { }
    virtual void saveExtraState(Util::ByteStream& snapshot) { }
    virtual void restoreExtraState(Util::ByteStream& snapshot) { }
    virtual void onReset() { }
    virtual void onDialogShowing(checked_value<unsigned> tag, unsigned durationMs, checked_value<unsigned> after) { }
    virtual void onDialogHiding(checked_value<unsigned> tag, unsigned durationMs, checked_value<unsigned> after) { }
    virtual void onDialogHidden(checked_value<unsigned> tag, unsigned durationMs, checked_value<unsigned> after) { }

protected:
    Controls pushButtons_;
    Controls firstFurther_;
    Controls checkBoxes_;
    Controls secondFurther_;
    Controls thirdFurther_;

private:
    String tabName_;
    unsigned helpId_ = 0;
    std::unique_ptr<Util::ByteStream> snapshot_;
    Signal<unsigned> helpRequested_;
};

/// Writes the setting's default as code does on a user's behalf: inside a gesture of its own unless one is
/// open already.
void writeManagedDefault(const ManagedParam& param);

} // namespace UI::Dialog::OptionTab
