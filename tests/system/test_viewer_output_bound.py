"""A world host that stops reading cannot make the viewer queue its output
without bound: past the bound the viewer ends as on a lost connection,
with its line and status 1, its memory bounded all the while."""
# needs: display

import time
import unittest

from fakehost import FakeWorldHost
from programs import resident_kilobytes
from viewing import Display, Viewer

ECHO_TEXT = "x" * (1 << 20)
ECHOES = 400  # far past the bound of the queued output (32 MB)


def resident_megabytes(pid):
    return resident_kilobytes(pid) / 1024


class OutputBoundTest(unittest.TestCase):
    def test_a_host_that_stops_reading_is_a_lost_connection(self):
        with Display() as display, FakeWorldHost() as host, Viewer(display) as viewer:
            host.accept_viewer()
            host.send("(echo started)")
            host.wait_for("(started)")
            at_start = resident_megabytes(viewer.program.pid)
            host.stop_reading()
            most = at_start
            sent = 0
            try:
                # Each echo comes back as a megabyte that the host never reads.
                for sent in range(1, ECHOES + 1):
                    host.send('(echo "%s")' % ECHO_TEXT)
                    if not viewer.program.running():
                        break
                    most = max(most, resident_megabytes(viewer.program.pid))
            except OSError:
                pass  # the viewer has closed its end
            self.assertEqual(viewer.wait(), 1, viewer.stderr()[-2000:])
            self.assertIn("FATAL: the connection to the world host localhost failed", viewer.stderr())
            self.assertLess(sent, ECHOES, "the viewer ended before the host stopped sending")
            self.assertLess(most - at_start, 200, "megabytes the viewer grew by")


if __name__ == "__main__":
    unittest.main()
