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
//
// All the model code of one model load runs within one budget of time and
// memory (see scheme-model-format.scm); the first overrun abandons the load
// with ModelCodeOverrunException.
#pragma once

#include <string>

#include "Model.h"

constexpr int deepestFrameMatrixNesting = 16;
constexpr int deepestFrameAttributeNesting = 8;

// Thrown out of a model load whose code overran the load's budget; what()
// says how, for the user.
class ModelCodeOverrunException : public FileLoadException {
public:
  ModelCodeOverrunException(const std::string& fileName_, const std::string& cause_)
      : FileLoadException(fileName_), cause(cause_) {}
  const char* what() const noexcept override { return cause.c_str(); }

private:
  std::string cause;
};

// The budget of one model load, from the outermost loader's start to its
// end; loaders nested inside it share it.
class ModelCodeBudget {
public:
  ModelCodeBudget();
  ModelCodeBudget(const ModelCodeBudget&) = delete;
  ModelCodeBudget& operator=(const ModelCodeBudget&) = delete;
  ~ModelCodeBudget();
};
