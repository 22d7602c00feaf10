/*
 * Lets a settings page remember, put back and reset the parameters it lists. Snapshots are plain
 * sequences of values without names or types, so takeSnapshot and restoreSnapshot must walk
 * getManagedParams in the same order, followed by the page's extra state.
 */
#include "ui/editor/OptionTabBase.h"

#include "base/ByteStream.h"
#include "base/Exception.h"
#include "controller/Param.h"

namespace UI::Dialog::OptionTab {

namespace {

/// The value type a managed setting is stored as in a snapshot.
template <class P> using ValueOf = typename std::remove_pointer_t<P>::ValueType;

} // namespace

Base::Base(Frame* frame, Window* parent, const String& name, unsigned helpId, unsigned pushButtonCount,
    unsigned firstFurtherCount, unsigned checkBoxCount, unsigned secondFurtherCount, unsigned thirdFurtherCount)
    : Window(frame, parent, String("Option Tab %1").Arg(name))
    , pushButtons_(pushButtonCount, nullptr)
    , firstFurther_(firstFurtherCount, nullptr)
    , checkBoxes_(checkBoxCount, nullptr)
    , secondFurther_(secondFurtherCount, nullptr)
    , thirdFurther_(thirdFurtherCount, nullptr)
    , tabName_(name)
    , helpId_(helpId)
{
    setDynamicLayout(DynamicLayout::SubLayout);
}

Base::~Base() = default;

void Base::takeSnapshot()
{
    // Filled aside and swapped in at the end, so an exception while saving leaves the earlier
    // snapshot in place.
    auto snapshot = std::make_unique<Util::ByteStream>();
    for (const ManagedParam& managed : getManagedParams())
        std::visit(
            [&](auto* param) {
                if (param)
                    snapshot->Insert(param->Get());
                else
                    snapshot->Insert(ValueOf<decltype(param)>{}); // keeps the later values in their places
            },
            managed);
    saveExtraState(*snapshot);
    snapshot_ = std::move(snapshot);
}

void Base::restoreSnapshot()
{
    if (!snapshot_)
        return;
    // Rewinding allows the same snapshot to be restored more than once.
    snapshot_->SetPosition(0);
    try {
        for (const ManagedParam& managed : getManagedParams())
            std::visit(
                [&](auto* param) {
                    ValueOf<decltype(param)> value{};
                    // Read even for a null parameter, to step over its placeholder. A failed read
                    // throws before the write, so that parameter keeps its value.
                    snapshot_->Extract(value);
                    if (param)
                        Controller::SetWithGesture(*param, value);
                },
                managed);
        restoreExtraState(*snapshot_);
    } catch (const Util::Exception::DataStreamIO&) {
        // Parameters written before the failure keep their restored values; hasSnapshot is false
        // until the next takeSnapshot.
        snapshot_.reset();
    }
}

void Base::resetToDefaults()
{
    for (const ManagedParam& managed : getManagedParams())
        writeManagedDefault(managed);
    // Runs last, so the page's hook finds the parameters already written.
    onReset();
}

void writeManagedDefault(const ManagedParam& managed)
{
    std::visit(
        [](auto* param) {
            // Null entries are skipped, as in the snapshot code.
            if (param)
                Controller::SetWithGesture(*param, param->GetDefault());
        },
        managed);
}

} // namespace UI::Dialog::OptionTab
