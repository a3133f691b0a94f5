// One simulation step of the world, without the network: the world host's
// cycle broadcasts what it answers unless that is (begin).
#pragma once

#include <string>

class UpdateNotifier;

// Defines the Scheme variable dt, deletes the objects destroyed since the
// last step, accelerates, turns and moves the objects, delivers the due
// agenda events and then the collision events, builds the update message
// and clears the notifier. An exception that leaves it (a position out of
// the world) leaves the notifier's records for the next step.
// The answer is the message's text.
std::string simulationStep(float dt, UpdateNotifier& notifier);
