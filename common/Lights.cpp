/*
 * Keeps lights in a map ordered by id and copies them onto consecutive OpenGL lights at each
 * activate(). readOpenGLLightsNo() has to run before that: until then the shared count is 0 and no
 * light is assigned.
 */
#include "Lights.h"

int Lights::openGLLightsNo = 0;
std::vector<GLenum> Lights::openGLLightNames;

// Starting at 0 makes a first activate() without lights switch off OpenGL light 0.
Lights::Lights() : lastUsedLightIndex(0) {}

void Lights::set(int id, Point const& position, Point const& color) {
  set(id, Light{position, color});
}

void Lights::set(int id, Light const& light) { lights.insert_or_assign(id, light); }

void Lights::remove(int id) { lights.erase(id); }

void Lights::clear() { lights.clear(); }

void Lights::activate() {
  glEnable(GL_LIGHTING);
  int usedLightsNo = 0;
  for (auto const& [id, light] : lights) {
    if (usedLightsNo >= openGLLightsNo)
      break;
    GLenum const name = openGLLightNames[usedLightsNo];
    glEnable(name);
    // The fourth coordinate 1 makes this a light at a point; 0 would make it a direction.
    GLfloat const position[4] = {light.position.x, light.position.y, light.position.z, 1.0f};
    GLfloat const color[4] = {light.color.x, light.color.y, light.color.z, 1.0f};
    glLightfv(name, GL_POSITION, position);
    glLightfv(name, GL_AMBIENT, color);
    glLightfv(name, GL_DIFFUSE, color);
    ++usedLightsNo;
  }
  // Lights the previous call used and this one did not go off.
  for (int j = usedLightsNo; j <= lastUsedLightIndex && j < openGLLightsNo; ++j)
    glDisable(openGLLightNames[j]);
  // After three lights this is 2; if one remains next time, lights 1 and 2 go off and it becomes
  // 0. Without lights it is -1.
  lastUsedLightIndex = usedLightsNo - 1;
}

void Lights::deactivate() { glDisable(GL_LIGHTING); }

void Lights::readOpenGLLightsNo() {
  GLint maximum = 0;
  glGetIntegerv(GL_MAX_LIGHTS, &maximum);
  openGLLightsNo = maximum;
  openGLLightNames.clear();
  for (int i = 0; i < maximum; ++i)
    openGLLightNames.push_back(GLenum(GL_LIGHT0 + i));
}
