// The world host: loads the world given on the command line, serves its
// files from a child process and runs it.
#include "Archive.h"
#include "CommonCompileTimeParameters.h"
#include "FileServerSocket.h"
#include "MetaData.h"
#include "Scheme.h"
#include "StopSignals.h"
#include "Version.h"
#include "WorldServer.h"
#include "XML.h"
#include "Zone.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

namespace {

void printBanner() {
  std::cout << "Orvane world host " << versionString << "\n"
            << "Copyright (C) the Orvane developers.\n"
            << "This program comes with ABSOLUTELY NO WARRANTY. It is free software,\n"
            << "and you are welcome to redistribute it under certain conditions.\n";
  std::cout.flush();
}

// Since std::exit does not unwind the stack, destructors of the callers' local objects do not run.
// The noreturn mark lets openWorld end in a handler without returning a value.
[[noreturn]] void fatal(std::string const& line) {
  std::cerr << "FATAL: " << line << "\n";
  std::exit(1);
}

// " at line N", or nothing when the line is not known.
std::string atLine(int line) { return line > 0 ? " at line " + std::to_string(line) : ""; }

// %g prints up to six significant digits and drops trailing zeros, as in (1.5, 0, -3).
std::string pointText(TemplatePoint<float> const& p) {
  char text[100];
  std::snprintf(text, sizeof text, "(%g, %g, %g)", p.x, p.y, p.z);
  return text;
}

// Turns the exception being handled, a way in which the world cannot be
// opened or loaded, into one line and status 1.
[[noreturn]] void endOnLoadFailure(std::string const& world) {
  // A bare throw raises the current exception again so that the handlers below can sort it by
  // type. This function may therefore be called only while a catch block is active; elsewhere the
  // throw would terminate the program.
  try {
    throw;
  } catch (CouldNotCreateSocketException const&) {
    fatal("cannot listen on the world port " + std::to_string(serverPort) +
          " (is another world host running?)");
  } catch (ArchiveFileException const&) {
    fatal("cannot open the world " + world);
  } catch (XMLFileErrorException const&) {
    fatal("cannot read the world description data.xml");
  } catch (XMLParseErrorException const& e) {
    fatal("the world description data.xml cannot be parsed" + atLine(e.line));
  } catch (XMLUnmatchedTagException const& e) {
    fatal("the world description data.xml has unmatched tags" + atLine(e.line));
  } catch (scheme::XMLUnboundAttributeException const&) {
    fatal("an element of the world description lacks a required attribute");
  } catch (scheme::XMLNotFoundException const&) {
    fatal("the world description lacks its world, types or roles element");
  } catch (scheme::XMLNotAnElementException const&) {
    fatal("the world description has text where it expects elements");
  } catch (PositionOutOfWorldException const& e) {
    // The exception's what() is a fixed text, so the place is taken from its position. This
    // handler must stay above the one for std::exception, its base class, which would otherwise
    // take it and lose the coordinates.
    fatal("an object of the world lies outside the world box, at " + pointText(e.position));
  } catch (metadata::DescriptionSchemeException const& e) {
    fatal("Scheme error in data.xml, in " + e.place + ": " + e.exception.print());
  } catch (scheme::SchemeFileException const& e) {
    fatal("Scheme error in " + e.fileName + atLine(e.line) + ": " + e.exception.print());
  } catch (scheme::SchemeException const& e) {
    fatal("Scheme error while loading the world: " + e.exception.print());
  } catch (metadata::DescriptionErrorException const& e) {
    fatal(std::string("the world description is unusable: ") + e.what());
  } catch (std::exception const& e) {
    fatal(std::string("the world cannot be loaded: ") + e.what());
  }
}

// Catching everything keeps the exception current for endOnLoadFailure, which does not return. The
// caller gets a plain pointer, and main keeps it until the process ends.
WorldServer* openWorld(std::string const& world) {
  try {
    return new WorldServer(world, serverPort);
  } catch (...) {
    endOnLoadFailure(world);
  }
}

// Handles just the start failure of the file server; another exception passes through to main,
// which has no handler.
void startFileServer(WorldServer& server) {
  try {
    server.startFileServer(fileServerPort);
  } catch (FileServerStartException const& e) {
    fatal(std::string("cannot start the file server: ") + e.what());
  }
}

void loadWorld(WorldServer& server, std::string const& world) {
  try {
    server.loadWorld();
  } catch (...) {
    endOnLoadFailure(world);
  }
}

}  // namespace

int main(int argc, char** argv) {
  // argc counts the program's own name, so 2 means one argument.
  if (argc != 2) {
    std::cerr << "There must be one and only one argument, the data file.\n";
    return 1;
  }
  printBanner();
  // A fixed seed makes std::rand give the same sequence in each run.
  std::srand(0);
  catchStopSignals();
  WorldServer* server = openWorld(argv[1]);
  // Stop signals are handled in three phases: caught before the world is opened, then able to cut
  // the load short, and handed to the cycle just before loop starts. Moving one of these calls
  // changes which phase a signal falls in.
  cutTheLoadShortOnStopSignals();
  startFileServer(*server);
  loadWorld(*server, argv[1]);
  leaveStopSignalsToTheCycle();
  server->loop();
}
