/*
 * Picks the smallest listed mode that is large enough and reports each step on standard error. An
 * empty list passes through both loops and gives nothing.
 */
#include "VideoModeChoice.h"

#include <cstdio>

namespace {

bool reaches(VideoModeSize const& mode, int minimumW, int minimumH) {
  return mode.width >= minimumW && mode.height >= minimumH;
}

void printChoice(VideoModeSize const& mode) {
  std::fprintf(stderr, "  yes, we choose %ix%i\n", mode.width, mode.height);
}

}  // namespace

std::optional<VideoModeSize> chooseVideoModeFromList(std::vector<VideoModeSize> const& modes,
                                                     int minimumW, int minimumH) {
  for (VideoModeSize const& mode : modes)
    std::fprintf(stderr, "- %ix%i\n", mode.width, mode.height);
  // Walks backwards because the largest mode comes first: from 1600x1200, 1024x768, 640x480 with
  // minimum 800x600, it rejects 640x480 and returns 1024x768.
  for (auto mode = modes.rbegin(); mode != modes.rend(); ++mode) {
    std::fprintf(stderr, "Let's see if %ix%i satisfies requirements...\n", mode->width,
                 mode->height);
    if (reaches(*mode, minimumW, minimumH)) {
      printChoice(*mode);
      return *mode;
    }
    std::fputs("  no.\n", stderr);
  }
  return std::nullopt;
}

VideoModeSize chooseVideoModeForAnySize(int minimumW, int minimumH) {
  std::fputs("- (any resolution will do)\n", stderr);
  VideoModeSize const mode{minimumW, minimumH};
  printChoice(mode);
  return mode;
}
