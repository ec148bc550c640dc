#pragma once

// The network manager's answers the server side asks for, through the application's network services.

// Play is online (mode 1).
bool isOnlinePlay();
// Online, and this machine joined the other player's room.
bool isOnlineGuest();
// This machine leads the game: local play, or the machine that created the room.
bool isAuthority();
// The ping the network client reports, in seconds.
float networkPing();
