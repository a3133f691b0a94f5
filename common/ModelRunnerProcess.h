// The model runner's side of a model load (see ModelRunner.h for the
// viewer's): unpack the archive into the work directory, confine the
// process, load, and write the record on descriptor 3.
#pragma once

// The runner's whole work, from its command line; its exit status.
int runModelRunner(int argc, char** argv);
