// Paths fixed at build time. The installed launcher gets the installation's
// paths; a test build compiles the same program with paths of its own.
#pragma once

extern char const viewerProgram[];
extern char const viewerWorkingDirectory[];
extern char const pictureDirectory[];
