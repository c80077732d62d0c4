// ui/keptslot.h: what a slot shows, kept aside while another file is loaded into it, so that
// a load that fails leaves the picture, the title and the file as they were.
#pragma once
#include "fits/imageslots.h"

class KeptSlot {
public:
    // Takes slot's image, bitmap and header strings aside, leaving the slot empty for the
    // load (copies of the strings, no image, no bitmap, not loaded); the display settings
    // stay in it.
    explicit KeptSlot(int slot);
    // Frees what is still kept: the load succeeded, or was cancelled and leaves the slot
    // empty.
    ~KeptSlot();
    KeptSlot(const KeptSlot &) = delete;
    KeptSlot &operator=(const KeptSlot &) = delete;

    // Puts the slot back as it was, freeing what the load left in it. Its file name and
    // title are those of the image kept (empty when none was loaded), whatever name the
    // load was given.
    void PutBack();

private:
    int slot_;
    bool kept_;
    ImageRecord record_;
    DisplayRecord display_;
};
