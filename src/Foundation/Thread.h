#pragma once

// The game's thread wrapper over POSIX threads, used by the level chunk loaders, the sound manager's
// loading thread and the data-file check. A started thread is known by its thread number, never 0
// (0 stands for no thread), which is never reused within a process. Every started thread must be
// joined (joinThread) or detached (detachThread) by its owner. Stopping is cooperative: cancelThread
// raises a request that the thread's code reads through isThreadCancelRequested. Any thread; the
// thread table is internally locked.

// Entry of a started thread; runs on the new thread with the argument given to createThread.
using ThreadEntry = void (*)(void* argument);

// The form of createThread, for owners that may be given another way to start their threads.
using ThreadCreateFunction = int (*)(ThreadEntry entry, void* argument, int priority);

// Starts a thread running entry(argument) and returns its thread number. The priority is accepted and
// not applied. Returns 0 when the system refuses to create the thread; that is printed and logged.
int createThread(ThreadEntry entry, void* argument, int priority);

// Raises the cancel request of the thread; nothing happens for a number that is not (or no longer)
// known. Harmless after the thread has ended.
void cancelThread(int threadNumber);

// Waits until the thread has ended and forgets it. False for a number that is not known; called by the
// thread on itself, it detaches instead and returns false.
bool joinThread(int threadNumber);

// Lets the thread end on its own and forgets it; nothing happens for a number that is not known.
void detachThread(int threadNumber);

// True on a thread started by createThread once cancelThread was called for it; false on other threads.
bool isThreadCancelRequested();
