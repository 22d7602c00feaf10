/*
 * Ties a stream's subscriber count to sentry lifetimes: the first starts delivery, the last one
 * gone stops it.
 */
#include "dsp/meter/MeterResultDelegate.h"

namespace DSP::Meter {

MeterSubscriberSentry::MeterSubscriberSentry(MeterResultDelegateBase* delegate)
    : delegate_(delegate)
{
    if (delegate_ == nullptr)
        return;
    delegate_->addSubscriber();
    // Emitted by the stream's destructor; nulls `delegate_`, so `~MeterSubscriberSentry` skips
    // `removeSubscriber`.
    destroyedConnection_ = delegate_->destroyedSignal.connect(this, &MeterSubscriberSentry::delegateDestroyed);
}

MeterSubscriberSentry::~MeterSubscriberSentry()
{
    if (delegate_ != nullptr)
        delegate_->removeSubscriber();
}

} // namespace DSP::Meter
