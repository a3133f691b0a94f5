// One load of a model into a record (ModelRecord.h): what the three loaders
// share. A model archive is loaded in two steps: opening it unpacks it and
// every archive nested in it and reads their descriptions, before any model
// file is read or any model code runs; loading then reads the MD2 files and
// pictures and runs the Scheme model files. The viewer's model runner puts
// its process under the system's bounds between the two steps.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Archive.h"
#include "ModelLoadBounds.h"
#include "ModelRecord.h"

class ModelLoad {
public:
  // `serverSide`: the world host's load, sizes only (no pictures decoded,
  // no frame drawn).
  ModelLoad(std::string const& fileName, bool onlyFirstFrame, bool serverSide);
  ModelLoad(ModelLoad const&) = delete;
  ModelLoad& operator=(ModelLoad const&) = delete;

  // The record's index of the picture in `fileName`, decoded once per
  // load; -1, with a warning, when it cannot be decoded.
  int texture(std::string const& fileName);
  void addFrame(RecordedFrame&& frame);

  ModelRecord record;
  ModelLoadAccount account;
  bool const onlyFirstFrame;
  bool const serverSide;

private:
  std::map<std::string, int> textureIndices;
};

// The directory part of a file name ("." for a bare name), and a member of
// a directory.
std::string directoryOf(std::string const& fileName);
std::string memberOf(std::string const& directory, std::string const& name);

// The loaders of the formats, into `load`; they throw FileLoadException
// (ModelLoadRefusedException past a bound) as Model's loaders do.
void loadMD2Into(ModelLoad& load, std::string const& md2FileName, std::string const& textureFileName,
                 int usedStates);
void loadSchemeInto(ModelLoad& load, std::string const& fileName, int usedStates);

// A model archive opened with every archive nested in it: each child of
// its description, with its state mask and its checked member names.
class OpenedModelArchive {
public:
  struct Child {
    enum Kind { md2, scheme, archive };
    Kind kind;
    int usedStates;
    std::string model;    // md2, scheme: the model file's full name
    std::string texture;  // md2: the skin's full name
    std::unique_ptr<OpenedModelArchive> nested;
  };

  std::string directory;
  std::vector<Child> children;
  std::optional<float> scale;
  // Every directory the archives were unpacked in (or used in place).
  void listDirectories(std::vector<std::string>& into) const;

  std::unique_ptr<Archive> archive;
};

// Unpacks the archive (its temporary directories made in
// `temporaryParent`) and copies its icon to `iconPathName` when that is
// not empty. Charges the load's archives, members and model files.
std::unique_ptr<OpenedModelArchive> openModelArchive(std::string const& archiveFileName,
                                                     std::string const& iconPathName,
                                                     int unfilteredUsedStates, ModelLoadAccount& account,
                                                     std::string const& temporaryParent = "/tmp");
void loadOpenedArchiveInto(ModelLoad& load, OpenedModelArchive const& opened);
