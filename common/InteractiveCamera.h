// The camera the user steers with keys: orientation, elevation and eye
// coordinates slide while keys are held, so the view moves smoothly.
#pragma once

#include "Camera.h"
#include "SlidingFloat.h"

class InteractiveCamera : protected Camera {
public:
  static constexpr float horizontalInitialVelocity = 1.0f;
  static constexpr float horizontalAcceleration = 9.0f;

  InteractiveCamera();
  virtual ~InteractiveCamera() = default;

  // From here to stopSliding: fixed mode only, else InvalidCameraModeException.
  void setOrientation(float orientation_);
  void setElevation(float elevation_);
  void setEyePositionX(float x);
  void setEyePositionY(float y);
  void setEyePositionZ(float z);
  // Down makes the orientation grow, up makes it shrink.
  void orientationDown();
  void orientationUp();
  virtual void orientationStop();
  void elevationDown();
  void elevationUp();
  void elevationStop();
  void eyePositionYUp();
  void eyePositionYDown();
  void eyePositionYStop();
  void moveForward();
  void moveBackwards();
  void slideLeft();
  void slideRight();
  void stopMoving();
  void stopSliding();

  // In follow mode the eye of the last view.
  Point getEyePosition() const;

  void setFixedMode();
  void setFollowMode(Vector const& distance, int referenceObjectId);

  // Limits of both the sliding coordinate and the camera.
  void setMinimumEyePositionX(float m);
  void setMaximumEyePositionX(float M);
  void setMinimumEyePositionY(float m);
  void setMaximumEyePositionY(float M);
  void setMinimumEyePositionZ(float m);
  void setMaximumEyePositionZ(float M);
  void setMinimumElevation(float m);
  void setMaximumElevation(float M);

  void look();

  using Camera::getComputedEyePosition;
  using Camera::getComputedReferencePosition;
  using Camera::getMode;

protected:
  float getOrientation() const { return orientation.getValue(); }

private:
  void requireFixedMode() const;
  // Walks in the x-z plane along `angle`, radians.
  void move(float angle);

  SlidingFloat orientation;
  SlidingFloat elevation;
  SlidingFloat eyePositionX;
  SlidingFloat eyePositionY;
  SlidingFloat eyePositionZ;
};
