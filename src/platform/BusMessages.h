/*
 * Wraps libdbus's message iterators so that arguments can be appended and read one call at a time.
 * Writer appends to a message and opens nested containers through a second Writer on the inner
 * iterator. Reader checks the type of the current argument, takes the value if it fits, and moves
 * on whether or not it did. MessageRef releases a message at the end of a scope.
 */
#pragma once

// Reading and writing the arguments of bus messages with libdbus. Private to the platform layer; the
// thread that owns the message's connection calls them.

#include <dbus/dbus.h>

#include <cstdint>
#include <string>

namespace Platform::Bus {

/// Writes the values of one message, in order.
class Writer {
public:
    explicit Writer(DBusMessage* message) { dbus_message_iter_init_append(message, &iter_); }
    // Copies the iterator, so appending through this Writer does not advance the caller's one.
    // Whoever closes the container must therefore pass iter() of this Writer.
    explicit Writer(DBusMessageIter& iter)
        : iter_(iter)
    {
    }

    DBusMessageIter& iter() { return iter_; }
    // libdbus wants the address of the character pointer and copies the text into the message. The
    // text must be valid UTF-8 and ends at the first zero byte.
    void string(const std::string& text)
    {
        const char* chars = text.c_str();
        dbus_message_iter_append_basic(&iter_, DBUS_TYPE_STRING, &chars);
    }
    // The text must be a well-formed object path, such as /org/example/item; libdbus does not
    // accept an empty one.
    void path(const std::string& text)
    {
        const char* chars = text.c_str();
        dbus_message_iter_append_basic(&iter_, DBUS_TYPE_OBJECT_PATH, &chars);
    }
    void int32(std::int32_t value) { dbus_message_iter_append_basic(&iter_, DBUS_TYPE_INT32, &value); }
    void uint32(std::uint32_t value) { dbus_message_iter_append_basic(&iter_, DBUS_TYPE_UINT32, &value); }
    void int16(std::int16_t value) { dbus_message_iter_append_basic(&iter_, DBUS_TYPE_INT16, &value); }
    void boolean(bool value)
    {
        // A boolean is four bytes wide to libdbus, so the address of a bool would not do.
        const dbus_bool_t flag = value ? TRUE : FALSE;
        dbus_message_iter_append_basic(&iter_, DBUS_TYPE_BOOLEAN, &flag);
    }
    void number(double value) { dbus_message_iter_append_basic(&iter_, DBUS_TYPE_DOUBLE, &value); }

    /// A reference to an object: (bus name, path).
    void reference(const std::string& bus, const std::string& objectPath)
    {
        DBusMessageIter inner;
        dbus_message_iter_open_container(&iter_, DBUS_TYPE_STRUCT, nullptr, &inner);
        Writer in(inner);
        in.string(bus);
        in.path(objectPath);
        dbus_message_iter_close_container(&iter_, &in.iter());
    }

    // Opens a container, lets fill write its contents and closes it. The signature describes the
    // elements of an array or the content of a variant, and is null for a struct or dictionary
    // entry: an array of strings takes DBUS_TYPE_ARRAY and "s". fill must take its Writer by
    // reference, or the position it reaches is lost before closing.
    template <class Fill> void container(int type, const char* signature, Fill fill)
    {
        DBusMessageIter inner;
        dbus_message_iter_open_container(&iter_, type, signature, &inner);
        Writer in(inner);
        fill(in);
        dbus_message_iter_close_container(&iter_, &in.iter());
    }

private:
    DBusMessageIter iter_;
};

/// Reads the leading arguments of a message; every read fails softly to a default.
class Reader {
public:
    // A message without arguments leaves valid_ false, and reads then give their defaults.
    explicit Reader(DBusMessage* message) { valid_ = dbus_message_iter_init(message, &iter_) != 0; }
    explicit Reader(DBusMessageIter& iter)
        : iter_(iter)
        , valid_(true)
    {
    }

    // Once the arguments have run out this gives DBUS_TYPE_INVALID, which is what makes later
    // reads fall back to defaults.
    int type() const
    {
        return valid_ ? dbus_message_iter_get_arg_type(const_cast<DBusMessageIter*>(&iter_)) : DBUS_TYPE_INVALID;
    }
    DBusMessageIter& iter() { return iter_; }
    // Stays invalid after the last argument, so reading too far is harmless.
    void next() { valid_ = valid_ && dbus_message_iter_next(&iter_) != 0; }

