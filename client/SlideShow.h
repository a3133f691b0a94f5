// Slide shows: a timed program of full-window frames over the 3D view, each
// with a background, an image, centred texts, fades, music and sounds.
//
//   program = (item ...), item = (for seconds command ...) or a command
//
// A frame's static commands run once when it starts, its dynamic commands
// at every draw. A command that cannot run (unknown, malformed, naming a
// file that does not load) is reported in red and skipped; the show goes on.
#pragma once

#include <memory>

#include "Scheme.h"
#include "StopWatch.h"

class Image;

class SlideShow {
public:
  SlideShow();
  ~SlideShow();
  SlideShow(SlideShow const&) = delete;
  SlideShow& operator=(SlideShow const&) = delete;

  void display(scheme::SExpression program);
  // In 2D mode, once per drawn frame.
  void draw();
  bool isShown() const;

  void executeCommands(scheme::SExpression commands);
  void executeCommand(scheme::SExpression command);
  bool isCommandStatic(scheme::SExpression command);
  scheme::SExpression commandsToStaticPart(scheme::SExpression commands);
  scheme::SExpression commandsToDynamicPart(scheme::SExpression commands);

private:
  void gotoNextFrame();
  bool startFrame(scheme::SExpression frame);
  void updateState();
  void actuallyDraw();
  // False when the command could not run.
  bool runCommand(scheme::SExpression command);
  void runOpcode(std::string const& opcode, scheme::SExpression command);
  // The dynamic commands without the texts whose fonts do not load.
  scheme::SExpression withLoadableFonts(scheme::SExpression commands);
  void displayImage(scheme::SExpression command);
  void fadeTo(scheme::SExpression command);
  void unfade();
  void displayText(scheme::SExpression command);
  void loadImage(scheme::SExpression command);
  void setBackground(scheme::SExpression command);
  void releaseImage();
  double elapsedPartOfFrame() const;

  StopWatch timeSinceLastFrame;
  float currentFrameLength;
  scheme::ProtectedSExpression currentFrameCommands;
  scheme::ProtectedSExpression continuation;
  bool shown;
  std::unique_ptr<Image> currentImage;
  float red, green, blue, alpha;
  float nextFrameRed, nextFrameGreen, nextFrameBlue, nextFrameAlpha;
};
