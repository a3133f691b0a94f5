/*
 * Narrows a world host's listing to the names that need fetching, then fetches them with requests
 * sent ahead of the replies, which are read in the order of the requests. The file server's own
 * listing is read once, in the constructor, and listed names are checked against that set. A
 * failed write costs one file, while a network failure passes from receiveFile up to the batch
 * loop and ends it.
 */
#include "CacheUpdate.h"

#include "ReportedText.h"
#include "WorldFileName.h"

#include <vector>

CacheUpdate::CacheUpdate(FileSocket& files_, DownloadReports reports_) : files(files_), reports(std::move(reports_)) {
  for (scheme::SExpression rest = files.getDirectoryInformation(); !rest.isEOL(); rest = scheme::cdr(rest))
    servedNames.insert(scheme::car(scheme::car(rest)).toString());
}

void CacheUpdate::downloadUpdatedFiles(scheme::SExpression listing) {
  std::vector<std::string> names;
  for (; !listing.isEOL(); listing = scheme::cdr(listing)) {
    std::string const name = nameToDownload(scheme::car(listing));
    if (!name.empty()) names.push_back(name);
  }
  std::size_t requested = 0;
  std::size_t received = 0;
  try {
    for (; received < names.size(); ++received) {
      // Keeps up to 16 requests beyond the files received. With 40 names the first pass requests
      // names 0 to 15, and name 16 goes out once received is 1.
      while (requested < names.size() && requested < received + requestsOnTheirWay)
        files.requestFile(names[requested++]);
      receiveFile(names[received]);
    }
  } catch (NetworkErrorException const&) {
    // The connection's framing is lost: the batch ends here.
    for (; received < names.size(); ++received)
      reports.error("The file " + names[received] + " is not fetched: the file connection failed");
  }
}

std::string CacheUpdate::nameToDownload(scheme::SExpression entry) {
  std::string name;
  try {
    name = checkedWorldFileName(scheme::car(entry).toString());
  } catch (UnsafeFileNameException const& e) {
    reports.error(std::string("A listed file is skipped: ") + e.what());
    return "";
  } catch (scheme::SchemeException const&) {
    reports.error("A listed file is skipped: the entry " + reportedValue(entry) + " is not (name size time)");
    return "";
  }
  if (servedNames.count(name) == 0) {
    reports.error("The file " + reportedText(name) + " is skipped: the file server does not offer it");
    return "";
  }
  return files.doWeNeed(name) ? name : "";
}

void CacheUpdate::downloadUpdatedFile(std::string const& name) {
  files.requestFile(name);
  receiveFile(name);
}

void CacheUpdate::receiveFile(std::string const& name) {
  std::string const line = "Downloading the file " + name + "...";
  reports.show(line, 1, 1, 0);
  try {
    files.receiveRequestedFile(name);
  } catch (FileErrorException const&) {
    reports.replaceLast(line + " failed", 1, 0, 0);
    reports.error("The file " + name + " could not be written in the cache directory");
    return;
  } catch (NetworkErrorException const&) {
    reports.replaceLast(line + " failed", 1, 0, 0);
    // Thrown on with received not yet incremented, so the batch loop reports this file along with
    // those after it.
    throw;
  }
  reports.replaceLast(line + " done", 0, 1, 0);
}
