/*
 * Adds up what one model load consumes and throws as soon as a running total passes its bound.
 * Counts are raised before they are compared, so a bound itself is still allowed.
 */
#include "ModelLoadBounds.h"

using namespace modelbounds;

void ModelLoadAccount::refuse(std::string const& bound) const {
  throw ModelLoadRefusedException(archiveFileName, bound);
}

void ModelLoadAccount::chargeArchive(int members, std::int64_t bytes) {
  // The 32nd archive passes and the 33rd is refused.
  if (++archives > mostArchivesPerLoad)
    refuse("more than " + std::to_string(mostArchivesPerLoad) + " archives");
  // Limits each archive by itself, unlike the totals around it.
  if (members > mostMembersPerArchive)
    refuse("an archive of more than " + std::to_string(mostMembersPerArchive) + " members");
  unpackedBytes += bytes;
  // The total is kept in bytes; the division only makes the message read 256 MB.
  if (unpackedBytes > mostUnpackedBytesPerLoad)
    refuse("archives of more than " + std::to_string(mostUnpackedBytesPerLoad / (1024 * 1024)) + " MB together");
}

void ModelLoadAccount::chargeModelFile() {
  if (++modelFiles > mostModelFilesPerLoad)
    refuse("more than " + std::to_string(mostModelFilesPerLoad) + " model files");
}

void ModelLoadAccount::chargeFrame() {
  if (++frames > mostFramesPerLoad) refuse("more than " + std::to_string(mostFramesPerLoad) + " frames");
}

void ModelLoadAccount::chargeTriangles(std::int64_t more) {
  // Takes a whole batch at once, so the total may jump past the bound before it is refused.
  triangles += more;
  if (triangles > mostTrianglesPerLoad)
    refuse("more than " + std::to_string(mostTrianglesPerLoad) + " triangles in all its frames");
}

void ModelLoadAccount::chargeDrawingCall() {
  if (++drawingCalls > mostDrawingCallsPerLoad)
    refuse("more than " + std::to_string(mostDrawingCallsPerLoad) + " drawing calls in all its frames");
}

void ModelLoadAccount::chargeTexture(std::int64_t pixels) {
  // Two bounds apply: the number of textures, then their pixels together.
  if (++textures > mostTexturesPerLoad) refuse("more than " + std::to_string(mostTexturesPerLoad) + " textures");
  texturePixels += pixels;
  if (texturePixels > mostTexturePixelsPerLoad)
    refuse("textures of more than " + std::to_string(mostTexturePixelsPerLoad) + " pixels together");
}
