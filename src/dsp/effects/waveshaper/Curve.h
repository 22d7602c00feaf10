#pragma once

#include <cstdint>
#include <variant>

namespace Util {
class DataStream;
}

namespace DSP::Waveshaper {

/// One bend of a waveshape: a function on u in [0, 1] with f(0) = 0 and f(1) = 1, shaped by a tension
/// plus an offset (the waveshaper's "Tension Scale"). Curves are small values, copied freely; they are
/// evaluated only when a lookup table is rebuilt. Any thread, one object per thread.
class Curve {
public:
    static constexpr float kDefaultTension = 0.5f;

    virtual ~Curve() = default;

    virtual void SetTension(float tension);
    virtual void SetTensionOffset(float offset);
    float GetTension() const { return tension_; }
    float GetTensionOffset() const { return tensionOffset_; }

    virtual float Evaluate(float u) const = 0;
    /// Slope, used to continue the shape beyond its outer points.
    virtual float Derivative(float u) const = 0;
    /// True where the tension is the height of the curve at u = 0.5 (it then mirrors on falling segments).
    virtual bool IsBendable() const = 0;
    /// Writes the payload that follows the type code.
    virtual void Serialize(Util::DataStream& stream) const;
    virtual std::uint32_t GetTypeCode() const = 0;

protected:
    Curve(float tension, float offset)
        : tension_(tension)
        , tensionOffset_(offset)
    {
    }
    /// Tension plus offset, limited to [0, 1].
    float EffectiveTension() const;
    virtual void Update() { }

    float tension_ = kDefaultTension;
    float tensionOffset_ = 0.0f;
};

class LinearCurve final : public Curve {
public:
    static constexpr std::uint32_t kType = 0;
    LinearCurve(float tension = kDefaultTension, float offset = 0.0f)
        : Curve(tension, offset)
    {
    }
    float Evaluate(float u) const override;
    float Derivative(float u) const override;
    bool IsBendable() const override { return true; }
    std::uint32_t GetTypeCode() const override { return kType; }
};

/// N + 1/2 raised-cosine cycles across the segment.
class SineWave final : public Curve {
public:
    static constexpr std::uint32_t kType = 1;
    SineWave(float tension, float offset);
    float Evaluate(float u) const override;
    float Derivative(float u) const override;
    bool IsBendable() const override { return false; }
    std::uint32_t GetTypeCode() const override { return kType; }
    int GetCycles() const { return cycles_; }

private:
    void Update() override;
    int cycles_ = 0;
    float omega_ = 0.0f;
};

/// 1 to 15 cycles of a square wave; below a tension of 0.5 each cycle starts low.
class SquareWave final : public Curve {
public:
    static constexpr std::uint32_t kType = 2;
    SquareWave(float tension, float offset);
    float Evaluate(float u) const override;
    float Derivative(float) const override { return 0.0f; }
    bool IsBendable() const override { return false; }
    std::uint32_t GetTypeCode() const override { return kType; }
    int GetCycles() const { return cycles_; }

private:
    void Update() override;
    int cycles_ = 1;
    float period_ = 1.0f;
    float halfPeriod_ = 0.5f;
};

/// Even steps: below a tension of 0.5 only inner levels, above it levels from 0 to 1 inclusive.
class StairCurve final : public Curve {
public:
    static constexpr std::uint32_t kType = 3;
    StairCurve(float tension, float offset);
    float Evaluate(float u) const override;
    float Derivative(float) const override { return 0.0f; }
    bool IsBendable() const override { return false; }
    std::uint32_t GetTypeCode() const override { return kType; }

private:
    void Update() override;
    float steps_ = 1.0f;
    float stepHeight_ = 0.5f;
    float base_ = 1.0f;
};

/// A hyperbolic tension spline through (0, 0), (0.5, t) and (1, 1), t kept within [0.005, 0.995].
class TensionSpline final : public Curve {
public:
    static constexpr std::uint32_t kType = 4;
    static constexpr float kMidpointLimit = 0.995f;
    TensionSpline(float tension = kDefaultTension, float offset = 0.0f);
    float Evaluate(float u) const override;
    float Derivative(float u) const override;
    bool IsBendable() const override { return true; }
    void Serialize(Util::DataStream& stream) const override;
    std::uint32_t GetTypeCode() const override { return kType; }
    float GetStiffness() const { return k_; }

private:
    void Update() override;
    float midpoint_ = 0.5f;
    bool mirrored_ = false;
    float k_ = 1.0f;
    float sinhK_ = 0.0f;
    float sinhHalfK_ = 0.0f;
};

/// N + 1/2 triangle cycles, ending on a peak.
class TriangleWave final : public Curve {
public:
    static constexpr std::uint32_t kType = 5;
    TriangleWave(float tension, float offset);
    float Evaluate(float u) const override;
    float Derivative(float u) const override;
    bool IsBendable() const override { return false; }
    std::uint32_t GetTypeCode() const override { return kType; }

private:
    void Update() override;
    float period_ = 2.0f;
    float halfPeriod_ = 1.0f;
};

/// A curve of any type, held by value.
using AnyCurve = std::variant<LinearCurve, SineWave, SquareWave, StairCurve, TensionSpline, TriangleWave>;

Curve& AsCurve(AnyCurve& curve);
const Curve& AsCurve(const AnyCurve& curve);

/// The type code, then the payload.
void WriteCurve(const AnyCurve& curve, Util::DataStream& stream);
/// Throws std::runtime_error for an unknown type or a straight line's tension outside [0, 1], and the
/// stream's exception for short data.
AnyCurve ReadCurve(Util::DataStream& stream);

} // namespace DSP::Waveshaper
