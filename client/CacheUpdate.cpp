#include "CacheUpdate.h"

#include "WorldFileName.h"

CacheUpdate::CacheUpdate(FileSocket& files_, DownloadReports reports_) : files(files_), reports(std::move(reports_)) {
  for (scheme::SExpression rest = files.getDirectoryInformation(); !rest.isEOL(); rest = scheme::cdr(rest))
    servedNames.insert(scheme::car(scheme::car(rest)).toString());
}

void CacheUpdate::downloadUpdatedFiles(scheme::SExpression listing) {
  for (; !listing.isEOL(); listing = scheme::cdr(listing)) considerListedFile(scheme::car(listing));
}

void CacheUpdate::considerListedFile(scheme::SExpression entry) {
  std::string name;
  try {
    name = checkedWorldFileName(scheme::car(entry).toString());
  } catch (UnsafeFileNameException const& e) {
    reports.error(std::string("A listed file is skipped: ") + e.what());
    return;
  } catch (scheme::SchemeException const&) {
    reports.error("A listed file is skipped: the entry " + entry.print() + " is not (name size time)");
    return;
  }
  if (servedNames.count(name) == 0) {
    reports.error("The file " + name + " is skipped: the file server does not offer it");
    return;
  }
  if (files.doWeNeed(name)) downloadUpdatedFile(name);
}

void CacheUpdate::downloadUpdatedFile(std::string const& name) {
  std::string const line = "Downloading the file " + name + "...";
  reports.show(line, 1, 1, 0);
  try {
    files.updateFile(name);
  } catch (FileErrorException const&) {
    reports.replaceLast(line + " failed", 1, 0, 0);
    reports.error("The file " + name + " could not be written in the cache directory");
    return;
  }
  reports.replaceLast(line + " done", 0, 1, 0);
}
