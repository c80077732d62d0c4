/*
 * Sets aside what an image slot owns while a load writes into it, then either frees the set-aside
 * part or puts it back. After construction the image and bitmap belong to the kept copies alone,
 * while the strings exist twice, one set per side. kept_ tells which end is due: PutBack hands
 * ownership back to the slot and clears it, and the destructor frees only while it is set.
 */
#include "ui/keptslot.h"

#include "fits/fstring.h"
#include "fits/image.h"
#include "fits/loaddriver.h"
#include "pixels/dskstore.h"
#include "pixels/fwindow.h"
#include "pixels/matrix.h"
#include "pixels/slots.h"
#include "ui/choosers.h"

namespace {

// The header strings of a record, for the operations on all of them.
template <typename Each>
void Strings(ImageRecord &r, Each each) {
    each(r.object);
    each(r.bunit);
    each(r.dateObs);
    for (FString *&type : r.ctype) each(type);
}

// What a record and its bitmap own, freed.
void Free(ImageRecord &r, DisplayRecord &d) {
    KillImage(r.image);
    r.image = nullptr;
    Strings(r, [](FString *&s) {
        KillFString(s);
        s = nullptr;
    });
    MemFree(d.dibSlot);
    d.dibSlot = 0;
}

}  // namespace

// A slot index out of range makes an inert object, whose other methods do nothing.
KeptSlot::KeptSlot(int slot) : slot_(slot), kept_(slot >= 0 && slot < kImageSlots) {
    if (!kept_) return;
    record_ = imageRecords[slot];
    display_ = displayRecords[slot];
    ImageRecord &r = imageRecords[slot];
    r.image = nullptr;
    r.loaded = 0;
    // The struct copy shares its string pointers, so the slot gets duplicates and each side can be
    // freed alone.
    Strings(r, [](FString *&s) { s = s ? FStringDup(s) : nullptr; });
    displayRecords[slot].dibSlot = 0;
}

KeptSlot::~KeptSlot() {
    if (kept_) Free(record_, display_);
}

void KeptSlot::PutBack() {
    if (!kept_) return;
    // Must come before the assignments below, which overwrite the only pointers to what the load
    // left.
    Free(imageRecords[slot_], displayRecords[slot_]);
    // The name of the file whose pixels the kept image reads.
    const FString *shown = record_.loaded && record_.image && record_.image->matrix &&
                                   record_.image->matrix->window &&
                                   record_.image->matrix->window->store
                               ? record_.image->matrix->window->store->fileName
                               : nullptr;
    const std::string name = shown ? FStringText(shown) : "";
    CopyText(record_.fileName, sizeof record_.fileName, name);
    CopyText(display_.fileTitle, sizeof display_.fileTitle, name.empty() ? "" : PathTitle(name));
    imageRecords[slot_] = record_;
    displayRecords[slot_] = display_;
    // The slot owns the pointers again; without this the destructor would free them too.
    kept_ = false;
}
