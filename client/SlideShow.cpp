/*
 * Plays a program, a list of timed frames and single commands, over the viewer's 2D overlay.
 * display() starts it, and gotoNextFrame() then runs items until a valid frame begins or the list
 * ends. A frame's commands are split: the static ones run once at its start, the dynamic ones at
 * each draw(). draw() also moves the show on, so without draws no time limit takes effect. A
 * coloured veil (red, green, blue, alpha) lies under the dynamic commands, and the nextFrame
 * values become the veil of the following frame.
 */
#include "SlideShow.h"

#include <GL/gl.h>

#include <cstdio>
#include <cstdlib>
#include <exception>

#include "Audio.h"
#include "Console.h"
#include "GLFont.h"
#include "Image.h"
#include "OverlayDrawing.h"
#include "ReportedText.h"
#include "TwoDGraphics.h"
#include "WorldFileName.h"
#include "WorldMedia.h"

namespace {

// A file that a command names did not load; it has been reported.
class UnloadableFileException : public std::exception {};

// Element n (from 0) of the command; a Scheme error when there is none.
scheme::SExpression nth(scheme::SExpression command, int n) {
  for (int i = 0; i < n; ++i)
    command = scheme::cdr(command);
  return scheme::car(command);
}

// Element n as the name of a file of the cache directory.
std::string fileArgument(scheme::SExpression command, int n) {
  return checkedWorldFileName(nth(command, n).toString());
}

// The opcode counts as element 0: (fade-to 1 0 0) has length 4, so it has an element 3 but no
// element 4.
bool hasElement(scheme::SExpression command, int n) { return command.length() > n; }

std::string opcodeOf(scheme::SExpression command) {
  // The empty string matches no opcode, so malformed items fall through to runCommand(), which
  // reports them.
  if (!command.isCons() || !scheme::car(command).isSymbol())
    return "";
  return scheme::car(command).toSymbol();
}

// The line goes on standard error and, in red, on the console.
void report(std::string const& text) {
  std::string const line = reportLine(text);
  writeOnStandardError(line);
  // Before the console exists, standard error alone gets the line.
  if (theConsole != nullptr)
    theConsole->display(line, 1, 0, 0);
}

// A rectangle over the overlay; leaving and entering 2D mode again restores
// the attributes that the overlay saved.
void drawRectangle(float x1, float y1, float x2, float y2, float r, float g, float b, float a) {
  drawBlendedRectangle(x1, y1, x2, y2, r, g, b, a);
  // drawBlendedRectangle() leaves texturing off, and text and images drawn next need it.
  glEnable(GL_TEXTURE_2D);
  exit2DMode();
  enter2DMode();
}

}  // namespace

SlideShow::SlideShow()
    : currentFrameLength(0),
      currentFrameCommands(scheme::eol),
      continuation(scheme::eol),
      shown(false),
      red(0),
      green(0),
      blue(0),
      alpha(0),
      nextFrameRed(0),
      nextFrameGreen(0),
      nextFrameBlue(0),
      nextFrameAlpha(0) {}

SlideShow::~SlideShow() = default;

void SlideShow::display(scheme::SExpression program) {
  // Set before the first frame is sought, because gotoNextFrame() turns it off again when the
  // program holds no valid frame.
  shown = true;
  red = green = blue = alpha = 0;
  // gotoNextFrame() copies these into the current veil, so clearing only the current values would
  // let the veil of an earlier program return.
  nextFrameRed = nextFrameGreen = nextFrameBlue = nextFrameAlpha = 0;
  continuation = program;
  gotoNextFrame();
}

bool SlideShow::isShown() const { return shown; }

void SlideShow::releaseImage() { currentImage.reset(); }

