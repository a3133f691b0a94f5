// How the window's size is chosen from the full-screen modes that SDL lists,
// with the lines printed on the way (standard error).
#pragma once

#include <optional>
#include <vector>

struct VideoModeSize {
  int width;
  int height;
};

// `modes` in SDL's order, largest first. Prints the list, then asks each
// mode from the smallest up; gives the first that reaches the minimum, or
// nothing when none does (only the questions and answers are printed then).
std::optional<VideoModeSize> chooseVideoModeFromList(std::vector<VideoModeSize> const& modes,
                                                     int minimumW, int minimumH);

// SDL's answer that any size will do: the minimum, with its lines.
VideoModeSize chooseVideoModeForAnySize(int minimumW, int minimumH);
