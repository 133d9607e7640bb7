// The program icon's shape as fractions of its size: one design for the window and the desktop.
#pragma once

#include <array>
#include <cstdint>

namespace plindar {

// A red rounded tile with three white bars of falling length: the batch of
// devices one tool reaches, one after another.
struct icon_bar_stu {
    double top;     // of the bar's upper edge
    double length;  // from kIconBarLeft
};

inline constexpr double kIconCornerRadius = 0.22;
inline constexpr double kIconBarLeft = 0.22;
inline constexpr double kIconBarHeight = 0.13;
inline constexpr std::array<icon_bar_stu, 3> kIconBars = {{
    {0.24, 0.56},
    {0.44, 0.42},
    {0.64, 0.28},
}};
// Red in the low byte, as rgb_colour.
inline constexpr uint8_t kIconAccentRed = 216;
inline constexpr uint8_t kIconAccentGreen = 34;
inline constexpr uint8_t kIconAccentBlue = 40;

}  // namespace plindar
