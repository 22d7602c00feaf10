#include "dsp/framework/ElementImpl.h"

#include "base/CriticalSection.h"
#include "base/PoolAllocator.h"
#include "base/ScratchAllocator.h"
#include "dsp/blocks/FadeSwitch.h"
#include "dsp/framework/BlockAdapter.h"
#include "dsp/framework/DryDelayLine.h"
#include "dsp/framework/ElementCommandFifo.h"
#include "dsp/framework/ElementHost.h"
#include "dsp/framework/OfflineRenderJob.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstring>

namespace DSP {

namespace {

constexpr std::uint32_t kFifoSlots = 512;
constexpr float kBypassFadeSeconds = 0.01f;

// Each part is counted as the scratch stack pads it, so that the pointer array behind an odd mono dry
// copy stays aligned and the reservation holds both.
unsigned DryCopyBytes(unsigned channels, unsigned frames)
{
    return Util::ScratchAllocator::BytesTaken(channels * frames * static_cast<unsigned>(sizeof(float)));
}

unsigned DryPointerBytes(unsigned channels)
{
    return Util::ScratchAllocator::BytesTaken(channels * static_cast<unsigned>(sizeof(float*)));
}

unsigned FadeLengthRounded(float fadeSeconds, float sampleRate)
{
    const float length = fadeSeconds * sampleRate;
    return length > 0.0f ? static_cast<unsigned>(std::lround(length)) : 0u;
}

unsigned FadeLengthTruncated(float fadeSeconds, float sampleRate)
{
    const float length = fadeSeconds * sampleRate;
    return length > 0.0f ? static_cast<unsigned>(length) : 0u;
}

/// The bypass fade's scratch for one block: the dry copy with its pointer array behind it, taken as one
/// block and given back when it goes out of scope.
class ScratchBlocks {
public:
    explicit ScratchBlocks(ElementHost& host)
        : host_(host)
    {
    }
    ~ScratchBlocks()
    {
        if (memory_ != nullptr)
            host_.FreeScratch(memory_, bytes_);
    }
    ScratchBlocks(const ScratchBlocks&) = delete;
    ScratchBlocks& operator=(const ScratchBlocks&) = delete;

    void Take(unsigned channels, unsigned frames)
    {
        if (channels * frames == 0)
            return;
        // The dry copy's size is a whole number of alignment units, so the pointers land where a second
        // block would have started.
        const unsigned dryBytes = DryCopyBytes(channels, frames);
        bytes_ = dryBytes + DryPointerBytes(channels);
        memory_ = host_.AllocateScratch(bytes_);
        dry_ = static_cast<float*>(memory_);
        pointers_ = reinterpret_cast<float**>(static_cast<std::byte*>(memory_) + dryBytes);
    }
    float* Dry() const { return dry_; }
    float** Pointers() const { return pointers_; }

private:
    ElementHost& host_;
    void* memory_ = nullptr;
    float* dry_ = nullptr;
    float** pointers_ = nullptr;
    unsigned bytes_ = 0;
};

/// Rewinds the host's arena to where it stood, also when a command or a block throws.
using PoolMark = Util::PoolAllocator::ScopedMark;

} // namespace

struct ElementImpl::Impl {
    Impl(const String& elementName, float rate, ChannelConfig layout, unsigned extraIn, unsigned extraOut,
        unsigned laneCount)
        : name(elementName)
        , sampleRate(rate)
        , config(layout)
        , channels(GetChannelCount(layout))
        , extraInputBuses(extraIn)
        , extraOutputBuses(extraOut)
        , lanes(laneCount)
        , processFifo(String("%1 Process FIFO").Arg(elementName), kFifoSlots, true)
        , uiFifo(String("%1 UI FIFO").Arg(elementName), kFifoSlots, true)
        , dryLines(laneCount)
    {
        ResizePointerArrays();
    }

    unsigned InputCount() const { return channels * (1 + extraInputBuses); }
    unsigned OutputCount() const { return channels * (1 + extraOutputBuses); }

