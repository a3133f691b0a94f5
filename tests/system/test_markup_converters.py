"""markupwriter and markupreader, started as processes."""

import os
import unittest

from programs import run, temporary_directory

DECLARATION = b'<?xml version="1.0"?>\n'
SYNTAX_LINES = b"1: syntax error near '%s'\nYYMAXDEPTH is 13000\n"

SETTINGS_TREE = b'(settings ((version "2")) (graphics ((width "640") (title "a<b>&\\"c\'"))) "fast" 12)'
SETTINGS_XML = (DECLARATION +
                b'<settings version="2" >\n'
                b'  <graphics width="640" title="a&lt;b&gt;&amp;&quot;c&apos;" />\n'
                b'  fast\n'
                b'  12 </settings>\n')


def progress_line(tree, directory):
    return (b"About to dump " + tree + b" to an XML file without appending, from the directory \"" +
            os.fsencode(os.path.realpath(directory)) + b"\".\n")


def nested(levels):
    """`levels` empty-bodied elements, each inside the one before."""
    return b"<a>" * levels + b"</a>" * levels


class Directory(unittest.TestCase):
    def setUp(self):
        directory = temporary_directory()
        self.directory = directory.__enter__()
        self.addCleanup(directory.__exit__, None, None, None)

    def file(self, name, content):
        path = os.path.join(self.directory, name)
        with open(path, "wb") as f:
            f.write(content)
        return path


class MarkupWriter(Directory):
    def test_converts_standard_input(self):
        result = run("markupwriter", stdin=SETTINGS_TREE, cwd=self.directory)
        self.assertEqual(result, (0, SETTINGS_XML, progress_line(SETTINGS_TREE, self.directory)))

    def test_converts_the_first_datum_of_a_file(self):
        path = self.file("tree.scm", SETTINGS_TREE + b"\n(more) stuff )))")
        result = run("markupwriter", [path], cwd=self.directory)
        self.assertEqual(result, (0, SETTINGS_XML, progress_line(SETTINGS_TREE, self.directory)))

    def test_failures(self):
        directory = self.directory
        cases = [
            ("two arguments", ["a", "b"], b"", b"Only one (optional) argument is allowed.\n"),
            ("missing file", [os.path.join(directory, "missing")], b"",
             b"Couldn't open input file.\n"),
            ("unreadable input", [directory], b"", b"Error in reading.\n"),
            ("unbalanced parenthesis", [], b"(a ((x \"1\"))", b"Unidentified fatal error.\n"),
            ("no datum", [], b"  ", b"Unidentified fatal error.\n"),
        ]
        for what, args, stdin, stderr in cases:
            with self.subTest(what):
                self.assertEqual(run("markupwriter", args, stdin=stdin, cwd=directory),
                                 (1, b"", stderr))

    def test_refuses_what_it_cannot_write_before_writing(self):
        for tree in [b"(a () 2147483648)", b"(a () -2147483649)", b"(a () 1/3)",
                     b'(a ((x 1)) "t")', b"(a () (b () #t))", b"symbol", b'(1 ())']:
            with self.subTest(tree=tree):
                result = run("markupwriter", stdin=tree, cwd=self.directory)
                self.assertEqual(result, (1, b"", progress_line(tree, self.directory) +
                                          b"Unidentified fatal error.\n"))

    def test_appended_output_keeps_what_was_there(self):
        path = self.file("out.xml", b"kept\n")
        with open(path, "ab") as out:
            result = run("markupwriter", stdin=b"(a ())", stdout=out)
        self.assertEqual(result.status, 0)
        with open(path, "rb") as f:
            self.assertEqual(f.read(), b"kept\n" + DECLARATION + b"<a />\n")

    def test_full_output_is_a_failure(self):
        with open("/dev/full", "wb") as full:
            result = run("markupwriter", stdin=b"(a ())", stdout=full, cwd=self.directory)
        self.assertEqual(result.status, 1)
        self.assertTrue(result.stderr.endswith(b"Unidentified fatal error.\n"), result.stderr)


