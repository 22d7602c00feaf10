#include "ui/browser/AccessibleBrowser.h"

#include "ui/browser/FileExplorerView.h"
#include "ui/native/accessibility/AccessibleFileExplorer.h"
#include "ui/native/accessibility/AccessibleWindowKind.h"

#include <memory>

namespace UI {

namespace {

class BrowserKinds final : public Native::AccessibleWindowKind {
public:
    std::unique_ptr<Native::AccessibleNode> makeNode(Window& window, Native::AccessibleNode* parent) override
    {
        if (dynamic_cast<FileExplorerView*>(&window))
            return std::make_unique<Native::AccessibleFileExplorer>(&window, parent);
        return nullptr;
    }
};

} // namespace

void registerAccessibleBrowser()
{
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    Native::registerAccessibleWindowKind(std::make_shared<BrowserKinds>());
}

} // namespace UI
