// The scene drawer of the viewer: the world box and the living objects, for
// the screen and for the three picking passes.
#pragma once

#include "InteractiveCamera.h"
#include "Renderer.h"
#include "StopWatch.h"
#include "TemplatePoint.h"

#include <exception>

class Client;

class NoCameraException : public std::exception {};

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

  InteractiveCamera* camera;
  bool frameIndicesUpdating;
  StopWatch animationStopWatch;
};

// Tiles the face from p to q, in the plane that o names, with placing
// squares of the picking manager's resolution, named (id, o, ix, iy, iz).
void drawPlacingSquaresForFace(TemplatePoint<float> const& p, TemplatePoint<float> const& q, int id,
                               FaceOrientation o);
void drawPlacingSquaresForTheWorldBox();
void drawPlacingSquaresForObject(int id);
