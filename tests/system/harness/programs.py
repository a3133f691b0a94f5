"""Starting the project's built programs from system tests.

    from programs import find_program, run, start, temporary_directory

    result = run("markupreader", ["world.xml"])      # waits, with a timeout
    result.status, result.stdout, result.stderr       # int, bytes, bytes

    with temporary_directory() as directory, \\
         start("worldhost", [archive], cwd=directory) as host:
        ...                                            # host runs meanwhile
    # leaving the block ends host's whole process group

Programs are found by name under $ORVANE_BINARY_DIR, the build tree that
CTest names. Every process started here gets a process group of its own, so
ending it also ends the children it forked (a file server, say), and nothing
else.
"""

import collections
import os
import signal
import subprocess
import tempfile
import threading
import time

DEFAULT_TIMEOUT = 60

Result = collections.namedtuple("Result", "status stdout stderr")

_found = {}


def binary_dir():
    """The build tree; tests cannot run without it."""
    directory = os.environ.get("ORVANE_BINARY_DIR")
    if not directory:
        raise RuntimeError("ORVANE_BINARY_DIR is not set")
    return directory


def source_dir():
    """The source tree (fixtures, shared data)."""
    directory = os.environ.get("ORVANE_SOURCE_DIR")
    if not directory:
        raise RuntimeError("ORVANE_SOURCE_DIR is not set")
    return directory


def find_program(name):
    """Path of the built executable called `name` under the build tree.

    A name that holds a slash is taken as a path already."""
    if "/" in name:
        return name
    if name not in _found:
        matches = []
        for directory, subdirectories, files in os.walk(binary_dir()):
            subdirectories[:] = [d for d in subdirectories if not d.startswith(".")
                                 and d != "CMakeFiles"]
            if name in files:
                path = os.path.join(directory, name)
                if os.access(path, os.X_OK):
                    matches.append(path)
        if not matches:
            raise FileNotFoundError(f"no program {name!r} under {binary_dir()}")
        # The shallowest match: utilities/markupwriter before a copy deeper down.
        matches.sort(key=lambda path: (path.count("/"), path))
        _found[name] = matches[0]
    return _found[name]


def _standard_input(stdin):
    """(argument for Popen, bytes to send) for bytes, str, None or a file."""
    if stdin is None:
        return subprocess.DEVNULL, None
    if isinstance(stdin, str):
        stdin = stdin.encode()
    if isinstance(stdin, (bytes, bytearray)):
        return subprocess.PIPE, bytes(stdin)
    return stdin, None


def run(program, args=(), stdin=None, timeout=DEFAULT_TIMEOUT, cwd=None, env=None,
        stdout=subprocess.PIPE):
    """Runs the program to its end and returns its Result.

    `stdin` is bytes or str to send, None for the null device, or an open
    file. `stdout` may be an open file to write to instead of capturing (the
    Result's stdout is then empty). A program still running after `timeout`
    seconds is killed with its process group and the test fails with
    subprocess.TimeoutExpired."""
    stdin_argument, data = _standard_input(stdin)
    with subprocess.Popen([find_program(program), *map(str, args)], stdin=stdin_argument,
                          stdout=stdout, stderr=subprocess.PIPE, cwd=cwd, env=env,
                          start_new_session=True) as process:
        try:
            out, err = process.communicate(data, timeout=timeout)
        except subprocess.TimeoutExpired:
            _kill_group(process)
            process.communicate()
            raise
    return Result(process.returncode, out or b"", err)


