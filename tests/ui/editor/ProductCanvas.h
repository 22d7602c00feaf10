#pragma once

#include "base/Resources.h"
#include "ui/core/Canvas.h"
#include "ui/core/WindowFactoryRegistration.h"
#include "ui/product/LoomcraftFonts.h"
#include "ui/product/LoomcraftWidgetKinds.h"
#include "ui/widgets/BasicWidgets.h"
#include "ui/widgets/DisplayWidgets.h"

#include <gtest/gtest.h>

namespace EditorTest {

/// Readies a test's canvas as the editor's own: every widget kind the layouts name, the product's fonts,
/// and the built resources as the place layouts and pictures come from.
inline void setUpProductCanvas(UI::Canvas& canvas)
{
    UI::registerBasicWidgets();
    UI::registerDisplayWidgets();
    UI::registerCanvasWindowTypes(canvas.windowFactory.get());
    UI::registerLoomcraftWidgetKinds(*canvas.windowFactory);
    UI::setupLoomcraftFonts(canvas);
    EXPECT_TRUE(Util::Resources::Instance().SetBaseLocation(String(TESSALY_RESOURCE_DIR)));
}

} // namespace EditorTest