void SlideShow::gotoNextFrame() {
  // The veil that the last frame ended with carries over: after (fade-to 0 0 0) the new frame
  // starts on opaque black until an unfade or background changes it.
  red = nextFrameRed;
  green = nextFrameGreen;
  blue = nextFrameBlue;
  alpha = nextFrameAlpha;
  releaseImage();
  while (!scheme::SExpression(continuation).isEOL()) {
    scheme::SExpression const rest = continuation;
    if (!rest.isCons()) {
      report("SlideShow: the program ends in " + reportedValue(rest) + ", which is not a list of items");
      break;
    }
    scheme::SExpression const item = scheme::car(rest);
    // Moved on before the item runs, so a malformed frame or failing command is passed over and
    // not met again.
    continuation = scheme::cdr(rest);
    // Items outside a frame run once, at once, and take no time of their own; the loop goes on to
    // the next item.
    if (opcodeOf(item) != "for")
      executeCommand(item);
    else if (startFrame(item))
      return;
  }
  // Reached only when no further frame could be started, which ends the show.
  shown = false;
}

// False when the frame is malformed and was skipped.
bool SlideShow::startFrame(scheme::SExpression frame) {
  scheme::SExpression commands;
  try {
    if (!frame.isProperList())
      throw scheme::SchemeException(scheme::list(scheme::makeSymbol("wrong-type-arg")));
    currentFrameLength = nth(frame, 1).toFloat();
    commands = scheme::cddr(frame);
  } catch (scheme::SchemeException const&) {
    report("SlideShow: syntax error in frame " + reportedValue(frame));
    return false;
  }
  // The clock starts before the static commands, so the time they take, such as loading an image,
  // counts towards the frame.
  timeSinceLastFrame.reset();
  // The static part must run first: it loads the image that the dynamic part draws.
  executeCommands(commandsToStaticPart(commands));
  currentFrameCommands = withLoadableFonts(commandsToDynamicPart(commands));
  return true;
}

void SlideShow::updateState() {
  // Checked once per draw, so at most one frame is left per draw, even after a long pause.
  if (timeSinceLastFrame.elapsedSeconds() > currentFrameLength)
    gotoNextFrame();
}

void SlideShow::draw() {
  if (!shown)
    return;
  // This may end the show, which is why shown is tested again before drawing.
  updateState();
  if (shown)
    actuallyDraw();
}

void SlideShow::actuallyDraw() {
  if (alpha > 0)
    drawRectangle(0, 0, viewportWidth, viewportHeight, red, green, blue, alpha);
  // A dynamic command that failed once would fail at every draw: it is
  // reported once and dropped from the frame.
  scheme::SExpression kept = scheme::eol;
  // The list is built back to front: when b fails in (a b c), kept is (c a) and is reversed to (a
  // c). If nothing fails, the frame keeps its list as it is.
  bool droppedAny = false;
  scheme::SExpression const commands = currentFrameCommands;
  for (scheme::SExpression rest = commands; !rest.isEOL(); rest = scheme::cdr(rest)) {
    if (runCommand(scheme::car(rest)))
      kept = scheme::cons(scheme::car(rest), kept);
    else
      droppedAny = true;
  }
  if (droppedAny)
    currentFrameCommands = scheme::reverse(kept);
}

// Looks the fonts up at the start of the frame, so a text whose font does not load is dropped
// before the first draw. Malformed display-text commands are kept here, because runCommand()
// reports and drops them.
scheme::SExpression SlideShow::withLoadableFonts(scheme::SExpression commands) {
  scheme::SExpression kept = scheme::eol;
  for (scheme::SExpression rest = commands; !rest.isEOL(); rest = scheme::cdr(rest)) {
    scheme::SExpression const command = scheme::car(rest);
    bool const namesAFont = opcodeOf(command) == "display-text" && command.isProperList() &&
                            hasElement(command, 1) && nth(command, 1).isString();
    if (!namesAFont || findWorldFont(nth(command, 1).toString()) != nullptr)
      kept = scheme::cons(command, kept);
  }
  return scheme::reverse(kept);
}

void SlideShow::executeCommands(scheme::SExpression commands) {
  for (scheme::SExpression rest = commands; !rest.isEOL(); rest = scheme::cdr(rest))
    executeCommand(scheme::car(rest));
}

void SlideShow::executeCommand(scheme::SExpression command) { runCommand(command); }

