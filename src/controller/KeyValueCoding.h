#pragma once

#include "base/String.h"

#include <any>
#include <set>

namespace Controller {

/// Look-up of values by key and by dotted key path ("dsp.Delay.Delay Sync Rate"). A found value is a pointer
/// to another `KeyValueCoding` (a node to descend into) or to a parameter interface; an empty `std::any` means
/// nothing was found. UI thread only.
class KeyValueCoding {
public:
    virtual std::any ValueForKey(const String& key) = 0;
    /// Splits at the first dot and descends into the node the head names; any failure gives an empty result.
    virtual std::any ValueForKeyPath(const String& path);
    virtual std::set<String> Keys();
    virtual ~KeyValueCoding() = default;
};

} // namespace Controller
