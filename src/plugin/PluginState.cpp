#include "plugin/Plugin.h"

#include "base/ConfigFile.h"
#include "base/ContextBase.h"
#include "base/Dictionary.h"
#include "base/DictionaryIO.h"
#include "base/File.h"
#include "base/Path.h"
#include "base/Thread.h"
#include "dsp/framework/DSPSetImpl.h"
#include "dsp/framework/Element.h"
#include "dsp/framework/ElementState.h"
#include "plugin/HostEnvironment.h"
#include "plugin/PluginFactoryImpl.h"
#include "plugin/PluginInternal.h"
#include "plugin/StateChunk.h"
#include "plugin/TransformBase.h"
#include "preset/PresetPluginAccess.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <exception>
#include <mutex>
#include <new>

using namespace PluginInternal;

namespace {

/// Threads whose last size request is kept for their next save; hosts save from one thread, now and then two.
constexpr std::size_t kMaxMeasuredStates = 8;

const char* const kMajorVersionKey = "Major Version";
const char* const kMinorVersionKey = "Minor Version";
const char* const kDSPStateKey = "DSP State";
const char* const kContextStateKey = "Context State";
constexpr std::uint32_t kMajorVersion = 1;
constexpr std::uint32_t kMinorVersion = 0;

/// The state text inside a host's chunk; none for a missing or damaged chunk.
std::optional<std::string> DecodeChunk(std::uint32_t size, const void* chunk)
{
    if (chunk == nullptr)
        return std::nullopt;
    return StateChunk::Decode(std::span<const std::uint8_t>(static_cast<const std::uint8_t*>(chunk), size));
}

} // namespace

// ---------------------------------------------------------------------------------------------------------
// State

String Plugin::getHistoryFilePath() const
{
    const String name = String("Hv%1.hst").Arg(getDefinition().getProductName());
    return Util::Path::Normalize(Util::Path::Join(HostEnvironment::getProductDataFolder(getDefinition()), name));
}

std::uint32_t Plugin::getStateVersion() const { return getDefinition().getStateFormatVersion(); }

Util::Dictionary Plugin::buildState()
{
    Util::Dictionary state;
    if (DSP::DSPSetImpl* set = getDSPSet())
        state.SetDictionary(String(kDSPStateKey), DSP::WriteElementStates(*set));
    Util::Dictionary contextState;
    if (context_)
        for (const auto& [key, value] : context_->GetStateProperties())
            contextState.SetString(key, value);
    state.SetDictionary(String(kContextStateKey), std::move(contextState));
    state.SetUInt(String(kMajorVersionKey), kMajorVersion);
    state.SetUInt(String(kMinorVersionKey), kMinorVersion);
    return state;
}

Util::Dictionary Plugin::buildDefaultState()
{
    Util::Dictionary state;
    if (DSP::DSPSetImpl* set = getDSPSet())
        state.SetDictionary(String(kDSPStateKey), DSP::WriteElementDefaultStates(*set));
    state.SetDictionary(String(kContextStateKey), Util::Dictionary());
    state.SetUInt(String(kMajorVersionKey), kMajorVersion);
    state.SetUInt(String(kMinorVersionKey), kMinorVersion);
    return state;
}

std::string Plugin::writeStateText(const Util::Dictionary& state)
{
    // A fresh writer each time: a writer keeps adding to its document.
    std::unique_ptr<Util::DictionaryWriter> writer = PluginFactoryImpl::getInstance().createDictionaryWriter();
    Util::WriteDictionary(state, *writer);
    std::string text = writer->Finish();
    // Builds before this one dropped the last byte of the text they read, so it still ends with a line feed.
    if (text.empty() || text.back() != '\n')
        text += '\n';
    return text;
}

std::optional<std::vector<std::uint8_t>> Plugin::compressState(const std::string& text) const
{
    return StateChunk::Compress(text);
}

std::uint32_t Plugin::getChunkSize(const std::string& text) const
{
    const std::optional<std::vector<std::uint8_t>> compressed = compressState(text);
    return compressed ? static_cast<std::uint32_t>(compressed->size()) + StateChunk::kHeaderBytes : 0;
}

