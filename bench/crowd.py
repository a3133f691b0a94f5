"""The crowd of the benchmarks: a world of 1,000 movers in rows of 32, 10
apart from (40, 0, 40), each drifting at its own random speed in x and z."""

import worlds

SCRIPT = """
(let loop ((i 0))
  (if (< i 1000)
      (let ((o (make-mover (+ 40 (* 10 (modulo i 32))) 0 (+ 40 (* 10 (quotient i 32))))))
        (set-object-velocity! o (- (random 2.0) 1) 0 (- (random 2.0) 1))
        (loop (+ i 1)))))
"""


def write_crowd_world(directory, mover_size, height, **settings):
    """The crowd in a world of 400 x `height` x 400; `settings` as for
    worlds.write_world (roles, objects, files)."""
    worlds.write_world(directory, types=[worlds.Type("mover", size=mover_size)], size=(400, height, 400),
                       utility_script=SCRIPT, **settings)
