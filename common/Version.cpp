#include "Version.h"

#include "HashFunction.h"

std::string makeVersionString(int major, int minor, int revision, std::string const& tag) {
  std::string text =
      integerToString(major) + "." + integerToString(minor) + "." + integerToString(revision);
  if (!tag.empty())
    text += "-" + tag;
  return text;
}

// Defined in this order in one unit, so the tag is built before the text.
std::string const versionTagString = "CVS";
std::string const versionString = makeVersionString(
    majorVersionNumber, minorVersionNumber, revisionVersionNumber, versionTagString);
