#include "FileSocket.h"

#include "CommonCompileTimeParameters.h"
#include "Filesystem.h"
#include "ProcessFork.h"
#include "TerminalText.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

// The first bytes of a file go out in one write with the frame's header.
constexpr std::size_t firstPieceSize = 64 * 1024;

// Size and time travel as int, so a file of 2147483647 bytes still fits and one byte more does
// not.
bool fitsTheListing(struct stat const& status) {
  return status.st_size <= INT_MAX && status.st_mtime >= INT_MIN && status.st_mtime <= INT_MAX;
}

// A listing that parses but has the wrong shape thus ends in the same exception type as one that
// cannot be parsed.
[[noreturn]] void failMalformedListing() {
  throw scheme::SchemeException(scheme::SExpression("((wrong-type-arg))"));
}

// The mask can be read only by setting it, hence the second call that puts it back. A mask of 022
// gives 0644.
mode_t permissionsOfNewFiles() {
  mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

// A file in the working directory that becomes `fileName` only when it is
// complete; destroyed before that, it removes itself.
class IncomingFile {
public:
  // mkostemp replaces the X's in place, so temporaryName afterwards holds the name to rename or
  // unlink. If it fails, the constructor throws and the destructor does not run, so nothing is
  // unlinked.
  IncomingFile() : temporaryName(".orvane-download-XXXXXX") {
    descriptor = mkostemp(temporaryName.data(), O_CLOEXEC);
    if (descriptor < 0) throw FileErrorException();
  }
  // A copy would close the same descriptor and unlink the same name a second time.
  IncomingFile(IncomingFile const&) = delete;
  IncomingFile& operator=(IncomingFile const&) = delete;
  ~IncomingFile() {
    // placeAs leaves -1 here once it has closed the descriptor; closing the old number again could
    // hit a file opened since.
    if (descriptor >= 0) close(descriptor);
    if (!placed) unlink(temporaryName.c_str());
  }

  // Writes what it can; after a failure it only counts, so that the rest of
  // the frame is still taken from the stream.
  void write(char const* bytes, std::size_t length) {
    // Counted before any writing, so that after a failure this is the frame's full length while
    // `written` stops at what reached the file.
    received += length;
    while (length > 0 && !failed) {
      ssize_t done = ::write(descriptor, bytes, length);
      if (done < 0 && errno == EINTR) continue;
      if (done <= 0) {
        failed = true;
        break;
      }
      // A write may take fewer bytes than asked; the loop goes on with the remainder.
      written += static_cast<std::size_t>(done);
      bytes += done;
      length -= static_cast<std::size_t>(done);
    }
  }

  bool complete() const { return !failed; }
  std::size_t bytesWritten() const { return written; }
  std::size_t bytesReceived() const { return received; }

  // Gives the file its time and its real name.
  bool placeAs(std::string const& fileName, int lastModificationTime) {
    // mkostemp creates the file for its owner alone; this gives it the permissions of an
    // ordinarily created file.
    fchmod(descriptor, permissionsOfNewFiles());
    // Set after the last write, which would otherwise move the time. doWeNeed later compares whole
    // seconds with the listing.
    timespec times[2] = {{lastModificationTime, 0}, {lastModificationTime, 0}};
    futimens(descriptor, times);
    // Closing can report a delayed write error, so its result decides whether the file may take
    // its real name. On failure `placed` stays false and the destructor removes the temporary
    // file.
    bool closed = close(descriptor) == 0;
    descriptor = -1;
    if (!closed || rename(temporaryName.c_str(), fileName.c_str()) != 0) return false;
    placed = true;
    return true;
  }

private:
  std::string temporaryName;
  int descriptor;
  bool failed = false;
  bool placed = false;
  std::size_t written = 0;
  std::size_t received = 0;
};

}  // namespace

FileNotListedException::FileNotListedException(std::string const& fileName)
    : message("the file " + fileName + " isn't on the server") {}

OversizedFileListingException::OversizedFileListingException(std::uint32_t length)
    : message("the file server's listing is " + std::to_string(length) + " bytes long, more than the " +
              std::to_string(largestFileListingLength) + " that are taken") {}

DirectoryUnreadableException::DirectoryUnreadableException(std::string const& directory, int error)
    : message("Couldn't open the directory " + directory + " (" + std::strerror(error) + ")") {}

