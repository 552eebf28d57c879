// Registering and announcing the start light.
#include "world/traffic_light_net.h"

#include "race/net/net_bases.h"
#include "race/recording.h"
#include "world/traffic_light.h"

void share_light(_Traffic_Light& light, vrSceneAppl* scene) {
  auto* net = dynamic_cast<NetAppl*>(scene);
  if (!net || !net->shares_objects()) return;
  // The entry covers the 4 bytes of the state word, the one value a copy needs to follow the
  // sequence.
  net->sendTable.add_block(light.syncId, &light.state, 4, &light);
  const float identity[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
  net->send_bytes(900, object_announcement("Traffic_Light", nullptr, identity, 0, light.syncId));
}

void share_light_copy(_Traffic_Light& light, vrSceneAppl* scene) {
  auto* net = dynamic_cast<NetAppl*>(scene);
  if (!net) return;
  net->recvTable.add_block(light.syncId, &light.state, 4, &light);
  // This must come after construction, because common_setup clears the flag. With it set, run
  // skips the race input test and keeps posting after state -1.
  if (net->replaying()) light.replaying = 1;
}
