#pragma once

#include "base/Trackable.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <tuple>
#include <type_traits>
#include <utility>

namespace hv_signal_detail {

/// Marks the end of a signal's argument list.
struct SignalArgUnused { };

struct ConnectionBody;
struct SignalBody;

} // namespace hv_signal_detail

/// A handle on one connection between a signal and a handler. Copies refer to the same connection; dropping
/// the handle leaves the connection in place.
class Connection {
public:
    Connection() = default;

    void Disconnect() const;
    bool IsConnected() const;

private:
    friend class SignalCore;
    explicit Connection(std::shared_ptr<hv_signal_detail::ConnectionBody> body)
        : body_(std::move(body))
    {
    }
    std::shared_ptr<hv_signal_detail::ConnectionBody> body_;
};

/// Holds a connection and ends it when it goes out of scope or is given another one.
class ScopedConnection {
public:
    ScopedConnection() = default;
    ScopedConnection(Connection connection)
        : connection_(std::move(connection))
    {
    }
    ScopedConnection(ScopedConnection&& other) noexcept
        : connection_(std::exchange(other.connection_, {}))
    {
    }
    ScopedConnection& operator=(ScopedConnection&& other) noexcept
    {
        if (this != &other) {
            connection_.Disconnect();
            connection_ = std::exchange(other.connection_, {});
        }
        return *this;
    }
    ScopedConnection(const ScopedConnection&) = delete;
    ScopedConnection& operator=(const ScopedConnection&) = delete;
    ~ScopedConnection() { connection_.Disconnect(); }

    void Disconnect() { connection_.Disconnect(); }
    bool IsConnected() const { return connection_.IsConnected(); }

private:
    Connection connection_;
};

/// The argument-free machinery under every `Signal`: handlers in connection order, each optionally tied to the
/// life of an owner. Emission tolerates handlers that disconnect themselves or others, destroy owners, or
/// destroy the signal itself. Not synchronised beyond what keeps it from corrupting itself.
class SignalCore {
public:
    using Handler = std::function<void(void* packedArguments)>;

    SignalCore() = default;
    ~SignalCore();
    SignalCore(const SignalCore&) = delete;
    SignalCore& operator=(const SignalCore&) = delete;

    Connection Connect(Handler handler, const Trackable* owner);
    void Emit(void* packedArguments) const;
    void DisconnectAll();
    std::size_t ConnectionCount() const;
    /// True once something has connected: a signal nobody used holds no memory.
    bool IsCreated() const { return body_ != nullptr; }

private:
    std::shared_ptr<hv_signal_detail::SignalBody> body_;
};

/// Change notification: owners expose a `Signal<...>`, observers connect handlers to it. Handlers run in
/// connection order on the emitting thread; their return values are ignored. Connect with an owner so that the
/// handler ends with it — a lambda is not tied to anything by itself.
template <class... Args> class Signal {
public:
    Signal() = default;
    Signal(const Signal&) = delete;
    Signal& operator=(const Signal&) = delete;

    /// Connects `handler`, to be disconnected when `owner` is destroyed.
    template <class Function> Connection connect(const Trackable* owner, Function&& handler)
    {
        return core_.Connect(pack(std::forward<Function>(handler)), owner);
    }

    /// Connects a member function; it is tied to the object's life when the object is `Trackable`.
    template <class Object, class Result, class... Params>
    Connection connect(Object* object, Result (Object::*member)(Params...))
    {
        auto call = [object, member](Args... args) { (object->*member)(std::forward<Args>(args)...); };
        if constexpr (std::is_base_of_v<Trackable, Object>)
            return core_.Connect(pack(std::move(call)), object);
        else
            return core_.Connect(pack(std::move(call)), nullptr);
    }

    /// Connects a handler that lives as long as the signal or until its connection is ended.
    template <class Function>
    requires std::is_invocable_v<Function&, Args...> Connection connect(Function&& handler)
    {
        return core_.Connect(pack(std::forward<Function>(handler)), nullptr);
    }

    void emit(Args... args) const
    {
        if (!core_.IsCreated())
            return;
        std::tuple<std::add_lvalue_reference_t<Args>...> packed(args...);
        core_.Emit(&packed);
    }
    void operator()(Args... args) const { emit(std::forward<Args>(args)...); }

    void disconnectAll() { core_.DisconnectAll(); }
    std::size_t connectionCount() const { return core_.ConnectionCount(); }

private:
    template <class Function> static SignalCore::Handler pack(Function&& handler)
    {
        return [handler = std::forward<Function>(handler)](void* packed) {
            std::apply([&handler](auto&... args) { Trackable::Invoke(handler, args...); },
                *static_cast<std::tuple<std::add_lvalue_reference_t<Args>...>*>(packed));
        };
    }

    SignalCore core_;
};
