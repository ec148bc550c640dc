#pragma once

#include "Foundation/Constants.h"

#include "base/PError.h"

#include <initializer_list>
#include <string>
#include <string_view>

// Content paths: every content file is named from folder constants and an extension, relative to the
// game's root directory ("content/menus/mainmenu.xml"). The user data folder holds everything the game
// writes.

// The folder names are the bound values of the PATHS constants (Constants.h); the main thread writes and
// reads them.

// Each folder followed by "/", then name, then extension (which starts with its dot). No folders give
// name + extension.
std::string makeContentPath(const std::string& name, const std::string& extension,
                            std::initializer_list<std::string_view> folders);

// The path of a content item from the current folder constants; each lies in PATHS_RESOURCES and its
// own folder, except localisation tables, which lie in PATHS_LOCALIZATION directly under the root.
std::string getMenuPath(const std::string& name);
std::string getFontDataPath(const std::string& name);
std::string getFontFilePath(const std::string& name);
std::string getAnimationDataPath(const std::string& name);
std::string getScriptPath(const std::string& name);
std::string getTexturePath(const std::string& name);
std::string getModelPath(const std::string& name, const std::string& extension);
std::string getLevelmanSettingsPath(const std::string& name);
std::string getTotemSettingsPath(const std::string& name);
std::string getAudioPath(const std::string& name, const std::string& extension);
std::string getChunkMapPath(const std::string& name);
std::string getLevelTextPath(const std::string& name);
std::string getShaderPath(const std::string& name, const std::string& extension);
std::string getLocalizationPath(const std::string& name);
std::string getDecorationSetPath(const std::string& name);

// Registers directory with the engine as a normal-priority search directory, as the URL "file:/"
// followed by the directory without one leading '/' or '\'. 0, or 13 when memory runs out.
Ruviv::PResult addEngineSearchPath(const std::string& directory);

// The user data folder, $XDG_DATA_HOME/pimlox (an unset, empty or relative XDG_DATA_HOME counts as
// ~/.local/share), created with its parents when missing. Empty, after a diagnostic, when no home
// folder is known or the folder cannot be created. Any thread.
std::string getUserDataDirectory();
// fileName inside the user data folder; empty when the folder is unavailable.
std::string getUserDataFilePath(const std::string& fileName);
