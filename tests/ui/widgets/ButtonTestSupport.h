#pragma once

// Parameters that log what buttons do to them, and pictures written into a scratch resource folder that
// the image cache then serves.

#include "WidgetTestHost.h"

#include "base/Resources.h"
#include "controller/Param.h"
#include "ui/draw/Bitmap.h"
#include "ui/draw/PNGEncoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace WidgetTest {

/// A bool or enumerated parameter that writes down every call a control makes on it.
template <typename Base, typename T> class RecordingParam : public Base {
public:
    explicit RecordingParam(T value = T(), value_range<T> range = {T(0), T(1)})
        : value_(value)
        , range_(range)
    {
    }
    void Set(const T& value) override
    {
        log.push_back("Set " + std::to_string(value));
        if (value == value_)
            return;
        value_ = value;
        this->EmitValueChanged(value);
    }
    /// A change from elsewhere (automation, a preset): no log entry.
    void setFromOutside(T value)
    {
        value_ = value;
        this->EmitValueChanged(value);
    }
    T Get() const override { return value_; }
    void Grab() override { log.push_back("Grab"); }
    void Ungrab() override { log.push_back("Ungrab"); }
    value_range<T> GetRange() const override { return range_; }
    T GetDefault() const override { return range_.min; }

    std::vector<std::string> log;

private:
    T value_;
    value_range<T> range_;
};

using RecordingBoolParam = RecordingParam<Controller::BoolParam, bool>;

/// An enumerated parameter over named values, logging like the others.
class RecordingEnumParam final : public RecordingParam<Controller::EnumParam, unsigned> {
public:
    RecordingEnumParam(std::vector<std::string> names, unsigned value = 0)
        : RecordingParam(value, {0u, static_cast<unsigned>(names.size()) - 1u})
        , names_(std::move(names))
    {
    }
    String GetValueName(unsigned index) const override
    {
        return index < names_.size() ? String(names_[index].c_str()) : String();
    }

private:
    std::vector<std::string> names_;
};

/// A widget host whose image cache reads pictures the test writes.
class PictureHost : public WidgetHost {
protected:
    PictureHost()
    {
        previous_ = Util::Resources::Instance().GetOverrideFolder();
        folder_ = home.root() + "resources/";
        std::filesystem::create_directories(folder_);
        Util::Resources::Instance().SetOverrideFolder({String(folder_.c_str()), true});
    }
    ~PictureHost() override { Util::Resources::Instance().SetOverrideFolder(previous_); }

    /// An opaque picture of one colour (0xRRGGBB) under `name`, in folders made as needed.
    void writePicture(const std::string& name, unsigned width, unsigned height, std::uint32_t rgb = 0xC8C8C8)
    {
        const std::filesystem::path path = folder_ + name;
        std::filesystem::create_directories(path.parent_path());
        UI::Bmp::Bitmap picture(width, height);
        picture.resize(width, height, true);
        std::fill(picture.red.begin(), picture.red.end(), static_cast<float>((rgb >> 16) & 0xFF));
        std::fill(picture.green.begin(), picture.green.end(), static_cast<float>((rgb >> 8) & 0xFF));
        std::fill(picture.blue.begin(), picture.blue.end(), static_cast<float>(rgb & 0xFF));
        std::fill(picture.alpha.begin(), picture.alpha.end(), 255.0f);
        ASSERT_EQ(UI::encodePNG(String(path.c_str()), picture, false, false, nullptr, nullptr, {}), UI::kPNGWritten);
    }

    bool hover(UI::Point p) { return frame->dispatchMouseEvent(UI::Frame::MouseMove, p, 0, 0); }

private:
    std::string folder_;
    Util::Resources::OverrideFolder previous_;
};

} // namespace WidgetTest
