// The version text of the start banners.
#pragma once

#include <string>

constexpr int majorVersionNumber = 0;
constexpr int minorVersionNumber = 2;
constexpr int revisionVersionNumber = 1;

extern std::string const versionTagString;
// major.minor.revision, then "-" and the tag when there is one: 0.2.1-CVS.
// Built during static initialisation, so read it only from main on.
extern std::string const versionString;

std::string makeVersionString(int major, int minor, int revision, std::string const& tag);
