"""The world host's command line and the loading of data.xml: every way in
which a world cannot start ends the program before it serves anything, with
one line on standard error and status 1."""

import os
import socket
import unittest

import archives
import programs
import worlds
from hosting import WorldHost, fetch_listing_and_file, port_is_open

ONE_ROLE = [worlds.plain_role()]
BOX = worlds.Type("box", size=(1, 2, 1))


def run_worldhost(args, timeout=60):
    result = programs.run("worldhost", args, timeout=timeout)
    return result.status, result.stdout.decode(), result.stderr.decode()


class CommandLineTest(unittest.TestCase):
    def test_wrong_argument_counts(self):
        for args in ([], ["a", "b"], ["a", "b", "c"]):
            with self.subTest(args=args):
                status, out, err = run_worldhost(args)
                self.assertEqual(status, 1)
                self.assertEqual(out, "")
                # Only the start-up lines of the interpreter's units come first.
                self.assertTrue(err.endswith("\nThere must be one and only one argument, the data file.\n"), err)
                self.assertNotIn("FATAL", err)

    def test_banner_on_standard_output(self):
        with programs.temporary_directory() as d:
            worlds.write_world(d, types=[BOX], roles=ONE_ROLE)
            with WorldHost(d) as host:
                with host.viewer() as viewer:
                    viewer.welcome()
                self.assertTrue(host.stdout().startswith("Orvane world host 0.2.1-CVS\n"))
                self.assertNotIn("WorldServer", host.stdout())
                # Output to files is buffered: the split must not print anything twice.
                self.assertEqual(host.stdout().count("Orvane world host"), 1)
                self.assertEqual(host.stderr().count("WorldServer created."), 1)
                self.assertEqual(host.stderr().count("+ A role type has been created"), 1)


class OwnModelsTest(unittest.TestCase):
    def test_a_heavy_model_of_the_worlds_own_loads(self):
        # Seconds of computing, gigabytes of garbage, its own data changed:
        # the operator's own model, loaded whatever it costs.
        heavy = ("(define size '(1 2 1))\n"
                 "(define heights (make-vector 1000 0))\n"
                 "(let loop ((i 0)) (when (< i 12000000) (make-vector 10 i) (loop (+ i 1))))\n"
                 "(let loop ((i 0)) (when (< i 1000) (vector-set! heights i i) (loop (+ i 1))))\n"
                 "(define (draw state ratio) #t)\n")
        with programs.temporary_directory() as d:
            worlds.write_world(d, types=[BOX], roles=ONE_ROLE)
            archives.make_archive(os.path.join(d, "box.ar"), {
                "archive.xml": archives.archive_xml([("scheme", {"model": "model.scm"})]),
                "model.scm": heavy.encode()})
            with WorldHost(d) as host:
                with host.viewer() as viewer:
                    viewer.welcome()
                self.assertNotIn("FATAL", host.stderr())


