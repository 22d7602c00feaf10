#pragma once

#include "controller/KeyValueCoding.h"
#include "controller/Param.h"
#include "ui/core/Canvas.h"
#include "ui/core/Frame.h"
#include "ui/core/Window.h"
#include "ui/draw/DIBits.h"
#include "ui/draw/Font.h"
#include "ui/draw/MemoryDrawContext.h"
#include "ui/widgets/WindowPicture.h"

#include <gtest/gtest.h>

#include <any>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace WidgetTest {

/// A float parameter that writes down every call a control makes on it.
class RecordingFloatParam final : public Controller::FloatParam {
public:
    explicit RecordingFloatParam(value_range<float> range = {0.0f, 1.0f}, float value = 0.0f)
        : range_(range)
        , value_(value)
    {
    }
    void Set(const float& value) override
    {
        log.push_back("Set " + std::to_string(value));
        if (value == value_)
            return;
        value_ = value;
        EmitValueChanged(value);
    }
    /// A change from elsewhere (automation, a preset): no log entry.
    void setFromOutside(float value)
    {
        value_ = value;
        EmitValueChanged(value);
    }
    float Get() const override { return value_; }
    void Grab() override { log.push_back("Grab"); }
    void Ungrab() override { log.push_back("Ungrab"); }
    value_range<float> GetRange() const override { return range_; }
    float GetDefault() const override { return range_.min; }
    String GetUnits() const override { return String(); }
    bool HasMinusInfinityFloor() const override { return false; }

    std::vector<std::string> log;

private:
    value_range<float> range_;
    float value_ = 0.0f;
};

/// A level from -90 to +6 dB whose minimum stands for minus infinity.
class MinusInfinityParam final : public Controller::FloatParam {
public:
    void Set(const float& value) override
    {
        value_ = value;
        EmitValueChanged(value);
    }
    float Get() const override { return value_; }
    value_range<float> GetRange() const override { return {-90.0f, 6.0f}; }
    float GetDefault() const override { return 0.0f; }
    String GetUnits() const override { return String("dB"); }
    bool HasMinusInfinityFloor() const override { return true; }

private:
    float value_ = 0.0f;
};

/// The parameters a frame finds under "params.NAME".
class ParamNode final : public Controller::KeyValueCoding {
public:
    std::any ValueForKey(const String& key) override
    {
        const auto found = values.find(key.ToStdString());
        return found == values.end() ? std::any() : found->second;
    }
    std::map<std::string, std::any> values;
};

/// A canvas with a 12-pixel font 0, one frame without a host window, and a key-value node "params".
class WidgetFixture : public ::testing::Test {
protected:
    WidgetFixture()
    {
        UI::FontSpec spec;
        spec.family = String("DejaVu Sans");
        spec.size = 12.0f;
        spec.antialiasMode = 1;
        canvas->createFont(0, spec);
        canvas->addKeyValue(String("params"), static_cast<Controller::KeyValueCoding*>(&params));
        frame = std::make_unique<UI::Frame>(
            canvas.get(), nullptr, nullptr, UI::Point(), String("test"), UI::Rect(0, 399, 0, 299));
    }
    ~WidgetFixture() override { frame.reset(); }

    UI::Font& font() { return *canvas->getFont(0u); }

    /// The window painted alone on black (`paintAlone`).
    std::shared_ptr<UI::DIBits> paint(UI::Window& window, float scale = 1.0f) { return paintAlone(window, scale); }

    ParamNode params;
    std::unique_ptr<UI::Canvas> canvas = std::make_unique<UI::Canvas>(
        String("Tessaly"), 1000, 0, String(), String("UI/Layout"), UI::Canvas::WidthCacheOption{});
    std::unique_ptr<UI::Frame> frame;
};

} // namespace WidgetTest
