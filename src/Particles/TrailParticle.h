#pragma once

// One particle of a player's trail: it waits, is laid down on the trail's path, fades in, stays
// shown and fades out, then waits again while the trail emits.
struct TrailParticle
{
    // Seconds it stays fully shown after fading in.
    float life = 0.0f;
    // Seconds it waits before it may be laid down.
    float delay = 0.0f;
    // Seconds of its fade in and of its fade out.
    float fadeDuration = 0.0f;
    float alpha = 0.0f;
    // Seconds spent in the current fade.
    float fadeTime = 0.0f;
};
