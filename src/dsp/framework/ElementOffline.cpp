// Offline rendering of a region: grouping nearby polygons, then one pass per group that runs the
// element over the source around the group and confines its effect to the group's time and band.

#include "dsp/blocks/Crossover.h"
#include "dsp/blocks/OversampledFilterbank.h"
#include "dsp/blocks/RunningAverages.h"
#include "dsp/framework/ElementHost.h"
#include "dsp/framework/ElementImpl.h"
#include "dsp/framework/OfflineRenderJob.h"
#include "dsp/framework/Region.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace DSP {

namespace {

constexpr uint32_t kCacheFrames = 65536;
constexpr int32_t kMaskOverlap = 8;
constexpr uint32_t kMaskPositionsPerHop = 4;
constexpr float kCrossoverWidth = 0.8f;
constexpr float kCrossoverKaiserBeta = 8.0f;
constexpr float kFilterbankWindow = OversampledFilterbank::kBlackman;

/// Per-channel sample storage of one length, with its pointer table.
struct ChannelBlock {
    std::vector<std::vector<float>> data;
    std::vector<float*> pointers;

    void resize(unsigned channels, size_t frames)
    {
        data.assign(channels, std::vector<float>(frames, 0.0f));
        pointers.resize(channels);
        for (unsigned c = 0; c < channels; ++c)
            pointers[c] = data[c].data();
    }
    void zero()
    {
        for (auto& channel : data)
            std::fill(channel.begin(), channel.end(), 0.0f);
    }
};

/// Serves source reads from a window of up to 64k frames, so that the overlapping reads of the block
/// loop (the processed input and the dry copy a latency earlier) reach the job about once per frame.
/// Outside the source the signal is silence.
class ReadaheadCache {
public:
    ReadaheadCache(OfflineRenderJob& job, unsigned channels, int64_t sourceLength)
        : job_(job)
        , sourceLength_(sourceLength)
        , capacity_(static_cast<uint32_t>(std::clamp<int64_t>(sourceLength, 1, kCacheFrames)))
    {
        cache_.resize(channels, capacity_);
    }

    /// False when the source could not be read.
    bool Read(int64_t position, uint32_t frames, float* const* out)
    {
        for (size_t c = 0; c < cache_.pointers.size(); ++c)
            std::fill_n(out[c], frames, 0.0f);
        int64_t start = std::max<int64_t>(position, 0);
        const int64_t end = std::min<int64_t>(position + frames, sourceLength_);
        while (start < end) {
            if (start < first_ || start >= last_) {
                ++misses_;
                const auto count = static_cast<uint32_t>(std::min<int64_t>(capacity_, sourceLength_ - start));
                if (!job_.ReadSource(start, count, cache_.pointers.data())) {
                    first_ = last_ = 0;
                    return false;
                }
                first_ = start;
                last_ = start + count;
            } else {
                ++hits_;
            }
            const int64_t stop = std::min(end, last_);
            for (size_t c = 0; c < cache_.pointers.size(); ++c)
                std::copy(cache_.pointers[c] + (start - first_), cache_.pointers[c] + (stop - first_),
                    out[c] + (start - position));
            start = stop;
        }
        return true;
    }

    uint32_t GetHits() const { return hits_; }
    uint32_t GetMisses() const { return misses_; }

private:
    OfflineRenderJob& job_;
    int64_t sourceLength_;
    uint32_t capacity_;
    ChannelBlock cache_;
    int64_t first_ = 0;
    int64_t last_ = 0;
    uint32_t hits_ = 0;
    uint32_t misses_ = 0;
};

/// Fraction of [low, high] covered by the intervals.
float Coverage(const std::vector<RegionEdgeMap::Interval>& intervals, double low, double high)
{
    if (!(high > low))
        return 0.0f;
    double covered = 0.0;
    for (const auto& [from, to] : intervals)
        covered += std::max(0.0, std::min(to, high) - std::max(from, low));
    return static_cast<float>(std::min(1.0, covered / (high - low)));
}

} // namespace

