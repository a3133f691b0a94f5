// The scene drawer of the viewer: the world box and the living objects, for
// the screen and for the three picking passes.
#pragma once

#include "InteractiveCamera.h"
#include "Renderer.h"
#include "StopWatch.h"
#include "TemplatePoint.h"

#include <exception>
#include <vector>

class Client;

class NoCameraException : public std::exception {};

// One face offered for placing: the rectangle from p to q in the plane
// that o names, of the world box (id 0) or of an object.
struct PlacingFace {
  TemplatePoint<float> p, q;
  int id;
  FaceOrientation o;
};

class InteractiveClientRenderer : public Renderer {
public:
  explicit InteractiveClientRenderer(Client& client);
  ~InteractiveClientRenderer() override;

  void draw3DScene() override;
  void draw3DSceneForSingleClickPicking() override;
  void draw3DSceneForSelectionPicking() override;
  void draw3DSceneForPlacing() override;

  void setFrameIndicesUpdating(bool on) { frameIndicesUpdating = on; }
  InteractiveCamera& getCamera();

private:
  void actuallyDraw3DScene(bool areWeSelecting);
  void advanceAnimationsWhenDue();
  void drawWorldBox();
  // Raises the placing resolution, with a red line, when the pass would
  // draw more than largestPlacingSquaresPerPass squares.
  void keepThePlacingPassBounded(std::vector<PlacingFace> const& faces);

  Client& client;
  InteractiveCamera* camera;
  bool frameIndicesUpdating;
  StopWatch animationStopWatch;
};

// The squares that tile the face at resolution r.
double placingSquaresOf(PlacingFace const& face, float r);
// r, or when `faces` need more than `most` squares at r, a coarser
// resolution at which they need at most `most`.
float placingResolutionWithin(std::vector<PlacingFace> const& faces, float r, double most);

// Tiles the face from p to q, in the plane that o names, with placing
// squares of the picking manager's resolution, named (id, o, ix, iy, iz).
void drawPlacingSquaresForFace(TemplatePoint<float> const& p, TemplatePoint<float> const& q, int id,
                               FaceOrientation o);
void addPlacingFacesOfTheWorldBox(std::vector<PlacingFace>& faces);
void addPlacingFacesOfObject(int id, std::vector<PlacingFace>& faces);
