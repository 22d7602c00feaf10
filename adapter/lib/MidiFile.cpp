#include "MidiFile.h"

#include <algorithm>
#include <cmath>

namespace Adapter {

namespace {

constexpr std::uint32_t kDefaultMicrosecondsPerBeat = 500000; // 120 beats a minute until a tempo says otherwise
constexpr std::size_t kMaxQuantityBytes = 4; // a variable-length quantity holds 28 bits
constexpr std::uint8_t kMeta = 0xFF;
constexpr std::uint8_t kEndOfTrack = 0x2F;
constexpr std::uint8_t kTempo = 0x51;
constexpr std::uint8_t kTimeSignature = 0x58;
constexpr std::size_t kTimeSignatureBytes = 4;

enum class Kind : std::uint8_t { Channel, Tempo, TimeSignature };

struct TrackEvent {
    std::uint64_t ticks = 0;
    Kind kind = Kind::Channel;
    std::uint32_t value = 0; ///< the packed message, or the tempo in microseconds a beat
};

/// A cursor over bytes that refuses to step past their end.
class Bytes {
public:
    Bytes(std::span<const std::uint8_t> bytes, const std::string& where)
        : bytes_(bytes)
        , where_(where)
    {
    }
    bool atEnd() const { return position_ == bytes_.size(); }
    std::size_t left() const { return bytes_.size() - position_; }
    std::uint8_t peek() const
    {
        need(1);
        return bytes_[position_];
    }
    std::uint8_t byte()
    {
        need(1);
        return bytes_[position_++];
    }
    std::uint32_t bigEndian(std::size_t count)
    {
        need(count);
        std::uint32_t value = 0;
        for (std::size_t i = 0; i < count; ++i)
            value = value << 8 | bytes_[position_++];
        return value;
    }
    std::uint32_t quantity()
    {
        std::uint32_t value = 0;
        for (std::size_t i = 0; i < kMaxQuantityBytes; ++i) {
            const std::uint8_t b = byte();
            value = value << 7 | (b & 0x7Fu);
            if (!(b & 0x80u))
                return value;
        }
        throw MidiFile::Damaged(where_ + " has a number longer than 4 bytes");
    }
    std::span<const std::uint8_t> take(std::uint64_t count)
    {
        if (count > left())
            throw MidiFile::Damaged(where_ + " has an event of " + std::to_string(count) + " bytes where only "
                + std::to_string(left()) + " are left");
        const std::span<const std::uint8_t> taken = bytes_.subspan(position_, std::size_t(count));
        position_ += std::size_t(count);
        return taken;
    }

private:
    void need(std::size_t count) const
    {
        if (count > left())
            throw MidiFile::Damaged(where_ + " ends in the middle of an event");
    }

