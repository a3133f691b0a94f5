// Parameters of the viewer fixed at build time.
#pragma once

constexpr float clientCyclesPerSecond = 50.0f;
// Lines the console shows until a world asks for another number.
constexpr int initialConsoleLinesNo = 8;
// Seconds between two frame-rate reports.
constexpr int clientStatisticsSampleLength = 15;
// Icons: size and padding of a group until a world sets them.
constexpr int defaultIconSize = 100;
constexpr int defaultIconPadding = 8;
// The largest icon size or padding in pixels a world may set: far beyond
// any screen, and small enough that laying out a group cannot overflow.
constexpr int largestIconExtent = 10000;
// Pixels by which an icon's frame exceeds the icon on every side.
constexpr int iconShadingBorderSize = 3;
// The most placing squares that one placing pass draws: a finer placing
// resolution is raised to fit.
constexpr double largestPlacingSquaresPerPass = 250000;
