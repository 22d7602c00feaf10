/*
 * Keeps one trace in flat float arrays that are sized once in the constructor, which also computes
 * the colours; later calls overwrite positions and alphas in place. A doubled array stores its
 * second set of positions right after the first vertexCount_ vertices. setVertexY, vertexY and
 * copyFrontFrom stop at vertexCount_ and so stay in the first half, while setXPositions fills
 * both.
 */
#include "ui/meters/WaveMeterVertexArray.h"

#include <algorithm>

namespace UI {

namespace {

constexpr int kFloatsPerVertex = 3;
constexpr int kFloatsPerColour = 4;
// The trace's grey, a touch blue, and how much it loses across its width and through the layers.
constexpr float kRed = 0.8735f;
constexpr float kGreen = 0.872f;
constexpr float kBlue = 0.8784f;
constexpr float kShadeAcross = 0.38f;
constexpr float kShadeWithDepth = 0.35f;

} // namespace

WaveMeterVertexArray::WaveMeterVertexArray(
    int firstBin, int lastBin, unsigned layer, unsigned layerCount, const Options& options)
    : firstBin_(firstBin)
    , lastBin_(lastBin)
    , verticesPerBin_(options.verticesPerBin)
    , vertexCount_((lastBin - firstBin + 1) * options.verticesPerBin + 2 * options.edgeVertices)
    , doubled_(options.doubled)
    , edgeVertices_(options.edgeVertices)
{
    // Bins 10 to 12 with 3 vertices each and 2 edge vertices per end give 13 vertices; doubled,
    // that is 26 stored vertices or 78 floats.
    const int stored = doubled_ ? 2 * vertexCount_ : vertexCount_;
    vertices_.assign(static_cast<std::size_t>(std::max(stored, 0)) * kFloatsPerVertex, 0.0f);
    if (!options.withColours)
        return;
    colours_.assign(static_cast<std::size_t>(std::max(vertexCount_, 0)) * kFloatsPerColour, 0.0f);
    for (int v = 0; v < vertexCount_; ++v) {
        // Vertex 50 of 100 in layer 5 of 10 loses 0.19 + 0.175 = 0.365, so red becomes 0.5085.
        const float shade = options.shaded
            ? float(v) * kShadeAcross / float(vertexCount_) + float(layer) * kShadeWithDepth / float(layerCount)
            : 0.0f;
        float* colour = &colours_[static_cast<std::size_t>(v) * kFloatsPerColour];
        colour[0] = kRed - shade;
        colour[1] = kGreen - shade;
        colour[2] = kBlue - shade;
        colour[3] = 1.0f;
    }
}

int WaveMeterVertexArray::vertexIndexOfBin(int bin) const
{
    // 0 is also a real vertex, so a caller cannot tell an unknown bin by the result alone.
    if (bin < firstBin_ || bin > lastBin_)
        return 0;
    return edgeVertices_ + (bin - firstBin_) * verticesPerBin_;
}

void WaveMeterVertexArray::setVertexY(int index, float y)
{
    if (index >= 0 && index < vertexCount_)
        vertices_[static_cast<std::size_t>(index) * kFloatsPerVertex + 1] = y;
}

float WaveMeterVertexArray::vertexY(int index) const
{
    if (index < 0 || index >= vertexCount_)
        return 0.0f;
    return vertices_[static_cast<std::size_t>(index) * kFloatsPerVertex + 1];
}

void WaveMeterVertexArray::setAlpha(float alpha)
{
    // Alpha is the fourth float of each colour; without colours the loop does not run.
    for (std::size_t i = 3; i < colours_.size(); i += kFloatsPerColour)
        colours_[i] = alpha;
}

void WaveMeterVertexArray::setXPositions(const std::vector<float>& positions)
{
    const std::size_t front = static_cast<std::size_t>(vertexCount_) * kFloatsPerVertex;
    if (positions.size() != front)
        return;
    // Whole x, y, z triples are copied, so heights set earlier are overwritten too.
    std::copy(positions.begin(), positions.end(), vertices_.begin());
    if (doubled_)
        std::copy(positions.begin(), positions.end(), vertices_.begin() + static_cast<std::ptrdiff_t>(front));
}

void WaveMeterVertexArray::copyFrontFrom(const WaveMeterVertexArray& other)
{
    const std::size_t front = static_cast<std::size_t>(std::min(vertexCount_, other.vertexCount_)) * kFloatsPerVertex;
    std::copy(other.vertices_.begin(), other.vertices_.begin() + static_cast<std::ptrdiff_t>(front), vertices_.begin());
}

} // namespace UI
