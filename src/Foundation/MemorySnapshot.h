#pragma once

// Reports the engine allocations made between two points of a run, for finding leaks. Main thread
// only.

// Records the engine's tracked allocations as the snapshot.
void takeMemorySnapshot();
// Prints every allocation site whose bytes grew since the snapshot (by its growth) through the
// engine's diagnostic output, then "Total <bytes> bytes in <count> allocations". Without a snapshot
// everything live counts as new.
void reportAllocationsSinceSnapshot();
