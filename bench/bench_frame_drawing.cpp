// Time to draw one frame of N objects, as the viewer draws its scene (the
// per-frame set-up, the camera, the lights, each object's model frame at its
// place) beside a minimal path that draws the same triangles from vertex
// arrays with no scene logic; frames of the two alternate in one run. Also
// a console of 8 lines of 100 characters drawn with the default font.
//
// Needs a display and Mesa's software renderer:
//   tests/run-with-display build/bench/bench_frame_drawing
// LP_NUM_THREADS is fixed to 2 unless the environment sets it.
#include <GL/gl.h>
#include <SDL.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Camera.h"
#include "Filesystem.h"
#include "GLFont.h"
#include "Lights.h"
#include "Model.h"
#include "SDLGraphics.h"
#include "ThreeDGraphics.h"
#include "TwoDGraphics.h"

namespace {

using Clock = std::chrono::steady_clock;

// The real MD2 models beside the source tree, read where they are; a clone
// has none, and draws the generated box MD2 model instead.
const std::string md2Directory = std::string(ORVANE_SOURCE_DIR) + "/../shared/data/md2-models/";
const std::vector<std::string> realMD2Names = {"sydney", "faerie"};
// Both draw paths reduce their frame index modulo this, so every ModelKind must hold exactly this
// many entries in `frames`.
const int runFramesNo = 6;

// The same triangles as a frame draws, ready for glDrawArrays.
struct VertexArray {
  // Fixes how many floats make one vertex: 8 for GL_T2F_N3F_V3F, 6 for GL_N3F_V3F. `data` must
  // hold verticesNo times that many.
  GLenum format;
  std::vector<float> data;
  int verticesNo;
  GLuint textureName;
};

struct ModelKind {
  std::string name;
  std::unique_ptr<Model> model;
  std::vector<VertexArray> frames;  // one per animation frame of the run state
};

struct Placement {
  float x, z, orientation;
  // Added to the tick so that neighbouring objects show different animation frames at the same
  // moment.
  int phase;
  GLfloat matrix[16];  // view and model transform together, for the minimal path
};

struct Figures {
  double median, percentile95;
};

// Takes a copy because it sorts, and needs at least one time. With 60 times it picks indices 30
// and 57; with 10 it picks 5 and 9, so the 95th percentile is then simply the slowest frame.
Figures figuresOf(std::vector<double> times) {
  std::sort(times.begin(), times.end());
  return Figures{times[times.size() / 2], times[std::min(times.size() - 1, times.size() * 95 / 100)]};
}

void runPython(std::string const& program) {
  pid_t child = fork();
  if (child == 0) {
    execlp("python3", "python3", "-c", program.c_str(), static_cast<char*>(nullptr));
    // Reached only if python3 could not be started. _exit keeps the child from running the
    // parent's exit handlers or flushing its stdio buffers a second time, and 127 makes the check
    // in the parent fail.
    _exit(127);
  }
  int status = 0;
  waitpid(child, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fputs("bench_frame_drawing: generating the fixtures failed\n", stderr);
    std::exit(1);
  }
}

// The cube model and the skin texture, written by the example world's media
// tools, and the box MD2 model of the test fixtures, with every frame slot.
void writeFixtures(std::string const& directory) {
  std::string const source = ORVANE_SOURCE_DIR;
  runPython("import sys; sys.path[:0] = ['" + source + "/worlds/tools', '" + source + "/tests/fixtures']\n"
            "import media, md2\n"
            "media.write_png('" + directory + "/skin.png', 64, 64, media.gradient((220, 180, 140), (60, 40, 30), 64, 30))\n"
            "open('" + directory + "/cube.scm', 'w').write(media.box_model(1, 1, 1, (0.8, 0.3, 0.2)))\n"
            "md2.write_box_md2('" + directory + "/box.md2', frames=198)\n");
}

// All or nothing: one unreadable file makes main fall back to the generated box for the whole run.
bool realMD2ModelsArePresent() {
  for (std::string const& name : realMD2Names)
    if (access((md2Directory + name + ".md2").c_str(), R_OK) != 0) return false;
  return true;
}

// Copies the triangles out as a flat run of floats, which relies on TrianglesFrameTriangle being
// three packed vertices of texture coordinate, normal and position. 12 triangles give 288 floats
// and 36 vertices. The texture is only named, not copied, so the model has to outlive the array.
VertexArray trianglesOf(TrianglesFrame const& frame) {
  float const* first = reinterpret_cast<float const*>(frame.getTriangles());
  std::size_t const floats = sizeof(TrianglesFrameTriangle) / sizeof(float) * std::size_t(frame.getTrianglesNo());
  return VertexArray{GL_T2F_N3F_V3F, std::vector<float>(first, first + floats), frame.getTrianglesNo() * 3,
                     frame.getTextureName()};
}

// The unit box of the Scheme model as triangles with normals.
VertexArray cubeTriangles() {
  struct Face {
    float normal[3];
    float corners[4][3];
  };
  const float w = 0.5f;
  Face const faces[] = {
      {{0, 0, 1}, {{-w, 0, w}, {w, 0, w}, {w, 1, w}, {-w, 1, w}}},
      {{0, 0, -1}, {{w, 0, -w}, {-w, 0, -w}, {-w, 1, -w}, {w, 1, -w}}},
      {{1, 0, 0}, {{w, 0, w}, {w, 0, -w}, {w, 1, -w}, {w, 1, w}}},
      {{-1, 0, 0}, {{-w, 0, -w}, {-w, 0, w}, {-w, 1, w}, {-w, 1, -w}}},
      {{0, 1, 0}, {{-w, 1, w}, {w, 1, w}, {w, 1, -w}, {-w, 1, -w}}},
      {{0, -1, 0}, {{-w, 0, -w}, {w, 0, -w}, {w, 0, w}, {-w, 0, w}}},
  };
  // 6 faces of 2 triangles make 36 vertices. The format has no texture coordinates, hence texture
  // 0.
  VertexArray cube{GL_N3F_V3F, {}, 36, 0};
  // Corners 0, 1, 2 and 0, 2, 3 split each quad along one diagonal. The normal is repeated for
  // each corner because the interleaved format wants one per vertex.
  for (Face const& face : faces)
    for (int corner : {0, 1, 2, 0, 2, 3}) {
      cube.data.insert(cube.data.end(), face.normal, face.normal + 3);
      cube.data.insert(cube.data.end(), face.corners[corner], face.corners[corner] + 3);
    }
  return cube;
}

ModelKind loadCube(std::string const& directory) {
  ModelKind kind{"Scheme-model cube", std::make_unique<Model>(), {}};
  kind.model->loadScheme(directory + "/cube.scm", allStatesWeUse, false, false);
  // The cube does not animate, but drawMinimal indexes `frames` by tick, so it gets the same
  // triangles in every slot.
  for (int i = 0; i < runFramesNo; ++i) kind.frames.push_back(cubeTriangles());
  return kind;
}

ModelKind loadMD2(std::string const& md2File, std::string const& directory) {
  std::string const name = md2File.substr(md2File.find_last_of('/') + 1);
  ModelKind kind{name + ", textured", std::make_unique<Model>(), {}};
  kind.model->loadMD2(md2File, directory + "/skin.png", allStatesWeUse, false, false);
  // Brings the model to a height of 1, like the cube, so the grid spacing and camera in FrameBench
  // suit every kind. The copied triangles stay unscaled; place() puts the scale into the matrix.
  kind.model->setScale(1 / kind.model->getUnscaledSize().dy);
  for (int i = 0; i < runFramesNo; ++i) {
    auto* frame = dynamic_cast<TrianglesFrame*>(kind.model->getFrame(runState, i));
    kind.frames.push_back(trianglesOf(*frame));
  }
  return kind;
}

// Lays out a grid of objects and draws it by either path. place() must run first, with a GL
// context current, and again whenever the model or the object count changes, because the stored
// matrices include the model's scale and translation.
class FrameBench {
public:
  FrameBench() {
    setNearPlaneDistance(1);
    setFarPlaneDistance(200);
    lights.set(1, Point(0, 30, 10), Point(1, 1, 1));
  }

