// Parameters of the viewer fixed at build time.
#pragma once

#include <cstddef>

constexpr float clientCyclesPerSecond = 50.0f;
// Lines the console shows until a world asks for another number, and the
// most it may ask for: 256 lines of the 8 x 13 default font are taller than
// a 4K screen. One more is refused with a red line.
constexpr int initialConsoleLinesNo = 8;
constexpr int largestConsoleLinesNo = 256;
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

// What the viewer takes of a world host. The largest real message is the
// welcome's world state or an update of every object: each object costs at
// most about 150 bytes of it, so the most objects fit well in the longest
// message. A longer one is dropped as it arrives, with a red line.
constexpr unsigned largestMessageLength = 16u << 20;
constexpr int largestObjectsNo = 100000;
// Each type holds a model, empty or not (some 2 KB without one).
constexpr int largestObjectTypesNo = 10000;
// What the models of all the types may keep together: one archive named by
// many types is built for each of them.
constexpr std::size_t largestModelsWeight = std::size_t(2) << 30;
// Games the settings keep, and roles in each game: a world host that names
// one more makes them forget the first (with its key bindings).
constexpr int largestSettingsEntriesNo = 32;
// Requests of a world that wait for the choices dialog, and for the
// console's input: one more is refused with a red line.
constexpr int largestWaitingRequestsNo = 100;
// What one choices request may show, from what the dialog holds in a 1024 x
// 768 window with the 8 x 13 default font: 30 rows of two buttons under a
// one-line question, a question of 30 lines of 125 characters (half the
// window), labels as wide as the window. Further choices are dropped and
// longer texts cut, with a red line, so that no request makes every frame
// slow for as long as it shows.
constexpr int largestChoicesNo = 60;
constexpr std::size_t largestChoicesQuestionLength = 3750;
constexpr std::size_t largestChoiceLabelLength = 128;
