/*
 * Bounds the calling process in three separate steps that share no state. The first lowers its
 * resource limits, the second builds a Landlock ruleset from the version the kernel reports and
 * enters it, and the third assembles a seccomp program in memory and hands it to the kernel. The
 * last two give a false result and a text in `problem` when the kernel turns them down, and both
 * set no-new-privileges first, without which an unprivileged process may enter neither.
 */
#include "ProcessSandbox.h"

#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>

namespace {

// With `soft` equal to `hard`, as all callers pass them, an unprivileged process cannot raise the
// limit again.
void limit(int resource, rlim_t soft, rlim_t hard) {
  rlimit value{soft, hard};
  setrlimit(resource, &value);
}

// --- Landlock ---------------------------------------------------------------
// The kernel's interface, as its version (its "ABI") grows: this system's
// headers may be older than the kernel it runs on.

constexpr unsigned createRulesetVersion = 1U << 0;
constexpr int rulePathBeneath = 1;

constexpr std::uint64_t fsExecute = 1ULL << 0, fsWriteFile = 1ULL << 1, fsReadFile = 1ULL << 2,
                        fsReadDir = 1ULL << 3, fsRemoveDir = 1ULL << 4, fsRemoveFile = 1ULL << 5,
                        fsMakeChar = 1ULL << 6, fsMakeDir = 1ULL << 7, fsMakeReg = 1ULL << 8,
                        fsMakeSock = 1ULL << 9, fsMakeFifo = 1ULL << 10, fsMakeBlock = 1ULL << 11,
                        fsMakeSym = 1ULL << 12, fsRefer = 1ULL << 13, fsTruncate = 1ULL << 14,
                        fsIoctlDev = 1ULL << 15;
constexpr std::uint64_t netBindTCP = 1ULL << 0, netConnectTCP = 1ULL << 1;
constexpr std::uint64_t scopeAbstractUnixSocket = 1ULL << 0, scopeSignal = 1ULL << 1;

// The kernel reads this by layout, and later versions only append fields, so the order must stay:
// confineFiles passes a shorter size to an older kernel.
struct RulesetAttributes {
  std::uint64_t handledAccessFs;
  std::uint64_t handledAccessNet;  // version 4
  std::uint64_t scoped;            // version 6
};

// Packed to 12 bytes (8 + 4), the kernel's own layout, with no padding at the end.
struct __attribute__((packed)) PathBeneathAttributes {
  std::uint64_t allowedAccess;
  std::int32_t parentDescriptor;
};

// The rights the ruleset handles, which means denies unless a rule grants them. A kernel refuses a
// ruleset that names a right it does not know, so each later right waits for its version: version
// 3 gets fsRefer and fsTruncate but not fsIoctlDev.
std::uint64_t fileAccessOfVersion(long version) {
  std::uint64_t access = fsExecute | fsWriteFile | fsReadFile | fsReadDir | fsRemoveDir | fsRemoveFile |
                         fsMakeChar | fsMakeDir | fsMakeReg | fsMakeSock | fsMakeFifo | fsMakeBlock | fsMakeSym;
  if (version >= 2) access |= fsRefer;
  if (version >= 3) access |= fsTruncate;
  if (version >= 5) access |= fsIoctlDev;
  return access;
}

bool allowBeneath(int ruleset, std::string const& directory, std::uint64_t access, std::string& problem) {
  // O_PATH gives a descriptor that only names the place. The rule keeps its own hold on the
  // directory, so the descriptor can be closed below.
  int const parent = open(directory.c_str(), O_PATH | O_CLOEXEC);
  if (parent < 0) {
    problem = "cannot open " + directory + ": " + std::strerror(errno);
    return false;
  }
  PathBeneathAttributes rule{access, parent};
  bool const added = syscall(SYS_landlock_add_rule, ruleset, rulePathBeneath, &rule, 0) == 0;
  // Read before close(), which may change errno.
  if (!added) problem = "cannot allow " + directory + ": " + std::strerror(errno);
  close(parent);
  return added;
}

// --- seccomp ----------------------------------------------------------------

#if defined(__x86_64__)
constexpr std::uint32_t auditArchitecture = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr std::uint32_t auditArchitecture = AUDIT_ARCH_AARCH64;
#endif

constexpr std::uint32_t allow = SECCOMP_RET_ALLOW;
constexpr std::uint32_t refuse = SECCOMP_RET_ERRNO | EPERM;
// ENOSYS makes a caller believe the kernel lacks the call, so it can fall back to an older one
// that the filter is able to judge.
constexpr std::uint32_t unknown = SECCOMP_RET_ERRNO | ENOSYS;

// The low word of an argument (these processors are little-endian).
constexpr std::uint32_t argumentAt(int k) { return std::uint32_t(offsetof(seccomp_data, args) + 8 * k); }

// Jump distances count the instructions skipped after the jump. Each call block either answers or
// is skipped whole, so the call number is still loaded when the next block starts, even though a
// block may load an argument over it.
class FilterProgram {
public:
  void load(std::uint32_t offset) { add(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offset)); }
  void answer(std::uint32_t value) { add(BPF_STMT(BPF_RET | BPF_K, value)); }
  // With the call number loaded: the call `number` gets `answer`.
  void callAnswers(long number, std::uint32_t value) {
    add(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, std::uint32_t(number), 0, 1));
    answer(value);
  }
  // With the call number loaded: the call `number` is allowed when its
  // argument `k` is one of `values`, refused otherwise.
  void callAllowedFor(long number, int k, std::vector<std::uint32_t> const& values) {
    // The skip covers the load, a compare and an answer for each value, and the last refusal: two
    // values give 2 + 2 * 2 = 6. It must fit in 8 bits, so at most 126 values.
    add(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, std::uint32_t(number), 0, std::uint8_t(2 + 2 * values.size())));
    load(argumentAt(k));
    for (std::uint32_t value : values) {
      add(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, value, 0, 1));
      answer(allow);
    }
    answer(refuse);
  }
  // The same, allowed when argument `k` has one of `bits` (`allowWhenSet`)
  // or none of them.
  void callAllowedForBits(long number, int k, std::uint32_t bits, bool allowWhenSet) {
    // Skips the load, the bit test and both answers.
    add(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, std::uint32_t(number), 0, 4));
    load(argumentAt(k));
    add(BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, bits, 0, 1));
    answer(allowWhenSet ? allow : refuse);
    answer(allowWhenSet ? refuse : allow);
  }

  std::vector<sock_filter> instructions;

