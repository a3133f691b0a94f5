// The choice of the window's size from SDL's list of modes, and its lines.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "VideoModeChoice.h"

namespace {

// Checks which window size is picked from a list of modes and the exact lines written to standard
// error on the way. The choice lists all modes first, then walks from the end of the list and
// stops at the first that is large enough. That is the smallest fitting mode when the list runs
// from large to small, as this one does.
std::vector<VideoModeSize> const partModes = {{1600, 1200}, {1280, 1024}, {1024, 768}, {800, 600}};

// Has to name the modes of partModes in the same order, because the expected lines begin with it.
std::string const partListing = "- 1600x1200\n- 1280x1024\n- 1024x768\n- 800x600\n";

struct ChoiceCase {
  const char* what;
  std::vector<VideoModeSize> modes;
  int minimumW, minimumH;
  // Empty when no mode reaches both minimums.
  std::optional<VideoModeSize> chosen;
  std::string lines;
};

TEST(ModeChoice, SmallestFittingModeFromTheEnd) {
  // With a minimum of 1024x768, 800x600 is refused and 1024x768 taken, so the two larger modes are
  // not tried. Equality is enough, but both sides count: 900x2000 fails on its width.
  std::vector<ChoiceCase> const cases = {
      {"full screen skips 800x600", partModes, 1024, 768, VideoModeSize{1024, 768},
       partListing +
           "Let's see if 800x600 satisfies requirements...\n  no.\n"
           "Let's see if 1024x768 satisfies requirements...\n  yes, we choose 1024x768\n"},
      {"a window takes 800x600 at once", partModes, 800, 600, VideoModeSize{800, 600},
       partListing + "Let's see if 800x600 satisfies requirements...\n  yes, we choose 800x600\n"},
      {"both sides must reach the minimum", {{1280, 720}}, 1024, 768, std::nullopt,
       "- 1280x720\nLet's see if 1280x720 satisfies requirements...\n  no.\n"},
      {"exactly the minimum will do", {{1024, 768}}, 1024, 768, VideoModeSize{1024, 768},
       "- 1024x768\nLet's see if 1024x768 satisfies requirements...\n  yes, we choose 1024x768\n"},
      {"tall but narrow", {{900, 2000}, {640, 480}}, 1024, 768, std::nullopt,
       "- 900x2000\n- 640x480\nLet's see if 640x480 satisfies requirements...\n  no.\n"
       "Let's see if 900x2000 satisfies requirements...\n  no.\n"},
  };
  for (ChoiceCase const& c : cases) {
    SCOPED_TRACE(c.what);
    testing::internal::CaptureStderr();
    std::optional<VideoModeSize> const chosen = chooseVideoModeFromList(c.modes, c.minimumW, c.minimumH);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.lines);
    // Must hold before the sizes are compared, as `c.chosen` is dereferenced below whenever
    // `chosen` has a value.
    ASSERT_EQ(chosen.has_value(), c.chosen.has_value());
    if (chosen) {
      EXPECT_EQ(chosen->width, c.chosen->width);
      EXPECT_EQ(chosen->height, c.chosen->height);
    }
  }
}

TEST(ModeChoice, AnySizeTakesTheMinimum) {
  testing::internal::CaptureStderr();
  // With no list to search there is no failure to report, so the result is a plain size and not an
  // optional.
  VideoModeSize const chosen = chooseVideoModeForAnySize(1024, 768);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "- (any resolution will do)\n  yes, we choose 1024x768\n");
  EXPECT_EQ(chosen.width, 1024);
  EXPECT_EQ(chosen.height, 768);
}

}  // namespace
