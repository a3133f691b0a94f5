"""Running the world host on a generated world for system tests.

    from hosting import WorldHost
    with WorldHost(world_directory) as host:     # waits for the world port
        with host.viewer() as viewer:
            ...

Each test file runs in a network namespace of its own (see CTest), so the
fixed ports 12345 and 12346 belong to the host that the test starts. The
started process is the world host; its child is the file server, which forks
one process per file connection. Ending a WorldHost ends the whole process
group.
"""

import os
import socket
import struct
import time

import programs
from worldclient import FILE_PORT, WORLD_PORT, WorldClient, read

def port_is_open(port):
    try:
        with socket.create_connection(("127.0.0.1", port), timeout=1):
            return True
    except OSError:
        return False


def holds_within(condition, timeout):
    """True once `condition()` holds, False when `timeout` seconds passed first."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if condition():
            return True
        time.sleep(0.05)
    return False


def wait_until_closed(port, timeout=10):
    """True once nothing listens on the port any more."""
    return holds_within(lambda: not port_is_open(port), timeout)


def live_processes_in_group(group):
    """The pids of the processes of a process group that have not ended
    (zombies waiting for their parent count as ended)."""
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % entry) as f:
                # After the name in parentheses: state, parent, group.
                fields = f.read().rsplit(")", 1)[1].split()
        except OSError:
            continue
        if fields[0] != "Z" and int(fields[2]) == group:
            found.append(int(entry))
    return found


def wait_until_group_ended(group, timeout=10):
    """True once no process of the group runs any more."""
    return holds_within(lambda: not live_processes_in_group(group), timeout)


def children(pid):
    try:
        with open("/proc/%d/task/%d/children" % (pid, pid)) as f:
            return [int(p) for p in f.read().split()]
    except OSError:
        return []


class WorldHost:
    def __init__(self, world, wait=True, env=None, program="worldhost"):
        self.world = world
        self.program_name = program
        self.wait_for_ports = wait
        self.env = env
        self.program = None

    def __enter__(self):
        self.program = programs.start(self.program_name, [self.world], env=self.env)
        if self.wait_for_ports:
            self.wait_until_ready()
        return self

    def __exit__(self, *exception):
        self.program.stop()

    def wait_until_ready(self, timeout=30):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if not self.program.running():
                raise AssertionError("worldhost ended at start:\n" + self.stderr())
            if b"WorldServer created." in self.program.stderr() and self.file_server_pid():
                return
            time.sleep(0.05)
        raise AssertionError("worldhost did not start:\n" + self.stderr())

    def world_host_pid(self):
        return self.program.pid

    def file_server_pid(self):
        """The world host's first child."""
        found = children(self.program.pid)
        return min(found) if found else None

    def viewer(self, **options):
        return WorldClient(WORLD_PORT, **options)

    def stderr(self):
        return self.program.stderr().decode("utf-8", "replace")

    def stdout(self):
        return self.program.stdout().decode("utf-8", "replace")

    def stderr_lines(self):
        return self.stderr().splitlines()


def fetch_listing_and_file(name, timeout=10):
    """Talks to the file server: its listing, then the content of `name`."""
    with socket.create_connection(("127.0.0.1", FILE_PORT), timeout=timeout) as s:
        def frame():
            data = b""
            while len(data) < 4:
                chunk = s.recv(4 - len(data))
                if not chunk:
                    raise ConnectionError("file server closed")
                data += chunk
            (length,) = struct.unpack("<I", data)
            payload = b""
            while len(payload) < length:
                chunk = s.recv(length - len(payload))
                if not chunk:
                    raise ConnectionError("file server closed")
                payload += chunk
            return payload
        listing = read(frame().decode())
        s.sendall(struct.pack("<I", len(name)) + name.encode())
        return listing, frame()