private:
  void add(sock_filter instruction) { instructions.push_back(instruction); }
};

// Calls refused whatever their arguments.
const long refusedCalls[] = {
    SYS_execve, SYS_execveat,
#ifdef SYS_fork
    SYS_fork,
#endif
#ifdef SYS_vfork
    SYS_vfork,
#endif
    SYS_socket, SYS_socketpair, SYS_connect, SYS_bind, SYS_listen, SYS_accept, SYS_accept4,
    SYS_ptrace, SYS_process_vm_readv, SYS_process_vm_writev, SYS_pidfd_open, SYS_pidfd_send_signal,
    SYS_pidfd_getfd, SYS_tkill, SYS_rt_sigqueueinfo, SYS_rt_tgsigqueueinfo, SYS_mount, SYS_umount2,
    SYS_pivot_root, SYS_chroot, SYS_unshare, SYS_setns, SYS_keyctl, SYS_add_key, SYS_request_key, SYS_bpf,
    SYS_perf_event_open, SYS_userfaultfd, SYS_io_uring_setup, SYS_io_uring_enter, SYS_io_uring_register,
    SYS_open_by_handle_at, SYS_name_to_handle_at, SYS_personality,
#ifdef SYS_creat
    SYS_creat,
#endif
};

// O_RDONLY has no bit of its own, so a plain read matches none of these. O_CREAT and O_TRUNC count
// because they change files even when opened for reading.
constexpr std::uint32_t writingFlags = O_WRONLY | O_RDWR | O_CREAT | O_TRUNC | O_APPEND;

// The architecture is checked first, since call numbers mean different calls on different
// processors. After that the first matching block decides, and a number that matches none reaches
// the final allow.
FilterProgram filterFor(std::uint32_t self) {
  FilterProgram program;
  program.load(offsetof(seccomp_data, arch));
  program.instructions.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, auditArchitecture, 1, 0));
  program.answer(SECCOMP_RET_KILL_PROCESS);
  program.load(offsetof(seccomp_data, nr));
#ifdef __x86_64__
  // The calls of the x32 interface.
  program.instructions.push_back(BPF_JUMP(BPF_JMP | BPF_JGE | BPF_K, 0x40000000, 0, 1));
  program.answer(refuse);
