#pragma once
// The icons of the project pages live in this static library: registered before use.

void initProjectResources();
