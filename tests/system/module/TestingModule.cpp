// Switches the test transform on as the testing module loads, before the adapter's first request.

#include "support/TestTransform.h"

namespace {

const bool kTestTransformInstalled = [] {
    TestSupport::UseTestTransform(true);
    return true;
}();

} // namespace