#endif
  for (long call : refusedCalls) program.callAnswers(call, refuse);
  // glibc makes its threads with clone when clone3 is unknown.
  program.callAnswers(SYS_clone3, unknown);
  // openat2 keeps its flags in a structure in memory, which a filter cannot read.
  program.callAnswers(SYS_openat2, unknown);
  program.callAllowedForBits(SYS_clone, 0, CLONE_THREAD, true);
  program.callAllowedFor(SYS_kill, 0, {self, 0});
  // raise() and abort() signal through tgkill with the process's own pid, so they still work.
  program.callAllowedFor(SYS_tgkill, 0, {self});
  program.callAllowedForBits(SYS_openat, 2, writingFlags, false);
#ifdef SYS_open
  program.callAllowedForBits(SYS_open, 1, writingFlags, false);
#endif
  program.answer(allow);
  return program;
}

}  // namespace

bool limitProcessResources(std::int64_t addressSpaceBytes, int cpuSeconds, std::int64_t largestFile) {
  pid_t const parent = getppid();
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  // A parent that ended between the two reads would never trigger the death signal; the changed
  // parent pid shows it.
  if (getppid() != parent) return false;
  limit(RLIMIT_AS, rlim_t(addressSpaceBytes), rlim_t(addressSpaceBytes));
  // SIGKILL when the time is up: the collector takes SIGXCPU for its own.
  limit(RLIMIT_CPU, rlim_t(cpuSeconds), rlim_t(cpuSeconds));
  limit(RLIMIT_CORE, 0, 0);
  limit(RLIMIT_FSIZE, rlim_t(largestFile), rlim_t(largestFile));
  limit(RLIMIT_NOFILE, 64, 64);
  return true;
}

bool confineFiles(FileConfinement const& confinement, std::string& problem) {
  long const version = syscall(SYS_landlock_create_ruleset, nullptr, 0, createRulesetVersion);
  if (version < 1) {
    problem = std::string("this kernel offers no Landlock: ") + std::strerror(errno);
    return false;
  }
  RulesetAttributes attributes{fileAccessOfVersion(version), netBindTCP | netConnectTCP,
                               scopeAbstractUnixSocket | scopeSignal};
  // An older kernel refuses a longer structure with bits set in fields it does not know. Version 3
  // gets 8 bytes, version 4 gets 16 and version 6 gets 24.
  std::size_t const size = version >= 6 ? sizeof attributes
                           : version >= 4 ? offsetof(RulesetAttributes, scoped)
                                          : offsetof(RulesetAttributes, handledAccessNet);
  int const ruleset = int(syscall(SYS_landlock_create_ruleset, &attributes, size, 0));
  if (ruleset < 0) {
    problem = std::string("cannot make a Landlock ruleset: ") + std::strerror(errno);
    return false;
  }
  // A rule may grant only rights that the ruleset handles, hence the mask. Writing, executing and
  // TCP are handled but granted by no rule, so they are denied everywhere.
  std::uint64_t const handled = attributes.handledAccessFs;
  bool allowed = true;
  // After the first failure no further directory is tried, so `problem` keeps the first reason.
  for (std::string const& directory : confinement.workDirectories)
    allowed = allowed && allowBeneath(ruleset, directory, (fsReadFile | fsReadDir | fsRemoveFile | fsRemoveDir) & handled, problem);
  for (std::string const& directory : confinement.readableDirectories)
    allowed = allowed && allowBeneath(ruleset, directory, (fsReadFile | fsReadDir) & handled, problem);
  bool confined = false;
  if (allowed) {
    prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0);
    // Binds the calling thread and whatever it creates afterwards. Descriptors opened earlier keep
    // their access.
    confined = syscall(SYS_landlock_restrict_self, ruleset, 0) == 0;
    if (!confined) problem = std::string("cannot enter the Landlock ruleset: ") + std::strerror(errno);
  }
  close(ruleset);
  return confined;
}

bool forbidProcessesAndNetwork(std::string& problem) {
#if defined(__x86_64__) || defined(__aarch64__)
  // The pid is built into the filter, so this must run in the process to be confined, after any
  // fork.
  FilterProgram program = filterFor(std::uint32_t(getpid()));
  // Points into `program`, which must live until the kernel has copied the filter.
  sock_fprog filter{static_cast<unsigned short>(program.instructions.size()), program.instructions.data()};
  prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0);
  // Every thread of the process, not only this one.
  if (syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, SECCOMP_FILTER_FLAG_TSYNC, &filter) != 0) {
    problem = std::string("cannot install the system call filter: ") + std::strerror(errno);
    return false;
  }
  return true;
#else
  // Call numbers and the architecture check are tied to the processor, so elsewhere the step fails
  // instead of passing without a filter.
  problem = "no system call filter for this processor";
  return false;
#endif
}
