// A float that slides by itself: from a starting value it moves up or down
// with an initial velocity and an acceleration, always read within bounds.
// Cameras, animations and the icon manager use it for values pushed by keys.
#pragma once

#include <exception>

#include "StopWatch.h"

class InvalidBoundsException : public std::exception {};
class InvalidVelocityException : public std::exception {};
class InvalidAccelerationException : public std::exception {};

// The value is the sign of the displacement.
enum SlidingFloatDirection {
  downSlidingFloatDirection = -1,
  stillSlidingFloatDirection = 0,
  upSlidingFloatDirection = 1
};

class SlidingFloat {
public:
  SlidingFloat(float initialValue, float initialVelocity, float acceleration);
  SlidingFloat(SlidingFloat const& other) = default;
  SlidingFloat& operator=(SlidingFloat const& other) = default;

  // Starts a new segment at `v` (not clamped), in the same direction.
  SlidingFloat& operator=(float v);

  float getValue() const;
  operator float() const;

  void up();
  void down();
  void stop();

  // Velocity and acceleration are magnitudes; the direction gives the sign.
  void setInitialVelocity(float v);
  void setAcceleration(float a);

  // A bound that would put the minimum above the maximum is refused with
  // InvalidBoundsException and the object keeps its old bounds.
  void setMinimum(float m);
  void setMaximum(float M);
  float getMinimum() const;
  float getMaximum() const;

private:
  float clamp(float x) const;
  void setDirection(SlidingFloatDirection direction);
  // Makes the current reading the start of a new segment.
  void foldIn();

  float initialValue;
  SlidingFloatDirection currentDirection;
  StopWatch stopWatch;
  float initialVelocity;
  float acceleration;
  float minimum;
  float maximum;
};
