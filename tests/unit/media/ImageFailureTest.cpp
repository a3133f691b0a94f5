// The fatal end for an installation's image that cannot be loaded; no window.
#include <gtest/gtest.h>

#include "Image.h"

TEST(ImageFailure, FatalLineAndStatus) {
  ImageLoadException const failure("/nowhere/a.png");
  EXPECT_EQ(failure.fileName, "/nowhere/a.png");
  EXPECT_EXIT(exitOnImageLoadFailure(failure), testing::ExitedWithCode(1),
              "^FATAL: Image::Image\\(\\): could not load /nowhere/a.png\n$");
}
