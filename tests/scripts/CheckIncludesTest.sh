#!/usr/bin/env bash
# The include check passes on a tree that follows the library direction and fails, naming the file,
# on one where a base file includes a core header; the OpenGL back-end is below the framework and
# above animation; an angle-bracket include of one of our roots is held to the same rule, while
# system headers in angle brackets (<sys/socket.h>) pass; the in-game state is above the level and
# the menus, and a server file including it fails.
set -euo pipefail
check="$1"
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
mkdir -p "$tree/engine/base" "$tree/engine/core" "$tree/engine/animation" "$tree/engine/framework" \
    "$tree/platform/window"
printf '#include "base/PError.h"\n' > "$tree/engine/core/PObject.h"
printf '#include "render/gl/PCoreGLRenderInterface.h"\n' > "$tree/engine/framework/PBackEnd.cpp"
printf '#include "base/PMutex.h"\n#include <vector>\n#include <sys/socket.h>\n' > "$tree/engine/base/PThread.h"
"$check" "$tree" > /dev/null
printf '#include "core/PDatabase.h"\n' >> "$tree/engine/base/PThread.h"
if output=$("$check" "$tree" 2>&1); then
    echo "the check passed a base file that includes a core header" >&2
    exit 1
fi
grep -q 'engine/base/PThread.h:4: includes "core/PDatabase.h"' <<< "$output" || {
    echo "the check failed without naming the file and line: $output" >&2
    exit 1
}
rm "$tree/engine/base/PThread.h"
printf '#include "render/gl/PCoreGLRenderInterface.h"\n' > "$tree/engine/animation/PAnimation.cpp"
if "$check" "$tree" > /dev/null 2>&1; then
    echo "the check passed an animation file that includes the OpenGL back-end" >&2
    exit 1
fi
# The game libraries: the network layer sits above the application and below the server.
rm "$tree/engine/animation/PAnimation.cpp"
mkdir -p "$tree/src/Networking"
printf '#include "Application/StateManager.h"\n#include "Foundation/Log.h"\n' > "$tree/src/Networking/NetworkManager.cpp"
"$check" "$tree" > /dev/null || {
    echo "the check refused a network file that includes the application and the foundation" >&2
    exit 1
}
printf '#include "Server/Server.h"\n' >> "$tree/src/Networking/NetworkManager.cpp"
if "$check" "$tree" > /dev/null 2>&1; then
    echo "the check passed a network file that includes the server" >&2
    exit 1
fi
# The in-game state sits above the world it runs: it includes the level, and a server file that
# includes the in-game state fails, naming the file.
rm "$tree/src/Networking/NetworkManager.cpp"
mkdir -p "$tree/src/Play" "$tree/src/Server"
printf '#include "Levels/Level.h"\n#include "Menus/ScreenFader.h"\n#include "Application/InGameState.h"\n' > "$tree/src/Play/GameState.cpp"
printf '#include "Application/InGameState.h"\n' > "$tree/src/Server/ServerEnemy.cpp"
"$check" "$tree" > /dev/null || {
    echo "the check refused an in-game state file that includes the level and the menus" >&2
    exit 1
}
printf '#include "Play/GameState.h"\n' >> "$tree/src/Server/ServerEnemy.cpp"
if output=$("$check" "$tree" 2>&1); then
    echo "the check passed a server file that includes the in-game state" >&2
    exit 1
fi
grep -q 'src/Server/ServerEnemy.cpp:2: includes "Play/GameState.h"' <<< "$output" || {
    echo "the check failed without naming the server file: $output" >&2
    exit 1
}
rm "$tree/src/Server/ServerEnemy.cpp"
printf '#include <framework/PFont.h>\n' > "$tree/engine/core/PAngle.cpp"
if output=$("$check" "$tree" 2>&1); then
    echo "the check passed a core file that includes a framework header in angle brackets" >&2
    exit 1
fi
grep -q 'engine/core/PAngle.cpp:1: includes "framework/PFont.h"' <<< "$output" || {
    echo "the check failed without naming the angle-bracket include: $output" >&2
    exit 1
}
echo "ok"