    void ResizePointerArrays()
    {
        inputPointers.assign(InputCount(), nullptr);
        busInputPointers.assign(InputCount(), nullptr);
        outputPointers.assign(OutputCount(), nullptr);
        busOutputPointers.assign(OutputCount(), nullptr);
    }

    String name;
    float sampleRate = 0.0f;
    ChannelConfig config{};
    unsigned channels = 0;
    unsigned extraInputBuses = 0;
    unsigned extraOutputBuses = 0;
    unsigned lanes = 1;
    std::vector<std::unique_ptr<BlockAdapter>> adapters;
    std::vector<float*> inputPointers;
    std::vector<float*> outputPointers;
    std::vector<float*> busInputPointers;
    std::vector<float*> busOutputPointers;
    int nestingDepth = 0;
    bool resetClean = false;
    int tag = 0;
    std::vector<Element*> children;
    std::vector<ElementImpl*> childImpls;
    ElementCommandFifo processFifo;
    ElementCommandFifo uiFifo;
    bool bypassFadeEnabled = false;
    std::vector<std::vector<std::unique_ptr<DryDelayLine>>> dryLines;
    std::unique_ptr<FadeSwitch> crossfader;
    float fadeTime = kBypassFadeSeconds;
    bool lastActive = true;
    bool keepsChannelsWhileBypassed = false;
    bool idlesWhileBypassed = false;
    bool restShortcuts = true;
    // Every dry line holds a single sample (the element has no latency to line up): no line can delay,
    // so a block neither asks for the latency nor tells the lines.
    bool linesHoldOneSample = false;
    // Whether the element is active moves only between its blocks (`SwitchesOnlyBetweenBlocks`).
    bool switchesBetweenBlocks = false;

    /// A block resting on the dry signal may leave the element out: it does nothing then, leaves its
    /// channels as they are, and its lines cannot delay.
    bool IdlesAtRest() const { return idlesWhileBypassed && keepsChannelsWhileBypassed && linesHoldOneSample; }

