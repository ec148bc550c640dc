#pragma once

#include "framework/PRenderBackEnd.h"

namespace Ruviv {

class PRenderInterface;

// A new OpenGL render interface, not yet initialised (the caller deletes it); null without memory.
PRenderInterface* createCoreGLRenderInterface();

// The render back-end table over the OpenGL render interface: the application skeleton makes,
// initialises, drives and deletes its interface through it. The table lives for the whole process.
const PRenderBackEnd& getCoreGLRenderBackEnd();

// Installs the OpenGL back-end for the applications to come and registers the render utilities with
// the GL engine module (after the scene and render modules, whose built-in shader groups get GL
// shaders), so that engine initialise runs them. Main thread, before the application initialises
// the engine.
void installCoreGLRenderBackEnd();

} // namespace Ruviv
