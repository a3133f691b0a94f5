// Scheme model files: a model described by a small Scheme program that
// defines its `size' (dx dy dz) and a procedure (draw state ratio) drawing any
// frame with the gl- primitives, which this unit registers at start-up
// together with the gl_ constants. loadSchemeInto (ModelLoad.h) records the
// calls of each wanted frame into the load's record, from which the viewer
// builds one display list per frame. The file runs in a module of its own
// (see scheme-model-format.scm).
//
// The gl- primitives make no OpenGL call: during a load they record, and
// what a frame's draw call leaves open is closed before its record ends, so
// one faulty frame cannot spoil the drawing of the others: gl-begin does
// not nest, gl-pop-matrix and gl-pop-attrib cannot pop more than the frame
// pushed, and pushes are limited so that a replayed list cannot overflow
// the viewer's stacks (DrawingNesting). Outside a frame (the file's
// top-level forms, initialize and finalize) the same checks apply and
// nothing is recorded; outside a load nothing is checked or recorded.
#pragma once
