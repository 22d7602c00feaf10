#include "WidgetTestFixture.h"

#include "controller/BoolParamMemory.h"
#include "controller/EnumParamMemory.h"
#include "ui/core/Window.h"
#include "ui/widgets/controls/ParamView.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <typeinfo>
#include <vector>

namespace {

using WidgetTest::RecordingFloatParam;

/// A window bound through a view, writing down what the view tells it.
template <typename T> class Probe final : public UI::Window, public UI::ParamView<T> {
public:
    Probe(UI::Frame* frame, bool createProperty = true)
        : UI::Window(frame, nullptr, String("probe"))
        , UI::ParamView<T>(this, createProperty)
    {
        this->refreshFromController();
    }
    void controllerChanged() override { heard.push_back("controller"); }
    void valueChanged(T value) override { heard.push_back("value " + std::to_string(value)); }

    std::vector<std::string> heard;
};

class ParamViewTest : public WidgetTest::WidgetFixture {
protected:
    template <typename T> Probe<T>* probe() { return new Probe<T>(frame.get()); }
    static void setKeyPath(UI::Window& window, const char* path)
    {
        window.SetValue<String>(UI::FloatParamView::kKeyPathPropertyName, String(path));
    }
};

TEST_F(ParamViewTest, UnboundViewsWorkOnAFallbackOfTheirType)
{
    auto* f = probe<float>();
    auto* b = probe<bool>();
    auto* e = probe<unsigned>();
    EXPECT_EQ(f->getController()->Get(), 0.0f);
    EXPECT_EQ(f->getController()->GetRange(), (value_range<float>{0.0f, 1.0f}));
    EXPECT_FALSE(b->getController()->Get());
    EXPECT_EQ(b->getController()->GetRange(), (value_range<bool>{false, true}));
    EXPECT_EQ(e->getController()->GetRange(), (value_range<unsigned>{0u, 0u}));

    // The float fallback clamps into [0, 1] and notifies whenever the request differs from what it holds.
    struct Case {
        float request;
        float stored;
        std::size_t notifications;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (const Case& c : {Case{1.5f, 1.0f, 1}, Case{-3.0f, 0.0f, 1}, Case{0.0f, 0.0f, 0}, Case{0.25f, 0.25f, 1}}) {
        f->getController()->Set(0.0f);
        f->heard.clear();
        f->getController()->Set(c.request);
        EXPECT_EQ(f->getController()->Get(), c.stored) << c.request;
        EXPECT_EQ(f->heard.size(), c.notifications) << c.request;
    }
    f->getController()->Set(1.0f);
    f->heard.clear();
    f->getController()->Set(2.0f);
    EXPECT_EQ(f->heard, std::vector<std::string>{"value 1.000000"});
    // NaN passes every comparison's test for "outside", so it is stored as it is.
    f->getController()->Set(nan);
    EXPECT_TRUE(std::isnan(f->getController()->Get()));

    e->getController()->Set(7u);
    EXPECT_EQ(e->getController()->Get(), 7u);
    EXPECT_EQ(e->getController()->GetValueName(7u), "7");
    b->getController()->Set(true);
    EXPECT_EQ(b->heard.back(), "value 1");
}

TEST_F(ParamViewTest, AKeyPathBindsOnlyAParameterOfTheViewsType)
{
    RecordingFloatParam gain({0.0f, 1.0f}, 0.5f);
    Controller::BoolParamMemory toggle(true);
    params.values["gain"] = static_cast<Controller::FloatParam*>(&gain);
    params.values["toggle"] = static_cast<Controller::BoolParam*>(&toggle);
    // A pointer to the concrete class is not the interface pointer a float view needs.
    params.values["concrete"] = &gain;

    auto* view = probe<float>();
    EXPECT_TRUE(view->ownsDefaultController());
    view->heard.clear();
    setKeyPath(*view, "params.gain");
    EXPECT_EQ(view->getController(), &gain);
    EXPECT_FALSE(view->ownsDefaultController());
    EXPECT_EQ(view->heard, (std::vector<std::string>{"controller", "value 0.500000"}));

    for (const char* path : {"params.toggle", "params.missing", "nowhere.gain", "params.concrete", ""}) {
        view->heard.clear();
        setKeyPath(*view, path);
        EXPECT_EQ(view->getController(), &gain) << path;
        EXPECT_TRUE(view->heard.empty()) << path;
    }

    // Changes made anywhere reach the widget.
    view->heard.clear();
    gain.setFromOutside(0.75f);
    EXPECT_EQ(view->heard, std::vector<std::string>{"value 0.750000"});

    // The property says which parameter type its path must name.
    const auto tag = UI::FloatParamView::getKeyPathTypeTag(*view, UI::FloatParamView::kKeyPathPropertyName);
    ASSERT_TRUE(tag.m_bValid);
    EXPECT_EQ(tag.m_val, typeid(Controller::FloatParam*).name());

    auto* boolView = probe<bool>();
    setKeyPath(*boolView, "params.toggle");
    EXPECT_EQ(boolView->getController(), &toggle);
    EXPECT_EQ(boolView->heard.back(), "value 1");
    delete view;
    delete boolView;
}

TEST_F(ParamViewTest, ADirectBindingEmptiesTheKeyPathAndStays)
{
    RecordingFloatParam gain;
    RecordingFloatParam other;
    params.values["other"] = static_cast<Controller::FloatParam*>(&other);
    auto* view = probe<float>();
    setKeyPath(*view, "params.other");
    ASSERT_EQ(view->getController(), &other);
    view->setController(&gain);
    EXPECT_EQ(view->getController(), &gain);
    EXPECT_EQ(view->GetValue<String>(UI::FloatParamView::kKeyPathPropertyName).m_val, "");
    // Binding null gives a fresh fallback each time.
    view->setController(nullptr);
    EXPECT_TRUE(view->ownsDefaultController());
    delete view;
}

TEST_F(ParamViewTest, GrabAndUngrabAlternateWhateverTheWidgetAsks)
{
    RecordingFloatParam gain;
    RecordingFloatParam other;
    auto* view = probe<float>();
    view->setController(&gain);

    // A key during a drag asks for a second grab: the first one stays open.
    view->grabParam();
    EXPECT_TRUE(gain.IsGrabbed());
    view->grabParam();
    view->setParamValue(0.5f);
    view->ungrabParam();
    view->ungrabParam();
    EXPECT_FALSE(gain.IsGrabbed());
    EXPECT_EQ(gain.log, (std::vector<std::string>{"Grab", "Set 0.500000", "Ungrab"}));

    // A one-shot change brackets itself.
    gain.log.clear();
    view->setParamValue(0.25f);
    EXPECT_EQ(gain.log, (std::vector<std::string>{"Grab", "Set 0.250000", "Ungrab"}));

    // Rebinding ends the gesture on the old parameter; the later ungrab has nothing left to end.
    gain.log.clear();
    view->grabParam();
    view->setController(&other);
    EXPECT_EQ(gain.log, (std::vector<std::string>{"Grab", "Ungrab"}));
    EXPECT_FALSE(view->isParamGrabbed());
    view->ungrabParam();
    EXPECT_TRUE(other.log.empty());

    // Deleting the widget mid-gesture ends it too.
    view->grabParam();
    delete view;
    EXPECT_EQ(other.log, (std::vector<std::string>{"Grab", "Ungrab"}));
    EXPECT_FALSE(other.IsGrabbed());
}

TEST_F(ParamViewTest, AParameterDestroyedMidGestureIsNotTouchedAgain)
{
    auto* view = probe<float>();
    {
        RecordingFloatParam shortLived;
        view->setController(&shortLived);
        view->grabParam();
        // Outside a gesture the view cannot know; its owner rebinds before the parameter dies.
    }
    // A new grab replaces the handle of the dead parameter without calling it.
    view->setController(nullptr);
    view->grabParam();
    view->ungrabParam();
    delete view;
}

TEST_F(ParamViewTest, TheKeyPathPropertyIsMadeOnceUnderItsCurrentName)
{
    RecordingFloatParam gain;
    params.values["gain"] = static_cast<Controller::FloatParam*>(&gain);
    auto* view = probe<float>();
    view->createControllerProperty(String("ignored"));
    view->heard.clear();
    setKeyPath(*view, "params.gain");
    // One handler: one binding.
    EXPECT_EQ(view->heard, (std::vector<std::string>{"controller", "value 0.000000"}));

    view->setControllerPropertyPrefix(String("Second "));
    EXPECT_EQ(view->getControllerPropertyName(), "Second Controller Key Path");
    EXPECT_TRUE(view->GetValue<String>(String("Second Controller Key Path")).m_bValid);

    // A view asked not to make the property has none.
    auto* bare = new Probe<float>(frame.get(), false);
    EXPECT_FALSE(bare->GetValue<String>(UI::FloatParamView::kKeyPathPropertyName).m_bValid);
    delete bare;
    delete view;
}

TEST(Distance, IsEuclidean)
{
    EXPECT_FLOAT_EQ(UI::distance(UI::Point(1, 1), UI::Point(4, 5)), 5.0f);
    EXPECT_FLOAT_EQ(UI::distance(UI::Point(0, 0), UI::Point(-2, 0)), 2.0f);
}

} // namespace
