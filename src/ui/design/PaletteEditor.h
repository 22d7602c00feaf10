#pragma once

#include "base/CheckedValue.h"
#include "base/String.h"
#include "ui/core/Window.h"

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace Controller {
class BoolParamMemory;
class FloatParamMemory;
} // namespace Controller
namespace Util {
class ConfigFile;
}

namespace UI {

class Box;
class Canvas;
class CheckBox;
class ColorPicker;
class ListBox;
class Palette;
class SimpleEdit;
class SimplePushButton;
class SimpleTimer;
class Text;
namespace Native {
class HostWindow;
class HostWindowBase;
} // namespace Native

/// A developer's window over the live palette of its canvas: every named colour, alpha, switch and
/// integer, searchable and editable while all windows of the canvas redraw with the new values, and a
/// custom palette kept in the settings that overrides the product's built-in values. The storage
/// operations are static: they need a canvas and a settings file, not an editor.
///
/// Value changes only mark the canvas dirty; a 250 ms timer restyles its windows, so a drag restyles at
/// most four times a second. Main thread only, inside the UI code token.
class PaletteEditor : public Window {
public:
    static inline const String kDefaultEnableKey{"Palette/CustomPaletteEnable"};
    static inline const String kDefaultSection{"Palette"};
    static inline const String kWindowName{"PaletteEditor"};
    static constexpr std::uint32_t kBackgroundColor = 0xFFBBBBBB;
    static constexpr int kRefreshIntervalMs = 250;

    enum EntryKind : std::uint32_t { KIND_COLOR = 0, KIND_ALPHA = 1, KIND_BOOL = 2, KIND_INT = 3 };
    enum EyedropperMode : std::uint32_t { EYEDROPPER_NONE = 0, EYEDROPPER_FIND = 1, EYEDROPPER_GRAB = 2 };

    /// One palette name and its value; only the value of its kind is set. Alphas and ints are edited
    /// through a number parameter, switches through a bool parameter.
    struct PaletteEntry {
        EntryKind kind = KIND_COLOR;
        String name;
        checked_value<unsigned> color;
        checked_value<unsigned char> alpha;
        checked_value<bool> boolValue;
        checked_value<int> intValue;
        std::shared_ptr<Controller::FloatParamMemory> floatParam;
        std::shared_ptr<Controller::BoolParamMemory> boolParam;

        void createParam();
    };

    /// An unset key or section takes the default one.
    PaletteEditor(Frame* frame, Window* parent, Util::ConfigFile* configuration, const checked_value<String>& enableKey,
        const checked_value<String>& section);
    ~PaletteEditor() override;

    // ---- storage of the custom palette ----------------------------------------------------------
    /// Loads the stored custom palette from `config`'s default enable key and section into the canvas
    /// palette, at editor opening. True when any palette value was stored.
    static bool loadCustomPalette(Canvas* canvas, Util::ConfigFile* config);
    /// Reads every "Color.", "Alpha.", "Bool." and "Int." key directly under `section` into the canvas
    /// palette, adding names the palette lacks; nothing while the enable key is false or absent. True when
    /// at least one key carried one of the prefixes (an unreadable colour counts).
    static bool loadPaletteSettings(
        Canvas* canvas, Util::ConfigFile* config, const String& enableKey, const String& section);
    /// Writes every value of the canvas palette under `section` and sets the enable key. Keys of names the
    /// palette no longer has are left alone.
    static void savePaletteSettings(
        Canvas* canvas, Util::ConfigFile* config, const String& enableKey, const String& section);
    /// Clears the enable key and removes the prefixed keys of the section; other keys stay.
    static void clearPaletteSettings(Util::ConfigFile* config, const String& enableKey, const String& section);
    /// The canvas palette, all four maps in name order, as code ready to paste into the product palette.
    static String paletteSourceText(const Canvas& canvas);

    // ---- the editor -----------------------------------------------------------------------------
    void updateSelection();
    void editSelectedColor();
    void searchTextChanged();
    void resetSelected();
    void startFindColor();
    void startGrabColor();
    void resetAll();
    void save();
    /// With Control, Shift and Option held, puts the palette as source text on the clipboard.
    void exportAsSourceText();
    void load();
    void buildEntries();
    void fillList();
    void setSelectedColors(std::uint32_t color);
    void acceptColorChange();
    void revertColorChange();
    void resetEntries(bool selectedOnly);
    void entryParamChanged(unsigned index);
    void removeDuplicateEntries();
    /// Restyles every window of the canvas when a value changed since the last time.
    void refreshIfDirty();

    const std::vector<PaletteEntry>& getEntries() const { return entries_; }
    bool isDirty() const { return dirty_; }
    EyedropperMode getEyedropperMode() const { return eyedropperMode_; }
    ListBox* getList() const { return list_; }
    ColorPicker* getColorPicker() const { return picker_; }
    Native::HostWindowBase* getColorPickerHost() const { return pickerHost_.get(); }

    void draw(DrawContext& context) override;
    void resized() override;
    bool mouseUp(Point position, std::uint32_t flags) override;
    bool mouseMove(Point position, std::uint32_t flags) override;

private:
    bool isEntrySelected(std::size_t index) const;
    void setEntrySelected(std::size_t index, bool selected);
    void setEntryColor(std::size_t index, std::uint32_t color);
    void restyleCanvas();
    void startEyedropper(EyedropperMode mode, SimplePushButton* button);
    void sampleScreen();

    Util::ConfigFile* configuration_ = nullptr;
    String enableKey_;
    String section_;
    std::unique_ptr<Palette> reference_;
    ListBox* list_ = nullptr;
    SimpleEdit* searchField_ = nullptr;
    Text* searchLabel_ = nullptr;
    SimplePushButton* setButton_ = nullptr;
    SimplePushButton* resetItemButton_ = nullptr;
    SimplePushButton* findButton_ = nullptr;
    SimplePushButton* grabButton_ = nullptr;
    Box* swatch_ = nullptr;
    Box* swatchBorder_ = nullptr;
    Text* colorText_ = nullptr;
    Text* countLabel_ = nullptr;
    SimplePushButton* resetAllButton_ = nullptr;
    SimplePushButton* saveButton_ = nullptr;
    SimplePushButton* loadButton_ = nullptr;
    CheckBox* autoSelectBox_ = nullptr;
    std::shared_ptr<Controller::BoolParamMemory> autoSelectParam_;
    std::unique_ptr<Native::HostWindowBase> pickerHost_;
    ColorPicker* picker_ = nullptr;
    std::vector<PaletteEntry> entries_;
    std::map<unsigned, std::uint32_t> previousColors_;
    bool dirty_ = false;
    std::shared_ptr<SimpleTimer> refreshTimer_;
    EyedropperMode eyedropperMode_ = EYEDROPPER_NONE;
};

/// Opens the palette editor of a canvas over the calling frame: its host window is made once and then
/// only shown again. The layout designer installs this as the canvas's way of showing the editor.
void openPaletteEditor(Canvas& canvas, Frame* caller, std::unique_ptr<Native::HostWindow>& host);

} // namespace UI
