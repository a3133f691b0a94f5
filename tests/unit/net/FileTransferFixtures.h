// Directories, files and server processes for the file-transfer tests.
#pragma once

#include "FileServerSocket.h"
#include "FileSocket.h"
#include "Filesystem.h"
#include "LoopbackPeers.h"
#include "TestFiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace files {

struct TemporaryDirectory {
  std::string path = makeTemporaryDirectory();
  TemporaryDirectory() = default;
  TemporaryDirectory(TemporaryDirectory const&) = delete;
  ~TemporaryDirectory() { removeTemporaryDirectory(path); }
  std::string operator/(std::string const& name) const { return path + "/" + name; }
};

inline void writeFile(std::string const& path, std::string const& bytes, int modificationTime = 0) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
  if (modificationTime != 0) {
    timeval times[2] = {{modificationTime, 0}, {modificationTime, 0}};
    utimes(path.c_str(), times);
  }
}

using testfiles::exists;
using testfiles::readFile;

inline long modificationTime(std::string const& path) {
  struct stat status;
  stat(path.c_str(), &status);
  return static_cast<long>(status.st_mtime);
}

inline std::set<std::string> entriesOf(std::string const& directory) {
  std::set<std::string> names;
  DIR* entries = opendir(directory.c_str());
  while (dirent* entry = readdir(entries)) {
    std::string name = entry->d_name;
    if (name != "." && name != "..") names.insert(name);
  }
  closedir(entries);
  return names;
}

// The status line of a process; empty once it has gone, which may happen
// between opening the file and reading it.
inline std::string processStatus(std::string const& pid) {
  int descriptor = open(("/proc/" + pid + "/stat").c_str(), O_RDONLY);
  if (descriptor < 0) return std::string();
  char line[1024];
  ssize_t length = read(descriptor, line, sizeof line);
  close(descriptor);
  return length > 0 ? std::string(line, static_cast<std::size_t>(length)) : std::string();
}

// Of each process: its state, its parent and its process group.
struct ProcessFields {
  char state;
  pid_t parent;
  pid_t group;
};

inline std::vector<ProcessFields> processes() {
  std::vector<ProcessFields> found;
  for (std::string const& name : entriesOf("/proc")) {
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::string stat = processStatus(name);
    std::size_t afterName = stat.rfind(')');
    if (afterName == std::string::npos) continue;
    std::istringstream fields(stat.substr(afterName + 2));
    ProcessFields process{};
    if (fields >> process.state >> process.parent >> process.group) found.push_back(process);
  }
  return found;
}

// Processes whose parent is `parent`, ended ones not yet collected included.
inline int childrenOf(pid_t parent) {
  int count = 0;
  for (ProcessFields const& process : processes())
    if (process.parent == parent) ++count;
  return count;
}

// Processes of the group that have not ended (an ended one holds no socket).
inline int liveMembersOf(pid_t group) {
  int count = 0;
  for (ProcessFields const& process : processes())
    if (process.group == group && process.state != 'Z') ++count;
  return count;
}

inline bool eventually(std::function<bool()> const& condition, int seconds = 10) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (std::chrono::steady_clock::now() < deadline) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return condition();
}

// The file server serves a new connection from an address only while fewer
// than fileConnectionsPerAddress of that address's are open, and frees a
// slot when it has collected the connection's process: a test that connects
// again and again waits for that, or a busy machine closes its next one.
inline bool aSlotIsFree(pid_t server) {
  return eventually([server] { return childrenOf(server) < fileConnectionsPerAddress; });
}

inline bool acceptsConnections(int port) {
  return eventually([port] {
    try {
      close(loopback::connectRaw(port));
      return true;
    } catch (std::exception const&) {
      return false;
    }
  });
}

// A process of its own, in a process group of its own, ended with it.
class ChildProcess {
public:
  explicit ChildProcess(std::function<void()> const& body) {
    pid = fork();
    if (pid == 0) {
      setpgid(0, 0);
      prctl(PR_SET_PDEATHSIG, SIGKILL);  // never outlive a test that failed hard
      try {
        body();
      } catch (...) {
      }
      _exit(99);
    }
    setpgid(pid, pid);
  }
  ChildProcess(ChildProcess const&) = delete;
  // Ends the whole group, and waits until every member has ended, so that
  // the next test finds the ports free.
  ~ChildProcess() {
    kill(-pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (liveMembersOf(pid) > 0 && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  pid_t id() const { return pid; }

private:
  pid_t pid;
};

// The file server of `directory` on the file port, in a child process.
class FileServerProcess {
public:
  explicit FileServerProcess(std::string const& directory)
      : process([directory] {
          if (chdir(directory.c_str()) != 0) _exit(98);
          FileServerSocket server(fileServerPort);
        }) {
    ready = acceptsConnections(fileServerPort);
  }
  pid_t id() const { return process.id(); }
  bool ready;

private:
  ChildProcess process;
};

// A file server that says what the test wants: `listing` as its listing,
// then `answer(request)` as the raw bytes sent back for the first request,
// after which it closes the connection, or, `thenSilent`, keeps it open and
// says nothing more until the client closes it.
class ScriptedServerProcess {
public:
  ScriptedServerProcess(std::string const& listing, std::function<std::string(std::string const&)> const& answer,
                        bool thenSilent = false)
      : process([listing, answer, thenSilent] {
          ServerSocket listener(fileServerPort);
          while (true) {
            Socket connection = listener.blockingAccept();
            try {
              connection.send(listing);
              std::string reply = answer(connection.blockingReceive());
              std::size_t done = 0;
              while (done < reply.size()) done += connection.sendWithoutWaiting(reply.data() + done, reply.size() - done);
              if (thenSilent) connection.hasAMessage(3600);
            } catch (NetworkErrorException const&) {
            }
          }
        }) {
    ready = acceptsConnections(fileServerPort);
  }
  bool ready;

private:
  ChildProcess process;
};

// Runs the test body with `directory` as the working directory.
class InDirectory {
public:
  explicit InDirectory(std::string const& directory) : previous(getCurrentWorkingDirectory()) {
    if (chdir(directory.c_str()) != 0) throw std::runtime_error("chdir failed");
  }
  ~InDirectory() {
    if (chdir(previous.c_str()) != 0) std::abort();
  }

private:
  std::string previous;
};

}  // namespace files