class MarkupReader(Directory):
    def test_xml_file(self):
        path = self.file("settings.xml", SETTINGS_XML)
        self.assertEqual(run("markupreader", [path]),
                         (0, b'(settings\n  ((version "2"))\n'
                             b'  (graphics ((width "640") (title "a<b>&\\"c\'")))\n'
                             b'  "fast"\n  12)\n', b""))

    def test_small_trees(self):
        cases = [
            (b"<a/>", b"(a ())\n"),
            (b"<a x='1' y=\"2\"/>", b'(a ((x "1") (y "2")))\n'),
            (b'<a>hello 12 "q s"</a>', b'(a () "hello" 12 "\\"q s\\"")\n'),
            (b"<a>-12 1.5 x &amp;lt; y</a>", b'(a () "-12" 1 ".5" "x" "<" "y")\n'),
            (b"<?xml version='1.0'?>\n<!-- c --><a><!-- d --></a>\n<!-- e -->", b"(a ())\n"),
        ]
        for xml, tree in cases:
            with self.subTest(xml=xml):
                self.assertEqual(run("markupreader", stdin=xml), (0, tree, b""))

    def test_s_expression_file_after_the_syntax_lines(self):
        path = self.file("tree.scm", b'(a ((x "1")) "t" 5)')
        self.assertEqual(run("markupreader", [path]),
                         (0, b'(a ((x "1")) "t" 5)\n', SYNTAX_LINES % b"(a"))

    def test_s_expression_through_a_pipe(self):
        self.assertEqual(run("markupreader", stdin=b'(a ((x "1")) "t" 5)'),
                         (0, b'(a ((x "1")) "t" 5)\n', SYNTAX_LINES % b"(a"))

    def test_redirected_file_is_read_from_where_standard_input_stands(self):
        path = self.file("two.xml", b"<skipped/>\n<a/>")
        with open(path, "rb", buffering=0) as stdin:
            stdin.read(11)
            self.assertEqual(run("markupreader", stdin=stdin), (0, b"(a ())\n", b""))

    def test_failures(self):
        missing = os.path.join(self.directory, "missing.xml")
        neither = self.file("neither", b"\n)(")
        unmatched = self.file("unmatched.xml", b"<a></b>")
        cases = [
            ("two arguments", ["a", "b"],
             b"Only one (optional) argument is allowed.\n"),
            ("missing file", [missing],
             b"parseRealXMLFile(): could not open " + os.fsencode(missing) +
             b" for reading\nError while reading input.\n"),
            ("unreadable file", [self.directory], b"Error in reading.\nError while reading input.\n"),
            ("neither form", [neither], b"2: syntax error near ')('\nYYMAXDEPTH is 13000\nParse error.\n"),
            ("unmatched tags", [unmatched], b"Unidentified fatal error.\n"),
            ("unclosed quote", [self.file("quote.xml", b'"open')], b"Parse error.\n"),
        ]
        for what, args, stderr in cases:
            with self.subTest(what):
                self.assertEqual(run("markupreader", args), (1, b"", stderr))

    def test_full_output_is_a_failure(self):
        with open("/dev/full", "wb") as full:
            result = run("markupreader", stdin=b"<a/>", stdout=full)
        self.assertEqual(result, (1, b"", b"Unidentified fatal error.\n"))

    def test_nesting_at_the_stack_limit(self):
        result = run("markupreader", stdin=nested(3249))
        self.assertEqual((result.status, result.stderr), (0, b""))
        self.assertEqual(result.stdout.count(b"(a ()"), 3249)

    def test_nesting_past_the_stack_limit(self):
        # The XML attempt overflows; the text then reads as Scheme: its first
        # datum is the symbol that the tags run together make.
        text = nested(3250)
        result = run("markupreader", stdin=text)
        self.assertEqual(result, (0, text + b"\n",
                                  b"1: parser stack overflow near '>'\nYYMAXDEPTH is 13000\n"))


class RoundTrip(Directory):
    def test_writer_then_reader_gives_the_tree_back(self):
        for tree in [SETTINGS_TREE,
                     b'(world ((name "w") (password "a&b")) (type ((name "t")) 3 (empty ())) "x")',
                     b"(a () " * 900 + b"(b ())" + b")" * 900]:
            with self.subTest(tree=tree[:40]):
                xml = run("markupwriter", stdin=tree, cwd=self.directory)
                self.assertEqual(xml.status, 0)
                back = run("markupreader", stdin=xml.stdout)
                self.assertEqual(back.status, 0, back.stderr)
                self.assertEqual(back.stderr, b"")
                direct = run("markupreader", stdin=tree)
                self.assertEqual(back.stdout, direct.stdout)


if __name__ == "__main__":
    unittest.main()
