/*
 * Finds or builds the design for a map and rate, held jointly by the set and its callers.
 */
#include "dsp/blocks/IIRDesignSet.h"

#include "dsp/blocks/IIRDesign.h"

namespace DSP {

IIRDesignSet::IIRDesignSet() = default;
IIRDesignSet::~IIRDesignSet() = default;

std::shared_ptr<IIRDesign>& IIRDesignSet::GetDesign(int map, float sampleRate)
{
    auto& designs = maps_[map == 1 ? 1 : 0];
    // An unseen rate inserts an empty pointer here, which the next step fills, so later requests
    // share one object.
    auto& design = designs[sampleRate];
    if (!design)
        design = std::make_shared<IIRDesign>(sampleRate);
    return design;
}

std::shared_ptr<IIRDesign> IIRDesignSet::Obtain(IIRDesignSet* set, int index, float sampleRate)
{
    if (set && (index == 0 || index == 1))
        return set->GetDesign(index, sampleRate);
    return std::make_shared<IIRDesign>(sampleRate);
}

} // namespace DSP
