#pragma once

#include "Module.h"

namespace TestSystem {

/// The product's module, loaded once for the whole test program.
const Adapter::Module& productModule();

/// Installs the factory content into the redirected home once, as the adapter does for a user.
void installProductContent();

} // namespace TestSystem
