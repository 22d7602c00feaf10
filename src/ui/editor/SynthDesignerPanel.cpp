#include "ui/editor/SynthDesignerPanel.h"
#include "ui/native/Alerts.h"

#include "base/File.h"
#include "base/Folder.h"
#include "base/Path.h"
#include "dsp/product/LoomcraftDSP.h"
#include "dsp/product/SynthPatch.h"
#include "plugin/Plugin.h"
#include "plugin/product/DSPSet.h"
#include "ui/native/FilePanels.h"
#include "ui/widgets/Box.h"
#include "ui/widgets/Button.h"
#include "ui/widgets/ComboBox.h"
#include "ui/widgets/Edit.h"

#include <exception>
#include <memory>
#include <string>

namespace UI {

namespace {

constexpr const char* kModeNames[] = {"Harmonizer", "Vocoder", "Talkbox", "CompuSpeak"};

/// The product's element set, or null without one.
DSP::DSPSet* productSet(Plugin* plugin) { return plugin ? dynamic_cast<DSP::DSPSet*>(plugin->getDSPSet()) : nullptr; }

/// Selects the first row that reads `name` exactly, else row 0; an empty list keeps no selection.
void selectTable(ComboBox& box, const String& name)
{
    const std::vector<String>& items = box.getItems();
    unsigned row = 0;
    for (unsigned i = 0; i < items.size(); ++i) {
        if (items[i] == name) {
            row = i;
            break;
        }
    }
    box.setSelectedIndex(checked_value<unsigned>(row, true));
}

} // namespace

/// The layout's children the panel works with, looked up by name each time they are needed: the layout
/// designer may delete or replace any of them while the panel lives.
struct SynthDesignerPanel::Children {
    explicit Children(const SynthDesignerPanel& panel)
        : panel_(panel)
    {
    }
    ComboBox* oscillator(unsigned index) const
    {
        return dynamic_cast<ComboBox*>(panel_.findChild(kOscillatorBoxName.Arg(index + 1)));
    }
    ComboBox* lfo() const { return dynamic_cast<ComboBox*>(panel_.findChild(kLFOBoxName)); }
    Edit* patchName() const { return dynamic_cast<Edit*>(panel_.findChild(kPatchNameName)); }

private:
    const SynthDesignerPanel& panel_;
};

String SynthDesignerPanel::modeName(unsigned mode)
{
    return mode < std::size(kModeNames) ? String(kModeNames[mode]) : String();
}

SynthDesignerPanel::SynthDesignerPanel(Frame* frame, Window* parent, String name, Plugin* plugin, unsigned mode)
    : Window(frame, parent, std::move(name))
    , plugin_(plugin)
    , mode_(mode)
    , children_(std::make_unique<Children>(*this))
{
    setDynamicLayout(DynamicLayout::Full);
    setLayoutKey(String("Layout_SynthDesigner_%1").Arg(modeName(mode)));
    auto* background = new Box(frame, this, String("Background"), false, DynamicLayout::Full);
    background->setDynamicLayout(DynamicLayout::Full);
}

SynthDesignerPanel::~SynthDesignerPanel()
{
    layoutConnections_.clear();
    children_.reset();
}

void SynthDesignerPanel::layoutLoaded()
{
    // Each application of a layout wires the children again; the last one's handlers must not pile up.
    layoutConnections_.clear();
    refreshWavetableLists();

    if (auto* rescan = dynamic_cast<Button*>(findChild(kRescanName)))
        layoutConnections_.emplace_back(rescan->clickedSignal().connect(this, [this] { refreshWavetableLists(); }));
    for (unsigned i = 0; i < kOscillatorCount; ++i)
        if (ComboBox* box = children_->oscillator(i))
            layoutConnections_.emplace_back(
                box->userSelectedIndexSignal().connect(this, [this, i](unsigned row) { pickOscillatorTable(i, row); }));
    if (ComboBox* box = children_->lfo())
        layoutConnections_.emplace_back(
            box->userSelectedIndexSignal().connect(this, [this](unsigned row) { pickLFOTable(row); }));
    // Shown or hidden, the page starts again from what the folder and the element hold: lists first,
    // then the title.
    layoutConnections_.emplace_back(visibilitySignal().connect(this, [this](bool) { refreshWavetableLists(); }));

    showPatchTitle();
    layoutConnections_.emplace_back(visibilitySignal().connect(this, [this](bool) { showPatchTitle(); }));

    if (auto* save = dynamic_cast<Button*>(findChild(kSaveName)))
        layoutConnections_.emplace_back(save->clickedSignal().connect(this, [this] { savePatch(); }));
}

void SynthDesignerPanel::showPatchTitle()
{
    DSP::DSPSet* set = productSet(plugin_);
    Edit* edit = children_->patchName();
    if (edit == nullptr || set == nullptr || set->getVocal() == nullptr)
        return;
    edit->setText(set->getVocal()->GetPatchTitleForMode(mode_));
}

void SynthDesignerPanel::refreshWavetableLists()
{
    std::vector<String> tables;
    Util::Folder::ListFiles(DSP::DSPSet::getWavetablesFolder(), tables, String("*.wavetable"), false, false);
    DSP::DSPSet* set = productSet(plugin_);
    const std::shared_ptr<DSP::LoomcraftDSP> vocal = set ? set->getVocalShared() : nullptr;
    for (unsigned i = 0; i < kOscillatorCount; ++i) {
        if (ComboBox* box = children_->oscillator(i)) {
            box->setItems(tables);
            if (vocal)
                selectTable(*box, vocal->GetOscillatorTableForMode(mode_, i));
        }
    }
    if (ComboBox* box = children_->lfo()) {
        box->setItems(tables);
        if (vocal)
            selectTable(*box, vocal->GetLFOWavetableForMode(mode_));
    }
}

void SynthDesignerPanel::pickOscillatorTable(unsigned oscillator, unsigned row)
{
    ComboBox* box = children_->oscillator(oscillator);
    DSP::DSPSet* set = productSet(plugin_);
    const std::shared_ptr<DSP::LoomcraftDSP> vocal = set ? set->getVocalShared() : nullptr;
    if (box == nullptr || !vocal || row >= box->getItems().size())
        return;
    try {
        vocal->SetOscillatorTableForMode_UIThread(mode_, box->getItems()[row], oscillator);
    } catch (const std::exception&) {
        // A file that went or broke since the last scan: the element keeps its table, and the box
        // says so again.
        refreshWavetableLists();
    }
}

void SynthDesignerPanel::pickLFOTable(unsigned row)
{
    ComboBox* box = children_->lfo();
    DSP::DSPSet* set = productSet(plugin_);
    const std::shared_ptr<DSP::LoomcraftDSP> vocal = set ? set->getVocalShared() : nullptr;
    if (box == nullptr || !vocal || row >= box->getItems().size())
        return;
    try {
        vocal->SetLFOWavetableForMode_UIThread(mode_, box->getItems()[row]);
    } catch (const std::exception&) {
        refreshWavetableLists();
    }
}

bool SynthDesignerPanel::savePatch()
{
    // A patch without a title is refused when it is read, so it is never written: asked first, before
    // the musician picks a file.
    if (Edit* edit = children_->patchName(); edit && !isTitled(edit->getText()))
        return false;
    Native::SavePanelOptions options;
    options.folder = DSP::DSPSet::getPatchFolder(mode_);
    if (DSP::DSPSet* set = productSet(plugin_)) {
        const auto& folders = set->getPatchFolders();
        if (auto found = folders.find(mode_); found != folders.end())
            options.folder = found->second.GetFolder();
    }
    options.filter = String("*.lcpatch");
    const String path = Native::runSavePanel(options);
    if (path.IsEmpty())
        return false;
    return writePatch(path);
}

bool SynthDesignerPanel::writePatch(const String& path)
{
    DSP::DSPSet* set = productSet(plugin_);
    const std::shared_ptr<DSP::LoomcraftDSP> vocal = set ? set->getVocalShared() : nullptr;
    if (!vocal || path.IsEmpty())
        return false;
    SynthPatch::Patch patch = vocal->GetPatchForMode(mode_);
    // Without the name field the sound keeps the title it has.
    if (Edit* edit = children_->patchName())
        patch.title = edit->getText();
    if (!isTitled(patch.title))
        return false;
    return SynthPatch::Patch::Save(path, patch);
}

bool SynthDesignerPanel::isTitled(const String& title)
{
    if (!title.IsEmpty())
        return true;
    Native::showMessageBox(nullptr, String("Patch Not Saved"),
        String("Type a name for the patch first: a patch without a name cannot be loaded."), 0, 2);
    return false;
}

} // namespace UI
