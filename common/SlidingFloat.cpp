/*
 * Computes a moving value on demand from a start value, a direction, two magnitudes and the time
 * on a stop watch; nothing is updated between readings. Changing direction, velocity or
 * acceleration first folds the current reading into the start value, so the value doesn't jump.
 */
#include "SlidingFloat.h"

#include <limits>

SlidingFloat::SlidingFloat(float initialValue, float initialVelocity, float acceleration)
    : initialValue(initialValue),
      currentDirection(stillSlidingFloatDirection),
      initialVelocity(0),
      acceleration(0),
      minimum(-std::numeric_limits<float>::infinity()),
      maximum(std::numeric_limits<float>::infinity()) {
  // The setters fold in, which reads the other fields, so those must already hold harmless values:
  // still, zero speeds, infinite bounds.
  setInitialVelocity(initialVelocity);
  setAcceleration(acceleration);
}

SlidingFloat& SlidingFloat::operator=(float v) {
  initialValue = v;
  stopWatch.reset();
  return *this;
}

float SlidingFloat::getValue() const {
  double const t = static_cast<float>(stopWatch.elapsedSeconds());
  // From 10 with velocity 2 and acceleration 4, after 3 seconds the displacement is 6 + 18 = 24:
  // up reads 34, down reads -14.
  double const displacement = initialVelocity * t + (acceleration * t) * t / 2.0;
  float const x = static_cast<float>(static_cast<int>(currentDirection) * displacement + initialValue);
  return clamp(x);
}

SlidingFloat::operator float() const { return getValue(); }

void SlidingFloat::up() { setDirection(upSlidingFloatDirection); }
void SlidingFloat::down() { setDirection(downSlidingFloatDirection); }
void SlidingFloat::stop() { setDirection(stillSlidingFloatDirection); }

void SlidingFloat::setInitialVelocity(float v) {
  if (v < 0)
    throw InvalidVelocityException();
  foldIn();
  initialVelocity = v;
}

void SlidingFloat::setAcceleration(float a) {
  if (a < 0)
    throw InvalidAccelerationException();
  foldIn();
  acceleration = a;
}

void SlidingFloat::setMinimum(float m) {
  if (m > maximum)
    throw InvalidBoundsException();
  minimum = m;
}

void SlidingFloat::setMaximum(float M) {
  if (minimum > M)
    throw InvalidBoundsException();
  maximum = M;
}

float SlidingFloat::getMinimum() const { return minimum; }
float SlidingFloat::getMaximum() const { return maximum; }

float SlidingFloat::clamp(float x) const {
  if (minimum > x)
    return minimum;
  if (x > maximum)
    return maximum;
  return x;
}

void SlidingFloat::setDirection(SlidingFloatDirection direction) {
  // Repeating the current direction must not restart the clock, which would throw away the speed
  // gained by acceleration.
  if (direction == currentDirection)
    return;
  foldIn();
  currentDirection = direction;
}

void SlidingFloat::foldIn() {
  // The stored reading is clamped, so a value held at a bound leaves it at once when reversed.
  // This must precede the reset, which discards the elapsed time.
  initialValue = getValue();
  stopWatch.reset();
}
