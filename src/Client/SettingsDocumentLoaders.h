#pragma once

// Gives the content manager its loaders of the level-man and totem settings documents (the kinds
// "LEVELMANSETTINGS" and "TOTEMSETTINGS"). Once, from main, before the content manager preloads.
void registerSettingsDocumentLoaders();
