#pragma once
// The shell's icons live in the resources library; a static link drops their
// registration unless someone asks for it.

/// Registers the icons ":/res/..." once.
void initAppResources();
