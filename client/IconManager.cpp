/*
 * Keeps eight groups of icons, one for each placing style, and turns them into a single list of
 * icons with screen positions. Changes to a group only mark that list as out of date; it is
 * rebuilt when drawing, a click or a query next needs it. The height of the console is added at
 * the moment of drawing or clicking, so its sliding needs no rebuild. A click on an icon that has
 * a command sends the command to the world host.
 */
#include "IconManager.h"

#include <GL/gl.h>

#include <cassert>
#include <cstdio>

#include "ClientCompileTimeParameters.h"
#include "Console.h"
#include "Image.h"
#include "OverlayDrawing.h"
#include "Scheme.h"
#include "TwoDGraphics.h"
#include "WorldMedia.h"

namespace {

// Made at the first call and held for the rest of the run, which is why it is protected from the
// collector.
scheme::SExpression commandSymbol() {
  static scheme::SExpression const symbol = scheme::protectFromGC(scheme::makeSymbol("command"));
  return symbol;
}

// Where a style's first icon stands and where the next one goes.
struct GroupLayout {
  bool fromRight;
  bool fromTop;
  int stepXSign;
  int stepYSign;
};

// Indexed directly by the style's number, so the rows must stay in the order of the enumeration. Y
// grows upwards: a step of -1 goes down the screen.
GroupLayout const groupLayouts[8] = {
    {false, true, 1, 0},   // fromTopLeftToRight
    {false, true, 0, -1},  // fromTopLeftToDown
    {false, false, 1, 0},  // fromBottomLeftToRight
    {false, false, 0, 1},  // fromBottomLeftToUp
    {true, false, -1, 0},  // fromBottomRightToLeft
    {true, false, 0, 1},   // fromBottomRightToUp
    {true, true, -1, 0},   // fromTopRightToLeft
    {true, true, 0, -1},   // fromTopRightToDown
};

}  // namespace

// The cache starts as up to date because the groups and the placed list are both empty.
IconManager::IconManager(Socket& socket_)
    : socket(socket_), isIconsCacheUpToDate(true), rectangleAlpha(0, 0.25f, 0), currentRectangleAlpha(0) {
  for (IconsGroup& group : iconsAtAngles) {
    group.scaledWidth = defaultIconSize;
    group.scaledHeight = defaultIconSize;
    group.padding = defaultIconPadding;
  }
  rectangleAlpha.setMinimum(0.3f);
  rectangleAlpha.setMaximum(0.7f);
}

// Style numbers index iconsAtAngles, so one from outside 0 to 7 must be stopped here before it
// reaches the array.
bool IconManager::isValidStyle(IconPlacingStyle placingStyle) {
  int const style = placingStyle;
  if (style >= 0 && style <= 7)
    return true;
  displayErrorInConsole("The icon placing style " + std::to_string(style) +
                        " is not one of 0 to 7: the icon message is skipped.");
  return false;
}

void IconManager::invalidateCache() { isIconsCacheUpToDate = false; }

// The size belongs to the whole group, so icons already in it are resized and moved too.
void IconManager::setIconsSize(IconPlacingStyle placingStyle, int width, int height) {
  if (!isValidStyle(placingStyle))
    return;
  iconsAtAngles[placingStyle].scaledWidth = width;
  iconsAtAngles[placingStyle].scaledHeight = height;
  invalidateCache();
}

void IconManager::setPadding(IconPlacingStyle placingStyle, int padding) {
  if (!isValidStyle(placingStyle))
    return;
  iconsAtAngles[placingStyle].padding = padding;
  invalidateCache();
}

// Indexes the group without a check of its own; the callers below have had the style checked by
// imageForGroup().
void IconManager::addIcon(Icon const& icon, IconPlacingStyle placingStyle, FrontOrBack where) {
  std::list<Icon>& icons = iconsAtAngles[placingStyle].icons;
  if (where == front)
    icons.push_front(icon);
  else
    icons.push_back(icon);
  invalidateCache();
}

// A null result means that the icon message is to be skipped, for a bad style or for want of an
// image. The style is tested first, so no image is looked up for a bad one.
Image* IconManager::imageForGroup(IconPlacingStyle placingStyle, std::string const& imageName) {
  if (!isValidStyle(placingStyle))
    return nullptr;
  return findWorldImage(imageName);
}

void IconManager::addIcon(std::string const& name, std::string const& imageName, IconPlacingStyle placingStyle,
                          FrontOrBack where, std::string const& commandName, bool lit, float red, float green,
                          float blue) {
  Image* image = imageForGroup(placingStyle, imageName);
  if (image == nullptr)
    return;
  addIcon(Icon{name, image, commandName, lit, red, green, blue}, placingStyle, where);
}

