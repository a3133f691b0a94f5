// Parameters fixed at build time that more than one program needs.
// They are constants, so they are usable during static initialisation,
// before the Scheme interpreter starts.
#pragma once

#include "BuildConfiguration.h"

constexpr unsigned short serverPort = 12345;
constexpr unsigned short fileServerPort = 12346;
constexpr char sharedDataDirectory[] = ORVANE_SHARED_DATA_DIRECTORY;
