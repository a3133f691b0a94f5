// The world's clickable icons: eight groups, one per placing style, laid out
// in rows or columns from the window's corners; a click on an icon sends its
// role command, and a lit icon has a pulsing frame.
#pragma once

#include <list>
#include <string>

#include "SlidingFloat.h"
#include "Socket.h"

class Image;

enum IconPlacingStyle {
  fromTopLeftToRight = 0,
  fromTopLeftToDown = 1,
  fromBottomLeftToRight = 2,
  fromBottomLeftToUp = 3,
  fromBottomRightToLeft = 4,
  fromBottomRightToUp = 5,
  fromTopRightToLeft = 6,
  fromTopRightToDown = 7
};

enum FrontOrBack { front = 0, back = 1 };

struct Icon {
  std::string name;
  Image* image;
  std::string commandName;
  bool lit;
  float shadingRed, shadingGreen, shadingBlue;
};

struct IconsGroup {
  std::list<Icon> icons;
  int scaledWidth;
  int scaledHeight;
  int padding;
};

struct IconWithAbsolutePosition {
  Icon icon;
  float x, y;
  float scaledWidth, scaledHeight;
  // y is relative to the console's current position.
  bool followConsole;
};

// Every operation that names a style outside 0 to 7 is reported in red and
// changes nothing; so is one that names an image file that cannot be loaded.
class IconManager {
public:
  explicit IconManager(Socket& socket_);
  IconManager(IconManager const&) = delete;
  IconManager& operator=(IconManager const&) = delete;

  void setIconsSize(IconPlacingStyle placingStyle, int width, int height);
  void setPadding(IconPlacingStyle placingStyle, int padding);
  void addIcon(std::string const& name, std::string const& imageName, IconPlacingStyle placingStyle,
               FrontOrBack where, std::string const& commandName, bool lit, float red, float green, float blue);
  void replaceTheFirstIcon(std::string const& name, std::string const& imageName, IconPlacingStyle placingStyle,
                           FrontOrBack where, std::string const& commandName, bool lit, float red, float green,
                           float blue);
  void makeLit(std::string const& name, IconPlacingStyle placingStyle, float red, float green, float blue);
  void makeUnlit(std::string const& name, IconPlacingStyle placingStyle);
  void removeTheFirstIcon(std::string const& name, IconPlacingStyle placingStyle);
  void removeAllIcons(IconPlacingStyle placingStyle);

  // In 2D mode.
  void drawIn2DMode();
  // True when (x, y), from the bottom left, is on an icon; sends its command.
  bool reactToClick(float x, float y);
  void reactToResize();
  bool isEmpty();

  // Every icon with its centre, the icon drawn last at the end.
  std::list<IconWithAbsolutePosition> const& getPlacedIcons();

private:
  static bool isValidStyle(IconPlacingStyle placingStyle);
  // The image for an icon of the group; null, reported, for a style outside
  // the groups or an image that does not load.
  static Image* imageForGroup(IconPlacingStyle placingStyle, std::string const& imageName);
  void cacheIcons(IconsGroup const& group, IconPlacingStyle style);
  void refreshIconsCache();
  void refreshIconsCacheIfNeeded();
  void invalidateCache();
  void updateStatus();
  void actuallyDrawIn2DMode();
  void drawShadedRectangleIfNeeded(IconWithAbsolutePosition const& placed, float y);
  void drawShadedRectangle(IconWithAbsolutePosition const& placed, float y, float alpha);
  void addIcon(Icon const& icon, IconPlacingStyle placingStyle, FrontOrBack where);
  void setLighting(std::string const& name, IconPlacingStyle placingStyle, bool lit, float red, float green,
                   float blue);
  Icon* findTheFirstIcon(std::string const& name, IconPlacingStyle placingStyle);
  static float consoleAdjustedY(IconWithAbsolutePosition const& placed);
  static bool isWithin(IconWithAbsolutePosition const& placed, float y, float pointX, float pointY);

  IconsGroup iconsAtAngles[8];
  std::list<IconWithAbsolutePosition> iconsCache;
  Socket& socket;
  bool isIconsCacheUpToDate;
  SlidingFloat rectangleAlpha;
  float currentRectangleAlpha;
};
