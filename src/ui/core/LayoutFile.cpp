/*
 * Loads layout XML into window trees and writes the trees back. The free functions gather a
 * LayoutEnvironment and hand it to a short-lived LayoutReader or LayoutWriter, which keeps only a
 * reference to it. The reader gets a document from disk or from the resources, applies the root to
 * the target and recurses through the child elements; a layout key on an element leads to another
 * document for the same window. The writer mirrors this, and a window with a layout key gets its
 * children saved in a file of their own.
 */
#include "ui/core/LayoutFile.h"

#include "base/File.h"
#include "base/Path.h"
#include "base/PropertySerializer.h"
#include "base/Resources.h"
#include "ui/core/Canvas.h"
#include "ui/core/DialogBase.h"
#include "ui/core/Frame.h"
#include "ui/core/LayoutDiagnostics.h"
#include "ui/core/LayoutFormat.h"
#include "ui/core/Window.h"
#include "ui/core/WindowFactory.h"

#include <algorithm>
#include <cstdint>
#include <tinyxml.h>
#include <vector>

namespace UI {

namespace Format = LayoutFormat;

namespace {

// The writer skips dialogs and everything below them, both among the top windows and deeper in the
// tree.
bool isDialog(const Window* window) { return dynamic_cast<const Dialog::Base*>(window) != nullptr; }

/// The layouts being applied right now, innermost last, as folded relative paths. A sub-layout already
/// on this list would apply itself again and again until the stack ran out.
std::vector<String>& layoutsInProgress()
{
    static std::vector<String> paths;
    return paths;
}

// Entries and lookups both go through this, so two paths are compared in the same normalised form.
String progressKey(const String& relativePath) { return Util::Path::NormalizeFile(relativePath); }

bool isInProgress(const String& relativePath)
{
    const std::vector<String>& paths = layoutsInProgress();
    return std::find(paths.begin(), paths.end(), progressKey(relativePath)) != paths.end();
}

// Marks a layout as in progress for one scope, so that every way out of a load takes the entry off
// again. The destructor removes whatever entry is last, which is right only while guards end in
// reverse order; a copy would remove one entry too many, hence the deleted copy operations.
class InProgress {
public:
    explicit InProgress(const String& relativePath) { layoutsInProgress().push_back(progressKey(relativePath)); }
    ~InProgress() { layoutsInProgress().pop_back(); }
    InProgress(const InProgress&) = delete;
    InProgress& operator=(const InProgress&) = delete;
};

/// Applies documents to windows with one environment.
class LayoutReader {
public:
    explicit LayoutReader(const LayoutEnvironment& environment)
        : env_(environment)
    {
    }

    // Loads a layout by relative path and tells the target when it is complete. An empty folder
    // means the resources alone; otherwise the file on disk goes first and the resources serve
    // when it can't be used. The fallback starts from an unchanged target, because a failed
    // readFile has applied nothing.
    bool loadFile(const String& folder, const String& relativePath, Window* target)
    {
        const InProgress guard(relativePath);
        bool loaded = false;
        if (folder.IsEmpty())
            loaded = loadFromResources(folder, relativePath, target);
        else
            loaded = readFile(Util::Path::Normalize(folder) + relativePath, target)
                || loadFromResources(folder, relativePath, target);
        if (loaded && target != nullptr)
            target->layoutLoaded();
        return loaded;
    }

    // Differs from loadFile in not calling layoutLoaded on the target. A sub-layout is only part
    // of what its window receives: applyChild or loadFile sends the notification once the rest has
    // been applied too, so the window doesn't hear of it halfway through.
    bool loadMedia(const String& folder, const String& relativePath, Window* target)
    {
        const InProgress guard(relativePath);
        if (!folder.IsEmpty() && readFile(Util::Path::Normalize(folder) + relativePath, target))
            return true;
        return loadFromResources(folder, relativePath, target);
    }

    bool readFile(const String& fullPath, Window* target)
    {
        if (!Util::File::Exists(fullPath)) {
            LayoutDiagnostics::report(String("File %1 does not exist").Arg(fullPath));
            return false;
        }
        const Util::File::Result<std::vector<std::uint8_t>> bytes = Util::File::ReadFile(fullPath);
        // An empty file counts as unreadable, so loadFile and loadMedia go on to the resources
        // instead of accepting a blank layout.
        if (!bytes || bytes.Value().empty()) {
            LayoutDiagnostics::report(String("Can't read layout file %1").Arg(fullPath));
            return false;
        }
        const std::unique_ptr<TiXmlDocument> document
            = Format::parse(reinterpret_cast<const char*>(bytes.Value().data()), bytes.Value().size());
        if (!document) {
            LayoutDiagnostics::report(String("Can't parse layout file %1").Arg(fullPath));
            return false;
        }
        // A file on disk is an edited copy; the layouts it names come from the resources, which look in the
        // override folder first when one is set.
        return applyDocument(String(), *document, target);
    }