    // Takes strings and object paths. A mismatch still uses up the argument: for the arguments
    // (int32 7, uint32 5), string() gives an empty text and a following uint32() gives 5. Callers
    // that must tell a mismatch from an empty text check type() first.
    std::string string()
    {
        std::string text;
        if (type() == DBUS_TYPE_STRING || type() == DBUS_TYPE_OBJECT_PATH) {
            const char* chars = nullptr;
            dbus_message_iter_get_basic(&iter_, &chars);
            text = chars ? chars : "";
        }
        next();
        return text;
    }
    std::int32_t int32()
    {
        std::int32_t value = 0;
        if (type() == DBUS_TYPE_INT32)
            dbus_message_iter_get_basic(&iter_, &value);
        next();
        return value;
    }
    std::uint32_t uint32()
    {
        std::uint32_t value = 0;
        if (type() == DBUS_TYPE_UINT32)
            dbus_message_iter_get_basic(&iter_, &value);
        next();
        return value;
    }
    /// A boolean, or a variant holding one.
    bool boolean()
    {
        bool result = false;
        if (type() == DBUS_TYPE_VARIANT) {
            DBusMessageIter inner;
            dbus_message_iter_recurse(&iter_, &inner);
            // The inner Reader advances within the variant alone; the next() below moves past the
            // variant itself.
            result = Reader(inner).boolean();
        } else if (type() == DBUS_TYPE_BOOLEAN) {
            dbus_bool_t flag = FALSE;
            dbus_message_iter_get_basic(&iter_, &flag);
            result = flag != 0;
        }
        next();
        return result;
    }
    /// A number of any numeric kind, or a variant holding one.
    double number()
    {
        double value = 0.0;
        switch (type()) {
        case DBUS_TYPE_VARIANT: {
            DBusMessageIter inner;
            dbus_message_iter_recurse(&iter_, &inner);
            value = Reader(inner).number();
            break;
        }
        case DBUS_TYPE_DOUBLE:
            dbus_message_iter_get_basic(&iter_, &value);
            break;
        case DBUS_TYPE_INT32: {
            // libdbus writes exactly the four bytes of the argument, so the value passes through
            // an integer of that width before becoming a double.
            std::int32_t i = 0;
            dbus_message_iter_get_basic(&iter_, &i);
            value = i;
            break;
        }
        case DBUS_TYPE_UINT32: {
            std::uint32_t u = 0;
            dbus_message_iter_get_basic(&iter_, &u);
            value = u;
            break;
        }
        // Other types leave 0.0, and the argument is still skipped.
        default:
            break;
        }
        next();
        return value;
    }
    /// Reads a{sv}, calling `each(key, valueReader)` for every entry.
    template <class Each> void dictionary(Each each)
    {
        if (type() == DBUS_TYPE_ARRAY) {
            DBusMessageIter entries;
            dbus_message_iter_recurse(&iter_, &entries);
            // An empty array ends this at once, since its first element has no type. Repeated keys
            // are reported each time they occur.
            while (dbus_message_iter_get_arg_type(&entries) == DBUS_TYPE_DICT_ENTRY) {
                DBusMessageIter entry;
                dbus_message_iter_recurse(&entries, &entry);
                Reader in(entry);
                const std::string key = in.string();
                // The Reader now stands at the entry's value. A callback may ignore it, because
                // entries advances separately.
                each(key, in);
                dbus_message_iter_next(&entries);
            }
        }
        next();
    }

private:
    DBusMessageIter iter_{};
    bool valid_ = false;
};

// Adopts the caller's reference without adding one, and accepts null. Copying is disabled because
// two owners would release the same reference twice.
struct MessageRef {
    explicit MessageRef(DBusMessage* m)
        : message(m)
    {
    }
    ~MessageRef()
    {
        if (message)
            dbus_message_unref(message);
    }
    MessageRef(const MessageRef&) = delete;
    MessageRef& operator=(const MessageRef&) = delete;
    DBusMessage* message;
};

} // namespace Platform::Bus
