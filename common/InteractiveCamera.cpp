/*
 * Keeps the view as five sliding values that key handlers start and stop. In fixed mode look()
 * copies their current values into the underlying Camera before it draws the view; in other modes
 * the Camera works without them. The steering methods check the mode before they touch a value, so
 * a refused call changes nothing. Walking and sidestepping share move(), which splits a heading
 * into its x and z parts.
 */
#include "InteractiveCamera.h"

#include <cmath>

namespace {

const double pi = 3.141592653589793;

// Slides `coordinate` along the sign of `ratio`, at speeds scaled by its size.
void slideAlong(SlidingFloat& coordinate, float ratio) {
  // The size of the ratio sets the rates and its sign picks the direction: -0.5 gives velocity 0.5
  // and acceleration 4.5, downwards.
  float const share = std::fabs(ratio);
  coordinate.setInitialVelocity(InteractiveCamera::horizontalInitialVelocity * share);
  coordinate.setAcceleration(InteractiveCamera::horizontalAcceleration * share);
  // A ratio of exactly 0 stops the coordinate, so that an earlier slide along this axis does not
  // go on.
  if (ratio < 0)
    coordinate.down();
  else if (ratio > 0)
    coordinate.up();
  else
    coordinate.stop();
}

}  // namespace

// move() sets the velocity and acceleration of the x and z coordinates anew for each walk; the
// other three values keep the ones given here.
InteractiveCamera::InteractiveCamera()
    : orientation(0, 0.01f, 0.75f),
      elevation(0, 0.01f, 0.75f),
      eyePositionX(0, 1.0f, 9.0f),
      eyePositionY(0, 1.0f, 9.9f),
      eyePositionZ(0, 0, 0) {}

void InteractiveCamera::setOrientation(float orientation_) {
  requireFixedMode();
  orientation = orientation_;
}

void InteractiveCamera::setElevation(float elevation_) {
  requireFixedMode();
  elevation = elevation_;
}

void InteractiveCamera::setEyePositionX(float x) {
  requireFixedMode();
  eyePositionX = x;
}

void InteractiveCamera::setEyePositionY(float y) {
  requireFixedMode();
  eyePositionY = y;
}

void InteractiveCamera::setEyePositionZ(float z) {
  requireFixedMode();
  eyePositionZ = z;
}

// A growing angle turns the view towards the side slideRight() moves to, since that method adds a
// quarter turn to the same angle.
void InteractiveCamera::orientationDown() {
  requireFixedMode();
  orientation.up();
}

void InteractiveCamera::orientationUp() {
  requireFixedMode();
  orientation.down();
}

void InteractiveCamera::orientationStop() {
  requireFixedMode();
  orientation.stop();
}

void InteractiveCamera::elevationDown() {
  requireFixedMode();
  elevation.down();
}

void InteractiveCamera::elevationUp() {
  requireFixedMode();
  elevation.up();
}

void InteractiveCamera::elevationStop() {
  requireFixedMode();
  elevation.stop();
}

void InteractiveCamera::eyePositionYUp() {
  requireFixedMode();
  eyePositionY.up();
}

void InteractiveCamera::eyePositionYDown() {
  requireFixedMode();
  eyePositionY.down();
}

void InteractiveCamera::eyePositionYStop() {
  requireFixedMode();
  eyePositionY.stop();
}

// The heading is read once, at the call: turning afterwards does not bend a walk already under
// way. At orientation 0 forward is +x and right is +z.
void InteractiveCamera::moveForward() {
  requireFixedMode();
  move(orientation.getValue());
}

void InteractiveCamera::moveBackwards() {
  requireFixedMode();
  move(static_cast<float>(orientation.getValue() + pi));
}

void InteractiveCamera::slideLeft() {
  requireFixedMode();
  move(static_cast<float>(orientation.getValue() - pi / 2));
}

void InteractiveCamera::slideRight() {
  requireFixedMode();
  move(static_cast<float>(orientation.getValue() + pi / 2));
}

// Both axes stop, whichever walk set them going, because one heading usually drives x and z
// together.
void InteractiveCamera::stopMoving() {
  requireFixedMode();
  eyePositionX.stop();
  eyePositionZ.stop();
}

void InteractiveCamera::stopSliding() { stopMoving(); }

// In fixed mode these are the current sliding values, which may already differ from those the last
// look() used.
Point InteractiveCamera::getEyePosition() const {
  if (getMode() != fixedCameraMode)
    return getComputedEyePosition();
  return Point(eyePositionX.getValue(), eyePositionY.getValue(), eyePositionZ.getValue());
}

// The sliding values are not set from the followed view, so the next look() uses their own
// coordinates.
void InteractiveCamera::setFixedMode() { Camera::setFixedMode(); }

void InteractiveCamera::setFollowMode(Vector const& distance, int referenceObjectId) {
  Camera::setFollowMode(distance, referenceObjectId);
}

void InteractiveCamera::setMinimumEyePositionX(float m) {
  eyePositionX.setMinimum(m);
  Camera::setMinimumEyePositionX(m);
}

void InteractiveCamera::setMaximumEyePositionX(float M) {
  eyePositionX.setMaximum(M);
  Camera::setMaximumEyePositionX(M);
}

void InteractiveCamera::setMinimumEyePositionY(float m) {
  eyePositionY.setMinimum(m);
  Camera::setMinimumEyePositionY(m);
}

void InteractiveCamera::setMaximumEyePositionY(float M) {
  eyePositionY.setMaximum(M);
  Camera::setMaximumEyePositionY(M);
}

void InteractiveCamera::setMinimumEyePositionZ(float m) {
  eyePositionZ.setMinimum(m);
  Camera::setMinimumEyePositionZ(m);
}

void InteractiveCamera::setMaximumEyePositionZ(float M) {
  eyePositionZ.setMaximum(M);
  Camera::setMaximumEyePositionZ(M);
}

// The elevation limits go to the sliding value alone; look() then hands the limited angle to the
// camera.
void InteractiveCamera::setMinimumElevation(float m) { elevation.setMinimum(m); }
void InteractiveCamera::setMaximumElevation(float M) { elevation.setMaximum(M); }

void InteractiveCamera::look() {
  if (getMode() == fixedCameraMode) {
    Camera::setEyePosition(Point(eyePositionX, eyePositionY, eyePositionZ));
    Camera::setSightVectorOrientation(orientation);
    Camera::setSightVectorElevation(elevation);
  }
  Camera::look();
}

void InteractiveCamera::requireFixedMode() const {
  if (getMode() != fixedCameraMode)
    throw InvalidCameraModeException();
}

// Cosine and sine share out the speed, so the pace is equal in every direction: at 30 degrees x
// starts at about 0.87 and z at 0.5.
void InteractiveCamera::move(float angle) {
  slideAlong(eyePositionX, std::cos(angle));
  slideAlong(eyePositionZ, std::sin(angle));
}