    // Applies one document, with `folder` saying where its sub-layouts are looked for first. The
    // target may be null: the root's metrics, placement, sub-layout and properties are then
    // skipped, and the child elements name top windows of the frame. False comes back only for a
    // missing layout root, before anything has been changed; problems further down are passed over
    // and the result is still true.
    bool applyDocument(const String& folder, const TiXmlDocument& document, Window* target)
    {
        const TiXmlElement* root = Format::layoutRoot(document);
        if (root == nullptr)
            return false;
        if (target != nullptr) {
            applyMetrics(*target, *root);
            if (Format::hasPlacement(*root))
                applyPlacement(*target, *root);
        }
        // The sub-layout goes in before this document's own elements, so a child element can refer
        // to a window the sub-layout has just created, and values given here are applied over
        // those from the sub-layout.
        applySubLayout(folder, target, *root);

        for (const TiXmlNode* node = root->FirstChild(); node != nullptr; node = node->NextSibling()) {
            const TiXmlElement* element = node->ToElement();
            if (element == nullptr)
                continue;
            const std::string& kind = element->ValueStr();
            if (kind == Format::kChild || kind == Format::kNewChild) {
                applyChild(folder, target, *element);
            } else if (kind == Format::kProperty) {
                // A root property is notified as soon as it is read, in document order among the
                // child elements. applyChild instead holds its properties back until the children
                // are done.
                if (target != nullptr)
                    readProperty(*target, *element).Fire();
            } else {
                LayoutDiagnostics::report(String("Unknown element \"%1\"").Arg(String(kind)));
            }
        }
        return true;
    }

private:
    bool loadFromResources(const String& folder, const String& relativePath, Window* target)
    {
        // Both start out empty, so an environment without resources and a lookup that finds
        // nothing end the same way: no document, one report and false.
        const std::uint8_t* data = nullptr;
        std::uint32_t size = 0;
        if (env_.resources != nullptr)
            env_.resources->Lookup(relativePath, data, size);
        const std::unique_ptr<TiXmlDocument> document
            = (data != nullptr && size != 0) ? Format::parse(reinterpret_cast<const char*>(data), size) : nullptr;
        if (!document) {
            LayoutDiagnostics::report(
                String("Can't load media layout [%1]. This is case-sensitive.").Arg(relativePath));
            return false;
        }
        // The folder is passed on, so sub-layouts named by a document from the resources are still
        // looked for in that folder first.
        return applyDocument(folder, *document, target);
    }

    // Applies one child element to a window and recurses into the elements inside it. A kChild
    // element must find an existing window, below the parent or, without a parent, among the
    // frame's top windows; a kNewChild element has the factory create one. The order is
    // visibility, placement, sub-layout, metrics, inner children, the window's own properties and
    // last layoutLoaded, so a window is told only after its descendants. An element without a
    // name, or a new child without a type, is skipped without a report.
    void applyChild(const String& folder, Window* parent, const TiXmlElement& element)
    {
        const String name = Format::readName(element);
        if (name.IsEmpty())
            return;
        Window* window = nullptr;
        if (element.ValueStr() == Format::kChild) {
            window = parent != nullptr  ? parent->findChild(name)
                : env_.frame != nullptr ? env_.frame->findTopWindow(name)
                                        : nullptr;
            if (window == nullptr) {
                LayoutDiagnostics::report(String("Child %1 not found").Arg(name));
                return;
            }
        } else {
            const String type = Format::attribute(element, Format::kType);
            if (type.IsEmpty())
                return;
            window = env_.factory != nullptr ? env_.factory->create(type, env_.frame, parent, name) : nullptr;
            if (window == nullptr) {
                LayoutDiagnostics::report(String("Could not create child %1 of type %2").Arg(name).Arg(type));
                return;
            }
            // The flag makes the writer save this window as a kNewChild with its type, so that the
            // next load creates it again. The Full mode is provisional: applySubLayout changes it
            // to SubLayout when the element names a layout that it goes on to load.
            window->setCreatedByLayout(true);
            window->setDynamicLayout(Window::DynamicLayout::Full);
        }

        const Format::Hidden hidden = Format::readHidden(element);
        if (hidden == Format::Hidden::Hide) {
            window->hide();
            // Remembers that the layout did the hiding. Reshow acts only on windows with this
            // mark, so one that the program hid for its own reasons stays hidden.
            window->setHiddenByLayout(true);
        } else if (hidden == Format::Hidden::Reshow && window->isHiddenByLayout()) {
            window->show();
            window->setHiddenByLayout(false);
        }
        // Sub-layout and metrics are read only from an element that has a placement; without one,
        // the window still receives its inner children and properties.
        if (Format::hasPlacement(element)) {
            applyPlacement(*window, element);
            // Hidden again after the move, so the window goes into its sub-layout hidden whatever
            // setRect did to its visibility.
            if (hidden == Format::Hidden::Hide)
                window->hide();
            applySubLayout(folder, window, element);
            applyMetrics(*window, element);
        }

        std::vector<const TiXmlElement*> properties;
        for (const TiXmlNode* node = element.FirstChild(); node != nullptr; node = node->NextSibling()) {
            const TiXmlElement* inner = node->ToElement();
            if (inner == nullptr)
                continue;
            if (inner->ValueStr() == Format::kChild || inner->ValueStr() == Format::kNewChild)
                applyChild(folder, window, *inner);
            else if (inner->ValueStr() == Format::kProperty)
                properties.push_back(inner);
        }
        // The children are complete before the parent's own properties arrive, so a parent that lays out its
        // children when a property changes sees them as the layout left them.
        std::vector<Util::PropertyHolder::PendingChange> changes;
        // The changes are collected and announced together after the last property has been read,
        // in registration order, so the order of the elements in the file doesn't decide the order
        // of the notifications.
        for (const TiXmlElement* property : properties) {
            Util::PropertyHolder::PendingChange change = readProperty(*window, *property);
            if (change.IsValid())
                changes.push_back(std::move(change));
        }
        Format::notifyInRegistrationOrder(changes);
        window->layoutLoaded();
    }