class DescriptionErrorTest(unittest.TestCase):
    """Each broken description, with the text its one fatal line holds."""

    def check_fatal(self, directory, expected):
        status, out, err = run_worldhost([directory])
        self.assertEqual(status, 1, err)
        self.assertTrue(out.startswith("Orvane world host"), out)
        lines = err.splitlines()
        self.last_error_line = lines[-1]
        self.assertIn(expected, lines[-1], err)
        self.assertLessEqual(len([line for line in lines if "FATAL" in line]), 1, err)
        # Nothing was served: the file server waits for the loaded world.
        self.assertFalse(port_is_open(12346))

    def test_broken_descriptions(self):
        good = dict(types=[BOX], roles=ONE_ROLE, objects=[("box", 5, 0, 5)])
        cases = [
            ("no data.xml", None, {"files": {}}, "data.xml"),
            ("not parsable", '(world-description ((name "x"))', {}, "cannot be parsed"),
            ("missing godPassword",
             worlds.description(**good).replace('godPassword=""', ""), {}, "lacks the attribute godPassword"),
            ("no types element",
             worlds.description(**good).replace("<types>", "<kinds>").replace("</types>", "</kinds>"),
             {}, "world, types or roles"),
            ("world width not a number",
             worlds.description(**good).replace('width="40"', 'width="wide"'), {}, "not a number"),
            ("scale not a number",
             worlds.description(**good).replace('scale="1"', 'scale="big"'), {}, "not a number"),
            ("coordinate not a number",
             worlds.description(**good).replace('x="5"', 'x="left"'), {}, "not a number"),
            ("unknown object type", None,
             {"objects": [("ghost", 5, 0, 5)], "types": [BOX], "roles": ONE_ROLE}, "ghost-type"),
            ("object outside the world box", None,
             {"objects": [("box", 500, 0, 5)], "types": [BOX], "roles": ONE_ROLE},
             "the typeinstance number 1 of the world element (type box) lies outside the world box"),
            ("wrong child of a type",
             worlds.description(**good).replace('<type name="box" modelFile="box.ar" scale="1">',
                                                '<type name="box" modelFile="box.ar" scale="1"><colour/>'),
             {}, "Syntax error in the XML file"),
            ("wrong child of a role",
             worlds.description(**good).replace('<role name="player" prettyName="Player">',
                                                '<role name="player" prettyName="Player"><colour/>'),
             {}, "Error in the XML file"),
            ("unknown command type", None,
             {"types": [BOX], "roles": [worlds.Role("player", commands=[worlds.Command("hop", "sometimes")])]},
             "FATAL: symbolToCommandType(): syntax error in t"),
            ("two roles of one name", None,
             {"types": [BOX], "roles": [worlds.plain_role("twin"), worlds.plain_role("twin")]},
             "FATAL: the role type name twin is not unique"),
            ("slot that does not evaluate", None,
             {"types": [worlds.Type("box", slots={"pick": "(lambda (o) (car"})], "roles": ONE_ROLE},
             "Scheme error"),
            ("initial state property that fails", None,
             {"types": [worlds.Type("box", properties={"weight": "(car 1)"})], "roles": ONE_ROLE,
              "objects": [("box", 5, 0, 5)]}, "Scheme error"),
            ("utility script that fails", None,
             {"types": [BOX], "roles": ONE_ROLE, "utility_script": "(car 5)"}, "Scheme error"),
            ("text among the types",
             worlds.description(**good).replace("<types>", "<types> loose words "), {}, "text where"),
        ]
        for name, raw, settings, expected in cases:
            with self.subTest(name), programs.temporary_directory() as d:
                if name == "no data.xml":
                    os.makedirs(d, exist_ok=True)
                elif raw is not None:
                    worlds.write_world(d, types=[BOX], raw_description=raw)
                else:
                    worlds.write_world(d, **settings)
                self.check_fatal(d, expected)

    def test_load_errors_say_where_they_are(self):
        good = worlds.description(types=[BOX], roles=ONE_ROLE)
        cases = [
            ("unreadable slot", {"types": [worlds.Type("box", slots={"pick": "(lambda (o) (car"})]},
             "FATAL: Scheme error in data.xml, in the type box: ((read-error"),
            ("slot that does not evaluate", {"types": [worlds.Type("box", slots={"pick": "(lambda (o) (if))"})]},
             "FATAL: Scheme error in data.xml, in the type box: ((syntax-error"),
            ("initial state property that fails",
             {"types": [worlds.Type("box", properties={"weight": "(car 1)"})], "objects": [("box", 5, 0, 5)]},
             "FATAL: Scheme error in data.xml, in the initial object 1 of the type box: ((wrong-type-arg"),
            ("unreadable command type",
             {"types": [BOX], "roles": [worlds.Role("player", commands=[worlds.Command("hop", "(")])]},
             "FATAL: Scheme error in data.xml, in the role player: ((read-error"),
            ("utility script that fails",
             {"types": [BOX], "utility_script": "(define x 1)\n\n; the fault:\n(car 5)\n(define y 2)\n"},
             "FATAL: Scheme error in stuff.scm at line 4: ((wrong-type-arg"),
            ("utility script that does not read",
             {"types": [BOX], "utility_script": "(define x 1)\n\n(define (f)\n  (car 5)\n"},
             "FATAL: Scheme error in stuff.scm at line 3: ((read-error"),
            ("XML syntax error", {"raw": good.replace("<types>", "<types>\n =")},
             "FATAL: the world description data.xml cannot be parsed at line %d" %
             (good.splitlines().index("  <types>") + 2)),
            ("unmatched tags", {"raw": good.replace("</types>", "</kinds>")},
             "FATAL: the world description data.xml has unmatched tags at line %d" %
             (good.splitlines().index("  </types>") + 1)),
        ]
        for name, settings, expected in cases:
            with self.subTest(name), programs.temporary_directory() as d:
                if "raw" in settings:
                    worlds.write_world(d, types=[BOX], raw_description=settings["raw"])
                else:
                    worlds.write_world(d, **{"roles": ONE_ROLE, **settings})
                self.check_fatal(d, expected)

    def test_an_initial_object_outside_the_world_box_is_named_beside_the_box(self):
        # The box holds 0 <= x < 40, 0 <= y < 20, 0 <= z < 40.
        inside = ("box", 5, 0, 5)
        cases = [
            ("below the origin", [inside, ("box", -0.5, 0, 5)], "the typeinstance number 2 of the world element "
             "(type box) lies outside the world box: its position (-0.5, 0, 5) is not within "
             "0 <= x < 40, 0 <= y < 20, 0 <= z < 40"),
            ("on the far face", [("box", 5, 0, 40)], "the typeinstance number 1 of the world element (type box) "
             "lies outside the world box: its position (5, 0, 40) is not within 0 <= x < 40, 0 <= y < 20, "
             "0 <= z < 40"),
            ("above, third of three", [inside, inside, ("box", 1, 20.25, 1)], "the typeinstance number 3 of the "
             "world element (type box) lies outside the world box: its position (1, 20.25, 1) is not within "
             "0 <= x < 40, 0 <= y < 20, 0 <= z < 40"),
        ]
        for name, objects, expected in cases:
            with self.subTest(name), programs.temporary_directory() as d:
                worlds.write_world(d, types=[BOX], roles=ONE_ROLE, objects=objects)
                self.check_fatal(d, "FATAL: the world description is unusable: " + expected)

    def test_types_are_loaded_before_the_roles_element_is_looked_up(self):
        # With two faults, the one met first in loading order is the one reported.
        good = dict(types=[BOX], roles=ONE_ROLE)
        no_roles = worlds.description(**good).replace("<roles>", "<parts>").replace("</roles>", "</parts>")
        cases = [
            ("model archive missing", no_roles, ["box.ar"],
             "FATAL: the model archive box.ar of the type box cannot be loaded: could not access the archive file box.ar"),
            ("wrong child of a type",
             no_roles.replace('<type name="box" modelFile="box.ar" scale="1">',
                              '<type name="box" modelFile="box.ar" scale="1"><colour/>'),
             [], "Syntax error in the XML file"),
            ("scale not a number", no_roles.replace('scale="1"', 'scale="big"'), [], "not a number"),
            ("only the roles element missing", no_roles, [], "world, types or roles"),
        ]
        for name, raw, removed, expected in cases:
            with self.subTest(name), programs.temporary_directory() as d:
                worlds.write_world(d, types=[BOX], raw_description=raw)
                for file_name in removed:
                    os.remove(os.path.join(d, file_name))
                self.check_fatal(d, expected)

    def test_missing_model_archive(self):
        with programs.temporary_directory() as d:
            worlds.write_world(d, types=[BOX], roles=ONE_ROLE)
            os.remove(os.path.join(d, "box.ar"))
            self.check_fatal(d, "FATAL: the model archive box.ar of the type box cannot be loaded: ")

    def test_broken_model_archive_is_named(self):
        # A fault inside a type's model archive is reported as that archive's,
        # never as one of data.xml.
        cases = [
            ("not an ar archive", b"no archive here\n", None,
             "FATAL: the model archive box.ar of the type box cannot be loaded: could not access the archive file box.ar"),
            ("no archive.xml", None, {"other.txt": "x"},
             "FATAL: the model archive box.ar of the type box cannot be loaded: could not read the archive.xml of box.ar"),
            ("scheme element without its model", None, {"archive.xml": "<model><scheme/></model>\n"},
             "model archive box.ar lacks a required attribute"),
            ("archive.xml that cannot be parsed", None, {"archive.xml": "<model><scheme model=\n"},
             "box.ar"),
        ]
        for name, raw, members, expected in cases:
            with self.subTest(name), programs.temporary_directory() as d:
                worlds.write_world(d, types=[BOX], roles=ONE_ROLE)
                model = os.path.join(d, "box.ar")
                os.remove(model)
                if raw is not None:
                    with open(model, "wb") as f:
                        f.write(raw)
                else:
                    work = os.path.join(d, "model-work")
                    worlds.write_world(work, raw_description="", files=members)
                    os.remove(os.path.join(work, "data.xml"))
                    worlds.pack(work, model)
                    for member in os.listdir(work):
                        os.remove(os.path.join(work, member))
                    os.rmdir(work)
                self.check_fatal(d, expected)
                self.assertNotIn("data.xml", self.last_error_line)

    def test_broken_archive_world_leaves_nothing_behind(self):
        marker = "broken-world-%d" % os.getpid()
        with programs.temporary_directory() as d:
            source = os.path.join(d, "source")
            worlds.write_world(source, name=marker, types=[BOX], roles=ONE_ROLE, objects=[("ghost", 1, 0, 1)])
            archive = worlds.pack(source, os.path.join(d, "world.ar"))
            before = worlds.members(archive)
            self.check_fatal(archive, "ghost-type")
            self.assertEqual(worlds.members(archive), before)
        for name in os.listdir("/tmp"):
            description = os.path.join("/tmp", name, "data.xml")
            if name.startswith("orvane-temporary-") and os.path.exists(description):
                with open(description) as f:
                    self.assertNotIn(marker, f.read())

    def test_missing_world_archive(self):
        with programs.temporary_directory() as d:
            self.check_fatal(os.path.join(d, "absent.ar"), "cannot open the world")

    def test_world_port_in_use(self):
        with programs.temporary_directory() as d, socket.socket() as blocker:
            worlds.write_world(d, types=[BOX], roles=ONE_ROLE)
            blocker.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
            blocker.bind(("0.0.0.0", 12345))
            blocker.listen()
            self.check_fatal(d, "world port 12345")


