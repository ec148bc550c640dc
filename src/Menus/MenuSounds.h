#pragma once

#include <cstdint>
#include <functional>

// The menus' interface sounds, played by the client world's sound-effect system (kind 0 a moved
// selection, 1 a confirmed one, as SFXSystem::playMenuSound). Whoever owns that system registers how
// to play them; while nothing is registered a sound is logged once and nothing plays. Main thread only.
using MenuSoundPlayer = std::function<void(int32_t kind)>;

// Replaces the player; an empty one unregisters it.
void setMenuSoundPlayer(MenuSoundPlayer player);
void playMenuSound(int32_t kind);
