/*
 * Gives the system tests one shared product module and its content; function-local statics do each
 * job at first use and repeat it only after a throw.
 */
#include "ProductModule.h"

#include "ContentInstaller.h"

namespace TestSystem {

const Adapter::Module& productModule()
{
    static const Adapter::Module module(TESSALY_PRODUCT_MODULE);
    return module;
}

void installProductContent()
{
    static const bool installed = [] {
        Adapter::ContentInstaller::InstallForUser(productModule().folder() + "Content");
        return true;
    }();
    (void)installed;
}

} // namespace TestSystem
