#pragma once

// Points XDG_DATA_HOME at a fresh folder named after stem, removed at exit, so the log lines the chunk
// reader writes for hostile inputs stay out of the real user data folder.
void useFuzzUserData(const char* stem);
