// Bringing the cache directory (the working directory) up to date with a
// world host's listing, over one file-port connection: each listed file
// that the cache lacks, or whose size or modification time differ from the
// file server's listing, is downloaded, in listing order. A listed name
// that is not a plain file name, that the file server does not list, or
// whose download cannot be written is reported and skipped.
#pragma once

#include "FileSocket.h"
#include "Scheme.h"

#include <functional>
#include <set>
#include <string>

struct DownloadReports {
  // A progress line in a colour, and its replacement when the work is done.
  std::function<void(std::string const& line, float r, float g, float b)> show;
  std::function<void(std::string const& line, float r, float g, float b)> replaceLast;
  std::function<void(std::string const& line)> error;
};

class CacheUpdate {
public:
  CacheUpdate(FileSocket& files, DownloadReports reports);

  // The whole listing: a list of (name size modification-time).
  void downloadUpdatedFiles(scheme::SExpression listing);
  void downloadUpdatedFile(std::string const& name);

private:
  void considerListedFile(scheme::SExpression entry);

  FileSocket& files;
  DownloadReports reports;
  std::set<std::string> servedNames;
};
