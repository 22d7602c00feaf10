#pragma once

#include <filesystem>

namespace TestSupport {

/// The project's source folder, for tests that read the checked-in resources. It does not depend on how the
/// compiler was handed the test's own file name, which a compiler cache may make relative.
std::filesystem::path sourceTree();

} // namespace TestSupport
