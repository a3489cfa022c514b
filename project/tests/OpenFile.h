#pragma once
// A test project file written into a temporary folder and opened through the data layer,
// with the wrapper of its first model.

#include "TempProject.h"
#include "data/ModelFileWrapper.h"
#include "data/ProjectData.h"
#include "data/oldbWrapper.h"

#include <memory>

namespace projecttest {

/// File is built from (path, Spec); the model is null when the project did not open.
template <class File, class Spec>
struct OpenFile {
    oldb::testing::TempDir dir;
    File file;
    SharedProject project;
    SharedModel model;

    explicit OpenFile(const Spec& spec = {}) : file(dir.file("pit.h5"), spec)
    {
        project.reset(new ProjectData(nullptr, file.qpath()));
        if (project->openProject())
            model = project->getModel(0);
    }
    std::shared_ptr<oldb::IProject> database() const { return project->getDatabase()->project; }
};

}  // namespace projecttest
