#pragma once

#include <map>
#include <memory>

namespace DSP {

class IIRDesign;

/// Shares one IIRDesign per sample rate between the processors of one DSP set. Map 0 serves the
/// side-chain filters, map 1 the dynamics processors; the two never share a design, so two users of
/// different maps may design at the same time. Look-up is not synchronised: obtain the designs while
/// the processors are built.
class IIRDesignSet {
public:
    IIRDesignSet();
    ~IIRDesignSet();
    IIRDesignSet(const IIRDesignSet&) = delete;
    IIRDesignSet& operator=(const IIRDesignSet&) = delete;

    /// The design of that map for exactly this rate, made on first request. map is 0 or 1.
    std::shared_ptr<IIRDesign>& GetDesign(int map, float sampleRate);

    /// Map 0 or 1 of the set for index 0 or 1; any other index, or no set, gives a private design.
    static std::shared_ptr<IIRDesign> Obtain(IIRDesignSet* set, int index, float sampleRate);

private:
    std::map<float, std::shared_ptr<IIRDesign>> maps_[2];
};

} // namespace DSP
