#pragma once

#include "base/Signal.h"
#include "base/String.h"
#include "ui/draw/DIBits.h"
#include "ui/draw/Geometry.h"

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <vector>

/// A drag of typed data that a window starts through its host window: the picture under the pointer,
/// the operations allowed, and providers that produce the data only when a target asks for a type.
/// Types are plain names; "String" is offered as ordinary text. The window that starts the drag fills
/// it in and keeps it alive until the end signal. Main thread only.
class DragSource {
public:
    /// Operation bits a drag may allow.
    static constexpr unsigned kCopy = 1;
    static constexpr unsigned kMove = 2;
    static constexpr unsigned kLink = 4;

    using TextProvider = std::function<String()>;
    using DataProvider = std::function<void(std::vector<unsigned char>&)>;

    virtual ~DragSource() = default;

    /// Raised by the window system as the drag starts and moves (screen points), and when it ends, with
    /// the operation that ended it.
    Signal<UI::Point> dragBegan;
    Signal<UI::Point> dragMoved;
    Signal<UI::Point, unsigned> dragEnded;

    std::shared_ptr<UI::DIBits> getImage() const { return image; }
    unsigned getOperations() const { return operations; }
    UI::Point getImageOffset() const { return imageOffset; }
    /// The provider of `type`; an empty function when there is none.
    TextProvider getTextProvider(const String& type) const;
    DataProvider getDataProvider(const String& type) const;
    /// Every type of either kind, each once, in `String` order.
    std::set<String> getTypes() const;

    void setImage(std::shared_ptr<UI::DIBits> picture, UI::Point offset);
    void setOperations(unsigned allowed) { operations = allowed; }
    /// A later provider of the same type replaces the earlier.
    void setTextProvider(const String& type, TextProvider provider);
    void setDataProvider(const String& type, DataProvider provider);

private:
    std::shared_ptr<UI::DIBits> image;
    unsigned operations = kCopy;
    UI::Point imageOffset;
    std::map<String, TextProvider> textProviders;
    std::map<String, DataProvider> dataProviders;
};
