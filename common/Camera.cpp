/*
 * Turns the camera's mode data into an eye and a reference point and hands both to gluLookAt. The
 * setters store their input in modeDependantData and call updateComputedData, which derives the
 * two points and clamps the eye to the limits. In fixed mode look() uses the points as they stand;
 * in follow mode it derives them again at each call, because the object may have moved. When the
 * followed object can't be found, the camera falls back to fixed mode with the last view.
 */
#include "Camera.h"

#include <GL/glu.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace {

// Shared by all cameras; positionOfObject throws while it is null, which updateComputedData
// handles like a vanished object.
ObjectPositionLookUp objectPositionLookUp = nullptr;

class NoObjectPositionLookUpException : public std::exception {};

Point positionOfObject(int id) {
  if (objectPositionLookUp == nullptr)
    throw NoObjectPositionLookUpException();
  return objectPositionLookUp(id);
}

// Refusing crossed limits keeps minimum <= maximum, which std::clamp requires. Equal limits are
// accepted and pin the coordinate.
void setMinimum(float& minimum, float maximum, float m) {
  if (m > maximum)
    throw InvalidCameraLimitException();
  minimum = m;
}

void setMaximum(float minimum, float& maximum, float M) {
  if (minimum > M)
    throw InvalidCameraLimitException();
  maximum = M;
}

}  // namespace

void setObjectPositionLookUp(ObjectPositionLookUp lookUp) { objectPositionLookUp = lookUp; }

Camera::Camera()
    : mode(fixedCameraMode),
      computedEyePosition(0, 0, 0),
      computedReferencePosition(0, 0, 1),
      up(0, 1, 0),
      minEyePositionX(-std::numeric_limits<float>::infinity()),
      maxEyePositionX(std::numeric_limits<float>::infinity()),
      minEyePositionY(-std::numeric_limits<float>::infinity()),
      maxEyePositionY(std::numeric_limits<float>::infinity()),
      minEyePositionZ(-std::numeric_limits<float>::infinity()),
      maxEyePositionZ(std::numeric_limits<float>::infinity()) {
  modeDependantData.followModeData.referenceObjectId = 0;
  // Also fills the computed points; the infinite limits set above let any eye position through.
  setFixedMode(Point(0, 0, 0), Vector(0, 0, 1));
}

void Camera::look() {
  if (mode == followCameraMode)
    updateComputedData();
  actuallyLook();
}

void Camera::setFixedMode(Point const& eyePosition_, Vector const& sightVector_) {
  modeDependantData.fixedModeData.eyePosition = eyePosition_;
  modeDependantData.fixedModeData.sightVector = sightVector_;
  mode = fixedCameraMode;
  updateComputedData();
}

// Starts from the computed points, so a clamped eye stays where it was shown and the sight vector
// runs from there to the reference point.
void Camera::setFixedMode() {
  setFixedMode(computedEyePosition, computedReferencePosition - computedEyePosition);
}

void Camera::setFollowMode(Vector const& distance_, int referenceObjectId_) {
  modeDependantData.followModeData.distanceFromEyeToReference = distance_;
  modeDependantData.followModeData.referenceObjectId = referenceObjectId_;
  mode = followCameraMode;
  updateComputedData();
}

void Camera::setEyePosition(Point const& eyePosition_) {
  requireFixedMode();
  modeDependantData.fixedModeData.eyePosition = eyePosition_;
  updateComputedData();
}

// The angle is in radians in the x-z plane, from +x towards +z: 0 looks along +x, pi/2 along +z.
// The height dy and the horizontal length are kept, so a vertical sight vector does not turn.
void Camera::setSightVectorOrientation(float orientation) {
  requireFixedMode();
  Vector& s = modeDependantData.fixedModeData.sightVector;
  float const horizontalLength = std::sqrt(s.dx * s.dx + s.dz * s.dz);
  s.dx = std::cos(orientation) * horizontalLength;
  s.dz = std::sin(orientation) * horizontalLength;
  updateComputedData();
}