  void place(int objectsNo, Model& model) {
    // The smallest square grid that fits: 100 objects take 10 columns, 1000 take 32, 5000 take 71.
    int const columns = int(std::ceil(std::sqrt(double(objectsNo))));
    float const spacing = 1.2f;
    // Eye and aim grow with the grid. For 10 columns the eye is at (0, 8, 8) and the vector leads
    // to (0, 1, -6), half way into the grid. At 5000 objects the farthest one is about 116 units
    // away, within the far plane of 200.
    camera.setFixedMode(Point(0, columns * 0.8f, 8), Vector(0, -columns * 0.7f, -columns * spacing / 2 - 8));
    placements.clear();
    for (int i = 0; i < objectsNo; ++i) {
      // Row and column come from integer division and remainder. With 10 columns, object 37 is in
      // column 7 of row 3: x = 2.4, z = -3.6, orientation 1369 % 360 = 289 degrees, phase 1.
      Placement p{(i % columns - columns / 2.0f) * spacing, -(i / columns) * spacing, float(i * 37 % 360), i % runFramesNo, {}};
      // Repeats the transforms of drawScene, then adds the model's own scale and translation, and
      // reads the product back. The order matters: the translation is in unscaled model units.
      glLoadIdentity();
      camera.look();
      transformTo(p);
      Vector scale = model.getScale(), translation = model.getTranslationVector();
      glScalef(scale.dx, scale.dy, scale.dz);
      glTranslatef(translation.dx, translation.dy, translation.dz);
      glGetFloatv(GL_MODELVIEW_MATRIX, p.matrix);
      placements.push_back(p);
    }
  }

