#pragma once

// Registers the server's answers to the seams the libraries below it declare: the application's
// server services and the server dead test of the state messages. The program calls it once at
// start-up; the answers live until exit. Main thread only.
void registerServerSeams();
