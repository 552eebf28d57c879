// The networked animated object's registration, announcement, attachment and removal.
#include "world/animated/mp_object.h"

#include <cstring>

#include "engine/le_bytes.h"
#include "race/net/net_bases.h"
#include "race/recording.h"
#include "scene/names.h"
#include "scene/node.h"

namespace {

// A scene still whole: one being destroyed (its tasks, and objects with them, go in its network
// base's end) is no MPAppl any more, and its slots and kept announcements are gone.
bool alive(const MPAppl* scene) {
  bool found = false;
  for_each_net_scene([&](NetAppl& s) { found = found || dynamic_cast<const MPAppl*>(&s) == scene; });
  return found;
}

}  // namespace

_MPObject::_MPObject(MPAppl* scene, vrNode* root, vrNode* node, int32_t priority, float radius, int32_t second,
                     T_Matrix& m, int mode, const int32_t parameters[3], const Names& names, int named)
    : _AnmObject(scene, root, node, priority, radius, second, m, mode), scene_(scene) {
  if (!scene || !scene->shares_objects() || scene->replaying()) return;
  base = scene->alloc_ids(this);
  nextId = base + 1;
  scene->sendTable.add(nextId++, net_space, vrNodeCall::space, this);
  scene->sendTable.add_callback(nextId++, this, attachment, kAttachmentBytes, this);
  T_Matrix placement = m;
  if (named == 1) vrNodeCall::space->getWorldMatrix(placement);
  float p[12];
  for (int r = 0; r < 4; ++r) p[3 * r] = placement.row[r].x, p[3 * r + 1] = placement.row[r].y, p[3 * r + 2] = placement.row[r].z;
  std::vector<uint8_t> a = object_announcement(names.className, names.nodeName, p, parameters ? parameters[0] : 0, base);
  if (names.ownName) std::strncpy(reinterpret_cast<char*>(&a[48]), names.ownName, 24);
  if (parameters) put_le32(&a[140], uint32_t(parameters[1])), put_le32(&a[150], uint32_t(parameters[2]));
  scene->send_bytes(named == 1 ? 903 : 900, a);
}

_MPObject::_MPObject(MPAppl* scene, vrNode* root, vrNode* node, int32_t priority, float radius, int32_t second,
                     T_Matrix& m, int mode, int32_t base_)
    : _AnmObject(scene, root, node, priority, radius, second, m, mode), remote(1), base(base_), scene_(scene) {
  _MotionObject::flags |= kStopAtContact | kQuietSelf;
  if (!scene || base < 0) return;
  nextId = base;
  scene->recvTable.add(nextId++, net_object, static_cast<Task*>(this), this);
  scene->recvTable.add(nextId++, net_space, vrNodeCall::space, this);
  scene->recvTable.add_callback(nextId++, this, attachment, kAttachmentBytes, this);
}

_MPObject::~_MPObject() {
  for_each_net_scene([this](NetAppl& s) {
    s.recvTable.remove_owner(this);
    s.sendTable.remove_owner(this);
  });
  if (!remote && base >= 0 && alive(scene_)) {
    if (scene_->shares_objects() && !scene_->replaying()) scene_->send_removal(base);
    scene_->free_ids(base, this);
  }
}

void _MPObject::attachment(void* state, uint8_t* bytes, int size, bool sending) {
  auto* self = static_cast<_MPObject*>(state);
  vrNodeCall* call = self;
  if (sending) {
    std::memset(bytes, 0, size_t(size));
    if (call->parent && call->parent->name()) std::strncpy(reinterpret_cast<char*>(bytes), call->parent->name(), size_t(size) - 1);
    return;
  }
  // Another station's name: read within the block.
  char name[kAttachmentBytes + 1] = {};
  std::memcpy(name, bytes, size_t(std::min(size, kAttachmentBytes)));
  if (!name[0] || (call->parent && call->parent->name() && std::strcmp(call->parent->name(), name) == 0)) return;
  // Only a node: the registry also holds sounds, images and masks under names a peer could send.
  vrNode* holder = scene_find_node(name);
  if (!holder || holder == call) return;
  call->detach();
  if (holder->nodeType() == NT_ROOM) holder->placeNode(call);
  else holder->insertChild(0, call);
}