  void drawScene(Model& model) {
    setGlobalOpenGLAttributesAndClearBuffers();
    camera.look();
    // Must follow camera.look(), since GL transforms a light's position by the modelview matrix in
    // force when it is set.
    lights.activate();
    for (Placement const& p : placements) {
      // Restores the camera's matrix after each object; otherwise the placements would pile up on
      // one another.
      glPushMatrix();
      transformTo(p);
      model.draw(runState, (tick + p.phase) % runFramesNo, false);
      glPopMatrix();
    }
    ++tick;
  }

  // Sets no lighting, projection or depth state, so it draws with what the preceding drawScene
  // left behind. benchFrames therefore always draws a scene frame first.
  void drawMinimal(ModelKind const& kind) {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    for (Placement const& p : placements) {
      VertexArray const& triangles = kind.frames[(tick + p.phase) % runFramesNo];
      // Replaces the whole matrix, so neither the camera nor a push and pop is needed.
      glLoadMatrixf(p.matrix);
      glBindTexture(GL_TEXTURE_2D, triangles.textureName);
      glInterleavedArrays(triangles.format, 0, triangles.data.data());
      glDrawArrays(GL_TRIANGLES, 0, triangles.verticesNo);
    }
    ++tick;
  }

private:
  static void transformTo(Placement const& p) {
    glTranslatef(p.x, 0, p.z);
    glRotatef(p.orientation, 0, 1, 0);
  }

