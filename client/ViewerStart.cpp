/*
 * Prints the banner, takes the host name from the command line or the prompt, then builds the
 * client and runs its loop. The exceptions caught around that loop each become one FATAL message
 * and exit status 1, so a caller of runViewer has no error to handle. Prompts and errors go to
 * standard error, apart from the banner on standard output.
 */
#include "ViewerStart.h"

#include "CommonCompileTimeParameters.h"
#include "ConnectionFailure.h"
#include "InteractiveClient.h"
#include "ReportedText.h"
#include "Version.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <sstream>

void printViewerBanner() {
  std::cout << "Orvane viewer " << versionString << "\n"
            << "Copyright (C) the Orvane developers.\n"
            << "This program comes with ABSOLUTELY NO WARRANTY. It is free software,\n"
            << "and you are welcome to redistribute it under certain conditions.\n";
  std::cout.flush();
}

std::string worldHostName(int argc, char** argv, std::istream& input) {
  // argc counts the program name too, so 2 means one argument and 3 or more is a syntax error.
  if (argc > 2) {
    std::fputs("Syntax:\ninteractiveClient SERVER\n\n", stderr);
    std::exit(1);
  }
  if (argc == 2) return argv[1];
  std::string word;
  while (word.empty()) {
    std::fputs("Please enter the server host name:\n> ", stderr);
    std::string line;
    // A failed read has to end the program here: the word would stay empty and the loop would
    // prompt forever.
    if (!std::getline(input, line)) {
      std::fputs("\nFATAL: the input ended before a server host name was given\n", stderr);
      std::exit(1);
    }
    // Extraction skips leading blanks and stops at the next one: "  host1 extra" gives "host1",
    // and a line of blanks leaves the word empty, so the prompt comes again.
    std::istringstream(line) >> word;
  }
  return word;
}

namespace {

[[noreturn]] void connectionFailed(std::string const& hostName, std::string const& reason) {
  std::fprintf(stderr, "FATAL: the connection to the world host %s failed: %s\n", hostName.c_str(), reason.c_str());
  std::exit(1);
}

}  // namespace

void runViewer(std::string const& hostName) {
  try {
    InteractiveClient* client = new InteractiveClient(hostName, serverPort, fileServerPort);
    client->loop();
  } catch (UnknonwHostException const& e) {
    connectionFailed(hostName, lookUpFailureReason(hostName, e));
  } catch (CouldNotCreateSocketException const& e) {
    connectionFailed(hostName, connectionFailureReason(hostName, e));
  } catch (NetworkErrorException const&) {
    connectionFailed(hostName, "it broke off");
  } catch (UnreadableFileListingException const& e) {
    writeOnStandardError("FATAL: the world host " + hostName + ": " + reportLine(e.what()));
    std::exit(1);
  } catch (OversizedFileListingException const& e) {
    writeOnStandardError("FATAL: the world host " + hostName + ": " + e.what());
    std::exit(1);
  } catch (scheme::SchemeException const& e) {
    // Errors of messages and keys are reported where they arise; this one's cause is unknown here.
    writeOnStandardError("FATAL: a Scheme error that nothing handled ended the viewer: " + reportedValue(e.exception));
    std::exit(1);
  }
}