bool ElementImpl::RenderRegionGroups(OfflineRenderJob& job)
{
    int64_t selectionStart = 0;
    int64_t selectionLength = 0;
    job.GetSelection(selectionStart, selectionLength);
    if (selectionLength <= 0)
        return true;
    const std::shared_ptr<Region> region = job.GetRegion();
    if (!region || !region->HasPolygons())
        return false;

    struct Extent {
        int64_t start;
        int64_t end;
        size_t polygon;
    };
    std::vector<Extent> extents;
    const auto& polygons = region->GetPolygons();
    const auto& loops = region->GetLoops();
    for (size_t p = 0; p < polygons.size(); ++p) {
        const auto& outer = loops[static_cast<size_t>(polygons[p].outerLoop)];
        if (outer.empty())
            continue;
        const auto [low, high] = std::minmax_element(
            outer.begin(), outer.end(), [](const Region::Vertex& a, const Region::Vertex& b) { return a.x < b.x; });
        extents.push_back({std::llround(low->x), std::llround(high->x), p});
    }
    std::stable_sort(
        extents.begin(), extents.end(), [](const Extent& a, const Extent& b) { return a.start < b.start; });

    const unsigned latency = GetLatency(kDSPThread);
    const float sampleRate = GetSampleRate();
    std::vector<std::shared_ptr<Region>> groups;
    float groupEnd = 0.0f;
    for (const Extent& extent : extents) {
        // A polygon joins the group while it starts within two seconds of the furthest end so far:
        // comparing with the previous polygon's end alone would render audio under a long polygon twice.
        const float reach = 2.0f * sampleRate + groupEnd + static_cast<float>(latency);
        if (groups.empty() || !(static_cast<float>(extent.start) <= reach)) {
            groups.push_back(std::make_shared<Region>());
            groups.back()->SetFadeMilliseconds(region->GetFadeMilliseconds());
            groupEnd = static_cast<float>(extent.end);
        } else {
            groupEnd = std::max(groupEnd, static_cast<float>(extent.end));
        }
        Region& group = *groups.back();
        const auto& polygon = polygons[extent.polygon];
        const int32_t outer = group.AddLoop(loops[static_cast<size_t>(polygon.outerLoop)]);
        std::vector<int32_t> holes;
        for (int32_t hole : polygon.holeLoops)
            holes.push_back(group.AddLoop(loops[static_cast<size_t>(hole)]));
        group.AddPolygon(outer, std::move(holes));
    }
    if (groups.empty())
        return false;

    const size_t n = groups.size();
    std::vector<double> before(n + 1, 0.0);
    for (size_t i = 0; i < n; ++i)
        before[i + 1] = before[i] + static_cast<double>(groups[i]->GetLength());
    const double total = std::max(1.0, before[n] + static_cast<double>(n) * latency);
    for (size_t i = 0; i < n; ++i) {
        if (i > 0) {
            if (ResetFullyBetweenRegions())
                Reset();
            else
                ResetBuffers();
        }
        const String label
            = n == 1 ? String() : String(" (region %1/%2)").Arg(static_cast<int>(i + 1)).Arg(static_cast<int>(n));
        const auto from = static_cast<float>((before[i] + static_cast<double>(i) * latency) / total);
        const auto to = static_cast<float>((before[i + 1] + static_cast<double>(i + 1) * latency) / total);
        if (!RenderRegion(job, *groups[i], label, from, to))
            return false;
    }
    return true;
}

