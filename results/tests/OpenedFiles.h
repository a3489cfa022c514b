#pragma once
// Records the files the page or dialog asks the desktop to open, instead of opening them.

#include "testsupport/fixtures/OpenedUrls.h"

namespace resultstest {

using OpenedFiles = fixtures::OpenedUrls;

}  // namespace resultstest