// Names need not be unique within a group: the one nearest the front wins. The pointer goes into
// the list and is good until that icon is removed.
Icon* IconManager::findTheFirstIcon(std::string const& name, IconPlacingStyle placingStyle) {
  for (Icon& icon : iconsAtAngles[placingStyle].icons)
    if (icon.name == name)
      return &icon;
  return nullptr;
}

// An icon that is found is overwritten where it stands and keeps its place in the row; the front
// or back choice counts just when the name is new.
void IconManager::replaceTheFirstIcon(std::string const& name, std::string const& imageName,
                                      IconPlacingStyle placingStyle, FrontOrBack where,
                                      std::string const& commandName, bool lit, float red, float green,
                                      float blue) {
  Image* image = imageForGroup(placingStyle, imageName);
  if (image == nullptr)
    return;
  Icon* icon = findTheFirstIcon(name, placingStyle);
  if (icon == nullptr) {
    addIcon(Icon{name, image, commandName, false, 1, 0, 0}, placingStyle, where);
    return;
  }
  *icon = Icon{name, image, commandName, lit, red, green, blue};
  invalidateCache();
}

void IconManager::setLighting(std::string const& name, IconPlacingStyle placingStyle, bool lit, float red,
                              float green, float blue) {
  if (!isValidStyle(placingStyle))
    return;
  Icon* icon = findTheFirstIcon(name, placingStyle);
  // An unknown name is ignored without a report.
  if (icon == nullptr)
    return;
  icon->lit = lit;
  icon->shadingRed = red;
  icon->shadingGreen = green;
  icon->shadingBlue = blue;
  invalidateCache();
}

void IconManager::makeLit(std::string const& name, IconPlacingStyle placingStyle, float red, float green,
                          float blue) {
  setLighting(name, placingStyle, true, red, green, blue);
}

// The red given here is not idle: an unlit icon with a command still shows its shading colour
// under the mouse.
void IconManager::makeUnlit(std::string const& name, IconPlacingStyle placingStyle) {
  setLighting(name, placingStyle, false, 1, 0, 0);
}

void IconManager::removeTheFirstIcon(std::string const& name, IconPlacingStyle placingStyle) {
  if (!isValidStyle(placingStyle))
    return;
  std::list<Icon>& icons = iconsAtAngles[placingStyle].icons;
  for (auto icon = icons.begin(); icon != icons.end(); ++icon)
    if (icon->name == name) {
      icons.erase(icon);
      // The erased iterator may not be advanced, so the loop has to stop here. Later icons of the
      // same name stay.
      break;
    }
  invalidateCache();
}

void IconManager::removeAllIcons(IconPlacingStyle placingStyle) {
  if (!isValidStyle(placingStyle))
    return;
  iconsAtAngles[placingStyle].icons.clear();
  invalidateCache();
}

// Positions are centres, spaced by the size plus the padding. In a viewport 800 wide, with size
// 100 and padding 8, a row from the left has x = 58, 166 and so on, and one from the right has
// 742, 634 and so on.
void IconManager::cacheIcons(IconsGroup const& group, IconPlacingStyle style) {
  if (style < fromTopLeftToRight || style > fromTopRightToDown) {
    std::fputs("You don't reach this point, do you?\n", stderr);
    assert(false);
    return;
  }
  GroupLayout const& layout = groupLayouts[style];
  int const W = group.scaledWidth;
  int const H = group.scaledHeight;
  int const P = group.padding;
  float x = layout.fromRight ? viewportWidth - W / 2 - P : W / 2 + P;
  float y = layout.fromTop ? viewportHeight - H / 2 - P : H / 2 + P;
  // The four bottom styles are neighbours in the enumeration, which this range test relies on.
  bool const followConsole = style >= fromBottomLeftToRight && style <= fromBottomRightToUp;
  for (Icon const& icon : group.icons) {
    iconsCache.push_front(IconWithAbsolutePosition{icon, x, y, float(W), float(H), followConsole});
    x += layout.stepXSign * (W + P);
    y += layout.stepYSign * (H + P);
  }
}

void IconManager::refreshIconsCache() {
  iconsCache.clear();
  for (int style = 0; style < 8; ++style)
    cacheIcons(iconsAtAngles[style], IconPlacingStyle(style));
  isIconsCacheUpToDate = true;
}

