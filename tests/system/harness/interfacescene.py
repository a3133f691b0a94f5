"""The picture-test scene (scene.py) with what the viewer's interface tests
need besides: more files on the fake world host (images, fonts), the
example world's game name, so that the shared key bindings apply, and a
shared settings file of the test's own, bound over the installed one in
the viewer's mount namespace.

    with InterfaceScene(files={"green.png": png.solid_png(4, 4, (0, 255, 0, 255))}) as scene:
        scene.host.send('(add-icon-back "a" "green.png" 0 "boost" #f 1 1 0)')
"""

import os
import re
import tempfile
import time

from scene import Scene

GAME = ("sample-world", "The sample world")


def shared_data_directory():
    """The shared data directory that the viewer under test was built with."""
    binary = os.environ.get("ORVANE_BINARY_DIR", "")
    with open(os.path.join(binary, "common", "BuildConfiguration.h")) as f:
        return re.search(r'ORVANE_SHARED_DATA_DIRECTORY "([^"]*)"', f.read()).group(1)


class InterfaceScene(Scene):
    def __init__(self, settings=None, game=GAME, **options):
        self.settings_directory = None
        if settings is not None:
            self.settings_directory = tempfile.TemporaryDirectory(prefix="orvane-settings-")
            path = os.path.join(self.settings_directory.name, "default-client-settings.xml")
            with open(path, "w") as f:
                f.write(settings)
            os.chmod(self.settings_directory.name, 0o755)
            target = os.path.join(shared_data_directory(), "default-client-settings.xml")
            options["prepare"] = "mount --bind '%s' '%s'\n" % (path, target) + options.get("prepare", "")
        super().__init__(game=game, **options)

    def __exit__(self, *exception):
        super().__exit__(*exception)
        if self.settings_directory is not None:
            self.settings_directory.cleanup()

    def wait_until(self, test, what, timeout=30):
        """Waits until `test(screen)` holds."""
        return self.display.wait_for_screen(test, timeout=timeout, what=what)

    def settle(self, seconds=0.3):
        time.sleep(seconds)
