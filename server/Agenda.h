// Events that world scripts want delivered later, once or periodically.
#pragma once

#include "Scheme.h"
#include "StopWatch.h"

#include <exception>
#include <set>
#include <string>

// One scheduled delivery of an event to an object.
class Task {
public:
  Task(double time_, int receiverId_, scheme::SExpression const& event_, double period_);

  // Earlier time first, then smaller receiver id, printed event, period.
  bool operator<(Task const& other) const;
  bool operator==(Task const& other) const;
  bool operator!=(Task const& other) const { return !(*this == other); }
  bool operator<=(Task const& other) const { return *this < other || *this == other; }
  bool operator>(Task const& other) const { return !(*this <= other); }
  bool operator>=(Task const& other) const { return !(*this < other); }

  double time;            // due time on the agenda's clock, seconds
  int receiverId;
  scheme::SExpression event;  // (name argument ...)
  double period;          // seconds between deliveries; -1 for once
  std::string printedEvent;
};

// Nothing is waiting, or the first task is not due.
class NoTaskToExecuteException : public std::exception {
public:
  char const* what() const noexcept override { return "no task to execute now"; }
};

// A delay or period that is not a finite number.
class InvalidTaskTimeException : public std::exception {
public:
  char const* what() const noexcept override { return "the delay and period of an event must be finite"; }
};

class Agenda {
public:
  Agenda();
  ~Agenda();
  Agenda(Agenda const&) = delete;
  Agenda& operator=(Agenda const&) = delete;

  // Due secondsFromNow_ from now (a delay below one cycle gets one cycle
  // more; a negative delay counts as 0), then every `period` seconds; a
  // period of -1, or any negative one, delivers once.
  // InvalidTaskTimeException for a delay or period that is not finite.
  void schedule(int receiverId, scheme::SExpression event, double secondsFromNow_, double period);
  // Removes every waiting task of the receiver whose event is named eventName.
  void descheduleTasks(int receiverId, std::string const& eventName);
  void descheduleAllTasks();

  bool isThereATaskToExecuteNow() const;
  // Whether the first task is due at `time` on the agenda's clock.
  bool isThereATaskDueBy(double time) const;
  Task const& getNextTaskToExecute() const;
  // Takes the first due task out (rescheduling a periodic one) and returns it.
  Task nextTaskToExecuteNow();
  Task nextTaskDueBy(double time);

  // The agenda's clock: seconds since it was made.
  double now() const { return stopWatch.elapsedSeconds(); }
  std::size_t waitingTasksNo() const { return priorityQueue.size(); }

protected:
  void insert(Task const& task, double secondsFromNow_);

  StopWatch stopWatch;
  std::multiset<Task> priorityQueue;
};

// Count a waiting event in and out of the table that keeps it from the collector.
void protectEventFromGC(scheme::SExpression event);
void unprotectEventFromGC(scheme::SExpression event);
