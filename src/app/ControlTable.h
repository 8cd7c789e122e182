// SPDX-License-Identifier: MIT
#pragma once

#include <array>
#include <string_view>

namespace tessly {

/// The height of the labels that hold the 12-point Gothic captions: a caption's line must not be taller, or
/// the bottom of its characters is cut off.
inline constexpr int kCaptionLineHeight = 17;

/// A control's place in the window's client area and its outer size, in pixels.
struct ControlPlace {
    std::string_view name;
    int left;
    int top;
    int width;
    int height;
};

/// Every control of the window where it stands, in the order they are created (back to front). The window
/// builds itself from this table and the tests check the built window against it.
inline constexpr std::array kControlTable{
    ControlPlace{"Image3", 8, 8, 115, 40},
    ControlPlace{"Command1", 16, 56, 41, 33},
    ControlPlace{"Command2", 72, 56, 41, 33},
    ControlPlace{"Command4", 24, 104, 81, 33},
    ControlPlace{"Label5", 0, 152, 49, kCaptionLineHeight},
    ControlPlace{"Combo1", 48, 152, 81, 20},
    ControlPlace{"Command5", 32, 176, 65, 25},
    ControlPlace{"Label1", 8, 208, 81, kCaptionLineHeight},
    ControlPlace{"Text1", 8, 232, 41, 18},
    ControlPlace{"Text2", 56, 232, 41, 18},
    ControlPlace{"Image2", 32, 256, 70, 32},
    ControlPlace{"Text3", 40, 296, 41, 18},
    ControlPlace{"Text4", 88, 296, 41, 18},
    ControlPlace{"Label2", 56, 320, 81, kCaptionLineHeight},
    ControlPlace{"Label3", 8, 344, 49, kCaptionLineHeight},
    ControlPlace{"Label4", 72, 344, 49, kCaptionLineHeight},
    ControlPlace{"Text5", 16, 368, 41, 25},
    ControlPlace{"Text6", 72, 368, 41, 25},
    ControlPlace{"Command3", 24, 400, 81, 33},
    ControlPlace{"Image1", 136, 16, 500, 400},
    ControlPlace{"Picture1", 136, 16, 551, 432},
    ControlPlace{"Picture2", 136, 16, 81, 33},
};

/// The table's row for `name`; a name that is not in the table does not compile.
[[nodiscard]] consteval ControlPlace controlPlace(std::string_view name)
{
    for (const ControlPlace& place : kControlTable)
        if (place.name == name)
            return place;
    throw "no control of that name in the table";
}

} // namespace tessly