class RunningProgram:
    """A program started by `start`; its output goes to files, so a program
    that writes a lot never blocks on a full pipe."""

    def __init__(self, program, args, cwd, env, stdin):
        self._output = tempfile.TemporaryFile()
        self._errors = tempfile.TemporaryFile()
        stdin_argument, data = _standard_input(stdin)
        self.process = subprocess.Popen([find_program(program), *map(str, args)],
                                        stdin=stdin_argument, stdout=self._output,
                                        stderr=self._errors, cwd=cwd, env=env,
                                        start_new_session=True)
        if data is not None:
            self.process.stdin.write(data)
            self.process.stdin.close()

    @property
    def pid(self):
        return self.process.pid

    def running(self):
        return self.process.poll() is None

    def wait(self, timeout=DEFAULT_TIMEOUT):
        """Waits for the program's own end; returns its status."""
        return self.process.wait(timeout)

    def stdout(self):
        """Everything written on standard output so far."""
        return _contents(self._output)

    def stderr(self):
        """Everything written on standard error so far."""
        return _contents(self._errors)

    def stop(self, grace=5):
        """Ends the program's process group: SIGTERM, then SIGKILL after
        `grace` seconds. Returns the program's status (negative: the signal).
        Safe to call more than once."""
        deadline = time.monotonic() + grace
        if self.process.poll() is None:
            _signal_group(self.process, signal.SIGTERM)
            try:
                self.process.wait(grace)
            except subprocess.TimeoutExpired:
                _kill_group(self.process)
                self.process.wait()
        # Children that outlive the leader are still in its group: they get
        # the rest of the grace period to finish their own clean-up.
        while _group_exists(self.process) and time.monotonic() < deadline:
            time.sleep(0.02)
        _kill_group(self.process)
        return self.process.returncode

    def __enter__(self):
        return self

    def __exit__(self, *exception):
        self.stop()
        self._output.close()
        self._errors.close()


def start(program, args=(), cwd=None, env=None, stdin=None):
    """Starts a long-running program in its own process group and returns a
    RunningProgram; use it in a `with` block, or call stop(). `stdin` as in
    run(); bytes are written at once, so keep them within a pipe's buffer."""
    return RunningProgram(program, args, cwd, env, stdin)


def resident_kilobytes(pid):
    """The resident memory of a process in kilobytes; 0 once it has ended."""
    return _memory_status(pid, "VmRSS:")


def children(pid):
    """The pids whose parent is `pid`."""
    found = []
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open("/proc/%s/stat" % entry) as f:
                    # The parent follows the name, which may hold spaces.
                    if int(f.read().rsplit(")", 1)[1].split()[1]) == pid:
                        found.append(int(entry))
            except (FileNotFoundError, ProcessLookupError, IndexError, ValueError):
                pass
    return found


def descendants(pid):
    found = []
    for child in children(pid):
        found += [child] + descendants(child)
    return found


class PeakMemory:
    """Watches the processes below `pid` (not `pid` itself) while the block
    runs: `largest_kb` is the most resident memory any one of them reached,
    as its high-water mark says."""

    def __init__(self, pid, every=0.05):
        self.pid, self.every = pid, every
        self.largest_kb = 0
        self._done = threading.Event()

    def _watch(self):
        while not self._done.is_set():
            for child in descendants(self.pid):
                self.largest_kb = max(self.largest_kb, peak_resident_kilobytes(child))
            self._done.wait(self.every)

    def __enter__(self):
        self._thread = threading.Thread(target=self._watch, daemon=True)
        self._thread.start()
        return self

    def __exit__(self, *exception):
        self._done.set()
        self._thread.join()


def peak_resident_kilobytes(pid):
    """The most resident memory the process has had, in kilobytes; 0 once it
    has ended."""
    return _memory_status(pid, "VmHWM:")


def _memory_status(pid, field):
    try:
        with open("/proc/%d/status" % pid) as f:
            for line in f:
                if line.startswith(field):
                    return int(line.split()[1])
    except (FileNotFoundError, ProcessLookupError):
        pass
    return 0


def temporary_directory():
    """A context manager giving a fresh directory, removed afterwards."""
    return tempfile.TemporaryDirectory(prefix="orvane-test-")


def _contents(file):
    # pread leaves the file offset alone: the program shares it and goes on
    # writing there.
    descriptor = file.fileno()
    return os.pread(descriptor, os.fstat(descriptor).st_size, 0)


def _signal_group(process, signal_number):
    try:
        os.killpg(process.pid, signal_number)
    except ProcessLookupError:
        pass


def _group_exists(process):
    try:
        os.killpg(process.pid, 0)
        return True
    except ProcessLookupError:
        return False


def _kill_group(process):
    _signal_group(process, signal.SIGKILL)
