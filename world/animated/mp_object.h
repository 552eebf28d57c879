// The networked animated object: an animated object that the station which makes it owns and
// announces to the others, who show a copy of it that the owner's records place and attach; its
// end removes the copies.
//
// Identifiers from the object's slot (base = the slot's first): base, the copy itself (its removal);
// base + 1, its placing node; base + 2, the name of the node that holds it (32 bytes).
#pragma once

#include <cstdint>

#include "world/animated/animated_objects.h"

class MPAppl;

class _MPObject : public _AnmObject {
 public:
  static constexpr int kAttachmentBytes = 32;
  // What an announcement names: the model or kind, the node the object is made in, and a further
  // node (900) or the object's own name (903).
  struct Names {
    const char* className = nullptr;
    const char* nodeName = nullptr;
    const char* ownName = nullptr;
  };

  // The owner's object: built as an animated object and, while the scene shares its objects (a
  // network game or a recording, not a replay), given a slot, its placing node and attachment
  // registered to be sent, and announced: 903 when `named` is 1 (the placement sent then is the
  // object's own world matrix), 900 otherwise.
  _MPObject(MPAppl* scene, vrNode* root, vrNode* node, int32_t priority, float radius, int32_t second, T_Matrix& m,
            int mode, const int32_t parameters[3], const Names& names, int named);
  // The copy of another station's object at the announced base identifier: its three receive
  // entries; it stops at a contact and is not told of it (its owner's station answers contacts).
  _MPObject(MPAppl* scene, vrNode* root, vrNode* node, int32_t priority, float radius, int32_t second, T_Matrix& m,
            int mode, int32_t base);
  // Its entries go from every scene; the owner's object sends its removal and frees its slot.
  ~_MPObject() override;

  int32_t remote = 0;  // 1: a copy driven by the network
  int32_t base = -1;   // the slot's first identifier; -1 when registered nowhere
  int32_t nextId = 0;  // the next identifier to hand out

 private:
  // The attachment block: the holding node's name, written when sending; read when receiving (a
  // node of that name found moves the copy into it).
  static void attachment(void* state, uint8_t* bytes, int size, bool sending);

  MPAppl* scene_;
};
