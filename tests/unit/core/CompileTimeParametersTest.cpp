/*
 * Pins both port constants to their exact values, 12345 and 12346.
 */
#include "CommonCompileTimeParameters.h"

#include <gtest/gtest.h>

TEST(CompileTimeParameters, Ports) {
  EXPECT_EQ(serverPort, 12345);
  EXPECT_EQ(fileServerPort, 12346);
}
