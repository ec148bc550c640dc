#pragma once

namespace Ruviv {

// The process entry of a framework application: creates the window for the current application
// (constructed before) with the program's arguments less the program name, runs the message loop
// until the window is gone, and deletes the window. 0 after a normal close; 1 when there is no
// application, the window could not be created or the application's onInit failed. Main thread.
int FWMain(int argc, char** argv);

} // namespace Ruviv
