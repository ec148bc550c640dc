#pragma once

// The slide a list row makes when its list moves under the window: a vertical distance covered over a
// time, fast at first and slowing down (the "EASEOUTCIRCLE" curve).
class ListSlide
{
public:
    // A slide by distance over duration seconds; one still running adds its remaining distance and
    // starts again with the new one.
    void start(float distance, float duration);
    // Advances by dt seconds and gives the distance to move by this time; 0 once the slide is over.
    float advance(float dt);
    void stop() { *this = ListSlide(); }

private:
    float time = 0.0f;
    float duration = 0.0f;
    float target = 0.0f;
    float applied = 0.0f;
};
