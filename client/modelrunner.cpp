// The model runner: one model load in a process of its own (ModelRunner.h).
#include "ModelRunnerProcess.h"

int main(int argc, char** argv) { return runModelRunner(argc, argv); }
