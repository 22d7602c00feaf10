/*
 * Fetches window properties from the X server and copies them into vectors. Each read goes through
 * a PropertyReply, which holds Xlib's buffer just long enough for the copy. Lists of longs and
 * atoms leave the property in place, while transfer bytes are taken with deletion.
 */
#include "platform/X11Properties.h"

#include <X11/Xatom.h>

#include <climits>

namespace Platform {

namespace {

/// One answer of `XGetWindowProperty`, freed with the object.
struct PropertyReply {
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    bool read = false;

    PropertyReply(Display* display, Window window, Atom property, long maxLongs, bool remove, Atom requested)
    {
        // Starts at offset 0 and does not loop, so items past maxLongs stay unread.
        read = XGetWindowProperty(display, window, property, 0, maxLongs, remove ? True : False, requested, &type,
                   &format, &count, &remaining, &data)
            == Success;
    }
    ~PropertyReply()
    {
        if (data)
            XFree(data);
    }
    PropertyReply(const PropertyReply&) = delete;
    PropertyReply& operator=(const PropertyReply&) = delete;
};

} // namespace

std::vector<unsigned long> readX11Longs(Display* display, Window window, Atom property, Atom type, long maxItems)
{
    const PropertyReply reply(display, window, property, maxItems, false, type);
    // The format must be checked before the cast below. A property of another type comes back with
    // a count of zero and so gives an empty list.
    if (!reply.read || !reply.data || reply.format != 32)
        return {};
    // Xlib stores format-32 items as longs, 8 bytes each on 64-bit Linux.
    const auto* longs = reinterpret_cast<const unsigned long*>(reply.data);
    return std::vector<unsigned long>(longs, longs + reply.count);
}

std::vector<Atom> readX11Atoms(Display* display, Window window, Atom property, long maxItems)
{
    const std::vector<unsigned long> longs = readX11Longs(display, window, property, XA_ATOM, maxItems);
    return std::vector<Atom>(longs.begin(), longs.end());
}

std::optional<std::vector<std::uint8_t>> takeX11Bytes(Display* display, Window window, Atom property, Atom refusedType)
{
    // The deletion is part of the read, so a property of refusedType is removed as well before it
    // is turned down. The length counts 32-bit units, hence the division by 4.
    const PropertyReply reply(display, window, property, LONG_MAX / 4, true, AnyPropertyType);
    if (!reply.read || !reply.data || reply.format != 8 || (refusedType != None && reply.type == refusedType))
        return std::nullopt;
    return std::vector<std::uint8_t>(reply.data, reply.data + reply.count);
}

} // namespace Platform