class LoadingTest(unittest.TestCase):
    def test_numbers_read_as_scanf_reads_them(self):
        # "2.5m" is 2.5; a long number text is read like a short one.
        long_width = "4." + "0" * 300
        text = worlds.description(types=[BOX], roles=ONE_ROLE, size=(long_width, "20.0m", " 40"))
        with programs.temporary_directory() as d:
            worlds.write_world(d, types=[BOX], raw_description=text)
            with WorldHost(d) as host, host.viewer() as viewer:
                welcome = viewer.welcome()
                self.assertEqual(welcome[5], ["world-size", 4.0, 20.0, 40.0])

    def test_utility_script_written_and_run_after_the_objects(self):
        script = ('(define seen (length (alive-objects)))\n'
                  '(define (report o) (answer (list (quote seen) seen)))\n')
        with programs.temporary_directory() as d:
            worlds.write_world(d, types=[BOX], roles=ONE_ROLE, utility_script=script,
                               objects=[("box", 5, 0, 5), ("box", 7, 0, 7)],
                               world_slots={"connect": "(lambda (w) (report w))"})
            with WorldHost(d) as host, host.viewer() as viewer:
                viewer.welcome()
                # The world object and the two boxes existed when it ran.
                self.assertEqual(viewer.wait_for("seen"), ["seen", 3])
                # Written before the file server started, so it serves it.
                listing, content = fetch_listing_and_file("stuff.scm")
                self.assertIn("stuff.scm", [item[0] for item in listing])
                self.assertEqual(content.decode(), script)
            with open(os.path.join(d, "stuff.scm")) as f:
                self.assertEqual(f.read(), script)
            self.assertIn("The object 2 has type box-type", host.stderr())

    def test_failing_start_abandons_that_event_only(self):
        shaky = worlds.Type("box", slots={"start": "(lambda (o) (car 1))"})
        with programs.temporary_directory() as d:
            worlds.write_world(d, types=[shaky], roles=ONE_ROLE, objects=[("box", 5, 0, 5)])
            with WorldHost(d) as host, host.viewer() as viewer:
                self.assertEqual(viewer.welcome()[7][1], ["create-objects", [1, 3]])

    def test_empty_utility_script_writes_nothing(self):
        with programs.temporary_directory() as d:
            worlds.write_world(d, types=[BOX], roles=ONE_ROLE)
            with WorldHost(d) as host, host.viewer() as viewer:
                listing = viewer.welcome()[0][1]
                self.assertNotIn("stuff.scm", [item[0] for item in listing])
            self.assertFalse(os.path.exists(os.path.join(d, "stuff.scm")))

    def test_world_children_other_than_objects_are_ignored(self):
        text = worlds.description(types=[BOX], roles=ONE_ROLE, objects=[("box", 5, 0, 5)])
        text = text.replace("<typeinstance", "<decoration kind='flowers'/><typeinstance")
        with programs.temporary_directory() as d:
            worlds.write_world(d, types=[BOX], raw_description=text)
            with WorldHost(d) as host, host.viewer() as viewer:
                full_state = viewer.welcome()[7]
                self.assertEqual(full_state[1], ["create-objects", [1, 3]])


if __name__ == "__main__":
    unittest.main()
