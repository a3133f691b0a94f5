// The viewer's interactive camera: it tells the world host in which quarter
// of the compass the user looks whenever that quarter changes.
#pragma once

#include "InteractiveCamera.h"
#include "Socket.h"

enum Quadrant { firstQuadrant = 1, secondQuadrant = 2, thirdQuadrant = 3, fourthQuadrant = 4 };

class ForwardingInteractiveCamera : public InteractiveCamera {
public:
  explicit ForwardingInteractiveCamera(Socket& socket);

  // Hides InteractiveCamera::setOrientation: reports a new quadrant.
  void setOrientation(float orientation);
  void orientationStop() override;

private:
  // Into [0, 2pi); an infinite or NaN angle counts as 0.
  static float normalizeAngle(float angle);
  static Quadrant orientationToQuadrant(float angle);

  void sendMessageIfNeeded();
  void sendMessage(Quadrant quadrant);

  Socket& socketToServer;
  Quadrant oldQuadrant;
};
