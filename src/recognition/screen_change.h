#pragma once

// Whether the game reacted to the click that opens the timetable: two
// captures of where the timetable shows, before the click and after its
// wait, compared pixel by pixel.
//
// The region is the box around the class's eight time zones: the timetable
// covers it with its boss cards whatever the game showed there before (the
// world, or another screen), so a timetable that opened changes most of it.
// A pixel counts as changed when one of its colour channels moved by more
// than kChangedLevel (of 255); the region changed when at least
// kChangedShare of its pixels did. A game world that moves behind a closed
// timetable may pass for a change; the scan then finds no clock icon and
// ends with that reason instead. A capture counts as black when at least
// kBlackShare of its pixels have every channel at or below kBlackLevel: what
// a screen capture gives of a game in exclusive full screen mode.

#include "platform/desktop.h"
#include "recognition/drawer.h"

namespace serindo {

inline constexpr int kChangedLevel = 40;
inline constexpr double kChangedShare = 0.25;
inline constexpr int kBlackLevel = 16;
inline constexpr double kBlackShare = 0.99;

enum class ScreenChange {
  kChanged,    // the timetable (or something) showed up
  kUnchanged,  // nothing moved: the click went nowhere, or the timetable was open already
  kBlack,      // the capture after the click is black
};

// Captures of the same region; images of different sizes count as changed.
ScreenChange compare_captures(const platform::Image& before, const platform::Image& after);

// The watched region of a class, relative to the game window.
platform::Rect timetable_watch_region(const NoreunLayout& layout);

}  // namespace serindo