// Several changes between two uses cost one rebuild.
void IconManager::refreshIconsCacheIfNeeded() {
  if (!isIconsCacheUpToDate)
    refreshIconsCache();
}

// Groups at the right and top are measured from the viewport's far edges, so their positions
// depend on its size.
void IconManager::reactToResize() { invalidateCache(); }

bool IconManager::isEmpty() {
  refreshIconsCacheIfNeeded();
  return iconsCache.empty();
}

// The reference is to the live list, whose contents are replaced by the next rebuild.
std::list<IconWithAbsolutePosition> const& IconManager::getPlacedIcons() {
  refreshIconsCacheIfNeeded();
  return iconsCache;
}

// Makes the shading of lit icons pulse: the direction turns at 0.3 and at 0.7 and is left alone in
// between. All lit icons share the value, so they pulse together.
void IconManager::updateStatus() {
  currentRectangleAlpha = rectangleAlpha.getValue();
  if (currentRectangleAlpha <= rectangleAlpha.getMinimum())
    rectangleAlpha.up();
  else if (currentRectangleAlpha >= rectangleAlpha.getMaximum())
    rectangleAlpha.down();
}

// With the console at 164, a bottom icon placed at y = 58 stands at 222. Drawing and clicking both
// use this, so the clickable area moves with the picture.
float IconManager::consoleAdjustedY(IconWithAbsolutePosition const& placed) {
  if (placed.followConsole && theConsole != nullptr)
    return placed.y + theConsole->getPosition();
  return placed.y;
}

// Takes y separately because the stored one lacks the console's height. Edges count as inside:
// width 100 at x = 58 covers 8 to 108.
bool IconManager::isWithin(IconWithAbsolutePosition const& placed, float y, float pointX, float pointY) {
  float const halfWidth = placed.scaledWidth / 2;
  float const halfHeight = placed.scaledHeight / 2;
  return pointX >= placed.x - halfWidth && pointX <= placed.x + halfWidth && pointY >= y - halfHeight &&
         pointY <= y + halfHeight;
}

// An icon of 100 by 100 gets a rectangle of 106 by 106; the image drawn over it leaves a frame of
// 3 pixels.
void IconManager::drawShadedRectangle(IconWithAbsolutePosition const& placed, float y, float alpha) {
  float const halfWidth = placed.scaledWidth / 2 + iconShadingBorderSize;
  float const halfHeight = placed.scaledHeight / 2 + iconShadingBorderSize;
  drawBlendedRectangle(placed.x - halfWidth, y - halfHeight, placed.x + halfWidth, y + halfHeight,
                       placed.icon.shadingRed, placed.icon.shadingGreen, placed.icon.shadingBlue, alpha);
}

void IconManager::drawShadedRectangleIfNeeded(IconWithAbsolutePosition const& placed, float y) {
  float alpha = 0;
  // The mouse takes precedence over lighting and gives a full, steady shade, but just for icons
  // that have a command.
  if (isWithin(placed, y, mouseX, mouseY) && !placed.icon.commandName.empty())
    alpha = 1.0f;
  else if (placed.icon.lit)
    alpha = currentRectangleAlpha;
  if (alpha != 0)
    drawShadedRectangle(placed, y, alpha);
}

void IconManager::actuallyDrawIn2DMode() {
  for (IconWithAbsolutePosition const& placed : iconsCache) {
    float const y = consoleAdjustedY(placed);
    drawShadedRectangleIfNeeded(placed, y);
    // The image in its own colours, whatever was drawn before.
    glColor4f(1, 1, 1, 1);
    placed.icon.image->drawIn2DMode(placed.x, y, placed.scaledWidth, placed.scaledHeight);
  }
}

void IconManager::drawIn2DMode() {
  // The emptiness test also brings the placed list up to date, which actuallyDrawIn2DMode() relies
  // on.
  if (isEmpty())
    return;
  updateStatus();
  actuallyDrawIn2DMode();
}

// The first icon in the placed list that contains the point takes the click. With the command name
// jump, the message is (command jump).
bool IconManager::reactToClick(float x, float y) {
  refreshIconsCacheIfNeeded();
  for (IconWithAbsolutePosition const& placed : iconsCache) {
    if (!isWithin(placed, consoleAdjustedY(placed), x, y))
      continue;
    if (!placed.icon.commandName.empty())
      socket.send(scheme::list(commandSymbol(), scheme::makeSymbol(placed.icon.commandName)).print());
    // An icon without a command still uses up the click, so the caller learns that the point was
    // on an icon.
    return true;
  }
  return false;
}
