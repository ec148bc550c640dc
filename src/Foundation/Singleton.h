#pragma once

// Base of the game's single-instance managers: Singleton<T>::getInstance gives the one T, built on the
// first call and destroyed at process exit in the reverse order of creation. The first call of each
// accessor happens on the main thread during start-up.
template <class T> class Singleton
{
public:
    static T& getInstance()
    {
        static T instance;
        return instance;
    }

    // Start-up hook: the application calls it once during set-up for the managers it starts.
    virtual void init() {}
    virtual ~Singleton() = default;

    Singleton(const Singleton&) = delete;
    Singleton& operator=(const Singleton&) = delete;

protected:
    Singleton() = default;
};
