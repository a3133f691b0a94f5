// A stop watch that Scheme code makes and holds; the collector owns it.
#pragma once

#include "Scheme.h"
#include "StopWatch.h"

namespace scheme {

class SmobbableStopWatch : public Smobbable, public StopWatch {
public:
  SmobbableStopWatch();
  SmobbableStopWatch(SmobbableStopWatch const&) = delete;
  SmobbableStopWatch& operator=(SmobbableStopWatch const&) = delete;
  std::string print() const override;
};

}  // namespace scheme
