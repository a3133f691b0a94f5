// The three kinds of frames a model slot holds.
#include <GL/gl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

#include "Model.h"

TrianglesFrame::TrianglesFrame()
    : trianglesNo(0), triangles(nullptr), areSizeAndTranslationVectorUpToDate(true),
      textureName(0) {}

TrianglesFrame::~TrianglesFrame() { std::free(triangles); }

// Resizes the array and keeps the triangles that fit. The memory comes from realloc, so it has to
// be released with free, not delete.
void TrianglesFrame::setTrianglesNo(int n) {
  if (n < 0) {
    std::fprintf(stderr, "TrianglesFrame::setTrianglesNo(): FATAL: negative size\n");
    std::exit(1);
  }
  if (n == 0) {
    std::free(triangles);
    triangles = nullptr;
  } else {
    void* grown = std::realloc(triangles, sizeof(TrianglesFrameTriangle) * std::size_t(n));
    // A failed realloc leaves the old block valid, and neither the pointer nor the count has
    // changed yet, so the frame stays usable after the throw.
    if (grown == nullptr) throw std::bad_alloc();
    triangles = static_cast<TrianglesFrameTriangle*>(grown);
    // New records read as zeros until they are set.
    if (n > trianglesNo)
      std::memset(triangles + trianglesNo, 0, sizeof(TrianglesFrameTriangle) * std::size_t(n - trianglesNo));
  }
  trianglesNo = n;
  areSizeAndTranslationVectorUpToDate = false;
}

void TrianglesFrame::setTriangle(int i, TrianglesFrameTriangle const& triangle) {
  if (i < 0 || i >= trianglesNo) {
    std::fprintf(stderr, "TrianglesFrame::setTriangle(): WARNING: out of bounds index\n");
    return;
  }
  std::memcpy(&triangles[i], &triangle, sizeof triangle);
  // The extents are not recomputed here but on the next query, so filling a large frame costs one
  // pass instead of one per triangle.
  areSizeAndTranslationVectorUpToDate = false;
}

void TrianglesFrame::setTextureName(unsigned int name) { textureName = name; }

void TrianglesFrame::updateSizeAndTranslationVector() {
  areSizeAndTranslationVectorUpToDate = true;
  // Without triangles the frame is a point at the origin.
  if (trianglesNo == 0) {
    size = Vector(0, 0, 0);
    translationVector = Vector(0, 0, 0);
    return;
  }
  const float infinity = std::numeric_limits<float>::infinity();
  // Starting from opposite infinities lets the first point set all six bounds.
  float minX = infinity, minY = infinity, minZ = infinity;
  float maxX = -infinity, maxY = -infinity, maxZ = -infinity;
  for (int i = 0; i < trianglesNo; ++i) {
    const TrianglesFrameTriangle& t = triangles[i];
    const float points[3][3] = {{t.point1X, t.point1Y, t.point1Z},
                                {t.point2X, t.point2Y, t.point2Z},
                                {t.point3X, t.point3Y, t.point3Z}};
    for (const auto& p : points) {
      if (p[0] < minX) minX = p[0];
      if (p[0] > maxX) maxX = p[0];
      if (p[1] < minY) minY = p[1];
      if (p[1] > maxY) maxY = p[1];
      if (p[2] < minZ) minZ = p[2];
      if (p[2] > maxZ) maxZ = p[2];
    }
  }
  // The base is square: the larger of width and depth on both.
  float base = maxX - minX > maxZ - minZ ? maxX - minX : maxZ - minZ;
  size = Vector(base, maxY - minY, base);
  // Moves the centre of the base to the origin. For x from 2 to 6, y from 1 to 9 and z from 0 to
  // 2, the size is (4, 8, 4) and the translation (-4, -1, -1).
  translationVector = Vector(-(minX + maxX) / 2, -minY, -(minZ + maxZ) / 2);
}

Vector TrianglesFrame::getSize() {
  if (!areSizeAndTranslationVectorUpToDate) updateSizeAndTranslationVector();
  return size;
}

