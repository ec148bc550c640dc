#pragma once

namespace Ruviv {

// Registers the application's own element classes (through PClassDescriptor::registerClass or
// setObjectSize of each). Runs on the main thread inside engine initialise.
using PClassRegistrationFunction = void (*)();

// Installs the application's class registration; registerElementClasses runs it before the
// engine registers its own classes, so the application's classes come first in registration order.
// Null removes it. Set it before Ruviv::initialise.
void setApplicationClassRegistration(PClassRegistrationFunction function);

// Registers every class before the class set-up: the application's classes first, then the
// engine's in their fixed order, recording the instance size of each concrete engine class.
// Engine initialise calls it as its first step; calling it again changes nothing.
void registerElementClasses();

} // namespace Ruviv