    std::span<const std::uint8_t> bytes_;
    std::string where_;
    std::size_t position_ = 0;
};

std::string hex(std::uint8_t value)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    return std::string("0x") + kDigits[value >> 4] + kDigits[value & 0xFu];
}

/// Data bytes after a channel status: program change and channel pressure have one, the others two.
std::size_t dataBytesOf(std::uint8_t status)
{
    const std::uint8_t kind = status & 0xF0u;
    return kind == 0xC0u || kind == 0xD0u ? 1 : 2;
}

/// One track's events in their order, at their tick counts from the track's start. `eventCount` counts the
/// events of every track so far, of every kind.
void readTrack(std::span<const std::uint8_t> bytes, std::size_t trackNumber, std::vector<TrackEvent>& events,
    std::size_t& eventCount)
{
    const std::string where = "its track " + std::to_string(trackNumber);
    Bytes track(bytes, where);
    // Each delta is under 2^28 and there are at most kMaxEvents of them: the sum stays far below 2^64.
    std::uint64_t ticks = 0;
    std::uint8_t runningStatus = 0;
    while (!track.atEnd()) {
        if (++eventCount > MidiFile::kMaxEvents)
            throw MidiFile::Damaged("it has more than " + std::to_string(MidiFile::kMaxEvents) + " events");
        ticks += track.quantity();
        const std::uint8_t lead = track.peek();
        if (lead == kMeta || lead == 0xF0u || lead == 0xF7u)
            runningStatus = 0; // meta events and system exclusive messages end a running status
        if (lead == kMeta) {
            track.byte();
            const std::uint8_t type = track.byte();
            const std::span<const std::uint8_t> data = track.take(track.quantity());
            if (type == kEndOfTrack)
                return; // whatever follows in the chunk is no part of the track
            if (type == kTempo) {
                if (data.size() != 3)
                    throw MidiFile::Damaged(
                        where + " has a tempo change of " + std::to_string(data.size()) + " bytes, not 3");
                const std::uint32_t microseconds = std::uint32_t(data[0]) << 16 | std::uint32_t(data[1]) << 8 | data[2];
                if (microseconds == 0)
                    throw MidiFile::Damaged(where + " has a tempo change to 0 microseconds a beat");
                events.push_back({ticks, Kind::Tempo, microseconds});
            } else if (type == kTimeSignature && data.size() >= kTimeSignatureBytes) {
                events.push_back({ticks, Kind::TimeSignature, 0});
            }
            continue;
        }
        if (lead == 0xF0u || lead == 0xF7u) {
            track.byte();
            track.take(track.quantity()); // a system exclusive message, or its continuation
            continue;
        }
        if (lead > 0xF0u)
            throw MidiFile::Damaged(
                where + " has a system message (status " + hex(lead) + "), which no track may hold");
        if (lead & 0x80u) {
            runningStatus = track.byte();
        } else if (runningStatus == 0) {
            throw MidiFile::Damaged(where
                + " has a data byte with no status before it (a meta event or system "
                  "exclusive message ends a running status)");
        }
        std::uint8_t data[2] = {0, 0};
        for (std::size_t i = 0; i < dataBytesOf(runningStatus); ++i) {
            data[i] = track.byte();
            if (data[i] & 0x80u)
                throw MidiFile::Damaged(where + " has a status byte where a message's data belong");
        }
        const std::uint32_t message
            = std::uint32_t(runningStatus) << 24 | std::uint32_t(data[0]) << 16 | std::uint32_t(data[1]) << 8;
        events.push_back({ticks, Kind::Channel, message});
    }
    throw MidiFile::Damaged(where + " ends without its End-of-Track event");
}

/// Seconds from tick counts: stretches of one tempo each, in rising order of their start. A time signature
/// starts a stretch of its own too, at the tempo before it; the stretches fall where the reader this one
/// replaced put them, so that a render of a good file stays the same to the last bit.
class TempoMap {
public:
    explicit TempoMap(std::uint32_t ticksPerBeat)
        : ticksPerBeat_(ticksPerBeat)
    {
        stretches_.push_back({0, 0.0, kDefaultMicrosecondsPerBeat});
    }

    /// Ticks come in rising order, so the stretch before any tick is the last one or the one before it.
    double secondsAt(std::uint64_t ticks) const
    {
        if (ticks == 0)
            return 0.0;
        const Stretch& stretch
            = stretches_.back().startTicks < ticks ? stretches_.back() : stretches_[stretches_.size() - 2];
        return stretch.startSeconds
            + double(ticks - stretch.startTicks)
            * (double(stretch.microsecondsPerBeat) / (double(ticksPerBeat_) * 1000000.0));
    }

    /// The stretch that starts at `ticks`, made with the tempo before it if none does yet.
    std::uint32_t& stretchAt(std::uint64_t ticks)
    {
        if (stretches_.back().startTicks != ticks)
            stretches_.push_back({ticks, secondsAt(ticks), stretches_.back().microsecondsPerBeat});
        return stretches_.back().microsecondsPerBeat;
    }

private:
    struct Stretch {
        std::uint64_t startTicks = 0;
        double startSeconds = 0.0;
        std::uint32_t microsecondsPerBeat = kDefaultMicrosecondsPerBeat;
    };
    std::uint32_t ticksPerBeat_;
    std::vector<Stretch> stretches_;
};

} // namespace

