#!/usr/bin/env bash
# Fails when a source file includes a header of a library above its own. Every include of ours is
# written from its include root ("core/PDatabase.h", "Foundation/Log.h", "dialog/MessageBox.h"), so
# the first path component names the library folder it comes from. Angle-bracket includes whose
# first component is one of our roots (<core/PDatabase.h>) are held to the same rule; other
# angle-bracket includes are system and vendor headers.
#
# Usage: check-includes.sh [tree]   (default: the repository this script lives in)
set -euo pipefail
root="${1:-$(cd "$(dirname "$0")/.." && pwd)}"

# Folder -> the include roots its files may name (its own always included). Engine folders name
# engine libraries, game folders game libraries, and both may name the platform stand-ins.
game_order=(Foundation Presentation Application Networking Server Levels Particles Client Saves Leaderboards Menus Play)
platform_roots=$(ls -d "$root"/platform/*/ 2>/dev/null | xargs -r -n1 basename | tr '\n' ' ')

declare -A allowed
allowed[engine/base]="base"
allowed[engine/math]="math"
allowed[engine/core]="base math core"
allowed[engine/scene]="base math core scene"
allowed[engine/render]="base math core scene render"
allowed[engine/render/gl]="${allowed[engine/render]} render/gl $platform_roots"
allowed[engine/animation]="${allowed[engine/render]} animation"
allowed[engine/framework]="${allowed[engine/animation]} render/gl framework $platform_roots"
allowed[engine/collada]="${allowed[engine/framework]} collada"
engine_all="${allowed[engine/collada]}"
below=""
for folder in "${game_order[@]}"; do
    below="$below $folder"
    allowed[src/$folder]="$engine_all $platform_roots $below"
done
allowed[src]="$engine_all $platform_roots ${game_order[*]}"
for p in $platform_roots; do
    allowed[platform/$p]="$p"
done
# The XInput layer reads the pads that the input layer holds.
allowed[platform/xinput]="xinput input"
# The Steam stand-in writes its crash reports through the crash stand-in, its lobbies and packets
# go through the net stand-in and its stats definitions through the TinyXML guards.
allowed[platform/steam]="steam crash net xml"
# The cloud client's rooms and players go through the net stand-in's hosts and lobby directory.
allowed[platform/photon]="photon net"
# The sound projects are outside XML, read through the TinyXML guards.
allowed[platform/sound]="sound xml"
# Every include root of ours, for telling our angle-bracket includes from system ones.
declare -A ours
for r in $engine_all $platform_roots ${game_order[*]}; do
    ours[$r]=1
done

# The library folder a file belongs to, in REPLY: the deepest folder with a rule (none: empty).
# Parameter expansion only, since it runs once per file of the tree.
library_of() {
    local dir=${1%/*}
    REPLY=""
    while [ -n "$dir" ]; do
        if [ -n "${allowed[$dir]+x}" ]; then
            REPLY=$dir
            return
        fi
        [ "${dir%/*}" = "$dir" ] && return
        dir=${dir%/*}
    done
}

failures=0
cd "$root"
current=""
library=""
# One grep over every file ("file:line:text" per include of ours), files in sorted order.
while IFS= read -r entry; do
    file=${entry%%:*}
    rest=${entry#*:}
    line=${rest%%:*}
    text=${rest#*:}
    if [[ $text == *include*\"* ]]; then
        quoted=${text#*\"}
        included=${quoted%%\"*}
    else
        quoted=${text#*<}
        included=${quoted%%>*}
        [ -n "${ours[${included%%/*}]+x}" ] || continue
    fi
    if [ "$file" != "$current" ]; then
        current=$file
        library_of "$file"
        library=$REPLY
    fi
    [ -n "$library" ] || continue
    first=${included%%/*}
    [ "$first" = "$included" ] && first=""
    # render/gl is its own library above render.
    case "$included" in render/gl/*) first="render/gl" ;; esac
    ok=0
    for permitted in ${allowed[$library]}; do
        [ "$first" = "$permitted" ] && ok=1 && break
    done
    if [ $ok -eq 0 ]; then
        echo "$file:$line: includes \"$included\", which $library may not use" >&2
        failures=$((failures + 1))
    fi
done < <(find engine src platform -type f \( -name '*.h' -o -name '*.cpp' \) -print0 2>/dev/null | sort -z |
         xargs -0 -r grep -Hn '^[[:space:]]*#[[:space:]]*include[[:space:]]*["<]')

if [ $failures -ne 0 ]; then
    echo "check-includes: $failures include(s) against the library direction" >&2
    exit 1
fi
echo "check-includes: every include follows the library direction"
