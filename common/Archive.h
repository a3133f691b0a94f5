// An `ar` archive opened as a directory of plain files: every member is
// extracted into a fresh temporary directory, which the owner works in; at
// the end the changed and new files go back into the archive and the
// directory is removed. A directory given in place of an archive is used as
// it is and neither written back nor removed.
//
// The world host keeps one for its world for the life of the process and
// closes it at exit (close(), or the destructor, which reports a failure
// instead of throwing). Model archives are opened with `readOnly` and never
// written back.
#pragma once

#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <vector>

// An `ar` run failed (or could not be started).
class ArchiveFileException : public std::exception {};

class Archive {
public:
  enum Access { writeBack, readOnly };

  // Throws ArchiveFileException when the extraction fails; the working
  // directory is the caller's again and the temporary directory is gone.
  // The temporary directory is made in `temporaryParent`.
  Archive(const std::string& archiveFileName, bool createIfNeeded, Access access = writeBack,
          const std::string& temporaryParent = "/tmp");
  Archive(const Archive& archive);
  Archive& operator=(const Archive&) = delete;
  // Closes the archive if close() was not called; a failed write-back is
  // reported on standard error and the temporary directory is kept.
  ~Archive();

  // Writes changed and new files back (unless read-only) and removes the
  // temporary directory. On a failed write-back throws ArchiveFileException
  // and keeps the directory, so nothing is lost; the archive counts as
  // closed either way.
  void close();

  std::string getTemporaryDirectoryName() const;
  std::string getPreviousWorkingDirectoryName() const;
  std::string getArchiveFileName() const { return archiveFileName; }
  bool isADirectory() const { return areWeWorkingOnADirectory; }

private:
  void extractAllFiles(bool createIfNeeded);
  void saveModifiedFiles();

  std::string temporaryDirectoryName;
  std::string previousWorkingDirectoryName;
  std::string archiveFileName;
  bool areWeWorkingOnADirectory;
  Access access;
  bool isClosed;
};

// True when the name can be examined and is a directory.
bool isAnExistingDirectory(const std::string& name);

// A name that a model may give for a member of its archive: one file of the
// archive's directory, so not empty, not "." or "..", and without "/".
bool isAPlainMemberName(const std::string& name);

// What the member headers of an `ar` archive say, read without extracting
// it: how many members it has (counted up to `mostMembers` + 1) and the
// bytes they hold. Nothing for a file that is no archive; a thin archive,
// whose members are files elsewhere on this machine, is none.
struct ArchiveContents {
  int members = 0;
  std::int64_t bytes = 0;
};
std::optional<ArchiveContents> readArchiveContents(const std::string& fileName, int mostMembers);

// Runs `ar` with these arguments (found on the program search path, no
// shell, its output sent to the null device) and waits; true on status 0.
bool runArchiver(std::vector<std::string> const& arguments);
