// fetchprobe HOSTNAME: connects to the file server of HOSTNAME and fetches,
// into ./client-data, every file whose name is typed on standard input.
#include "CommonCompileTimeParameters.h"
#include "FileSocket.h"
#include "Scheme.h"

#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <optional>
#include <string>

namespace {

[[noreturn]] void fetchTypedNames(std::string const& host) {
  std::optional<FileSocket> files;
  files.emplace(host, fileServerPort);
  while (true) {
    std::cout << "Give me a file name:\n> " << std::flush;
    std::string name;
    bool ended = !(std::cin >> name);
    // The file server closes a connection that waited too long for a name.
    if (!files->isOpen()) files.emplace(host, fileServerPort);
    try {
      // At the end of the input the empty name, which no listing holds,
      // ends the program.
      if (files->doWeNeed(name)) {
        files->updateFile(name);
        std::cerr << "UPDATED " << name << ".\n";
      } else {
        std::cerr << "NO NEED TO UPDATE " << name << ".\n";
      }
    } catch (FileErrorException const&) {
      std::cout << "FILE ERROR.\n";
    }
    if (ended) exit(1);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    fputs("Sytanx: fetchprobe HOSTNAME\n", stderr);
    return 1;
  }
  if (chdir("client-data") != 0) {
    fputs("FATAL: chdir() failed\n", stderr);
    return 1;
  }
  try {
    fetchTypedNames(argv[1]);
  } catch (UnknonwHostException const&) {
    fprintf(stderr, "FATAL: fetchprobe: unknown host %s\n", argv[1]);
  } catch (CouldNotCreateSocketException const&) {
    fprintf(stderr, "FATAL: fetchprobe: couldn't connect to the file server on %s\n", argv[1]);
  } catch (NetworkErrorException const&) {
    fputs("FATAL: fetchprobe: lost the connection to the file server\n", stderr);
  } catch (scheme::SchemeException const&) {
    fputs("FATAL: fetchprobe: couldn't read the file listing\n", stderr);
  } catch (OversizedFileListingException const& e) {
    fprintf(stderr, "FATAL: fetchprobe: %s\n", e.what());
  } catch (FileNotListedException const& e) {
    fprintf(stderr, "FATAL: FileSocket::getRemoteFileInformation(): %s\n", e.what());
  }
  return 1;
}
