// The start light on the network and in recordings: the owner's state word in the scene's send
// table under its sync identifier and its announcement ("Traffic_Light"); a copy's state word fed
// from the receive table, shown as recorded while the scene replays.
#pragma once

class _Traffic_Light;
class vrSceneAppl;

void share_light(_Traffic_Light& light, vrSceneAppl* scene);
void share_light_copy(_Traffic_Light& light, vrSceneAppl* scene);
