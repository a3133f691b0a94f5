// An unbounded fill matrix made from Scheme; the collector owns it.
#pragma once

#include "InfiniteFillMatrix.h"
#include "Scheme.h"

class SmobbableInfiniteFillMatrix : public scheme::Smobbable, public InfiniteFillMatrix {
public:
  SmobbableInfiniteFillMatrix();
  SmobbableInfiniteFillMatrix(SmobbableInfiniteFillMatrix const&) = delete;
  SmobbableInfiniteFillMatrix& operator=(SmobbableInfiniteFillMatrix const&) = delete;
  std::string print() const override;
};
