// Scheme model files: a model described by a small Scheme program that
// defines its `size' (dx dy dz) and a procedure (draw state ratio) drawing any
// frame with the gl- primitives, which this unit registers at start-up
// together with the gl_ constants. Model::loadScheme records each wanted
// frame into a display list. The file runs in a sandbox of its own (see
// scheme-model-format.scm).
//
// What a frame's draw call opens is closed before its list ends, so one
// faulty frame cannot spoil the drawing of the others: gl-begin does not
// nest, gl-pop-matrix and gl-pop-attrib cannot pop more than the frame
// pushed, and pushes are limited so that a replayed list cannot overflow the
// viewer's stacks.
#pragma once

constexpr int deepestFrameMatrixNesting = 16;
constexpr int deepestFrameAttributeNesting = 8;
