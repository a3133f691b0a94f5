// Bringing the cache directory (the working directory) up to date with a
// world host's listing, over one file-port connection: each listed file
// that the cache lacks, or whose size or modification time differ from the
// file server's listing, is downloaded, in listing order, with a few
// requests on their way at any time so that no file waits for a round trip. A listed name
// that is not a plain file name, that the file server does not list, or
// whose download cannot be written is reported and skipped. A file
// connection that fails (stalls past its deadline, falls behind its minimum
// rate, closes, or frames a reply wrongly) ends the batch: the files not
// fetched are reported.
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
  // Requests sent ahead of their replies: few and short, so that they always
  // fit in the stream's buffers whatever the replies hold.
  static constexpr std::size_t requestsOnTheirWay = 16;

  // The name of a listing's entry when it is to be downloaded, else empty.
  std::string nameToDownload(scheme::SExpression entry);
  void receiveFile(std::string const& name);

  FileSocket& files;
  DownloadReports reports;
  std::set<std::string> servedNames;
};