    void NoteLineLengths()
    {
        linesHoldOneSample = std::all_of(dryLines.begin(), dryLines.end(), [](const auto& lane) {
            return std::all_of(lane.begin(), lane.end(), [](const auto& line) { return line->GetLength() == 1; });
        });
    }
    ElementImpl* parent = nullptr;
};

ElementImpl::ElementImpl(ElementHost* host, String name, float sampleRate, ChannelConfig config,
    unsigned extraInputBuses, unsigned extraOutputBuses, unsigned lanes)
    : host_(host)
    , impl_(std::make_unique<Impl>(name, sampleRate, config, extraInputBuses, extraOutputBuses, lanes == 0 ? 1 : lanes))
{
    Impl& d = *impl_;
    d.crossfader = std::make_unique<FadeSwitch>(d.channels, FadeLengthRounded(d.fadeTime, sampleRate));
    const unsigned maxBlock = GetMaxBlockSize();
    for (unsigned lane = 0; lane < d.lanes; ++lane) {
        auto adapter = std::make_unique<BlockAdapter>(d.InputCount(), d.OutputCount());
        adapter->Reserve(maxBlock, 0);
        d.adapters.push_back(std::move(adapter));
    }
    NoteRestingPath();
    ElementHook(this);
}

ElementImpl::~ElementImpl()
{
    // Whatever is still on its way is dropped unexecuted, but the host still hears that each
    // command finished, so it can forget it.
    DSPCommand* command = nullptr;
    while (impl_->processFifo.Pop(command))
        ReportFinishedAndDelete(command);
    while (impl_->uiFifo.Pop(command))
        ReportFinishedAndDelete(command);
}

void ElementImpl::PushForProcessing(ElementCommandFifo& fifo, DSPCommand* command)
{
    fifo.Push(command);
    processPushes_.fetch_add(1, std::memory_order_release);
}

void ElementImpl::ReportFinishedAndDelete(DSPCommand* command)
{
    host_->CommandFinished(this, command);
    delete command;
}

String ElementImpl::GetName() const { return impl_->name; }
unsigned ElementImpl::GetNumChildren() const { return static_cast<unsigned>(impl_->children.size()); }

Element* ElementImpl::GetChild(unsigned index)
{
    return index < impl_->children.size() ? impl_->children[index] : nullptr;
}

const Element* ElementImpl::GetChild(unsigned index) const
{
    return index < impl_->children.size() ? impl_->children[index] : nullptr;
}

float ElementImpl::GetSampleRate() const { return impl_->sampleRate; }
ChannelConfig ElementImpl::GetChannelConfig() const { return impl_->config; }
unsigned ElementImpl::GetNumChannels() const { return impl_->channels; }
void ElementImpl::SetTag(int tag) { impl_->tag = tag; }
int ElementImpl::GetTag() const { return impl_->tag; }
unsigned ElementImpl::GetNumLanes() const { return impl_->lanes; }
const std::vector<Element*>& ElementImpl::GetChildren() const { return impl_->children; }
ElementImpl* ElementImpl::GetParent() const { return impl_->parent; }
unsigned ElementImpl::GetMaxBlockSize() const { return host_->GetMaxBlockSize(); }
bool ElementImpl::IsBypassFadeEnabled() const { return impl_->bypassFadeEnabled; }

bool ElementImpl::IsBypassFadeOn() const
{
    return impl_->bypassFadeEnabled && impl_->crossfader->GetState() == FadeSwitch::State::On;
}

void ElementImpl::AddChild(ElementImpl* child)
{
    if (child == nullptr)
        return;
    impl_->children.push_back(child);
    impl_->childImpls.push_back(child);
    child->impl_->parent = this;
}

void ElementImpl::SetAudioConfiguration(float sampleRate, ChannelConfig config)
{
    if (!CanChangeAudioConfiguration())
        return;
    Impl& d = *impl_;
    if (sampleRate == d.sampleRate && config == d.config)
        return;

    const unsigned channels = GetChannelCount(config);
    if (channels == d.channels)
        d.crossfader->SetLength(FadeLengthTruncated(d.fadeTime, sampleRate));
    else
        d.crossfader = std::make_unique<FadeSwitch>(channels, FadeLengthRounded(d.fadeTime, sampleRate));

    d.sampleRate = sampleRate;
    d.config = config;
    d.channels = channels;

    for (auto& adapter : d.adapters) {
        auto replacement = std::make_unique<BlockAdapter>(d.InputCount(), d.OutputCount());
        replacement->Reserve(adapter->GetHostFrameCapacity(), adapter->GetBlockCapacity());
        if (adapter->GetBlockSize() != 0)
            replacement->SetBlockSize(adapter->GetBlockSize());
        adapter = std::move(replacement);
    }
    d.ResizePointerArrays();

    // Keep one dry line per channel in every lane, so a fading element stays whole.
    if (d.bypassFadeEnabled)
        for (auto& lines : d.dryLines)
            while (lines.size() < channels)
                lines.push_back(std::make_unique<DryDelayLine>(GetMaxLatency()));
    d.NoteLineLengths();
    NoteRestingPath();

    OnAudioConfigurationChanged();
}

void ElementImpl::BeginStateChange()
{
    if (impl_->nestingDepth++ != 0)
        return;
    OnBeginStateChange();
    for (Element* child : impl_->children)
        child->BeginStateChange();
}

void ElementImpl::EndStateChange()
{
    if (impl_->nestingDepth > 0 && --impl_->nestingDepth != 0)
        return;
    OnEndStateChange();
    for (Element* child : impl_->children)
        child->EndStateChange();
}

unsigned ElementImpl::GetDefaultExtraBytesSize()
{
    HasExtraState();
    return GetExtraBytesSize();
}

void ElementImpl::Reset()
{
    Impl& d = *impl_;
    Atomic::ScopedLock lock(*host_->GetProcessingLock());
    for (auto& adapter : d.adapters)
        adapter->Reset();
    if (!d.resetClean)
        OnReset();
    for (auto& lines : d.dryLines)
        for (auto& line : lines)
            line->Clear();
    d.lastActive = IsActive(kDSPThread);
    d.crossfader->SetOn(!d.lastActive);
    d.crossfader->Jump();
    d.resetClean = true;
}

void ElementImpl::ForceReset()
{
    impl_->resetClean = false;
    for (auto& adapter : impl_->adapters)
        adapter->MarkDirty();
    Reset();
}

bool ElementImpl::ProcessOffline(OfflineRenderJob& job)
{
    Atomic::ScopedLock lock(*host_->GetProcessingLock());
    {
        PoolMark mark(host_->GetPoolAllocator());
        ProcessDSPCommands();
    }
    unsigned blockSize = 0;
    bool flag = false;
    GetOfflineSettings(blockSize, flag);
    job.Configure(blockSize, flag);
    if (ShouldProcess())
        impl_->resetClean = false;
    return RenderRegionGroups(job);
}

void ElementImpl::ResetBuffers()
{
    Atomic::ScopedLock lock(*host_->GetProcessingLock());
    for (auto& adapter : impl_->adapters)
        adapter->Reset();
    OnResetBuffers();
}

void ElementImpl::ProcessLaneBlock(unsigned lane, unsigned frames, float* const* channels)
{
    if (lane == 0)
        processInPlace(frames, channels);
}

void ElementImpl::ProcessLane(unsigned lane, unsigned frames, float* const* channels)
{
    Impl& d = *impl_;
    if (lane >= GetNumLanes())
        return;
    // Nearly every block finds no command queued anywhere in the element's tree; the drain, with the
    // section and the arena mark around it, is then left out. While no push has been counted since the
    // tree was last seen empty, or drained, even the look at its queues is left out.
    const std::uint64_t pushes = processPushes_.load(std::memory_order_acquire);
    const auto queued = [&] {
        if (pushes == pushesSeen_)
            return false;
        const auto look = [](const auto& self, const ElementImpl& element) -> bool {
            if (!element.impl_->processFifo.LooksEmpty())
                return true;
            for (const ElementImpl* child : element.impl_->childImpls)
                if (self(self, *child))
                    return true;
            return false;
        };
        if (look(look, *this))
            return true;
        pushesSeen_ = pushes;
        return false;
    };
    const auto drain = [&] {
        if (SkipsCommandsInBlock())
            return;
        ProcessDSPCommands();
        pushesSeen_ = pushes;
    };
    if (frames == 0 || channels == nullptr) {
        // A call without frames only runs the commands, which every host block asks of every element.
        if (!queued())
            return;
        Atomic::ScopedLock lock(*host_->GetProcessingLock());
        PoolMark mark(host_->GetPoolAllocator());
        drain();
        return;
    }

    const unsigned channelCount = d.channels;
    const bool fading = d.bypassFadeEnabled;
    ScratchBlocks scratch(*host_);

    Atomic::ScopedLock lock(*host_->GetProcessingLock());
    Util::PoolAllocator& pool = host_->GetPoolAllocator();
    if (queued()) {
        PoolMark mark(pool);
        drain();
    }

    const bool process = ShouldProcess();
    if (process)
        d.resetClean = false;

    float* const* inputs = channels;
    float* const* outputs = nullptr;
    if (d.extraInputBuses != 0) {
        if (float* const* extra = GetExtraInputBuffers()) {
            std::copy(channels, channels + channelCount, d.busInputPointers.begin());
            std::copy(extra, extra + channelCount * d.extraInputBuses, d.busInputPointers.begin() + channelCount);
            inputs = d.busInputPointers.data();
        }
    }
    if (d.extraOutputBuses != 0) {
        if (float* const* extra = GetExtraOutputBuffers()) {
            std::copy(channels, channels + channelCount, d.busOutputPointers.begin());
            std::copy(extra, extra + channelCount * d.extraOutputBuses, d.busOutputPointers.begin() + channelCount);
            outputs = d.busOutputPointers.data();
        }
    }

    // The dry copy for the bypass fade. While the fade rests on the dry signal of an element that leaves its
    // channels alone when bypassed, and the dry lines delay nothing, the copy would equal the channels and the
    // fade would only copy it back over them: the lines then run on the channels themselves (leaving them as
    // they are), and a copy is taken only if the element comes back in this block.
    auto& lines = d.dryLines[lane];
    bool dryInPlace = false;
    if (fading) {
        const bool oneSample = d.linesHoldOneSample && d.restShortcuts;
        if (!oneSample) {
            const unsigned latency = GetLatency(kDSPThread);
            for (unsigned i = 0; i < channelCount && i < lines.size(); ++i)
                lines[i]->SetDelay(latency);
        }
        dryInPlace = d.keepsChannelsWhileBypassed && d.restShortcuts && d.crossfader->RestsOn()
            && (oneSample
                || std::all_of(lines.begin(), lines.end(), [](const auto& line) { return line->DelaysNothing(); }));
        // A line of one sample passes its block as it comes, and what it keeps of it no delay can ever read:
        // such lines are not run at all.
        if (dryInPlace) {
            if (!oneSample)
                for (unsigned i = 0; i < channelCount && i < lines.size(); ++i)
                    lines[i]->Process(frames, channels[i]);
        } else {
            scratch.Take(channelCount, frames);
            for (unsigned i = 0; i < channelCount && scratch.Dry() != nullptr; ++i) {
                float* dry = scratch.Dry() + static_cast<std::size_t>(i) * frames;
                std::memcpy(dry, channels[i], frames * sizeof(float));
                if (!oneSample && i < lines.size())
                    lines[i]->Process(frames, dry);
                scratch.Pointers()[i] = dry;
            }
        }
    }

    BlockAdapter& adapter = *d.adapters[lane];
    const bool passThrough = adapter.PassesThrough();
    const unsigned maxBlock = GetMaxBlockSize();
    if (passThrough && d.extraInputBuses == 0 && d.extraOutputBuses == 0 && (maxBlock == 0 || frames <= maxBlock)) {
        // The usual block: one chunk of the host's own channels, which the pass-through would only have
        // copied into the element's pointer array and cleared again.
        host_->MoveSubBlockOffset(0);
        adapter.MarkDirty();
        if (process) {
            PoolMark mark(pool);
            ProcessLaneBlock(lane, frames, channels);
        }
    } else {
        processChunks(lane, frames, process, inputs, outputs);
    }

    if (!fading)
        return;
    const bool active = IsActive(kDSPThread);
    if (dryInPlace && active == d.lastActive) {
        OnWetBlock(frames, channels);
        OnDryBlock(frames, channels);
        d.crossfader->ProcessRestingOnInPlace();
        return;
    }
    if (dryInPlace) {
        // Back in this block: the element left its channels as they came, so they are the dry signal.
        scratch.Take(channelCount, frames);
        for (unsigned i = 0; i < channelCount && scratch.Dry() != nullptr; ++i) {
            float* dry = scratch.Dry() + static_cast<std::size_t>(i) * frames;
            std::memcpy(dry, channels[i], frames * sizeof(float));
            scratch.Pointers()[i] = dry;
        }
    }
    if (float** dryPointers = scratch.Pointers(); dryPointers != nullptr) {
        OnWetBlock(frames, channels);
        OnDryBlock(frames, dryPointers);
        if (active != d.lastActive) {
            d.lastActive = active;
            // The crossfader is on, giving the dry signal, while the element is bypassed.
            d.crossfader->SetOn(!d.lastActive);
        }
        d.crossfader->Process(frames, dryPointers, channels);
    }
}

void ElementImpl::processChunks(
    unsigned lane, unsigned frames, bool process, float* const* inputs, float* const* outputs)
{
    Impl& d = *impl_;
    BlockAdapter& adapter = *d.adapters[lane];
    Util::PoolAllocator& pool = host_->GetPoolAllocator();
    const bool passThrough = adapter.PassesThrough();
    if (!passThrough)
        adapter.Begin(frames, inputs, outputs);
    const unsigned maxBlock = GetMaxBlockSize();
    const bool fixedBlocks = !passThrough;
    host_->MoveSubBlockOffset(0);
    float** inputArray = d.inputPointers.data();
    float** outputArray = outputs != nullptr ? d.outputPointers.data() : nullptr;
    const unsigned inputCount = static_cast<unsigned>(d.inputPointers.size());
    const unsigned outputCount = outputArray != nullptr ? static_cast<unsigned>(d.outputPointers.size()) : 0;
    unsigned offset = 0;
    unsigned chunk = 0;
    // Most elements take the host's blocks as they come, and those are handed out as one chunk inline.
    bool handedOut = false;
    const auto nextChunk = [&] {
        if (!passThrough)
            return adapter.Next(chunk, inputArray, outputArray);
        if (handedOut) {
            adapter.EndPassThrough(inputArray, outputArray);
            chunk = 0;
            return false;
        }
        adapter.PassThrough(inputs, outputs, inputArray, outputArray);
        chunk = frames;
        handedOut = true;
        return true;
    };
    while (nextChunk()) {
        while (chunk != 0) {
            const unsigned sub = (fixedBlocks || maxBlock == 0) ? chunk : std::min(chunk, maxBlock);
            if (process) {
                PoolMark mark(pool);
                ProcessLaneBlock(lane, sub, inputArray);
            }
            if (sub < frames) {
                offset += sub;
                host_->MoveSubBlockOffset(offset);
            }
            for (unsigned c = 0; c < inputCount; ++c)
                if (inputArray[c] != nullptr)
                    inputArray[c] += sub;
            for (unsigned c = 0; c < outputCount; ++c)
                if (outputArray[c] != nullptr)
                    outputArray[c] += sub;
            chunk -= sub;
        }
    }
    if (!passThrough)
        adapter.End(ModifiesAudio());
}

// The element's own block on the short ways: its processing when it should, with the duties that go with
// it; the lane's bookkeeping of offsets and the adapter's dirty mark either way.
inline void ElementImpl::RunOwnBlock(unsigned frames, float* const* channels)
{
    Impl& d = *impl_;
    const bool process = ShouldProcess();
    if (process)
        d.resetClean = false;
    host_->MoveSubBlockOffset(0);
    d.adapters[0]->MarkDirty();
    if (process) {
        PoolMark mark(host_->GetPoolAllocator());
        ProcessLaneBlock(0, frames, channels);
    }
}

bool ElementImpl::RunSteadyFadeBlock(unsigned frames, float* const* channels)
{
    Impl& d = *impl_;
    const unsigned maxBlock = host_->GetMaxBlockSize();
    if (frames == 0 || channels == nullptr || (maxBlock != 0 && frames > maxBlock))
        return false;
    Atomic::ScopedLock lock(*host_->GetProcessingLock());
    // A command waiting anywhere in the tree takes the full way, as does an element going or coming back in
    // this block, or a fade on its way.
    if (processPushes_.load(std::memory_order_acquire) != pushesSeen_ || IsActive(kDSPThread) != d.lastActive)
        return false;
    FadeSwitch& fade = *d.crossfader;
    const bool restsOn = fade.RestsOn();
    if (restsOn && d.IdlesAtRest()) {
        // The channels are the dry signal already and the element's processing would return at once: what
        // is left of the block is its bookkeeping.
        if (ShouldProcess())
            d.resetClean = false;
        host_->MoveSubBlockOffset(0);
        d.adapters[0]->MarkDirty();
        fade.ProcessRestingOnInPlace();
        return true;
    }
    // Heard and staying heard, or bypassed and leaving its channels as they come, to the block's end: the
    // fade reads no dry signal, or reads the channels themselves, so none is copied. Lines that can delay
    // still take the block in, for a fade to come.
    if (!d.switchesBetweenBlocks || !(restsOn ? d.keepsChannelsWhileBypassed : fade.RestsOff()))
        return false;
    if (!d.linesHoldOneSample) {
        auto& lines = d.dryLines[0];
        const unsigned latency = GetLatency(kDSPThread);
        const unsigned count = std::min<unsigned>(d.channels, static_cast<unsigned>(lines.size()));
        for (unsigned i = 0; i < count; ++i)
            lines[i]->SetDelay(latency);
        // Resting on the dry signal, the channels are that signal only while the lines delay nothing.
        for (unsigned i = 0; i < count; ++i)
            if (restsOn ? !lines[i]->DelaysNothing() : !lines[i]->Steady())
                return false;
        for (unsigned i = 0; i < count; ++i)
            lines[i]->TakeIn(frames, channels[i]);
    }
    RunOwnBlock(frames, channels);
    // A resting fade has nothing to write: it only notes that a block went by.
    if (restsOn)
        fade.ProcessRestingOnInPlace();
    else
        fade.Process(frames, channels, channels);
    return true;
}

bool ElementImpl::RunPlainBlock(unsigned frames, float* const* channels)
{
    const unsigned maxBlock = host_->GetMaxBlockSize();
    if (frames == 0 || channels == nullptr || (maxBlock != 0 && frames > maxBlock))
        return false;
    Atomic::ScopedLock lock(*host_->GetProcessingLock());
    if (processPushes_.load(std::memory_order_acquire) != pushesSeen_)
        return false;
    RunOwnBlock(frames, channels);
    return true;
}

void ElementImpl::NoteRestingPath()
{
    const Impl& d = *impl_;
    plainBlocks_
        = !d.bypassFadeEnabled && d.extraInputBuses == 0 && d.extraOutputBuses == 0 && d.adapters[0]->PassesThrough();
    steadyFades_ = d.bypassFadeEnabled && d.restShortcuts && d.extraInputBuses == 0 && d.extraOutputBuses == 0
        && d.adapters[0]->PassesThrough() && (d.switchesBetweenBlocks || d.IdlesAtRest());
}

void ElementImpl::KeepsChannelsWhileBypassed()
{
    impl_->keepsChannelsWhileBypassed = true;
    NoteRestingPath();
}

void ElementImpl::IdlesWhileBypassed()
{
    impl_->idlesWhileBypassed = true;
    NoteRestingPath();
}

void ElementImpl::SwitchesOnlyBetweenBlocks()
{
    impl_->switchesBetweenBlocks = true;
    NoteRestingPath();
}

void ElementImpl::AllowRestShortcuts(bool allow)
{
    impl_->restShortcuts = allow;
    NoteRestingPath();
}

bool ElementImpl::RestShortcutsAllowed() const noexcept { return impl_->restShortcuts; }

void ElementImpl::EnableBypassFade(bool enable)
{
    Impl& d = *impl_;
    // Only top-level elements fade; a child's output is its parent's business.
    if (d.parent != nullptr)
        return;
    d.bypassFadeEnabled = enable;
    if (enable && d.dryLines[0].size() != d.channels) {
        const unsigned maxLatency = GetMaxLatency();
        for (auto& lines : d.dryLines)
            for (unsigned c = 0; c < d.channels; ++c)
                lines.push_back(std::make_unique<DryDelayLine>(maxLatency));
        d.NoteLineLengths();
        ReserveScratchWithHost();
    }
    NoteRestingPath();
}

unsigned ElementImpl::GetScratchBytes() const
{
    const Impl& d = *impl_;
    unsigned largestChild = 0;
    for (const ElementImpl* child : d.childImpls)
        largestChild = std::max(largestChild, child->GetScratchBytes());
    unsigned bytes = largestChild;
    if (d.bypassFadeEnabled)
        bytes += DryCopyBytes(d.channels, host_->GetMaxBlockSize()) + DryPointerBytes(d.channels);
    return bytes + GetOwnScratchBytes();
}

void ElementImpl::ReserveScratchWithHost() { host_->ReserveScratch(GetScratchBytes()); }

void ElementImpl::GetNonDefaultParams(
    std::map<String, float>& floats, std::map<String, bool>& bools, std::map<String, String>& labels)
{
    class HumanReadableParamVisitor : public ParamVisitor {
    public:
        HumanReadableParamVisitor(std::map<String, float>& f, std::map<String, bool>& b, std::map<String, String>& l)
            : floats_(f)
            , bools_(b)
            , labels_(l)
        {
        }
        void VisitFloatParam(const String& name, const ElementParam<float>& param) override
        {
            if (param.GetInfo().GetKind() != ElementParamInfo::kKindState)
                return;
            const float value = param.GetValue(kUIThread);
            if (value != param.GetDefault() || std::isnan(value))
                floats_[name] = value;
        }
        void VisitBoolParam(const String& name, const ElementParam<bool>& param) override
        {
            if (param.GetInfo().GetKind() != ElementParamInfo::kKindState)
                return;
            const bool value = param.GetValue(kUIThread);
            if (value != param.GetDefault())
                bools_[name] = value;
        }
        void VisitEnumParam(const String& name, const ElementParamEnum& param) override
        {
            if (param.GetInfo().GetKind() != ElementParamInfo::kKindState)
                return;
            const unsigned value = param.GetValue(kUIThread);
            if (value != param.GetDefault())
                labels_[name] = param.GetValueName(value);
        }

    private:
        std::map<String, float>& floats_;
        std::map<String, bool>& bools_;
        std::map<String, String>& labels_;
    };
    HumanReadableParamVisitor visitor(floats, bools, labels);
    VisitParams(visitor);
}

void ElementImpl::PostCommand(DSPCommand* command)
{
    host_->CommandPosted(this, command);
    if (host_->IsAudioRunning()) {
        PushForProcessing(impl_->processFifo, command);
        return;
    }
    Atomic::CriticalSection& lock = *host_->GetProcessingLock();
    if (!lock.TryLock()) {
        PushForProcessing(impl_->processFifo, command);
        return;
    }
    struct Unlock {
        Atomic::CriticalSection& section;
        ~Unlock() { section.Unlock(); }
    } unlock{lock};

    // Commands posted earlier run first, so order is kept.
    ProcessDSPCommands();
    if (!command->executeDSP())
        command->deactivate();
    if (command->isActive() && !command->executeUI())
        command->deactivate();
    if (command->isActive())
        PushForProcessing(impl_->processFifo, command);
    else
        ReportFinishedAndDelete(command);
}

void ElementImpl::ProcessDSPCommands()
{
    for (ElementImpl* child : impl_->childImpls)
        child->ProcessDSPCommands();
    DSPCommand* command = nullptr;
    while (impl_->processFifo.Pop(command)) {
        if (command->isActive() && !command->executeDSP())
            command->deactivate();
        impl_->uiFifo.Push(command);
    }
    OnDSPCommandsProcessed();
}

void ElementImpl::ProcessUICommands()
{
    Impl& d = *impl_;
    DSPCommand* command = nullptr;
    while (d.uiFifo.Pop(command)) {
        if (command->isDone())
            command->deactivate();
        if (command->isActive() && !command->executeUI())
            command->deactivate();
        if (command->isActive())
            PushForProcessing(d.processFifo, command);
        else
            ReportFinishedAndDelete(command);
    }

    // With the audio thread stopped nobody else would run what waits for it.
    Atomic::CriticalSection& lock = *host_->GetProcessingLock();
    if (!host_->IsAudioRunning() && lock.TryLock()) {
        struct Unlock {
            Atomic::CriticalSection& section;
            ~Unlock() { section.Unlock(); }
        } unlock{lock};
        std::vector<DSPCommand*> stillActive;
        while (d.processFifo.Pop(command)) {
            if (command->isActive() && !command->executeDSP())
                command->deactivate();
            if (command->isDone())
                command->deactivate();
            if (command->isActive() && !command->executeUI())
                command->deactivate();
            if (command->isActive())
                stillActive.push_back(command);
            else
                ReportFinishedAndDelete(command);
        }
        for (DSPCommand* active : stillActive)
            PushForProcessing(d.processFifo, active);
    }

    for (Element* child : d.children)
        child->ProcessUICommands();
    OnUICommandsProcessed();
}

} // namespace DSP
