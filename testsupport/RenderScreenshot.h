#pragma once
// Screenshots of a VTK render window: a grab of the widget that holds it comes out blank,
// so the window's own buffer is read back.

#include "testsupport/Screenshot.h"

#include <vtkPNGWriter.h>
#include <vtkRenderWindow.h>
#include <vtkSmartPointer.h>
#include <vtkWindowToImageFilter.h>

namespace oltest {

/// Writes what the render window shows as <test>-<step>.png; the file's path.
inline QString saveRenderWindow(vtkRenderWindow* window, const QString& step)
{
    const QString file = screenshotPath(currentTestName(), step);
    auto image = vtkSmartPointer<vtkWindowToImageFilter>::New();
    image->SetInput(window);
    image->SetInputBufferTypeToRGB();
    image->ReadFrontBufferOff();
    image->Update();
    auto writer = vtkSmartPointer<vtkPNGWriter>::New();
    writer->SetFileName(file.toLocal8Bit().constData());
    writer->SetInputConnection(image->GetOutputPort());
    writer->Write();
    return file;
}

}  // namespace oltest