std::vector<MidiFile::TimedEvent> MidiFile::Parse(std::span<const std::uint8_t> bytes, double sampleRate)
{
    if (bytes.size() > kMaxBytes)
        throw Damaged("it is larger than " + std::to_string(kMaxBytes >> 20) + " MB, more than any MIDI file needs");
    if (bytes.size() < 4 || std::string(bytes.begin(), bytes.begin() + 4) != "MThd")
        throw Damaged("it does not start as a standard MIDI file does (\"MThd\")");
    if (bytes.size() < 14)
        throw Damaged("it ends inside its header");
    Bytes file(bytes, "the file");
    file.take(4);
    const std::uint32_t headerBytes = file.bigEndian(4);
    if (headerBytes < 6)
        throw Damaged("its header has " + std::to_string(headerBytes) + " bytes, fewer than 6");
    if (headerBytes > file.left())
        throw Damaged("its header runs past the end of the file");
    Bytes header(file.take(headerBytes), "its header");
    const std::uint32_t format = header.bigEndian(2);
    const std::uint32_t trackCount = header.bigEndian(2);
    const std::uint32_t division = header.bigEndian(2);
    if (format == 2)
        throw Damaged("it is of format 2, whose tracks do not play as one piece");
    if (format > 2)
        throw Damaged("it is of an unknown format (" + std::to_string(format) + ")");
    if (trackCount == 0)
        throw Damaged("it holds no tracks");
    if (division & 0x8000u)
        throw Damaged("it counts its time in SMPTE frames, not in beats");
    if (division == 0)
        throw Damaged("it has 0 ticks a beat");

    std::vector<TrackEvent> events;
    std::size_t eventCount = 0;
    for (std::size_t track = 1; track <= trackCount;) {
        if (file.left() < 8)
            throw Damaged("it ends after " + std::to_string(track - 1) + " of the " + std::to_string(trackCount)
                + " tracks its header gives");
        const std::span<const std::uint8_t> id = file.take(4);
        const std::uint32_t length = file.bigEndian(4);
        if (length > file.left())
            throw Damaged("it has a chunk of " + std::to_string(length) + " bytes where only "
                + std::to_string(file.left()) + " are left");
        const std::span<const std::uint8_t> body = file.take(length);
        if (std::string(id.begin(), id.end()) != "MTrk")
            continue; // a chunk of a kind this reader need not know
        readTrack(body, track++, events, eventCount);
    }

    // All tracks as one: by tick count, and where counts are equal the earlier track first.
    std::stable_sort(
        events.begin(), events.end(), [](const TrackEvent& a, const TrackEvent& b) { return a.ticks < b.ticks; });
    TempoMap tempo(division);
    std::vector<TimedEvent> timed;
    for (const TrackEvent& event : events) {
        if (event.kind == Kind::Tempo) {
            tempo.stretchAt(event.ticks) = event.value;
        } else if (event.kind == Kind::TimeSignature) {
            tempo.stretchAt(event.ticks);
        } else {
            const double seconds = tempo.secondsAt(event.ticks);
            if (seconds > kMaxSeconds)
                throw Damaged("it has notes beyond " + std::to_string(int(kMaxSeconds / 3600.0)) + " hours");
            timed.push_back(
                {std::uint64_t(std::llround(std::max(0.0, seconds) * sampleRate)), std::int32_t(event.value)});
        }
    }
    std::stable_sort(
        timed.begin(), timed.end(), [](const TimedEvent& a, const TimedEvent& b) { return a.frame < b.frame; });
    return timed;
}

} // namespace Adapter
