/*
 * Turns the camera's orientation into a quadrant and sends it over the socket when it differs from
 * the stored one. Setting and stopping take the same path: base class first, then the comparison
 * with oldQuadrant, then its update, since updating earlier would hide the change.
 */
#include "ForwardingInteractiveCamera.h"

#include <cmath>
#include <cstdio>

namespace {

const float singleTwoPi = 6.2831855f;
const double doubleTwoPi = 6.283185307179586;
// Beyond this a loop of single steps would take long, and far beyond it a
// step no longer changes the value.
const float largestSteppedMagnitude = 1024;

}  // namespace

// Quadrants run from 1 to 4, so 0 matches none and the first check sends a message whatever the
// angle.
ForwardingInteractiveCamera::ForwardingInteractiveCamera(Socket& socket)
    : socketToServer(socket), oldQuadrant(static_cast<Quadrant>(0)) {}

void ForwardingInteractiveCamera::setOrientation(float orientation) {
  InteractiveCamera::setOrientation(orientation);
  sendMessageIfNeeded();
  oldQuadrant = orientationToQuadrant(orientation);
}

void ForwardingInteractiveCamera::orientationStop() {
  InteractiveCamera::orientationStop();
  sendMessageIfNeeded();
  oldQuadrant = orientationToQuadrant(getOrientation());
}

// A tiny negative angle such as -1e-9 rounds to 6.2831855 in the first loop; the second compares
// with the slightly smaller double constant and so brings it to 0.
float ForwardingInteractiveCamera::normalizeAngle(float angle) {
  if (!std::isfinite(angle))
    return 0;
  if (std::fabs(angle) > largestSteppedMagnitude)
    angle = std::fmod(angle, singleTwoPi);
  while (angle < 0) angle += singleTwoPi;
  while (angle >= doubleTwoPi) angle -= singleTwoPi;
  return angle;
}

// A quadrant includes its lower bound: 0 is in the first, while -1 becomes about 5.28, in the
// fourth.
Quadrant ForwardingInteractiveCamera::orientationToQuadrant(float angle) {
  double const n = normalizeAngle(angle);
  if (n < 1.5707963267948966)
    return firstQuadrant;
  if (n < 3.141592653589793)
    return secondQuadrant;
  if (n < 4.71238898038469)
    return thirdQuadrant;
  return fourthQuadrant;
}

void ForwardingInteractiveCamera::sendMessageIfNeeded() {
  Quadrant const quadrant = orientationToQuadrant(getOrientation());
  if (quadrant != oldQuadrant)
    sendMessage(quadrant);
}

void ForwardingInteractiveCamera::sendMessage(Quadrant quadrant) {
  char message[1000];
  std::snprintf(message, sizeof message, "(command interactive-camera-orientation-quadrant %i)",
                static_cast<int>(quadrant));
  socketToServer.send(message);
}
