// markupreader [FILE]: FILE (or standard input), XML or S-expression text,
// written pretty-printed as S-expression text on standard output.
#include "XML.h"

#include <cstdio>
#include <exception>
#include <string>

namespace {

class OutputFailedException : public std::exception {};

}  // namespace

int main(int argc, char** argv) {
  if (argc > 2) {
    std::fputs("Only one (optional) argument is allowed.\n", stderr);
    return 1;
  }
  try {
    // Standard input is read once, so the S-expression attempt sees the same
    // bytes as the XML attempt also when it is a pipe.
    scheme::XMLPhrase datum =
        argc == 2 ? parseXMLFile(argv[1]) : parseXMLText(readWholeStream(stdin));
    std::string text = scheme::prettyPrint(datum);
    std::fwrite(text.data(), 1, text.size(), stdout);
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) throw OutputFailedException();
  } catch (XMLFileErrorException const&) {
    std::fputs("Error while reading input.\n", stderr);
    return 1;
  } catch (XMLParseErrorException const&) {
    std::fputs("Parse error.\n", stderr);
    return 1;
  } catch (std::exception const&) {
    std::fputs("Unidentified fatal error.\n", stderr);
    return 1;
  }
  return 0;
}