std::uint32_t Plugin::getStateSize()
{
    // While a reconfiguration has the state parked, the elements hold defaults: the parked state is the truth.
    if (!pendingState_.empty())
        return static_cast<std::uint32_t>(pendingState_.size());
    // The state is encoded once, here, and the save that follows hands back these very bytes: encoding it
    // again there would let automation or the editor change a value in between, and the save would no
    // longer fit the size the host made room for.
    if (transform_)
        transform_->onSaveState();
    // Values written from the processing context since the last timer tick reach the UI side first,
    // so that a save or a reconfiguration does not lose them.
    refreshDSPSet();
    std::optional<std::vector<std::uint8_t>> chunk = StateChunk::Encode(writeStateText(buildState()));
    auto measured = measuredByThisThread();
    if (measured == measuredStates_.end()) {
        // A thread that asked and never saved leaves its chunk behind: only the latest few are kept.
        if (measuredStates_.size() >= kMaxMeasuredStates)
            measuredStates_.erase(measuredStates_.begin());
        measured = measuredStates_.insert(measuredStates_.end(), MeasuredState{Util::Thread::CurrentThread(), {}});
    }
    measured->chunk = chunk ? std::move(*chunk) : std::vector<std::uint8_t>();
    return static_cast<std::uint32_t>(measured->chunk.size());
}

std::vector<Plugin::MeasuredState>::iterator Plugin::measuredByThisThread()
{
    const pthread_t self = Util::Thread::CurrentThread();
    return std::find_if(measuredStates_.begin(), measuredStates_.end(),
        [self](const MeasuredState& measured) { return pthread_equal(measured.thread, self) != 0; });
}

std::uint32_t Plugin::getDefaultStateSize() { return getChunkSize(writeStateText(buildDefaultState())); }

bool Plugin::writeStateChunk(const std::string& text, std::uint32_t size, void* buffer)
{
    const std::optional<std::vector<std::uint8_t>> chunk = StateChunk::Encode(text);
    if (!chunk || chunk->size() != size || buffer == nullptr)
        return false;
    std::memcpy(buffer, chunk->data(), chunk->size());
    return true;
}

bool Plugin::saveState(std::uint32_t size, void* buffer)
{
    return writeStateChunk(writeStateText(buildState()), size, buffer);
}

bool Plugin::saveDefaultState(std::uint32_t size, void* buffer)
{
    return writeStateChunk(writeStateText(buildDefaultState()), size, buffer);
}

bool Plugin::getDefaultChunk(std::uint32_t size, void* chunk) { return saveDefaultState(size, chunk); }

bool Plugin::getChunk(std::uint32_t size, void* chunk)
{
    if (!pendingState_.empty()) {
        if (chunk == nullptr || size != pendingState_.size())
            return false;
        std::memcpy(chunk, pendingState_.data(), pendingState_.size());
        return true;
    }
    if (auto kept = measuredByThisThread(); kept != measuredStates_.end()) {
        // Taken once: a later save without a size request of its own must not get an old state.
        const std::vector<std::uint8_t> measured = std::move(kept->chunk);
        measuredStates_.erase(kept);
        if (!measured.empty() && size == measured.size()) {
            if (chunk == nullptr)
                return false;
            std::memcpy(chunk, measured.data(), measured.size());
            return true;
        }
    }
    if (transform_)
        transform_->onSaveState();
    return saveState(size, chunk);
}

void Plugin::applyOlderLayout(Util::Dictionary&& dictionary)
{
    if (DSP::DSPSetImpl* set = getDSPSet()) {
        std::vector<DSP::ElementParamData> states = DSP::ReadElementStates(std::move(dictionary));
        DSP::ApplyElementStates(*set, states);
    }
}

void Plugin::applyStateDictionary(Util::Dictionary&& state)
{
    if (checked_value<Util::DictionaryValue> dsp = state.Lookup(String(kDSPStateKey)); dsp.m_bValid) {
        checked_value<Util::Dictionary> section = Util::Dictionary::GetDictionary(dsp.m_val);
        if (section.m_bValid)
            applyOlderLayout(std::move(section.m_val));
    }
    // The context state has nowhere to go in this product.
}

