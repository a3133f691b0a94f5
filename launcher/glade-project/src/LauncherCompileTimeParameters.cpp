/*
 * Gives three build-time path macros linkable definitions as constant character arrays.
 */
#include "LauncherCompileTimeParameters.h"

char const viewerProgram[] = ORVANE_LAUNCHER_VIEWER;
char const viewerWorkingDirectory[] = ORVANE_LAUNCHER_VIEWER_DIRECTORY;
char const pictureDirectory[] = ORVANE_LAUNCHER_PICTURE_DIRECTORY;