    Util::PropertyHolder::PendingChange readProperty(Window& window, const TiXmlElement& element)
    {
        if (env_.serializer == nullptr) {
            // Without converters no text can be read: the same outcome as a type nobody registered.
            const String type = Format::attribute(element, Format::kType);
            if (!type.IsEmpty() && !Format::attribute(element, Format::kName).IsEmpty())
                LayoutDiagnostics::report(String("Unhandled property type \"%1\"").Arg(type));
            return {};
        }
        return Format::readProperty(*env_.serializer, window, element);
    }

    // Loads the layout named by the element's key into the same window. A key that leads out of
    // the layout folder or to a layout still being applied is reported and skipped, and the
    // window's mode and key stay as they were. For example, when a.xml names b.xml and b.xml names
    // a.xml, the list holds both by the time the second a.xml is asked for, and the recursion
    // stops there.
    void applySubLayout(const String& folder, Window* window, const TiXmlElement& element)
    {
        const String key = Format::attribute(element, Format::kLayout);
        if (window == nullptr || key.IsEmpty())
            return;
        const checked_value<String> path = Format::pathForKey(env_.layoutFolder, key);
        if (!path.IsValid()) {
            LayoutDiagnostics::report(String("Layout key \"%1\" leaves the layout folder; skipped").Arg(key));
            return;
        }
        if (isInProgress(path.Value())) {
            LayoutDiagnostics::report(String("Layout %1 is already being loaded; skipped").Arg(key));
            return;
        }
        // The result is ignored on purpose of the steps below: the window keeps its mode and key
        // even when the file can't be loaded, so a later save still writes the reference.
        loadMedia(folder, path.Value(), window);
        window->setDynamicLayout(Window::DynamicLayout::SubLayout);
        // Set after the load, because the loaded root may name a sub-layout for this same window.
        // If key A loads a document whose root names B, the window first gets B and then ends with
        // A, the key its own element gave.
        window->setLayoutKey(key);
    }

    static void applyPlacement(Window& window, const TiXmlElement& element)
    {
        const Format::Placement placement = Format::readPlacement(element);
        window.setRect(placement.x, placement.y, placement.width, placement.height);
        // What the file said, even where a fixed width or height kept the window from taking it.
        window.setLayoutRect(placement.rect());
    }

    // The position in the list is the metric's number: a list of 4 and 8 sets metric 0 to 4 and
    // metric 1 to 8, and an empty list changes nothing.
    static void applyMetrics(Window& window, const TiXmlElement& element)
    {
        const std::vector<int> metrics = Format::readMetrics(element);
        for (std::size_t index = 0; index < metrics.size(); ++index)
            window.setMetric(static_cast<unsigned>(index), metrics[index], true);
    }

