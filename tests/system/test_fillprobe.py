"""fillprobe run as a process: its exact report and its exit status."""

import unittest

from programs import run

REPORT = "Setting points...done\nRe-reading... done\nTEST PASSED.\n"


class FillprobeTest(unittest.TestCase):
    def check_passing_run(self, result):
        self.assertEqual(result.status, 0, result.stderr)
        self.assertEqual(result.stdout, b"")
        report = result.stderr.decode(errors="replace")
        self.assertTrue(report.endswith(REPORT), report)
        self.assertEqual(report.count("Setting points..."), 1, report)
        self.assertNotIn("FAILED", report)

    def test_a_passing_run_reports_each_phase_and_ends_with_status_0(self):
        self.check_passing_run(run("fillprobe"))

    def test_arguments_and_standard_input_are_ignored(self):
        for arguments, standard_input in [(["one", "two"], None), ([], b"1 2 3\n(set-fill-matrix! 0)\n"),
                                          (["--help"], b"\x00\xff")]:
            with self.subTest(arguments=arguments, standard_input=standard_input):
                self.check_passing_run(run("fillprobe", arguments, stdin=standard_input))


if __name__ == "__main__":
    unittest.main()