bool ElementImpl::RenderRegion(
    OfflineRenderJob& job, const Region& region, const String& label, float progressFrom, float progressTo)
{
    const int64_t first = region.GetSampleRange().first;
    const int64_t length = region.GetLength();
    const int64_t sourceLength = job.GetSourceLength();
    const float sampleRate = GetSampleRate();
    const unsigned channels = GetNumChannels();
    const unsigned maxBlock = std::max(1u, GetMaxBlockSize());
    const unsigned latency = GetLatency(kDSPThread);

    bool bandSplit = false;
    bool masked = false;
    int64_t fade = 0;
    if (ModifiesAudio()) {
        bandSplit = !region.IsFullBandRectangle(sampleRate);
        masked = !region.IsSingleRectangle();
        fade = std::min<int64_t>(
            length / 2, std::llround(static_cast<double>(region.GetFadeMilliseconds()) * 0.001 * sampleRate));
    }
    if (masked)
        bandSplit = false;
    const double resolution = RegionResolutionSeconds(region, sampleRate);
    const float nyquist = 0.5f * sampleRate;

    // Set-up of the band split or the masks: the stage that combines the dry and processed signals,
    // its delay and the pre-roll it needs to settle before the first written frame.
    Crossover dryCrossover, wetCrossover;
    OversampledFilterbank dryBank, wetBank;
    int32_t bandCount = 1;
    int32_t processedBand = 0;
    int64_t stageDelay = 0;
    int64_t preRoll = 0;
    uint32_t blockFrames = maxBlock;
    RegionEdgeMap edges;
    RunningHanns<float> maskSmoothers;
    uint32_t smoothingHalfWidth = 0;
    if (bandSplit || masked)
        job.SetStatus("Initializing crossover");
    if (bandSplit) {
        const Region::FrequencyRange band = region.GetFrequencyRange();
        std::vector<float> crossoverHz;
        if (band.low > 0.0f)
            crossoverHz.push_back(band.low);
        if (band.high < nyquist)
            crossoverHz.push_back(band.high);
        processedBand = band.low > 0.0f ? 1 : 0;
        bandCount = static_cast<int32_t>(crossoverHz.size()) + 1;
        if (bandCount == 1) {
            bandSplit = false;
        } else {
            uint32_t filterLength = 8;
            while (filterLength < 0.7 * resolution * sampleRate)
                filterLength *= 2;
            for (Crossover* crossover : {&dryCrossover, &wetCrossover}) {
                crossover->Configure(
                    static_cast<int32_t>(channels), static_cast<int32_t>(sampleRate), static_cast<int32_t>(maxBlock));
                crossover->SetImpulse(bandCount, filterLength, crossoverHz.data(), true, sampleRate, kCrossoverWidth,
                    kCrossoverKaiserBeta);
            }
            stageDelay = dryCrossover.GetLatency();
            preRoll = stageDelay;
        }
    } else if (masked) {
        for (OversampledFilterbank* bank : {&dryBank, &wetBank}) {
            bank->Configure(static_cast<int32_t>(channels), static_cast<int32_t>(sampleRate), maxBlock);
            bank->SetResolution(kMaskOverlap, -1, static_cast<float>(resolution), kFilterbankWindow);
        }
        const auto hop = static_cast<uint32_t>(dryBank.GetHop());
        blockFrames = hop * std::max(1u, maxBlock / hop);
        stageDelay = dryBank.GetLatency();
        smoothingHalfWidth = static_cast<uint32_t>(kMaskOverlap / 2);
        preRoll = dryBank.GetWindowLength() + static_cast<int64_t>(smoothingHalfWidth + 1) * hop;
        maskSmoothers.configure(static_cast<uint32_t>(dryBank.GetFFTSize() / 2 + 1), smoothingHalfWidth, 0.0f);
        edges.Build(region);
    }

    // Frames written: the region, widened by half the fade on both sides, within the source.
    const int64_t writeStart = std::max<int64_t>(0, first - fade / 2);
    const int64_t writeEnd = std::min<int64_t>(sourceLength, first + length + fade / 2);
    if (writeEnd <= writeStart || channels == 0) {
        job.SetProgress(progressTo);
        return !job.IsCancelled();
    }
    const int64_t edgeFade = masked ? 0 : std::min<int64_t>(fade, (writeEnd - writeStart) / 2);

    ReadaheadCache cache(job, channels, sourceLength);
    ChannelBlock headTail, endTail;
    if (edgeFade > 0) {
        headTail.resize(channels, static_cast<size_t>(edgeFade));
        endTail.resize(channels, static_cast<size_t>(edgeFade));
        if (!cache.Read(writeStart, static_cast<uint32_t>(edgeFade), headTail.pointers.data())
            || !cache.Read(writeEnd - edgeFade, static_cast<uint32_t>(edgeFade), endTail.pointers.data()))
            return false;
    }

    job.SetStatus(String("Running %1%2").Arg(GetName()).Arg(label));

    // In source time s the element reads [s, s + frames); its output and the dry copy describe s - latency;
    // the combining stage's output describes s - latency - stageDelay.
    const int64_t streamStart = writeStart - preRoll - static_cast<int64_t>(latency);
    int64_t streamEnd = writeEnd + stageDelay + static_cast<int64_t>(latency);
    if (masked) {
        const int64_t hop = dryBank.GetHop();
        streamEnd = streamStart + (streamEnd - streamStart + hop - 1) / hop * hop;
    }
    const int64_t blockCount = (streamEnd - streamStart + blockFrames - 1) / blockFrames;

    ChannelBlock wet, dry, out;
    wet.resize(channels, blockFrames);
    dry.resize(channels, blockFrames);
    out.resize(channels, blockFrames);
    std::vector<ChannelBlock> dryBands, wetBands;
    std::vector<float*const*> dryBandPointers, wetBandPointers;
    if (bandSplit) {
        dryBands.resize(static_cast<size_t>(bandCount));
        wetBands.resize(static_cast<size_t>(bandCount));
        for (int32_t b = 0; b < bandCount; ++b) {
            dryBands[static_cast<size_t>(b)].resize(channels, blockFrames);
            wetBands[static_cast<size_t>(b)].resize(channels, blockFrames);
            dryBandPointers.push_back(dryBands[static_cast<size_t>(b)].pointers.data());
            wetBandPointers.push_back(wetBands[static_cast<size_t>(b)].pointers.data());
        }
    }
    ChannelBlock drySpectra, wetSpectra;
    std::vector<RegionEdgeMap::Column> columns(kMaskPositionsPerHop);
    std::vector<float> rawMask, smoothedMask;
    int64_t nextMaskFrame = 0;
    const auto frameCentre = [&](int64_t frame) {
        // Frame k closes the hop that ends at aligned time streamStart - latency + (k + 1) hop.
        const int64_t hop = dryBank.GetHop();
        return static_cast<double>(streamStart - static_cast<int64_t>(latency) + (frame + 1) * hop)
            - 0.5 * dryBank.GetWindowLength();
    };
    // Masks are computed half the smoothing window ahead, so that the smoothed mask is centred on the
    // frame it is applied to.
    const auto pushMask = [&]() -> bool {
        const double centre = frameCentre(nextMaskFrame + smoothingHalfWidth);
        ++nextMaskFrame;
        const double hop = dryBank.GetHop();
        for (uint32_t q = 0; q < kMaskPositionsPerHop; ++q) {
            columns[q].x = centre - 0.5 * hop + (q + 0.5) * hop / kMaskPositionsPerHop;
            columns[q].intervals.clear();
        }
        edges.GetIntervalsAt(columns);
        const auto& lows = dryBank.GetBinLowEdges();
        const auto& highs = dryBank.GetBinHighEdges();
        for (const auto& column : columns)
            for (const auto& interval : column.intervals)
                if (interval.first < 0.0 || interval.second < 0.0)
                    return false;
        for (size_t bin = 0; bin < rawMask.size(); ++bin) {
            float sum = 0.0f;
            for (const auto& column : columns)
                sum += Coverage(column.intervals, lows[bin], highs[bin]);
            smoothedMask[bin] = maskSmoothers.elements[bin].update(sum / kMaskPositionsPerHop);
        }
        return true;
    };
    if (masked) {
        const size_t frameFloats = static_cast<size_t>(dryBank.GetFFTSize()) + 2;
        const size_t frames = blockFrames / static_cast<uint32_t>(dryBank.GetHop());
        drySpectra.resize(channels, frameFloats * frames);
        wetSpectra.resize(channels, frameFloats * frames);
        rawMask.assign(static_cast<size_t>(dryBank.GetFFTSize() / 2 + 1), 0.0f);
        smoothedMask.assign(rawMask.size(), 0.0f);
        // Prime the smoothers with the masks of the frames before the first one.
        nextMaskFrame = -2 * static_cast<int64_t>(smoothingHalfWidth);
        while (nextMaskFrame < 0)
            if (!pushMask())
                return false;
    }

    const bool fullBlocks = OnWantsFullOfflineBlocks() != 0;
    int64_t maskFrame = 0;
    for (int64_t k = 0; k < blockCount; ++k) {
        job.SetProgress(
            progressFrom + static_cast<float>(k) / static_cast<float>(blockCount) * (progressTo - progressFrom));
        if (job.IsCancelled())
            return false;
        const int64_t s = streamStart + k * blockFrames;
        const auto frames = static_cast<uint32_t>(std::min<int64_t>(blockFrames, streamEnd - s));
        const uint32_t processFrames = fullBlocks ? blockFrames : frames;
        if (!cache.Read(s, frames, wet.pointers.data())
            || !cache.Read(s - static_cast<int64_t>(latency), frames, dry.pointers.data()))
            return false;
        for (unsigned c = 0; c < channels; ++c)
            std::fill(wet.data[c].begin() + frames, wet.data[c].end(), 0.0f);
        for (uint32_t done = 0; done < processFrames;) {
            const uint32_t chunk = std::min(maxBlock, processFrames - done);
            std::vector<float*>& chunkPointers = out.pointers;
            for (unsigned c = 0; c < channels; ++c)
                chunkPointers[c] = wet.data[c].data() + done;
            ProcessBlock(chunk, chunkPointers.data());
            done += chunk;
        }
        for (unsigned c = 0; c < channels; ++c)
            out.pointers[c] = out.data[c].data();

        if (bandSplit) {
            dryCrossover.ProcessStage(dry.pointers.data(), frames, dryBandPointers.data(), 0);
            wetCrossover.ProcessStage(wet.pointers.data(), frames, wetBandPointers.data(), 0);
            for (unsigned c = 0; c < channels; ++c)
                for (uint32_t i = 0; i < frames; ++i) {
                    float y = wetBands[static_cast<size_t>(processedBand)].data[c][i];
                    for (int32_t b = 0; b < bandCount; ++b)
                        if (b != processedBand)
                            y += dryBands[static_cast<size_t>(b)].data[c][i];
                    out.data[c][i] = y;
                }
        } else if (masked) {
            dryBank.Analyze(dry.pointers.data(), frames, drySpectra.pointers.data(), 0, 0);
            wetBank.Analyze(wet.pointers.data(), frames, wetSpectra.pointers.data(), 0, 0);
            const auto hop = static_cast<uint32_t>(dryBank.GetHop());
            const size_t frameFloats = static_cast<size_t>(dryBank.GetFFTSize()) + 2;
            for (uint32_t f = 0; f < frames / hop; ++f, ++maskFrame) {
                if (!pushMask())
                    return false;
                for (unsigned c = 0; c < channels; ++c) {
                    const float* x = drySpectra.data[c].data() + f * frameFloats;
                    float* w = wetSpectra.data[c].data() + f * frameFloats;
                    for (size_t bin = 0; bin < smoothedMask.size(); ++bin) {
                        const float m = smoothedMask[bin];
                        w[2 * bin] = x[2 * bin] + m * (w[2 * bin] - x[2 * bin]);
                        w[2 * bin + 1] = x[2 * bin + 1] + m * (w[2 * bin + 1] - x[2 * bin + 1]);
                    }
                }
            }
            wetBank.Synthesize(out.pointers.data(), frames, wetSpectra.pointers.data(), 0, 0);
        } else {
            for (unsigned c = 0; c < channels; ++c)
                std::copy_n(wet.data[c].begin(), frames, out.data[c].begin());
        }

        // The combined block describes source time v; only frames inside the written range leave.
        const int64_t v = s - static_cast<int64_t>(latency) - stageDelay;
        const int64_t from = std::max(v, writeStart);
        const int64_t to = std::min(v + frames, writeEnd);
        if (to <= from)
            continue;
        for (unsigned c = 0; c < channels; ++c)
            for (int64_t t = from; t < to; ++t) {
                float& y = out.data[c][static_cast<size_t>(t - v)];
                if (t < writeStart + edgeFade) {
                    const int64_t j = t - writeStart;
                    const double dryWeight = 0.5 + 0.5 * std::cos(std::numbers::pi * (j + 0.5) / edgeFade);
                    y = static_cast<float>(
                        dryWeight * headTail.data[c][static_cast<size_t>(j)] + (1.0 - dryWeight) * y);
                }
                if (t >= writeEnd - edgeFade) {
                    const int64_t j = t - (writeEnd - edgeFade);
                    const double dryWeight = 0.5 - 0.5 * std::cos(std::numbers::pi * (j + 0.5) / edgeFade);
                    y = static_cast<float>(dryWeight * endTail.data[c][static_cast<size_t>(j)] + (1.0 - dryWeight) * y);
                }
            }
        std::vector<const float*> results(channels);
        for (unsigned c = 0; c < channels; ++c)
            results[c] = out.data[c].data() + (from - v);
        if (!job.WriteResult(from, static_cast<uint32_t>(to - from), results.data()))
            return false;
    }
    job.SetProgress(progressTo);
    return !job.IsCancelled();
}

} // namespace DSP