    const LayoutEnvironment& env_;
};

/// Writes window subtrees into documents and files with one environment.
class LayoutWriter {
public:
    explicit LayoutWriter(const LayoutEnvironment& environment)
        : env_(environment)
    {
    }

    // Writes the children of `source`, or the frame's top windows when it is null, into one
    // document and saves it. The result is true only if this file and all sub-layout files below
    // it were written.
    bool saveFile(const String& folder, const String& relativePath, Window* source, bool writeRoot)
    {
        const std::unique_ptr<TiXmlDocument> document = Format::newDocument();
        TiXmlElement& root = *Format::layoutRoot(*document);
        // The root carries the source's own placement and properties only on request. writeChild
        // passes false for a sub-layout, because the element that names the layout already holds
        // them.
        if (source != nullptr && writeRoot && source->getDynamicLayout() != Window::DynamicLayout::SubLayout) {
            Format::writePlacement(root, source->getRect());
            writeProperties(root, *source);
        }

        // A copy: writing only reads the tree, but it must not trip over a list that a save hook changes.
        const std::vector<Window*> windows = source != nullptr ? source->getChildren()
            : env_.frame != nullptr                            ? env_.frame->getTopWindows()
                                                               : std::vector<Window*>();
        bool complete = true;
        for (Window* window : windows) {
            // The call stands left of the && so that it runs even after an earlier failure; one
            // bad sub-layout doesn't keep the remaining windows out of the file. The save below is
            // ordered the same way.
            if (window != nullptr && !isDialog(window))
                complete = writeChild(folder, *window, root, true) && complete;
        }
        // The folder is meant to end in a separator; one that does not still means that folder.
        const String base = folder.IsEmpty() ? folder : Util::Path::Normalize(folder);
        return Format::save(*document, Util::Path::Join(base, relativePath)) && complete;
    }

private:
    /// False when a sub-layout file below the window could not be written.
    bool writeChild(const String& folder, Window& window, TiXmlElement& parent, bool firstLevel)
    {
        const Window::DynamicLayout mode = window.getDynamicLayout();
        const bool created = window.isCreatedByLayout();
        // Decides between a full element and a bare one. An existing window below the first level,
        // in none of these modes, gets only its name, plus a layout key if it has one; its
        // descendants are still visited, since one of them may have something to save.
        const bool full = created || firstLevel || mode == Window::DynamicLayout::Full
            || mode == Window::DynamicLayout::FullSpare || mode == Window::DynamicLayout::SubLayout;

        auto element = std::make_unique<TiXmlElement>(created ? Format::kNewChild : Format::kChild);
        element->SetAttribute(Format::kName, window.getName().c_str());
        if (full) {
            if (created) {
                const checked_value<String> type
                    = env_.factory != nullptr ? env_.factory->getTypeName(&window) : checked_value<String>();
                if (!type.IsValid()) {
                    LayoutDiagnostics::report(String("Child %1 did not have its type registered with the WindowFactory")
                                                  .Arg(window.getName()));
                    // A window whose type has no name couldn't be created again on load, so it is
                    // left out with all its descendants. This is reported but doesn't count as a
                    // failed save.
                    return true;
                }
                element->SetAttribute(Format::kType, type.Value().c_str());
            }
            if (mode != Window::DynamicLayout::Internal)
                Format::writePlacement(*element, window.getRect());
            if (window.isHiddenByLayout())
                element->SetAttribute(Format::kHidden, Format::kHiddenValue);
            writeProperties(*element, window);
        }

        bool complete = true;
        const String& key = window.getLayoutKey();
        // A window without a key has its children nested in this document, except in the SubLayout
        // and Internal modes, where they are left out. With a key, the children go to the key's
        // own file instead. The recursion follows the window tree downwards and ends at its
        // leaves, so saving needs no list of layouts in progress.
        if (key.IsEmpty()) {
            if (mode != Window::DynamicLayout::SubLayout && mode != Window::DynamicLayout::Internal) {
                const std::vector<Window*> children = window.getChildren();
                for (Window* child : children) {
                    if (child != nullptr && !isDialog(child))
                        complete = writeChild(folder, *child, *element, false) && complete;
                }
            }
        } else {
            const checked_value<String> path = Format::pathForKey(env_.layoutFolder, key);
            if (!path.IsValid()) {
                LayoutDiagnostics::report(String("Layout key \"%1\" leaves the layout folder; not saved").Arg(key));
                complete = false;
            } else {
                complete = saveFile(folder, path.Value(), &window, false);
            }
            element->SetAttribute(Format::kLayout, key.c_str());
        }

        // Linking hands the element to the parent, which then deletes it, hence the release. An
        // element with nothing worth saving stays with the unique_ptr and is freed here, while a
        // failure below it is still returned.
        if (Format::carriesData(*element))
            parent.LinkEndChild(element.release());
        return complete;
    }

