// The file port's client side, and the file listing.
//
// The conversation, every payload in one frame (see Socket.h):
//   server -> client  the listing, printed as an S-expression, once
//   client -> server  a file name that the listing holds, its bare bytes
//   server -> client  the file's whole content (a frame of length 0 if empty)
//   ... request and reply repeat, in order, until the client closes.
//
// The listing: ((name size modification-time) ...), one item per regular
// readable file of the directory but data.xml, no subdirectories; name a
// string, the numbers exact integers (bytes, seconds since the epoch).
#pragma once

#include "Scheme.h"
#include "Socket.h"

#include <cstdint>
#include <exception>
#include <map>
#include <string>
#include <vector>

class FileErrorException : public std::exception {};

// A file asked for that the file server's listing does not hold.
class FileNotListedException : public std::exception {
public:
  explicit FileNotListedException(std::string const& fileName);
  char const* what() const noexcept override { return message.c_str(); }

private:
  std::string message;
};

// A listing whose frame announces more than largestFileListingLength bytes.
class OversizedFileListingException : public std::exception {
public:
  explicit OversizedFileListingException(std::uint32_t length);
  char const* what() const noexcept override { return message.c_str(); }

private:
  std::string message;
};

class FileServerSocket;

class FileSocket : private Socket {
public:
  // Connects and receives the listing; raises what Socket(host, port)
  // raises, NetworkErrorException, OversizedFileListingException before
  // reading a listing that is too long, or SchemeException for a listing
  // that cannot be read. From then on a receive or a send that makes no
  // progress for fileTransferStallDeadline seconds, and a receive that
  // falls behind minimumFileTransferRate (CommonCompileTimeParameters.h),
  // raise NetworkErrorException.
  FileSocket(std::string hostName, int port);
  // Server side: a further user of the accepted socket.
  explicit FileSocket(Socket const& c);
  ~FileSocket();

  // True if the local copy in the working directory is missing or differs
  // from the listing in size or modification time. This and the fetches
  // below raise FileNotListedException for a name the listing lacks.
  bool doWeNeed(std::string const& fileName);
  // Fetches the file into the working directory and gives it the listed
  // modification time. The content goes to a temporary name first, so an
  // interrupted transfer never leaves a truncated file under the real name.
  void updateFile(std::string const& fileName);
  // updateFile in two halves, so that several requests can be on their way
  // while the replies come in, in the order of the requests: the request,
  // and the reception of the next reply as the file that was requested.
  void requestFile(std::string const& fileName);
  void receiveRequestedFile(std::string const& fileName);
  scheme::SExpression getDirectoryInformation();
  // False once the file server has closed the connection: it closes one
  // that waits too long for a request. Never waits.
  bool isOpen();

private:
  friend class FileServerSocket;

  struct ListedFile {
    int size;
    int lastModificationTime;
  };

  void sendFileContent(std::string const& fileName);
  void getLocalFileInformation(std::string const& fileName, bool& present, int& size, int& lastModificationTime);
  // The listing's entry for a file to fetch. A name not listed raises
  // FileNotListedException; a listed one that is not a plain file name
  // raises FileErrorException.
  ListedFile const& getRemoteFileInformation(std::string const& fileName) const;

  scheme::ProtectedSExpression directoryInformation;
  // By name; the first entry of a name counts.
  std::map<std::string, ListedFile> listedFiles;
  // Requests sent whose replies have not been taken.
  std::size_t repliesAwaited = 0;
};

// A name taken from a peer may be written only if it names a file of the
// working directory itself: not empty, not "." or "..", no "/", no NUL.
bool isPlainFileName(std::string const& name);

// Ends a connection process of the file server that was asked for a file it
// does not serve, with a warning naming the file.
[[noreturn]] void endWithUnknownFile(std::string const& fileName);

// A directory whose entries cannot be read: which, and why.
class DirectoryUnreadableException : public std::exception {
public:
  DirectoryUnreadableException(std::string const& directory, int error);
  char const* what() const noexcept override { return message.c_str(); }

private:
  std::string message;
};

// What directoryContentAsSExpression lists, as native values, in listing order.
struct FileListingItem {
  std::string name;
  int size;
  int lastModificationTime;
};
// Raises DirectoryUnreadableException, or FileErrorException for a file
// whose status cannot be read.
std::vector<FileListingItem> listServedFiles(std::string const& directory);

scheme::SExpression fileListingAsSExpression(std::vector<FileListingItem> const& items);
scheme::SExpression directoryContentAsSExpression(std::string const& directory);

// Whether the file can be served, and its size and modification time.
// Only regular files count: a FIFO or a device would stop its reader. Files
// whose size or time do not fit the listing's numbers do not count either.
void getFileAttributes(std::string const& fileName, bool& readable, int& size, int& lastModificationTime);
