#include "base/Signal.h"

#include <boost/signals2/signal.hpp>

namespace hv_signal_detail {

using Underlying = boost::signals2::signal<void(void*)>;

struct ConnectionBody {
    boost::signals2::connection connection;
};

struct SignalBody {
    Underlying signal;
};

} // namespace hv_signal_detail

void Connection::Disconnect() const
{
    if (body_)
        body_->connection.disconnect();
}

bool Connection::IsConnected() const { return body_ && body_->connection.connected(); }

SignalCore::~SignalCore() { DisconnectAll(); }

Connection SignalCore::Connect(Handler handler, const Trackable* owner)
{
    if (!body_)
        body_ = std::make_shared<hv_signal_detail::SignalBody>();
    hv_signal_detail::Underlying::slot_type slot(std::move(handler));
    if (owner)
        slot.track_foreign(owner->TrackingToken());
    return Connection(std::make_shared<hv_signal_detail::ConnectionBody>(
        hv_signal_detail::ConnectionBody{body_->signal.connect(slot)}));
}

void SignalCore::Emit(void* packedArguments) const
{
    // A handler may destroy the signal that is calling it; the local reference keeps the machinery alive until
    // the emission unwinds, and the signal's destruction has already disconnected everything still to come.
    const auto keep = body_;
    if (keep)
        keep->signal(packedArguments);
}

void SignalCore::DisconnectAll()
{
    if (body_)
        body_->signal.disconnect_all_slots();
}

std::size_t SignalCore::ConnectionCount() const { return body_ ? body_->signal.num_slots() : 0; }