    void writeProperties(TiXmlElement& element, const Window& window) const
    {
        if (env_.serializer != nullptr)
            Format::writeProperties(element, *env_.serializer, window);
    }

    const LayoutEnvironment& env_;
};

} // namespace

// Borrows the factory and serializer from the frame's canvas, so the environment must not outlive
// that canvas. Without a frame or canvas both stay unset, and the reader and writer check for
// that. The resources are set in either case, which the keyed functions rely on when they ask for
// the override folder.
LayoutEnvironment LayoutEnvironment::of(Frame* frame)
{
    LayoutEnvironment environment;
    environment.frame = frame;
    environment.resources = &Util::Resources::Instance();
    if (Canvas* canvas = frame != nullptr ? frame->getCanvas() : nullptr) {
        environment.factory = canvas->windowFactory.get();
        environment.serializer = canvas->propertySerializer.get();
        environment.layoutFolder = canvas->layoutFolder;
    }
    return environment;
}

bool loadLayoutFile(const String& folder, const String& relativePath, Frame* frame, Window* target)
{
    // The temporary environment lives until the whole expression has finished, so the reader's
    // reference to it holds for the complete load.
    return loadLayoutFile(LayoutEnvironment::of(frame), folder, relativePath, target);
}

bool loadLayoutFile(
    const LayoutEnvironment& environment, const String& folder, const String& relativePath, Window* target)
{
    return LayoutReader(environment).loadFile(folder, relativePath, target);
}

bool loadMediaLayout(const String& folder, const String& relativePath, Frame* frame, Window* target)
{
    return loadMediaLayout(LayoutEnvironment::of(frame), folder, relativePath, target);
}

bool loadMediaLayout(
    const LayoutEnvironment& environment, const String& folder, const String& relativePath, Window* target)
{
    return LayoutReader(environment).loadMedia(folder, relativePath, target);
}

bool readLayoutFile(const String& fullPath, Frame* frame, Window* target)
{
    return readLayoutFile(LayoutEnvironment::of(frame), fullPath, target);
}

// Reads exactly this file: there is no fallback to the resources, the path isn't entered in the
// list of layouts in progress, and the target gets no layoutLoaded call, though the child windows
// do.
bool readLayoutFile(const LayoutEnvironment& environment, const String& fullPath, Window* target)
{
    return LayoutReader(environment).readFile(fullPath, target);
}

bool applyLayoutDocument(
    const LayoutEnvironment& environment, const String& folder, const TiXmlDocument& document, Window* target)
{
    return LayoutReader(environment).applyDocument(folder, document, target);
}

bool saveLayoutFile(const String& folder, const String& relativePath, Frame* frame, Window* source, bool writeRoot)
{
    return saveLayoutFile(LayoutEnvironment::of(frame), folder, relativePath, source, writeRoot);
}

bool saveLayoutFile(const LayoutEnvironment& environment, const String& folder, const String& relativePath,
    Window* source, bool writeRoot)
{
    return LayoutWriter(environment).saveFile(folder, relativePath, source, writeRoot);
}

// Turns the key into a path and tries the override folder first when it is enabled. That call
// passes the folder on, so sub-layouts are looked for there too, and it already falls back to the
// resources for a missing file. A key that gives no valid path returns false without a report.
bool loadKeyedLayout(Frame* frame, Window* target, const String& key)
{
    const LayoutEnvironment environment = LayoutEnvironment::of(frame);
    const checked_value<String> path = LayoutFormat::pathForKey(environment.layoutFolder, key);
    if (!path.IsValid())
        return false;
    const Util::Resources::OverrideFolder override = environment.resources->GetOverrideFolder();
    if (override.enabled && loadLayoutFile(environment, override.folder, path.Value(), target))
        return true;
    return loadLayoutFile(environment, String(), path.Value(), target);
}

// Saves only into the override folder, since resources are read and never written here. With the
// folder disabled or empty, or with an invalid key, nothing is written and the result is false.
bool saveKeyedLayout(Frame* frame, Window* source, const String& key, bool writeRoot)
{
    const LayoutEnvironment environment = LayoutEnvironment::of(frame);
    const checked_value<String> path = LayoutFormat::pathForKey(environment.layoutFolder, key);
    const Util::Resources::OverrideFolder override = environment.resources->GetOverrideFolder();
    if (!path.IsValid() || !override.enabled || override.folder.IsEmpty())
        return false;
    return saveLayoutFile(environment, override.folder, path.Value(), source, writeRoot);
}

} // namespace UI
