/*
 * Fixes the order of a step: the message is built last, from what the earlier calls recorded, and
 * the notifier is cleared once the text exists.
 */
#include "SimulationStep.h"

#include "Object.h"
#include "UpdateNotifier.h"

std::string simulationStep(float dt, UpdateNotifier& notifier) {
  scheme::define("dt", scheme::SExpression(dt));
  deleteAllObjectsToBeDeleted();
  accelerateAllAcceleratingObjects(dt);
  rotateAllRotatingObjects(dt);
  moveAllMovingObjects(dt);
  sendDelayedEventsScheduledForNow();
  makeCollideAllObjectsScheduledForColliding();
  std::string message = notifier.makeMessageToBroadcast(false);
  notifier.clear();
  return message;
}