// Keeps the orientation but replaces the vector with one of length 1. An elevation of pi/6 gives
// dy 0.5 and a horizontal length of about 0.87.
void Camera::setSightVectorElevation(float elevation) {
  requireFixedMode();
  Vector& s = modeDependantData.fixedModeData.sightVector;
  float const orientation = std::atan2(s.dz, s.dx);
  s = Vector(std::cos(orientation) * std::cos(elevation), std::sin(elevation),
             std::sin(orientation) * std::cos(elevation));
  updateComputedData();
}

float Camera::getSightVectorOrientation() const {
  requireFixedMode();
  Vector const& s = modeDependantData.fixedModeData.sightVector;
  return std::atan2(s.dz, s.dx);
}

void Camera::getSightVectorOrientationAndElevation(float& orientation, float& elevation) const {
  requireFixedMode();
  Vector const& s = modeDependantData.fixedModeData.sightVector;
  orientation = std::atan2(s.dz, s.dx);
  elevation = std::atan2(s.dy, std::sqrt(s.dx * s.dx + s.dz * s.dz));
}

// A new limit does not move the eye by itself: in fixed mode it waits for the next setter that
// recomputes, in follow mode for the next look().
void Camera::setMinimumEyePositionX(float m) { setMinimum(minEyePositionX, maxEyePositionX, m); }
void Camera::setMaximumEyePositionX(float M) { setMaximum(minEyePositionX, maxEyePositionX, M); }
void Camera::setMinimumEyePositionY(float m) { setMinimum(minEyePositionY, maxEyePositionY, m); }
void Camera::setMaximumEyePositionY(float M) { setMaximum(minEyePositionY, maxEyePositionY, M); }
void Camera::setMinimumEyePositionZ(float m) { setMinimum(minEyePositionZ, maxEyePositionZ, m); }
void Camera::setMaximumEyePositionZ(float M) { setMaximum(minEyePositionZ, maxEyePositionZ, M); }

void Camera::requireFixedMode() const {
  if (mode != fixedCameraMode)
    throw InvalidCameraLimitException();
}

void Camera::updateComputedData() {
  if (mode == fixedCameraMode) {
    computedEyePosition = modeDependantData.fixedModeData.eyePosition;
    clampEyePositionIfNeeded();
    // Added after clamping, so the direction of sight survives. With eye x 12, maximum 10 and dx
    // 1, the eye goes to 10 and the reference to 11.
    computedReferencePosition = computedEyePosition + modeDependantData.fixedModeData.sightVector;
    return;
  }
  Point reference;
  try {
    reference = positionOfObject(modeDependantData.followModeData.referenceObjectId);
  } catch (std::exception const&) {
    std::fputs("Warning: Camera: the followed object died.\n", stderr);
    // The computed points still hold the previous view, which this freezes. The mode is fixed from
    // then on, so the look-up and the warning are not repeated at each look().
    setFixedMode();
    return;
  }
  computedReferencePosition = reference;
  // Clamping moves only the eye here, so the camera still looks at the object but from another
  // angle. With reference x 5, distance 8 and minimum 0, the eye goes from -3 to 0.
  computedEyePosition = reference - modeDependantData.followModeData.distanceFromEyeToReference;
  clampEyePositionIfNeeded();
}

void Camera::clampEyePositionIfNeeded() {
  computedEyePosition.x = std::clamp(computedEyePosition.x, minEyePositionX, maxEyePositionX);
  computedEyePosition.y = std::clamp(computedEyePosition.y, minEyePositionY, maxEyePositionY);
  computedEyePosition.z = std::clamp(computedEyePosition.z, minEyePositionZ, maxEyePositionZ);
}

// gluLookAt multiplies the current OpenGL matrix, so the caller has to prepare that matrix before
// look().
void Camera::actuallyLook() const {
  gluLookAt(computedEyePosition.x, computedEyePosition.y, computedEyePosition.z,
            computedReferencePosition.x, computedReferencePosition.y, computedReferencePosition.z,
            up.dx, up.dy, up.dz);
}
