#pragma once

// Puts the client world behind the seams that lower libraries call: the client services, the client
// object store of the messages and the camera's player characters. Called once from main.
void registerClientSeams();
