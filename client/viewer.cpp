// The viewer: connects to the world host named on the command line (or
// typed at the prompt) and shows its world.
#include "ViewerStart.h"

#include <iostream>

int main(int argc, char** argv) {
  printViewerBanner();
  runViewer(worldHostName(argc, argv, std::cin));
}