bool Plugin::loadOlderState(std::uint32_t size, const char* text, std::uint32_t stateVersion)
{
    return transform_ && transform_->loadOlderState(size, text, stateVersion);
}

bool Plugin::applyState(Util::DictionaryReader& reader, const std::string& text)
{
    Util::Dictionary state;
    try {
        state = Util::ReadDictionary(reader, text);
    } catch (const std::bad_alloc&) {
        // Not a damaged text: memory ran short, and the caller must know that nothing was restored.
        throw;
    } catch (const std::exception&) {
        return false;
    }
    // Every state this system writes has entries; an empty result means the text did not parse.
    if (state.IsEmpty())
        return false;
    checked_value<Util::DictionaryValue> major = state.Lookup(String(kMajorVersionKey));
    if (!major.m_bValid || !Util::Dictionary::GetUInt(major.m_val).m_bValid) {
        applyOlderLayout(std::move(state));
        return true;
    }
    if (Util::Dictionary::GetUInt(major.m_val).m_val != kMajorVersion)
        return false;
    applyStateDictionary(std::move(state));
    return true;
}

bool Plugin::setState(std::uint32_t size, const void* chunk, std::uint32_t stateVersion)
{
    const std::optional<std::string> text = DecodeChunk(size, chunk);
    if (!text)
        return false;
    // A size asked before this restore measured the state it replaces.
    measuredStates_.clear();
    if (!pendingState_.empty()) {
        // The elements are waiting for the parked state; a restore meanwhile takes its place.
        const auto* bytes = static_cast<const std::uint8_t*>(chunk);
        pendingState_.assign(bytes, bytes + size);
        pendingStateVersion_ = stateVersion;
        return true;
    }
    if (editor_)
        editor_->onStateRestoreBegin();
    refreshDSPSet();
    bool result = false;
    if (stateVersion < getStateVersion())
        result = loadOlderState(static_cast<std::uint32_t>(text->size()), text->data(), stateVersion);
    else
        result = applyState(*dictionaryReader_, *text);
    if (transform_)
        transform_->onStateChanged();
    requestEditorRefresh();
    if (editor_)
        editor_->onStateRestoreEnd();
    return result;
}

bool Plugin::loadElementState(std::uint32_t size, const void* chunk, float tolerance, bool& complete)
{
    complete = true;
    const std::optional<std::string> text = DecodeChunk(size, chunk);
    if (!text)
        return false;
    Util::Dictionary state;
    try {
        state = Util::ReadDictionary(*dictionaryReader_, *text);
    } catch (const std::exception&) {
        return false;
    }
    DSP::DSPSetImpl* set = getDSPSet();
    if (!set)
        return false;
    // The element section of the chunk is compared with the current values; nothing is restored.
    Util::Dictionary section = state;
    if (checked_value<Util::DictionaryValue> dsp = state.Lookup(String(kDSPStateKey)); dsp.m_bValid) {
        checked_value<Util::Dictionary> nested = Util::Dictionary::GetDictionary(dsp.m_val);
        if (nested.m_bValid)
            section = std::move(nested.m_val);
    }
    const DSP::ElementStateComparison comparison = DSP::CompareElementStates(*set, section, tolerance);
    complete = comparison.matched && comparison.equal;
    return comparison.matched;
}

std::int32_t Plugin::handleStateCommand(TessalyStateBlock* block)
{
    if (block->subType > 4)
        return TESSALY_BAD_REQUEST;
    bool ok = true;
    switch (block->subType) {
    case 0:
        block->size = getStateSize();
        break;
    case 1:
        ok = getDefaultChunk(block->size, block->chunk);
        break;
    case 2:
        ok = getChunk(block->size, block->chunk);
        break;
    case 3:
        ok = setState(block->size, block->chunk, block->stateVersion);
        break;
    case 4: {
        bool complete = false;
        ok = loadElementState(block->size, block->chunk, block->tolerance, complete);
        if (ok)
            block->complete = complete ? 1 : 0;
        break;
    }
    }
    if (!ok)
        block->failed = 1;
    return TESSALY_OK;
}

void Plugin::setPresetFolderSetting(const String& folder)
{
    settings_->SetString(String(Preset::kPresetFolderKey), folder);
}
