#include "ui/theme.h"

#include <gtest/gtest.h>

using namespace selvaro;

namespace {

TEST(Theme, ThemesPinTheirColours)
{
    const auto light = ui::ThemeColors::light();
    const auto dark = ui::ThemeColors::darkScheme();
    EXPECT_EQ(light.primary, QColor::fromRgb(0xFF0B7A55));
    EXPECT_EQ(dark.primary, QColor::fromRgb(0xFF34D89E));
    EXPECT_EQ(light.tertiary, QColor::fromRgb(0xFFB5820A));
    EXPECT_EQ(dark.tertiary, QColor::fromRgb(0xFFF4C430));
    EXPECT_EQ(light.surface, QColor::fromRgb(0xFFFFFFFF));
    EXPECT_EQ(dark.surface, QColor::fromRgb(0xFF0D211B));
    EXPECT_EQ(light.background, QColor::fromRgb(0xFFF3F7F5));
    EXPECT_EQ(dark.background, QColor::fromRgb(0xFF071612));
    // No "@token" is left unreplaced in either sheet.
    EXPECT_FALSE(ui::styleSheetFor(light).contains(u'@'));
    EXPECT_FALSE(ui::styleSheetFor(dark).contains(u'@'));
}

} // namespace
