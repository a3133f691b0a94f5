#!/usr/bin/env python3
"""Benchmarks of the world host's cycle, run against the real program on
loopback in a network namespace of its own.

    python3 bench/worldhost_cycle.py BUILD_DIRECTORY [--seconds S]

pacing  a world whose one object turns all the time (one update message a
        cycle) with 100 idle viewers connected: the period between the
        update messages that one more viewer receives (target: mean within
        2% of 1/45 s, 99th percentile under 25 ms), and the world host's
        CPU use; then the same viewers on a world where nothing moves
        (target: under 2% of one core).
load    1,000 moving objects and 10 viewers: update messages per second and
        bytes per second that each viewer receives (target: 45 a second),
        and the world host's CPU use.
"""

import argparse
import os
import selectors
import shutil
import socket
import statistics
import struct
import subprocess
import sys
import tempfile
import threading
import time

SOURCE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path[:0] = [os.path.join(SOURCE, "tests", "fixtures"), os.path.join(SOURCE, "tests", "system", "harness")]
import worlds  # noqa: E402
from crowd import write_crowd_world  # noqa: E402

PORT = 12345
SO_TIMESTAMPNS = getattr(socket, "SO_TIMESTAMPNS", 35)
TICKS = os.sysconf("SC_CLK_TCK")