  Camera camera;
  Lights lights;
  std::vector<Placement> placements;
  int tick = 0;
};

// glFinish waits until the drawing is complete; without it the clock could stop while commands are
// still queued.
double timeFrame(std::function<void()> const& draw) {
  auto start = Clock::now();
  draw();
  SDL_GL_SwapBuffers();
  glFinish();
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void benchFrames(FrameBench& bench, ModelKind& kind, int objectsNo) {
  bench.place(objectsNo, *kind.model);
  auto scene = [&] { bench.drawScene(*kind.model); };
  auto minimal = [&] { bench.drawMinimal(kind); };
  // Two untimed pairs first, so that first-use costs stay out of the figures.
  for (int i = 0; i < 2; ++i) {
    timeFrame(scene);
    timeFrame(minimal);
  }
  std::vector<double> sceneTimes, minimalTimes;
  double spent = 0;
  // At least 10 pairs however slow, then up to 60 while under 6 seconds in total. Pairs of 50 ms
  // reach 60; pairs of 450 ms stop after 14, at 6300 ms.
  while (sceneTimes.size() < 10 || (sceneTimes.size() < 60 && spent < 6000)) {
    sceneTimes.push_back(timeFrame(scene));
    minimalTimes.push_back(timeFrame(minimal));
    spent += sceneTimes.back() + minimalTimes.back();
  }
  Figures s = figuresOf(sceneTimes), m = figuresOf(minimalTimes);
  std::printf("%-22s %5d %9.2f %9.2f %9.2f %9.2f %7.2f %6zu\n", kind.name.c_str(), objectsNo, s.median,
              s.percentile95, m.median, m.percentile95, s.median / m.median, sceneTimes.size());
  std::fflush(stdout);
}

void benchConsole() {
  std::string const fontFile = getSharedFileName("defaultfont.font");
  if (access(fontFile.c_str(), R_OK) != 0) {
    std::printf("\nconsole: no %s\n", fontFile.c_str());
    return;
  }
  GLFont font(fontFile);
  std::vector<std::string> lines;
  for (int i = 0; i < 8; ++i) {
    std::string line;
    for (int c = 0; c < 100; ++c) line += char(' ' + 1 + (i * 100 + c) % 94);
    lines.push_back(line);
  }
  auto console = [&] {
    enter2DMode();
    glColor3f(1, 1, 1);
    for (int i = 0; i < 8; ++i) font.showTextIn2DMode(10, viewportHeight - (i + 1) * font.getHeight(), lines[i]);
    exit2DMode();
  };
  // The console's own cost: a cleared frame with it beside one without.
  std::vector<double> withConsole, withoutConsole;
  // The first 10 rounds are warm-up and are dropped, leaving 200 times for each case. Alternating
  // the cases exposes both to the same drift.
  for (int i = 0; i < 210; ++i)
    for (bool drawn : {true, false}) {
      glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
      // Finishes earlier work before the clock starts, so that it is not charged to this frame.
      glFinish();
      auto start = Clock::now();
      glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
      if (drawn) console();
      glFinish();
      double t = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
      if (i >= 10) (drawn ? withConsole : withoutConsole).push_back(t);
    }
  Figures with = figuresOf(withConsole), without = figuresOf(withoutConsole);
  // Both console figures have the median of the cleared frame subtracted: with 1.5 ms and 2.0 ms
  // against 0.4 ms, it prints 1.1 and 1.6.
  std::printf("\nconsole, 8 lines of 100 characters: %.3f ms median, %.3f ms 95th percentile; "
              "the cleared frame alone %.3f ms median (%zu frames each)\n",
              with.median - without.median, with.percentile95 - without.median, without.median,
              withConsole.size());
}

}  // namespace

int main() {
  // Has to come before the graphics start, as the renderer reads it when it creates its threads.
  setenv("LP_NUM_THREADS", "2", 0);
  std::string directory = makeTemporaryDirectory();
  writeFixtures(directory);
  initializeSDLGraphics(false, "frame drawing benchmark");
  std::printf("Frame drawing, %dx%d window, LP_NUM_THREADS=%s; times in ms per frame (swap and glFinish included)\n",
              viewportWidth, viewportHeight, std::getenv("LP_NUM_THREADS"));
  std::printf("%-22s %5s %9s %9s %9s %9s %7s %6s\n", "model", "N", "scene", "scene95", "minimal", "min95", "ratio",
              "frames");
  {
    // The inner block destroys the models and the bench before finalizeSDL, while the GL context
    // that holds their textures still exists.
    std::vector<ModelKind> kinds;
    kinds.push_back(loadCube(directory));
    if (realMD2ModelsArePresent()) {
      for (std::string const& name : realMD2Names) kinds.push_back(loadMD2(md2Directory + name + ".md2", directory));
    } else {
      std::printf("(no MD2 models in %s: drawing the generated box MD2 model instead)\n", md2Directory.c_str());
      kinds.push_back(loadMD2(directory + "/box.md2", directory));
    }
    FrameBench bench;
    for (ModelKind& kind : kinds)
      for (int objectsNo : {1, 100, 1000, 5000}) benchFrames(bench, kind, objectsNo);
    benchConsole();
  }
  removeTemporaryDirectory(directory);
  finalizeSDL();
  return 0;
}
