#pragma once

// The implementation installed into one seam, or the seam's empty stand-in while none is. Main
// thread only.
template <class Seam> class SeamSlot
{
public:
    explicit SeamSlot(Seam& empty) : empty(empty) {}
    void install(Seam* seam) { installed = seam; }
    Seam& get() const { return installed != nullptr ? *installed : empty; }

private:
    Seam& empty;
    Seam* installed = nullptr;
};
