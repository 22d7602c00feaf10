#pragma once

#include <vector>

namespace UI {

/// The vertices of one waterfall trace: three floats (x, y, z) per vertex, optionally four colour floats
/// per vertex, a run of vertices for each spectrum bin and optional flat vertices at both ends. A doubled
/// array keeps a second copy of the positions whose heights stay 0: the baseline of the trace's shadow.
/// Built once; afterwards only heights and alphas change. UI thread only.
class WaveMeterVertexArray {
public:
    struct Options {
        bool withColours = false;
        bool doubled = false;
        int verticesPerBin = 3;
        int edgeVertices = 0;
        bool shaded = false;
    };

    /// `layer` of `layerCount` darkens a shaded trace with depth; a shaded trace also darkens to the right.
    WaveMeterVertexArray(int firstBin, int lastBin, unsigned layer, unsigned layerCount, const Options& options);

    int vertexCount() const { return vertexCount_; }
    /// The first vertex of a shown bin; 0 for a bin outside the shown range.
    int vertexIndexOfBin(int bin) const;

    /// Indexes at or past the vertex count are ignored (and read as 0).
    void setVertexY(int index, float y);
    float vertexY(int index) const;

    void setAlpha(float alpha);
    /// Takes exactly vertexCount x 3 floats, into both halves of a doubled array; any other size is ignored.
    void setXPositions(const std::vector<float>& positions);

    /// Copies the first vertexCount vertices' positions from another array of the same shape.
    void copyFrontFrom(const WaveMeterVertexArray& other);

    const std::vector<float>& vertices() const { return vertices_; }
    const std::vector<float>& colours() const { return colours_; }
    bool isDoubled() const { return doubled_; }

private:
    std::vector<float> vertices_;
    std::vector<float> colours_;
    int firstBin_ = 0;
    int lastBin_ = 0;
    int verticesPerBin_ = 0;
    int vertexCount_ = 0;
    bool doubled_ = false;
    int edgeVertices_ = 0;
};

} // namespace UI