Vector TrianglesFrame::getTranslationVector() {
  if (!areSizeAndTranslationVectorUpToDate) updateSizeAndTranslationVector();
  return translationVector;
}

// The triangles are stored in the interleaved layout, so they go to OpenGL
// as one vertex array: the same triangles as one call per vertex attribute,
// at a fraction of the cost.
void TrianglesFrame::draw() const {
  glEnable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, textureName);
  if (trianglesNo == 0) return;
  // glInterleavedArrays switches client arrays on and off and sets their pointers; the push and
  // pop keep that from reaching other drawing code.
  glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
  glInterleavedArrays(GL_T2F_N3F_V3F, 0, triangles);
  // The count is in vertices, three to a triangle. Stride 0 means tightly packed, so
  // TrianglesFrameTriangle must remain 24 floats in exactly the declared order.
  glDrawArrays(GL_TRIANGLES, 0, trianglesNo * 3);
  glPopClientAttrib();
}

DisplayListFrame::DisplayListFrame() : name(0), size(0, 0, 0) {}

DisplayListFrame::~DisplayListFrame() { destroyTheDisplayListIfAny(); }

// Must be paired with endDefinition, as OpenGL allows only one list to be open at a time. The old
// list goes first because destroying it also zeroes the size, which would wipe out a size stored
// earlier.
void DisplayListFrame::beginDefinition(Vector const& size_) {
  destroyTheDisplayListIfAny();
  size = size_;
  name = glGenLists(1);
  // GL_COMPILE records the commands without executing them, so nothing appears until draw.
  glNewList(name, GL_COMPILE);
}

void DisplayListFrame::endDefinition() { glEndList(); }

void DisplayListFrame::setSize(Vector size_) { size = size_; }

void DisplayListFrame::destroyTheDisplayListIfAny() {
  // Name 0 means that no list exists; in that case a size given through setSize is kept.
  if (name == 0) return;
  glDeleteLists(name, 1);
  name = 0;
  size = Vector(0, 0, 0);
}

void DisplayListFrame::draw() const {
  if (name == 0) {
    std::fprintf(stderr, "DisplayListFrame::draw(): WARNING: draw()ing an empty frame\n");
    return;
  }
  glCallList(name);
}

Vector DisplayListFrame::getSize() { return size; }

// No geometry can be read back from a list, so the recorded drawing has to stand on the origin by
// itself.
Vector DisplayListFrame::getTranslationVector() { return Vector(0, 0, 0); }

// Takes ownership of both frames and deletes them with itself.
ComposedFrame::ComposedFrame(Frame* frame1, Frame* frame2)
    : frames{frame1, frame2}, size(0, 0, 0), isSizeUpToDate(false) {}

ComposedFrame::~ComposedFrame() {
  for (Frame* frame : frames) delete frame;
}

void ComposedFrame::addFrame(Frame* frame) {
  if (frame == nullptr) {
    std::fprintf(stderr, "FATAL: ComposedFrame::addFrame(): adding a NULL frame\n");
    std::exit(1);
  }
  frames.push_back(frame);
  isSizeUpToDate = false;
}

// Takes the maximum on each axis separately: members of (2, 5, 2) and (3, 1, 1) give (3, 5, 2).
// Offsets between members are not considered.
void ComposedFrame::recomputeSize() {
  size = Vector(0, 0, 0);
  for (Frame* frame : frames) {
    Vector s = frame->getSize();
    if (s.dx > size.dx) size.dx = s.dx;
    if (s.dy > size.dy) size.dy = s.dy;
    if (s.dz > size.dz) size.dz = s.dz;
  }
}

Vector ComposedFrame::getSize() {
  // Stays out of date: the members' own sizes may still change.
  if (!isSizeUpToDate) recomputeSize();
  return size;
}

// The first member decides for the whole group, so all parts move by the same amount and keep
// their positions relative to each other.
Vector ComposedFrame::getTranslationVector() {
  return frames.empty() ? Vector(0, 0, 0) : frames.front()->getTranslationVector();
}

// Members draw in the order they were added, each binding what it needs.
void ComposedFrame::draw() const {
  for (Frame* frame : frames) frame->draw();
}