def cpu_seconds(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / TICKS


def children(pid):
    with open("/proc/%d/task/%d/children" % (pid, pid)) as f:
        return [int(p) for p in f.read().split()]


class Host:
    def __init__(self, build, directory):
        program = os.path.join(build, "server", "worldhost")
        self.log = open(os.path.join(directory, "stderr.txt"), "wb")
        self.process = subprocess.Popen([program, directory], stdout=subprocess.DEVNULL, stderr=self.log,
                                        start_new_session=True)
        deadline = time.monotonic() + 30
        log = os.path.join(directory, "stderr.txt")
        while time.monotonic() < deadline:
            try:
                # Past "WorldServer created." the file server's one child is the world host.
                with open(log, "rb") as f:
                    if b"WorldServer created." not in f.read():
                        raise ValueError("not yet")
                self.world_host = min(children(self.process.pid))
                socket.create_connection(("127.0.0.1", PORT), timeout=1).close()
                return
            except (OSError, ValueError):
                time.sleep(0.05)
        raise RuntimeError("worldhost did not start")

    def stop(self):
        os.killpg(self.process.pid, 9)
        self.process.wait()
        self.log.close()


def connect():
    s = socket.create_connection(("127.0.0.1", PORT))
    s.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    return s


def idle_viewers(count, stop_file):
    """In a process of its own: `count` viewers that only read."""
    pid = os.fork()
    if pid:
        return pid
    sockets = [connect() for _ in range(count)]
    selector = selectors.DefaultSelector()
    for s in sockets:
        s.setblocking(False)
        selector.register(s, selectors.EVENT_READ)
    while not os.path.exists(stop_file):
        for key, _ in selector.select(0.2):
            try:
                key.fileobj.recv(1 << 20)
            except BlockingIOError:
                pass
    os._exit(0)


class Receiver(threading.Thread):
    """One viewer that frames what it receives: times of the update
    messages, counts of messages and bytes."""

    def __init__(self):
        super().__init__(daemon=True)
        self.socket = connect()
        self.update_times = []
        self.messages = 0
        self.bytes = 0
        self.running = True
        self.start()

    def run(self):
        # The kernel's receive time of each read, so that the scheduling of
        # this thread does not count (realtime clock, seconds).
        self.socket.setsockopt(socket.SOL_SOCKET, SO_TIMESTAMPNS, 1)
        buffer = b""
        while self.running:
            data, ancillary, _, _ = self.socket.recvmsg(1 << 20, 64)
            if not data:
                return
            now = time.time()
            for level, kind, value in ancillary:
                if level == socket.SOL_SOCKET and kind == SO_TIMESTAMPNS:
                    seconds, nanoseconds = struct.unpack("qq", value[:16])
                    now = seconds + nanoseconds / 1e9
            self.bytes += len(data)
            buffer += data
            while len(buffer) >= 4:
                (length,) = struct.unpack("<I", buffer[:4])
                if len(buffer) < 4 + length:
                    break
                payload, buffer = buffer[4:4 + length], buffer[4 + length:]
                self.messages += 1
                if payload.startswith(b"(update-objects") or payload.startswith(b"(begin (update-objects"):
                    self.update_times.append(now)

    def counts_after(self, start):
        return len([t for t in self.update_times if t >= start])



def measure_cpu(host, seconds):
    before = cpu_seconds(host.world_host)
    time.sleep(seconds)
    return 100.0 * (cpu_seconds(host.world_host) - before) / seconds


def spinner_world(directory, moving):
    spinner = worlds.Type("spinner", size=(1, 1, 1))
    script = "(set-object-angular-velocity! (id->object 1) 1)\n" if moving else ""
    worlds.write_world(directory, types=[spinner], roles=[worlds.plain_role()],
                       objects=[("spinner", 5, 0, 5)], utility_script=script)


def pacing(build, seconds):
    for moving in (True, False):
        directory = tempfile.mkdtemp(prefix="orvane-bench-")
        spinner_world(directory, moving)
        host = Host(build, directory)
        stop_file = os.path.join(directory, "stop")
        crowd = idle_viewers(100, stop_file)
        try:
            receiver = Receiver()
            time.sleep(1.0)
            start = time.time()
            cpu = measure_cpu(host, seconds)
            times = [t for t in receiver.update_times if t >= start]
        finally:
            open(stop_file, "w").close()
            os.waitpid(crowd, 0)
            host.stop()
            shutil.rmtree(directory)
        if moving:
            periods = sorted(b - a for a, b in zip(times, times[1:]))
            mean = statistics.mean(periods)
            p99 = periods[int(0.99 * (len(periods) - 1))]
            print("pacing, 100 idle viewers + 1: %d updates in %.0f s; mean period %.3f ms "
                  "(1/45 s = 22.222 ms, %+.2f%%), median %.3f ms, 99th percentile %.3f ms, max %.3f ms; "
                  "world host CPU %.2f%% of one core"
                  % (len(times), seconds, 1000 * mean, 100 * (mean * 45 - 1), 1000 * statistics.median(periods),
                     1000 * p99, 1000 * periods[-1], cpu))
        else:
            print("idle world, 100 idle viewers + 1: %d update messages; world host CPU %.2f%% of one core"
                  % (len(times), cpu))


def load(build, seconds):
    directory = tempfile.mkdtemp(prefix="orvane-bench-")
    write_crowd_world(directory, (1, 1, 1), 20, roles=[worlds.plain_role()])
    host = Host(build, directory)
    try:
        receivers = [Receiver() for _ in range(10)]
        time.sleep(2.0)
        start = time.time()
        bytes_before = [r.bytes for r in receivers]
        cpu = measure_cpu(host, seconds)
        elapsed = time.time() - start
        rates = [r.counts_after(start) / elapsed for r in receivers]
        throughput = [(r.bytes - b) / elapsed for r, b in zip(receivers, bytes_before)]
    finally:
        host.stop()
        shutil.rmtree(directory)
    print("load, 1000 moving objects, 10 viewers: update messages per second per viewer min %.1f / max %.1f; "
          "bytes per second per viewer %.0f kB/s; world host CPU %.1f%% of one core"
          % (min(rates), max(rates), statistics.mean(throughput) / 1000, cpu))


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("build")
    parser.add_argument("--seconds", type=float, default=10)
    args = parser.parse_args()
    if os.environ.get("ORVANE_BENCH_NAMESPACE") != "1":
        os.environ["ORVANE_BENCH_NAMESPACE"] = "1"
        runner = os.path.join(SOURCE, "tests", "run-in-network-namespace")
        os.execv(runner, [runner, sys.executable, os.path.abspath(__file__), *sys.argv[1:]])
    pacing(os.path.abspath(args.build), args.seconds)
    load(os.path.abspath(args.build), args.seconds)


if __name__ == "__main__":
    main()
