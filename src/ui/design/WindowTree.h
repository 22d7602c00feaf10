#pragma once

#include "ui/design/DesignTreeTool.h"

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace Controller {
class BoolParamConfigFile;
class BoolParamMemory;
} // namespace Controller

namespace UI {

class CheckBox;
class DesignAid;
class Legend;
class SimpleEdit;
class Text;
class TreeList;

/// The designer's view of the whole window hierarchy of the frame under design: one item per window,
/// coloured by its state, kept in step with the design selection both ways, and narrowed by a search text,
/// by the lineage of the selection or by a property and its value. Rebuilt whenever the design aid reports a
/// change of structure. The root window of its own host window's frame. Main thread only.
class WindowTree : public DesignTreeTool {
public:
    static inline const String kShowSelectionOnlyKey{"WindowTreeShowSelectionOnly"};
    static constexpr std::uint32_t kHiddenColor = 0xFF777777u;
    static constexpr std::uint32_t kDisabledColor = 0xFFBB0000u;
    static constexpr std::uint32_t kCreatedColor = 0xFF0000BBu;
    static constexpr std::uint32_t kLayoutColor = 0xFF00BB00u;

    WindowTree(Frame* frame, DesignAid* aid);
    ~WindowTree() override;

    void resized() override;

    // ---- DesignTreeTool --------------------------------------------------------------------------
    void setSelectedExpanded(bool expanded) override;
    void selectPreviousWindow() override;
    void selectNextWindow() override;

    void rebuild();
    void updateSelection();
    void onTreeSelectionChanged(const std::vector<unsigned>& ids);
    void onSearchEdited();
    void onPropertyNameEdited();
    void onShowSelectionOnlyChanged(bool on);
    void applyPropertyValueFilter();
    void onWindowRemoved(Window* window);
    void onPropertiesChanged();

    /// The mark a window's item shows; unset for none. Has Layout wins, then Hidden, Disabled, Created.
    static checked_value<std::uint32_t> markColor(const Window& window);

    TreeList* getTreeList() const { return tree_; }
    checked_value<unsigned> itemOf(const Window* window) const;
    Window* windowOf(unsigned id) const;

private:
    DesignAid* aid_ = nullptr;
    TreeList* tree_ = nullptr;
    Legend* legend_ = nullptr;
    Text* searchLabel_ = nullptr;
    SimpleEdit* searchEdit_ = nullptr;
    Text* propertyLabel_ = nullptr;
    SimpleEdit* propertyEdit_ = nullptr;
    CheckBox* selectionOnlyBox_ = nullptr;
    String propertyFilter_;
    CheckBox* valueFilterBox_ = nullptr;
    std::unique_ptr<Controller::BoolParamMemory> valueFilterOn_;
    SimpleEdit* valueEdit_ = nullptr;
    std::unique_ptr<Controller::BoolParamConfigFile> showSelectionOnly_;
    std::map<unsigned, Window*> windows_;
    std::map<const Window*, unsigned> ids_;
};

/// Makes the design aid build its window tree like this one.
void installWindowTree();

} // namespace UI
