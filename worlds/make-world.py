#!/usr/bin/env python3
"""Builds the example world: generates its models, images and sounds next
to the hand-written data.xml and sample.scm, then packs everything into an
`ar` world archive.

usage: make-world.py SOURCE_DIRECTORY WORK_DIRECTORY ARCHIVE [GOD_PASSWORD]

An empty or absent GOD_PASSWORD leaves god mode off in the built world."""

import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "tools"))
import media  # noqa: E402


def xml_attribute(text):
    return (text.replace("&", "&amp;").replace('"', "&quot;").replace("'", "&apos;")
            .replace("<", "&lt;").replace(">", "&gt;"))


def run_ar(*arguments):
    subprocess.run(["ar", *arguments], check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def model_archive(directory, name, model_text, textures=()):
    """A model archive NAME.ar holding archive.xml, one Scheme model and the
    64 x 64 PNG textures that it binds, given as (file name, pixel)."""
    with tempfile.TemporaryDirectory() as staging:
        texture_paths = []
        for texture_name, pixel in textures:
            texture_paths.append(os.path.join(staging, texture_name))
            media.write_png(texture_paths[-1], 64, 64, pixel)
        model_file = name + ".scm"
        with open(os.path.join(staging, model_file), "w") as f:
            f.write(model_text)
        with open(os.path.join(staging, "archive.xml"), "w") as f:
            f.write('<model>\n  <scheme model="%s"/>\n</model>\n' % model_file)
        archive = os.path.join(directory, name + ".ar")
        if os.path.exists(archive):
            os.remove(archive)
        run_ar("rcU", archive, os.path.join(staging, "archive.xml"),
               os.path.join(staging, model_file), *texture_paths)


def generate(source, work, god_password):
    if os.path.isdir(work):
        shutil.rmtree(work)
    os.makedirs(work)

    with open(os.path.join(source, "data.xml")) as f:
        description = f.read()
    marker = 'godPassword=""'
    if marker not in description:
        raise SystemExit("make-world.py: data.xml lacks " + marker)
    description = description.replace(marker, 'godPassword="%s"' % xml_attribute(god_password))
    with open(os.path.join(work, "data.xml"), "w") as f:
        f.write(description)
    shutil.copy(os.path.join(source, "sample.scm"), work)

    model_archive(work, "crate", media.textured_box_model(2, 2, 2, "wood.png"),
                  textures=[("wood.png", media.wood())])
    model_archive(work, "ball", media.sphere_model(1, (0.2, 0.5, 1.0), pulse=True))
    # The beacon blinks by its state (sample.scm): dim in the run state.
    model_archive(work, "beacon", media.lamp_pyramid_model(1, 2, (1.0, 0.9, 0.1), "run-state"))

    sky = media.gradient((40, 70, 160), (150, 190, 240), checker=12)
    for face in ("forward", "back", "left", "right"):
        media.write_png(os.path.join(work, "sky-%s.png" % face), 64, 64, sky)
    media.write_png(os.path.join(work, "sky-top.png"), 64, 64,
                    media.gradient((30, 50, 140), (40, 70, 160)))
    media.write_png(os.path.join(work, "ground.png"), 64, 64,
                    media.gradient((60, 120, 50), (40, 90, 35), checker=20))

    media.write_tone(os.path.join(work, "tick.wav"), [(1800, 0.03)])
    media.write_tone(os.path.join(work, "beep.wav"), [(880, 0.15)])
    media.write_tone(os.path.join(work, "alarm.wav"),
                     [(660, 0.2), (0, 0.05), (440, 0.2), (0, 0.05)] * 3)


def pack(work, archive):
    if os.path.exists(archive):
        os.remove(archive)
    names = sorted(n for n in os.listdir(work) if not n.startswith("."))
    run_ar("rcU", archive, *[os.path.join(work, n) for n in names])


def main(arguments):
    if len(arguments) not in (3, 4):
        raise SystemExit(__doc__)
    source, work, archive = (os.path.abspath(a) for a in arguments[:3])
    god_password = arguments[3] if len(arguments) == 4 else ""
    generate(source, work, god_password)
    pack(work, archive)


if __name__ == "__main__":
    main(sys.argv[1:])