// The result tells actuallyDraw() whether to keep the command. An exception means false; an
// unknown opcode is reported but still counts as run. Errors end here, so one bad command does not
// stop the others.
bool SlideShow::runCommand(scheme::SExpression command) {
  try {
    if (!command.isCons() || !command.isProperList())
      throw scheme::SchemeException(scheme::list(scheme::makeSymbol("wrong-type-arg")));
    runOpcode(scheme::car(command).toSymbol(), command);
    return true;
  } catch (scheme::SchemeException const&) {
    report("SlideShow::executeCommand(): syntax error in command " + reportedValue(command));
  } catch (UnsafeFileNameException const& unsafe) {
    report("SlideShow::executeCommand(): refused command " + reportedValue(command) + ": " +
           reportedText(unsafe.what()));
  } catch (UnloadableFileException const&) {
  }
  return false;
}

// Besides the opcodes of a program this takes load-image, which commandsToStaticPart() makes from
// display-image. quit ends the whole viewer process, not just the show.
void SlideShow::runOpcode(std::string const& opcode, scheme::SExpression command) {
  if (opcode == "display-image")
    displayImage(command);
  else if (opcode == "fade-to")
    fadeTo(command);
  else if (opcode == "unfade")
    unfade();
  else if (opcode == "display-text")
    displayText(command);
  else if (opcode == "load-image")
    loadImage(command);
  else if (opcode == "play-music") {
    // Read and checked before the test for audio, so a bad file name is reported even when there
    // is no sound; play-sound does the same.
    std::string const file = fileArgument(command, 1);
    if (theAudio != nullptr)
      theAudio->playMusic(file);
  } else if (opcode == "stop-music") {
    if (theAudio != nullptr)
      theAudio->stopMusic();
  } else if (opcode == "play-sound") {
    std::string const file = fileArgument(command, 1);
    if (theAudio != nullptr)
      theAudio->playSound(file, 0.5f);
  } else if (opcode == "background")
    setBackground(command);
  else if (opcode == "quit")
    std::exit(0);
  else
    report("SlideShow::executeCommand(): unknown opcode " + reportedText(opcode) + " in command " +
           reportedValue(command));
}

// Runs from 0 at the start of the frame to about 1 at its end: 1 second into a frame of 4 gives
// 0.25.
double SlideShow::elapsedPartOfFrame() const { return timeSinceLastFrame.elapsedSeconds() / currentFrameLength; }

void SlideShow::displayImage(scheme::SExpression command) {
  // The optional margin, kept free above and below the image.
  float const m = hasElement(command, 2) ? nth(command, 2).toFloat() : 0;
  if (!currentImage) {
    std::fputs("SlideShow::executeCommand(): asked to display a not loaded image\n", stderr);
    return;
  }
  // On a viewport of 800 by 600 with a margin of 50, h is 500. An image twice as wide as high
  // would need a width of 1000, which is more than 800, so it is drawn at the height for width 800
  // less both margins: 400 - 100 = 300.
  float const h = viewportHeight - 2 * m;
  float const w = currentImage->heightToWidth(h);
  // The image in its own colours, whatever was drawn before.
  glColor4f(1, 1, 1, 1);
  if (w <= viewportWidth)
    currentImage->drawIn2DModeGivenWidth(viewportWidth / 2, viewportHeight / 2, w);
  else
    currentImage->drawIn2DModeGivenHeight(viewportWidth / 2, viewportHeight / 2,
                                          currentImage->widthToHeight(viewportWidth) - 2 * m);
}

void SlideShow::fadeTo(scheme::SExpression command) {
  float const r = nth(command, 1).toFloat();
  float const g = nth(command, 2).toFloat();
  float const b = nth(command, 3).toFloat();
  float const a = hasElement(command, 4) ? nth(command, 4).toFloat() : 1;
  // Stored only after all the arguments have converted, so a malformed fade leaves the next
  // frame's veil unchanged.
  nextFrameRed = r;
  nextFrameGreen = g;
  nextFrameBlue = b;
  nextFrameAlpha = a;
  // Covers what the frame has drawn so far; commands listed after the fade appear on top of it.
  // With an alpha of 1, half of the frame gives 0.5.
  drawRectangle(0, 0, viewportWidth - 1, viewportHeight - 1, r, g, b, float(a * elapsedPartOfFrame()));
}

