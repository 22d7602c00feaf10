#pragma once

#include "base/Signal.h"
#include "ui/core/Window.h"

#include <vector>

namespace UI {

class ComboBox;
class DesignAid;
class ScrollView;
class SimpleEdit;
class SimplePushButton;
class Text;

/// One row of the window maker's catalogue: a live example of a registered window type beside its name.
/// A press on the row chooses the type. Main thread only.
class ExampleWindowItem : public Window {
public:
    static constexpr int kMaxExampleWidth = 100;
    static constexpr int kMaxExampleHeight = 25;

    ExampleWindowItem(Frame* frame, Window* parent, const String& name, const String& typeName);
    ~ExampleWindowItem() override;

    void draw(DrawContext& context) override;
    void resized() override;
    bool mouseDown(Point position, std::uint32_t flags) override;

    Signal<ExampleWindowItem*>& clicked() { return clicked_; }
    // The type this item makes, not the item's own: it hides the window's type name on purpose, and the
    // item reads to a screen reader as the plain window it is.
#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Woverloaded-virtual"
#endif
    const String& getTypeName() const { return typeName_; }
#if defined(__clang__)
#pragma clang diagnostic pop
#endif
    bool isHighlighted() const { return highlighted_; }
    void setHighlighted(bool highlighted);
    /// Null when the type's creator made nothing.
    Window* getExample() const { return example_; }

private:
    Signal<ExampleWindowItem*> clicked_;
    String typeName_;
    bool highlighted_ = false;
    Window* example_ = nullptr;
};

/// The designer's tool for adding windows to the running layout: lists every type the canvas's window
/// factory knows, with an example of each, takes a name and hands a placement request to the design session
/// of the frame under design, which creates the window at the next click. The parent is the one selected
/// window, or none for a top-level window. The root window of its own host window's frame. Main thread only.
class WindowMaker : public Window {
public:
    WindowMaker(Frame* frame, DesignAid* aid);
    ~WindowMaker() override;

    void resized() override;

    void updateParent();
    void showSelectedType();
    void onTypeChosen();
    void onExampleClicked(ExampleWindowItem* item);
    void onNameEdited();
    void onCreateClicked();
    void onPlacementEnded();
    void onWindowRemoved(Window* window);
    void updateTabOrder();

    const String& getSelectedType() const { return selectedType_; }
    Window* getParentWindow() const { return parentWindow_; }
    const std::vector<ExampleWindowItem*>& getExamples() const { return examples_; }
    Text* getParentText() const { return parentText_; }
    ComboBox* getTypeBox() const { return typeBox_; }
    SimpleEdit* getNameEdit() const { return nameEdit_; }
    SimplePushButton* getCreateButton() const { return createButton_; }

private:
    DesignAid* aid_ = nullptr;
    Text* parentText_ = nullptr;
    ComboBox* typeBox_ = nullptr;
    SimpleEdit* nameEdit_ = nullptr;
    SimplePushButton* createButton_ = nullptr;
    Window* parentWindow_ = nullptr;
    ScrollView* scrollView_ = nullptr;
    std::vector<ExampleWindowItem*> examples_;
    String selectedType_;
};

/// Makes the design aid build its window maker like this one.
void installWindowMaker();

} // namespace UI
