/*
 * Returns a path fixed at compile time by the TESSALY_SOURCE_TREE macro.
 */
#include "support/SourceTree.h"

namespace TestSupport {

std::filesystem::path sourceTree() { return TESSALY_SOURCE_TREE; }

} // namespace TestSupport
