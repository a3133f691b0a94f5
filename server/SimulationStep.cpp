#include "SimulationStep.h"

#include "Object.h"
#include "UpdateNotifier.h"

scheme::SExpression simulationStep(float dt, UpdateNotifier& notifier) {
  scheme::define("dt", scheme::SExpression(dt));
  deleteAllObjectsToBeDeleted();
  accelerateAllAcceleratingObjects(dt);
  rotateAllRotatingObjects(dt);
  moveAllMovingObjects(dt);
  sendDelayedEventsScheduledForNow();
  makeCollideAllObjectsScheduledForColliding();
  scheme::SExpression const message = notifier.makeMessageToBroadcast(false);
  notifier.clear();
  return message;
}
