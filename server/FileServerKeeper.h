// The world host's file server: split off before the world loads, held
// back until it has loaded, and started again whenever it ends, each second
// while it cannot be started, without stopping the world.
#pragma once

#include "StopWatch.h"

#include <string>

class ServerSocket;

class FileServerKeeper {
public:
  // Splits off the file server of `directory` on `port`, held back; raises
  // FileServerStartException (FileServerSocket.h).
  FileServerKeeper(std::string directory, int port, ServerSocket& worldListener);
  FileServerKeeper(FileServerKeeper const&) = delete;
  FileServerKeeper& operator=(FileServerKeeper const&) = delete;
  ~FileServerKeeper();

  // The world has loaded: the file server serves.
  void release();
  // Once a cycle: a file server that ended is told on standard error, with
  // its signal or status, and a new one is started.
  void keepServing();

private:
  void startAgain();

  std::string const directory;
  int const port;
  ServerSocket& worldListener;
  int releaseDescriptor;  // -1 once released
  bool running;
  StopWatch sinceLastAttempt;
  std::string lastFailure;  // told once, until another comes or a start succeeds
};
