// The truck's thrown objects as networked animated objects: the dirt a slipping wheel throws
// (_SlipDirt) and the flash of a hard hit (_Sparks). The station whose truck throws them owns them
// and announces them (900, class "SlipDirt" or "Sparks", the shown node's name as the further
// node); the other stations and a replay show copies that the owner's records place and attach.
#pragma once

#include <cstdint>

#include "engine/math.h"
#include "world/animated/mp_object.h"
#include "vehicle/thrown_dirt.h"

class MPAppl;
class vrNode;
struct Announcement;
struct RemoteScene;

class _SlipDirt : public _MPObject, public ThrownDirt {
 public:
  static constexpr const char* kClassName = "SlipDirt";
  // The owner's: the "Throw" node called at the start placement in the room; announced while the
  // scene shares its objects. A null scene shares nothing.
  _SlipDirt(MPAppl* scene, vrNode* thrown, vrNode* room, T_Matrix start);
  // The copy of another station's, at the announced base identifier.
  _SlipDirt(MPAppl* scene, vrNode* thrown, vrNode* room, T_Matrix start, int32_t base);
  ~_SlipDirt() override;

  // The placement = localMatrix x Rz(-pi/2) x M.
  void place(const T_Matrix& M) override;
  // localMatrix = a uniform scale by the rate.
  void set_rate(float rate) override;
  void rehome(vrNode* room) override;

  T_Matrix localMatrix;
  float rate = 0;

 private:
  float radius_ = 0;  // the thrown node's own
};

// Five ticks of the scene's "ExplodeKey" frames at the contact point. The owner's ends the flash
// state and goes; a copy hides at its end and goes with its owner's removal.
class _Sparks : public _MPObject {
 public:
  static constexpr const char* kClassName = "Sparks";
  _Sparks(MPAppl* scene, vrNode* explosion, vrNode* room, T_Matrix at);
  _Sparks(MPAppl* scene, vrNode* explosion, vrNode* room, T_Matrix at, int32_t base);
  ~_Sparks() override;
  // Starts the frames one tick later; without "ExplodeKey" nothing runs (the owner's flash state
  // goes back to 0).
  void start();
  void run() override;
  int render(uint32_t flags, vrRenderContext* context) override;

  vrNode* explodeKey = nullptr;
  float startTime = 0;
  int32_t frame = 0;
};

// The copy of an announced "SlipDirt" or "Sparks" (the shown node must be one they show); null for
// any other announcement.
Task* make_thrown_copy(const RemoteScene& where, const Announcement& a);

// The trucks make their thrown objects here and the race's and replay's factories their copies; a
// world part that leaves takes none along.
void install_thrown_objects();
