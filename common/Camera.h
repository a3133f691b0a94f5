// The camera the viewer looks through: either at a fixed eye with a sight
// vector, or following a world object at a fixed offset; the eye is kept
// inside a box of limits.
#pragma once

#include <exception>

#include "TemplatePoint.h"
#include "TemplateVector.h"

using Point = TemplatePoint<float>;
using Vector = TemplateVector<float>;

class InvalidCameraModeException : public std::exception {};
class InvalidCameraLimitException : public std::exception {};

enum CameraMode { fixedCameraMode = 0, followCameraMode = 1 };

struct FixedModeData {
  Point eyePosition;
  Vector sightVector;
};

struct FollowModeData {
  int referenceObjectId;
  Vector distanceFromEyeToReference;
};

struct ModeDependantData {
  FixedModeData fixedModeData;
  FollowModeData followModeData;
};

// Where the followed object is: the viewer installs its scene's look-up,
// which raises an exception derived from std::exception for an unknown id.
// Without one, every followed object counts as gone.
using ObjectPositionLookUp = Point (*)(int id);
void setObjectPositionLookUp(ObjectPositionLookUp lookUp);

class Camera {
public:
  Camera();

  void look();

  void setFixedMode(Point const& eyePosition_, Vector const& sightVector_);
  // Freezes the current view.
  void setFixedMode();
  void setFollowMode(Vector const& distance_, int referenceObjectId_);

  // Fixed mode only, else InvalidCameraLimitException.
  void setEyePosition(Point const& eyePosition_);
  void setSightVectorOrientation(float orientation);
  void setSightVectorElevation(float elevation);
  float getSightVectorOrientation() const;
  void getSightVectorOrientationAndElevation(float& orientation, float& elevation) const;

  // A minimum above the maximum (or the reverse) is refused with
  // InvalidCameraLimitException; the limit applies from the next recomputation.
  void setMinimumEyePositionX(float m);
  void setMaximumEyePositionX(float M);
  void setMinimumEyePositionY(float m);
  void setMaximumEyePositionY(float M);
  void setMinimumEyePositionZ(float m);
  void setMaximumEyePositionZ(float M);

  CameraMode getMode() const { return mode; }
  Point getComputedEyePosition() const { return computedEyePosition; }
  Point getComputedReferencePosition() const { return computedReferencePosition; }

private:
  void requireFixedMode() const;
  void updateComputedData();
  void clampEyePositionIfNeeded();
  void actuallyLook() const;

  CameraMode mode;
  ModeDependantData modeDependantData;
  Point computedEyePosition;
  Point computedReferencePosition;
  Vector up;
  float minEyePositionX, maxEyePositionX;
  float minEyePositionY, maxEyePositionY;
  float minEyePositionZ, maxEyePositionZ;
};
