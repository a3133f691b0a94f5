// Model::build: a record's frames into the model's slots, its drawing calls
// replayed into display lists and its pictures made into textures.
#include <GL/gl.h>

#include <cstdio>

#include "Model.h"
#include "ModelRecord.h"

namespace {

// Stays null in a process that installs no maker; build then warns for each picture and uses
// texture name 0.
ModelTextureMaker installedTextureMaker = nullptr;

// One recorded call, as the gl- primitive that recorded it would have made
// it; `textureNames` are the record's textures as made for this model.
void replay(DrawingCall const& call, std::vector<unsigned int> const& textureNames) {
  // The two accessors read different members of an argument, so each operation below must use the
  // one that matches how that argument was recorded.
  auto f = [&](int k) { return call.arguments[std::size_t(k)].number; };
  auto i = [&](int k) { return call.arguments[std::size_t(k)].integer; };
  // Argument 0 is the face and arguments 1 to 4 are the colour. The local array may go out of
  // scope at once, because OpenGL copies the values during the call.
  auto material = [&](GLenum property) {
    float const colour[] = {f(1), f(2), f(3), f(4)};
    glMaterialfv(GLenum(i(0)), property, colour);
  };
  switch (call.operation) {
    case DrawingOperation::color: glColor4f(f(0), f(1), f(2), f(3)); break;
    case DrawingOperation::normal: glNormal3f(f(0), f(1), f(2)); break;
    case DrawingOperation::texCoord: glTexCoord2f(f(0), f(1)); break;
    case DrawingOperation::vertex: glVertex3f(f(0), f(1), f(2)); break;
    case DrawingOperation::begin: glBegin(GLenum(i(0))); break;
    case DrawingOperation::end: glEnd(); break;
    case DrawingOperation::enable: glEnable(GLenum(i(0))); break;
    case DrawingOperation::disable: glDisable(GLenum(i(0))); break;
    case DrawingOperation::shadeModel: glShadeModel(GLenum(i(0))); break;
    case DrawingOperation::pushMatrix: glPushMatrix(); break;
    case DrawingOperation::popMatrix: glPopMatrix(); break;
    case DrawingOperation::loadIdentity: glLoadIdentity(); break;
    case DrawingOperation::translate: glTranslatef(f(0), f(1), f(2)); break;
    case DrawingOperation::rotate: glRotatef(f(0), f(1), f(2), f(3)); break;
    case DrawingOperation::scale: glScalef(f(0), f(1), f(2)); break;
    case DrawingOperation::pushAttrib: glPushAttrib(GLbitfield(i(0))); break;
    case DrawingOperation::popAttrib: glPopAttrib(); break;
    // The recorded argument is an index into the record's textures, since the OpenGL name is known
    // only once build has made the texture.
    case DrawingOperation::bindTexture: glBindTexture(GL_TEXTURE_2D, textureNames[std::size_t(i(0))]); break;
    case DrawingOperation::materialShininess: glMaterialf(GLenum(i(0)), GL_SHININESS, f(1)); break;
    case DrawingOperation::materialAmbient: material(GL_AMBIENT); break;
    case DrawingOperation::materialSpecular: material(GL_SPECULAR); break;
    case DrawingOperation::materialDiffuse: material(GL_DIFFUSE); break;
    case DrawingOperation::materialEmission: material(GL_EMISSION); break;
    case DrawingOperation::materialAmbientAndDiffuse: material(GL_AMBIENT_AND_DIFFUSE); break;
    case DrawingOperation::colorMaterial: glColorMaterial(GLenum(i(0)), GLenum(i(1))); break;
    case DrawingOperation::enableAllLights: {
      GLint lightsNo = 0;
      // The query runs at once even while a display list is being compiled, so the list receives
      // one glEnable for each light this OpenGL supports.
      glGetIntegerv(GL_MAX_LIGHTS, &lightsNo);
      for (GLint light = 0; light < lightsNo; ++light) glEnable(GLenum(GL_LIGHT0 + light));
      break;
    }
  }
}

Frame* buildTrianglesFrame(RecordedFrame const& recorded, std::vector<unsigned int> const& textureNames) {
  auto* frame = new TrianglesFrame();
  // A negative index means an untextured frame and becomes name 0, OpenGL's default texture.
  frame->setTextureName(recorded.texture < 0 ? 0 : textureNames[std::size_t(recorded.texture)]);
  // The count is set before the triangles are stored by index.
  frame->setTrianglesNo(int(recorded.triangleRecords.size()));
  for (std::size_t t = 0; t < recorded.triangleRecords.size(); ++t) frame->setTriangle(int(t), recorded.triangleRecords[t]);
  return frame;
}

Frame* buildDrawingFrame(RecordedFrame const& recorded, std::vector<unsigned int> const& textureNames, bool sizesOnly) {
  auto* frame = new DisplayListFrame();
  // This path issues no OpenGL calls of its own, so a sizes-only record replays no drawing; the
  // frame carries just its declared size.
  if (sizesOnly) {
    frame->setSize(recorded.size);
    return frame;
  }
  frame->beginDefinition(recorded.size);
  for (DrawingCall const& call : recorded.calls) replay(call, textureNames);
  frame->endDefinition();
  return frame;
}

}  // namespace

void setModelTextureMaker(ModelTextureMaker maker) { installedTextureMaker = maker; }

// Adds to what the model already holds: frames for occupied slots are composed with the present
// ones, and nothing is cleared first.
void Model::build(const ModelRecord& record) {
  std::vector<unsigned int> textureNames;
  for (RecordedTexture const& picture : record.textures) {
    std::unique_ptr<ModelTexture> texture = installedTextureMaker ? installedTextureMaker(picture) : nullptr;
    if (installedTextureMaker == nullptr)
      std::fprintf(stderr, "Model::build(): WARNING: no texture maker for %s\n", picture.name.c_str());
    // A failed picture still takes a place, so that the record's indices stay aligned: if the
    // second of three fails, the names are first, 0, third, and index 2 still finds the third.
    textureNames.push_back(texture ? texture->getTextureName() : 0);
    // The model keeps the texture object, while the frames hold only its numeric name.
    if (texture) textures.push_back(std::move(texture));
  }
  for (RecordedFrame const& recorded : record.frames)
    mergeFrame(recorded.slot, recorded.kind == RecordedFrame::triangles
                                  ? buildTrianglesFrame(recorded, textureNames)
                                  : buildDrawingFrame(recorded, textureNames, record.sizesOnly));
  // A record without a scale leaves the model's present one unchanged.
  if (record.scale) setScale(*record.scale);
  updateTranslationVector();
}
