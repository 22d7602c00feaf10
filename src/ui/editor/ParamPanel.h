#pragma once

#include "base/CheckedValue.h"
#include "base/String.h"
#include "ui/core/Window.h"

#include <map>
#include <vector>

namespace DSP {
class DSPSetImpl;
class ParamSetBase;
} // namespace DSP
namespace Util {
class ConfigFile;
}

namespace UI {

class ListBox;
class MultiText;
class ScrollView;
class SimpleComboBox;
class SimplePushButton;
class Text;

/// A developer's window over every parameter of every element: how each is saved, whether and where it is
/// offered to the host for automation and under which name, and which preset category it belongs to; elements
/// with extra state get a row for it. Edits change only the table, never the running instance: fields that
/// differ from the opening state are marked and counted, Reset goes back to it, and the export writes the
/// table as a parameter settings file (".paramsettings", seven tab-separated fields a line) that the instance
/// reads at start-up. The opening state is read once, when the panel is made. UI thread only.
class ParamPanel : public Window {
public:
    static inline const String kExtension{".paramsettings"};
    static inline const String kLastFolderKey{"LastFolder"};
    static inline const String kEmptyCategory{"< empty >"};
    static inline const String kNotAutomatable{"< not automatable >"};
    static constexpr std::uint32_t kBackgroundColour = 0xFF9090FFu;
    static constexpr std::uint32_t kLineColour = 0xFF000000u;
    static constexpr std::uint32_t kUnchangedButtonColour = 0xFF888888u;
    static constexpr std::uint32_t kUnchangedTextColour = 0xFF000000u;
    static constexpr std::uint32_t kUnchangedBorderColour = 0xFF888888u;
    static constexpr std::uint32_t kCategoryColour = 0xFFFFFFFFu;
    static constexpr std::uint32_t kNoCategoryColour = 0xFFB04000u;
    static constexpr std::uint32_t kChangedColour = 0xFF40FF40u;
    static constexpr int kRowWidth = 680;
    static constexpr int kRowHeight = 35;
    static constexpr int kPanelWidth = 690;
    static constexpr int kPanelHeight = 510;

    /// The serialization kinds as the button shows them.
    enum Kind : int { Session = 0, ConfigFile = 1, None = 2 };

    /// The three collaborators are read, never written, and must outlive the panel.
    ParamPanel(Frame* frame, Window* parent, DSP::DSPSetImpl* dspSet, DSP::ParamSetBase* paramSet,
        Util::ConfigFile* configFile);
    ~ParamPanel() override;

    /// One displayed row: its widgets hold the current values, the record the opening ones.
    struct Row {
        SimplePushButton* serializationButton = nullptr;
        MultiText* elementIdText = nullptr;
        MultiText* paramIdText = nullptr;
        MultiText* typeText = nullptr;
        MultiText* orderText = nullptr;
        MultiText* automationNameText = nullptr;
        MultiText* notAutomatableText = nullptr;
        SimpleComboBox* categoryComboBox = nullptr;
        int openingKind = Session;
        int openingOrder = 0;
        bool openingAutomatable = false;
        String openingAutomationName;
        checked_value<unsigned> openingCategory;
        bool isExtraBytes = false;
        int differences = 0;
    };

    const std::vector<Row>& getRows() const { return rows_; }
    int getAutomationCount() const { return automationCount_; }
    unsigned getEmptyCategory() const { return emptyCategory_; }
    ListBox* getAutomatableList() const { return automatableList_; }
    Text* getDifferenceText() const { return differenceText_; }
    SimplePushButton* getResetButton() const { return resetButton_; }
    SimplePushButton* getExportButton() const { return exportButton_; }

    void reset();
    /// Asks for a file and writes the table there.
    void exportToFile();
    /// The table as the file holds it: one line per row.
    String exportText() const;
    /// Writes the table to the path (the extension added when missing) beside it first, then in its place;
    /// false when the file could not be written, which leaves any file there untouched.
    bool writeTable(const String& path) const;

    void onSerializationClicked(unsigned row, bool forward);
    void onOrderDoubleClicked(unsigned row);
    void onAutomationNameDoubleClicked(unsigned row);
    void onCategoryChosen(unsigned row);
    /// What a committed edit does, without the editor in place.
    void setOrderFromEdit(unsigned row, const String& typed);
    void setAutomationNameFromEdit(unsigned row, const String& typed);

    bool isAutomatable(unsigned row) const;
    void appendToAutomation(unsigned row);
    void removeFromAutomation(unsigned row);
    void moveAutomationOrder(unsigned row, unsigned newOrder);
    void updateRow(unsigned row);
    void updateDifferenceCount();
    void updateAutomatableList();

    static String kindName(int kind);
    static int kindOf(const String& caption);
    /// The path a chosen file name is written to: normalised, with the extension added unless it ends in it in
    /// any letter case.
    static String withExtension(const String& chosen);

    void draw(DrawContext& context) override;
    void resized() override;

private:
    void addParamRow(const String& elementName, const String& paramName, unsigned index);
    void addExtraBytesRow(const String& elementName, unsigned index);
    SimpleComboBox* makeCategoryBox(Window* rowWindow, unsigned index);
    void connectRow(unsigned index);
    int rowKind(unsigned row) const;
    checked_value<unsigned> rowOrder(unsigned row) const;
    void setOrderText(unsigned row, checked_value<unsigned> order);
    /// Runs the editor in place over the text, pre-filled with it; true when the user committed.
    bool editInPlace(MultiText* text, int width, String& typed);
    /// After a change that may have made the row automatable or not: joins or leaves the order, then refreshes.
    void followAutomatability(unsigned row, bool wasAutomatable);

    DSP::DSPSetImpl* dspSet_ = nullptr;
    DSP::ParamSetBase* paramSet_ = nullptr;
    Util::ConfigFile* configFile_ = nullptr;
    ScrollView* scrollView_ = nullptr;
    ListBox* automatableList_ = nullptr;
    SimplePushButton* resetButton_ = nullptr;
    SimplePushButton* exportButton_ = nullptr;
    Text* differenceText_ = nullptr;
    unsigned emptyCategory_ = 0;
    int automationCount_ = 0;
    std::vector<String> categories_;
    std::map<String, unsigned> categoryIndex_;
    std::vector<Row> rows_;
};

} // namespace UI
