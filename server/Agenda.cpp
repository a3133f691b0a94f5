#include "Agenda.h"

#include "ServerCompileTimeParameters.h"

#include <cmath>
#include <vector>

namespace {

// One cycle of the world host, in single precision as the scripts see it.
float const cycleLength = 1.0f / serverCyclesPerSecond;

// The shared scripts' `without`, looked up when the agenda first takes or
// cancels a task and kept; an unbound name raises the Scheme error there,
// and the look-up is tried again next time.
void requireWithout() {
  static scheme::SExpression const without = scheme::protectFromGC(scheme::eval(scheme::makeSymbol("without")));
  (void)without;
}

}  // namespace

Task::Task(double time_, int receiverId_, scheme::SExpression const& event_, double period_)
    : time(time_), receiverId(receiverId_), event(event_), period(period_), printedEvent(event_.prettyPrint()) {}

bool Task::operator<(Task const& other) const {
  if (time != other.time) return time < other.time;
  if (receiverId != other.receiverId) return receiverId < other.receiverId;
  if (printedEvent != other.printedEvent) return printedEvent < other.printedEvent;
  return period < other.period;
}

bool Task::operator==(Task const& other) const {
  return time == other.time && receiverId == other.receiverId && printedEvent == other.printedEvent &&
         period == other.period;
}

// The protection counts nest per value (by identity), so an event that a
// script changes in place after scheduling it is still released exactly
// as often as it was counted in.
void protectEventFromGC(scheme::SExpression event) { scm_gc_protect_object(event); }

void unprotectEventFromGC(scheme::SExpression event) { scm_gc_unprotect_object(event); }

Agenda::Agenda() = default;

Agenda::~Agenda() { descheduleAllTasks(); }

void Agenda::schedule(int receiverId, scheme::SExpression event, double secondsFromNow_, double period) {
  if (!std::isfinite(secondsFromNow_) || !std::isfinite(period)) throw InvalidTaskTimeException();
  Task task(0, receiverId, event, period);
  insert(task, secondsFromNow_);
}

void Agenda::insert(Task const& task, double secondsFromNow_) {
  // A negative delay would make a task due at once again and again within
  // one step; a negative period is a single delivery.
  double delay = secondsFromNow_ < 0 ? 0 : secondsFromNow_;
  if (delay < cycleLength) delay += cycleLength;
  Task scheduled(task);
  scheduled.time = now() + delay;
  if (scheduled.period < 0) scheduled.period = -1;
  protectEventFromGC(scheduled.event);
  priorityQueue.insert(scheduled);
}

void Agenda::descheduleTasks(int receiverId, std::string const& eventName) {
  std::vector<std::multiset<Task>::iterator> doomed;
  for (auto task = priorityQueue.begin(); task != priorityQueue.end(); ++task) {
    if (task->receiverId != receiverId) continue;
    // A script may have changed the event's head in place since scheduling
    // it: a head that is no longer a symbol matches no name.
    scheme::SExpression const head = scheme::car(task->event);
    if (head.isSymbol() && head.toSymbol() == eventName) doomed.push_back(task);
  }
  requireWithout();
  for (auto task : doomed) {
    unprotectEventFromGC(task->event);
    priorityQueue.erase(task);
  }
}

void Agenda::descheduleAllTasks() {
  for (Task const& task : priorityQueue) unprotectEventFromGC(task.event);
  priorityQueue.clear();
}

bool Agenda::isThereATaskToExecuteNow() const { return isThereATaskDueBy(now()); }

bool Agenda::isThereATaskDueBy(double time) const {
  return !priorityQueue.empty() && priorityQueue.begin()->time <= time;
}

Task const& Agenda::getNextTaskToExecute() const {
  if (priorityQueue.empty()) throw NoTaskToExecuteException();
  return *priorityQueue.begin();
}

Task Agenda::nextTaskToExecuteNow() { return nextTaskDueBy(now()); }

Task Agenda::nextTaskDueBy(double time) {
  Task const& first = getNextTaskToExecute();
  requireWithout();
  if (time < first.time) throw NoTaskToExecuteException();
  Task task(first);
  // The copy keeps the event on this frame, where the collector sees it.
  unprotectEventFromGC(task.event);
  priorityQueue.erase(priorityQueue.begin());
  // The next occurrence counts from this delivery; the printed event is
  // kept, since printing it again could fail (an object in it deleted).
  if (task.period != -1) insert(task, task.period);
  return task;
}