void endWithUnknownFile(std::string const& fileName) {
  // The name is the peer's: escaped and cut for the terminal.
  fprintf(stderr, "WARNING: FileSocket::sendFileContent(): the requested file %s does not exist. Closing connection.\n",
          textForTerminal(fileName).c_str());
  endWithoutCleanUp(1);
}

bool isPlainFileName(std::string const& name) {
  // A NUL matters because c_str() would end there: "a", NUL, "b" would be opened as "a".
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
         name.find('\0') == std::string::npos;
}

void getFileAttributes(std::string const& fileName, bool& readable, int& size, int& lastModificationTime) {
  // Set first, so that each early return below means not readable, with size and time 0.
  readable = false;
  size = 0;
  lastModificationTime = 0;
  struct stat status;
  // Look before opening: opening a FIFO for reading waits for a writer.
  if (stat(fileName.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return;
  // The name may have come to mean another file since stat, so opening must not wait, and fstat
  // then judges the very file that was opened. Opening also shows that this process may read it.
  int descriptor = open(fileName.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (descriptor < 0) return;
  int statusRead = fstat(descriptor, &status);
  close(descriptor);
  if (statusRead != 0) throw FileErrorException();
  if (!S_ISREG(status.st_mode) || !fitsTheListing(status)) return;
  readable = true;
  size = static_cast<int>(status.st_size);
  lastModificationTime = static_cast<int>(status.st_mtime);
}

std::vector<FileListingItem> listServedFiles(std::string const& directory) {
  DIR* entries = opendir(directory.c_str());
  if (entries == nullptr) throw DirectoryUnreadableException(directory, errno);
  std::vector<FileListingItem> items;
  try {
    while (dirent* entry = readdir(entries)) {
      std::string name = entry->d_name;
      if (name == "data.xml") continue;
      bool readable;
      int size;
      int lastModificationTime;
      // Directories, and everything else that is not a regular file, are
      // not readable in the sense of the listing.
      getFileAttributes(directory + pathSeparator + name, readable, size, lastModificationTime);
      if (readable) items.push_back({name, size, lastModificationTime});
    }
  } catch (...) {
    closedir(entries);
    throw;
  }
  closedir(entries);
  std::reverse(items.begin(), items.end());
  return items;
}

scheme::SExpression directoryContentAsSExpression(std::string const& directory) {
  return fileListingAsSExpression(listServedFiles(directory));
}

scheme::SExpression fileListingAsSExpression(std::vector<FileListingItem> const& items) {
  scheme::SExpression listing = scheme::eol;
  // cons puts an item in front, so walking from the back keeps the order: for a, b the list grows
  // as (b), then (a b).
  for (auto item = items.rbegin(); item != items.rend(); ++item)
    listing = scheme::cons(scheme::list(scheme::makeString(item->name), scheme::SExpression(item->size),
                                        scheme::SExpression(item->lastModificationTime)),
                           listing);
  return listing;
}

FileSocket::FileSocket(std::string hostName, int port) : Socket(std::move(hostName), port) {
  // A file server that stops answering, or answers a byte at a time, must
  // not hold its client for good.
  limitStalls(fileTransferStallDeadline);
  limitReceiveRate(minimumFileTransferRate, fileTransferStallDeadline);
  grantRateFloorBytes(fileReplyAllowance);
  // Refused from its header: the connection is given up, not read to the end.
  std::uint32_t const length = nextFrameLength();
  if (length > largestFileListingLength) throw OversizedFileListingException(length);
  scheme::SExpression listing(blockingReceive());
  if (!listing.isProperList()) failMalformedListing();
  for (scheme::SExpression rest = listing; !rest.isEOL(); rest = scheme::cdr(rest)) {
    scheme::SExpression item = scheme::car(rest);
    if (!item.isProperList() || item.length() != 3) failMalformedListing();
    ListedFile const file{scheme::cadr(item).toInt(), scheme::caddr(item).toInt()};
    listedFiles.emplace(scheme::car(item).toString(), file);
  }
  directoryInformation = scheme::ProtectedSExpression(listing);
}

FileSocket::FileSocket(Socket const& c) : Socket(c) {}

FileSocket::~FileSocket() = default;

scheme::SExpression FileSocket::getDirectoryInformation() { return directoryInformation.get(); }

// The file server sends nothing unasked, so anything waiting is the end.
bool FileSocket::isOpen() { return !hasAMessage(0); }

FileSocket::ListedFile const& FileSocket::getRemoteFileInformation(std::string const& fileName) const {
  auto const listed = listedFiles.find(fileName);
  if (listed == listedFiles.end()) throw FileNotListedException(fileName);
  if (!isPlainFileName(fileName)) throw FileErrorException();
  return listed->second;
}

void FileSocket::getLocalFileInformation(std::string const& fileName, bool& present, int& size,
                                         int& lastModificationTime) {
  struct stat status;
  present = stat(fileName.c_str(), &status) == 0;
  size = present ? static_cast<int>(status.st_size) : 0;
  lastModificationTime = present ? static_cast<int>(status.st_mtime) : 0;
}

bool FileSocket::doWeNeed(std::string const& fileName) {
  ListedFile const& listed = getRemoteFileInformation(fileName);
  bool present;
  int size;
  int lastModificationTime;
  getLocalFileInformation(fileName, present, size, lastModificationTime);
  // Any difference counts, even a newer local copy. A fetched file carries the listed time, so it
  // compares equal next time.
  return !present || size != listed.size || lastModificationTime != listed.lastModificationTime;
}

void FileSocket::updateFile(std::string const& fileName) {
  requestFile(fileName);
  receiveRequestedFile(fileName);
}

void FileSocket::requestFile(std::string const& fileName) {
  getRemoteFileInformation(fileName);
  // A batch keeps its requests on their way: its rate counts from its first.
  if (repliesAwaited == 0) restartRateFloor();
  grantRateFloorBytes(fileReplyAllowance);
  send(fileName);
  ++repliesAwaited;
}

void FileSocket::receiveRequestedFile(std::string const& fileName) {
  int const listedTime = getRemoteFileInformation(fileName).lastModificationTime;
  if (repliesAwaited > 0) --repliesAwaited;
  std::unique_ptr<IncomingFile> incoming;
  try {
    incoming = std::make_unique<IncomingFile>();
  } catch (FileErrorException const&) {
    // The reply is on its way all the same: it is taken and dropped.
    receiveInPieces([](char const*, std::size_t) {});
    throw;
  }
  IncomingFile& file = *incoming;
  receiveInPieces([&](char const* bytes, std::size_t length) { file.write(bytes, length); });
  if (!file.complete()) {
    fprintf(stderr, "fwrite() failed (it returned %zu instead of %zu)\n", file.bytesWritten(), file.bytesReceived());
    throw FileErrorException();
  }
  if (!file.placeAs(fileName, listedTime)) throw FileErrorException();
}

void FileSocket::sendFileContent(std::string const& fileName) {
  int descriptor = open(fileName.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (descriptor < 0) {
    // The name was in the listing, but the file has vanished since. This ends the process, whereas
    // other failures to open raise an exception.
    if (errno == ENOENT) endWithUnknownFile(fileName);
    throw FileErrorException();
  }
  struct stat status;
  // Checked afresh on the open descriptor, as the file may have been replaced or have grown since
  // it was listed.
  if (fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size > INT_MAX) {
    close(descriptor);
    throw FileErrorException();
  }
  auto size = static_cast<std::size_t>(status.st_size);
  try {
    // Streamed: the process holds a piece of the file, never all of it.
    std::vector<char> first(std::min(size, firstPieceSize));
    // Reads may come up short, so the piece is filled in a loop. An end of file here means that
    // the file shrank; nothing of the frame has gone out yet at that point.
    std::size_t got = 0;
    while (got < first.size()) {
      ssize_t piece = read(descriptor, first.data() + got, first.size() - got);
      if (piece < 0 && errno == EINTR) continue;
      if (piece <= 0) throw FileErrorException();
      got += static_cast<std::size_t>(piece);
    }
    // The header promises the full size: for 100000 bytes, 65536 go out here and 34464 follow from
    // the descriptor. An empty file skips the loop and sends a frame of length 0.
    sendFrameStart(static_cast<std::uint32_t>(size), first.data(), got);
    // A file that shrank since its status was read cannot fill the frame.
    if (sendPayloadFromFile(descriptor, size - got) != size - got) throw FileErrorException();
  } catch (...) {
    close(descriptor);
    throw;
  }
  close(descriptor);
}
