/*
 * Passes a name on unchanged when isPlainFileName accepts it and throws otherwise; the Scheme
 * variant only unpacks the string first, so both share one check.
 */
#include "WorldFileName.h"

#include "FileSocket.h"
#include "ReportedText.h"

UnsafeFileNameException::UnsafeFileNameException(std::string const& name)
    : description("the file name " + reportedValue(scheme::makeString(name)) +
                  " is not a plain file name of the cache directory") {}

std::string worldFileName(scheme::SExpression value) { return checkedWorldFileName(value.toString()); }

std::string checkedWorldFileName(std::string const& name) {
  if (!isPlainFileName(name)) throw UnsafeFileNameException(name);
  return name;
}
