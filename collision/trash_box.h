// The trash box: a loose box of the race world (a crate, a drum, a bale) built from one row of the
// technical data's trash-box table; it falls, tumbles, rests and sleeps, and is pushed about.
#pragma once

#include <memory>
#include <vector>

#include "collision/moving_box.h"
#include "display/face.h"
#include "scene/node_group.h"

class vrNodeEvent;

// The six faces of the block lo..hi, facing out: a trash box's own collision shape, and a floor.
std::vector<vrCFace> block_faces(const T_Vector& lo, const T_Vector& hi);

class _TrashBox : public _MovingBox {
public:
    // A box of row `type` whose model node is placed by `placement` in room `space`; model is the
    // kind's drawn model (may be null). The set-up owns the box; a received copy follows another
    // station's. A type outside the loaded rows is refused: null, with a warning.
    static _TrashBox* construct_sender(const char* name, vrNode* model, vrNode* space, const T_Matrix& placement,
                                       int type);
    static _TrashBox* construct_receiver(const char* name, vrNode* model, vrNode* space, const T_Matrix& placement,
                                         int type);
    ~_TrashBox() override;

    // The task action: a copy follows its placement; an owned box integrates, moves and sleeps.
    void run() override;
    // A trash box keeps no world part: it leaves with the part it stands in, before the part goes.
    bool holds_part(const vrModule*) const override { return false; }

    int32_t type = 0;
    // The kind's drawn model the box calls (null without one).
    vrNode* model() const { return model_call_.called; }

private:
    _TrashBox(const char* name, bool received, vrNode* model, vrNode* space, int type);
    void set_up(int type, vrNode* space, const T_Matrix& placement);
    // The box's own collision shape (its corner marks' bounds, in the model's frame) beside the
    // drawn model, under the call node that places it.
    void build_shape(vrNode* model);

    vrNodeStGroup shape_{"trash_shape"};
    vrNodeCall model_call_{"trash_model"};
};