void SlideShow::unfade() {
  nextFrameAlpha = 0;
  // The veil is drawn before the commands, so this value shows from the next draw on. A quarter
  // into the frame it is 0.75, in the colour carried over from before.
  alpha = float(1 - elapsedPartOfFrame());
}

void SlideShow::displayText(scheme::SExpression command) {
  std::string const fontFile = nth(command, 1).toString();
  std::string const text = nth(command, 2).toString();
  float const y = nth(command, 3).toFloat();
  float r = 1, g = 1, b = 1;
  // A colour needs all three parts: with a red alone, reading element 5 raises a Scheme error and
  // the command is dropped.
  if (hasElement(command, 4)) {
    r = nth(command, 4).toFloat();
    g = nth(command, 5).toFloat();
    b = nth(command, 6).toFloat();
  }
  GLFont* font = findWorldFont(fontFile);
  if (font == nullptr)
    throw UnloadableFileException();
  // y names the middle of the line of text, so half the font's height is taken off.
  float const shiftedY = y - font->getHeight() / 2.0f;
  glColor3f(r, g, b);
  // Centres the text by counting bytes of equal width: 10 characters of width 16 on a viewport of
  // 800 start at 400 - 80 = 320.
  int const x = viewportWidth / 2 - (int(text.size()) * font->getWidth()) / 2;
  font->showTextIn2DMode(x, int(shiftedY), text);
}

void SlideShow::loadImage(scheme::SExpression command) {
  std::string const file = nth(command, 1).toString();
  // The old image goes before the new one is loaded, so two are not held together; if the load
  // fails, there is no current image.
  releaseImage();
  currentImage = loadWorldImage(file);
  if (!currentImage)
    throw UnloadableFileException();
}

void SlideShow::setBackground(scheme::SExpression command) {
  float const r = nth(command, 1).toFloat();
  float const g = nth(command, 2).toFloat();
  float const b = nth(command, 3).toFloat();
  float const a = hasElement(command, 4) ? nth(command, 4).toFloat() : 1;
  // Setting both the current and the next values makes the background last beyond this frame,
  // until a fade, an unfade or another background changes it.
  red = nextFrameRed = r;
  green = nextFrameGreen = g;
  blue = nextFrameBlue = b;
  alpha = nextFrameAlpha = a;
}

bool SlideShow::isCommandStatic(scheme::SExpression command) {
  std::string const opcode = opcodeOf(command);
  if (opcode == "play-music" || opcode == "stop-music" || opcode == "play-sound" || opcode == "background" ||
      opcode == "quit")
    return true;
  if (opcode == "display-image" || opcode == "display-text" || opcode == "fade-to" || opcode == "unfade")
    return false;
  writeOnStandardError("SlideShow::isCommandStatic(): unknown opcode " + reportedText(opcode) + " in command " +
                       reportedValue(command));
  // Counting an unknown opcode as static has it run, and so reported, once at the start of the
  // frame instead of at each draw.
  return true;
}

// A display-image ends up in both parts: (display-image "a.png" 20) becomes (load-image "a.png"
// 20) here and stays as it is in the dynamic part. loadImage() ignores the margin.
scheme::SExpression SlideShow::commandsToStaticPart(scheme::SExpression commands) {
  scheme::SExpression part = scheme::eol;
  for (scheme::SExpression rest = commands; !rest.isEOL(); rest = scheme::cdr(rest)) {
    scheme::SExpression const command = scheme::car(rest);
    if (opcodeOf(command) == "display-image")
      part = scheme::cons(scheme::cons(scheme::makeSymbol("load-image"), scheme::cdr(command)), part);
    else if (isCommandStatic(command))
      part = scheme::cons(command, part);
  }
  return scheme::reverse(part);
}

scheme::SExpression SlideShow::commandsToDynamicPart(scheme::SExpression commands) {
  scheme::SExpression part = scheme::eol;
  for (scheme::SExpression rest = commands; !rest.isEOL(); rest = scheme::cdr(rest))
    if (!isCommandStatic(scheme::car(rest)))
      part = scheme::cons(scheme::car(rest), part);
  // The loop conses in front, so the reversal restores the program's order, which decides what is
  // drawn on top.
  return scheme::reverse(part);
}
