// What a network scene takes from whom: a copy's entries take records only from the player that
// announced it, the server's messages only from the server, while a replay (no sender) feeds all.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "net/packet.h"
#include "race/net/net_bases.h"
#include "race/recording.h"
#include "tests/picture/scene_fixture.h"

namespace {

// A scene whose copies keep a 4-byte block under base + 1.
class CopyScene : public MPAppl {
 public:
  CopyScene() : MPAppl(ibRect{0, 0, 0, 0}) {}
  Task* make_remote_object(const Announcement& a) override {
    recvTable.add(a.baseId, net_object, this);
    recvTable.add_block(a.baseId + 1, block, 4);
    return nullptr;
  }
  int receive_message(int id, const uint8_t* data, size_t length) override {
    if (MPAppl::receive_message(id, data, length)) return 1;
    handled.push_back(id);
    return 1;
  }
  void send_to(uint32_t player, const uint8_t* data, size_t length) override {
    told.push_back({player, std::vector<uint8_t>(data, data + length)});
  }
  uint8_t block[4] = {};
  std::vector<int> handled;
  std::vector<std::pair<uint32_t, std::vector<uint8_t>>> told;
};

std::vector<uint8_t> bytes_packet(int id, const void* bytes, size_t n) {
  packet p;
  p.putBytes(id, bytes, int(n));
  return std::vector<uint8_t>(p.data(), p.data() + p.byteCount());
}

class NetCopies : public SceneFixture {
 protected:
  void SetUp() override {
    SceneFixture::SetUp();
    start_display();
  }
};

}  // namespace

TEST_F(NetCopies, ACopyHearsOnlyThePlayerThatAnnouncedIt) {
  CopyScene s;
  const float identity[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
  const std::vector<uint8_t> a = object_announcement("truck", "room", identity, 1, 3000);
  const std::vector<uint8_t> announce = bytes_packet(900, a.data(), a.size());
  s.process_from(3, announce.data(), announce.size());
  ASSERT_NE(s.recvTable.find(3001), nullptr);

  const std::vector<uint8_t> foreign = bytes_packet(3001, "evil", 4);
  s.process_from(4, foreign.data(), foreign.size());
  EXPECT_EQ(std::memcmp(s.block, "\0\0\0\0", 4), 0);
  // The same announcement from another player makes no second copy and takes nothing over.
  s.process_from(4, announce.data(), announce.size());
  s.process_from(4, foreign.data(), foreign.size());
  EXPECT_EQ(std::memcmp(s.block, "\0\0\0\0", 4), 0);

  const std::vector<uint8_t> own = bytes_packet(3001, "good", 4);
  s.process_from(3, own.data(), own.size());
  EXPECT_EQ(std::memcmp(s.block, "good", 4), 0);
  s.process_bytes(foreign.data(), foreign.size());  // a replay has no sender
  EXPECT_EQ(std::memcmp(s.block, "evil", 4), 0);
}

TEST_F(NetCopies, TheServersMessagesComeOnlyFromTheServer) {
  CopyScene s;  // no session here: no player is the server
  for (int id : {950, 951, 963, 962}) {
    const std::vector<uint8_t> m = bytes_packet(id, "\x01\x02\x03", 3);
    s.process_from(2, m.data(), m.size());
    s.process_bytes(m.data(), m.size());
  }
  EXPECT_EQ(s.handled, (std::vector<int>{950, 951, 963, 962, 962}));
}

TEST_F(NetCopies, AStationThatEntersTheRaceLaterIsToldWhatWasAnnouncedBeforeOnce) {
  CopyScene s;
  const float identity[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
  // This station's light and truck, announced as its race was built; the truck then goes.
  s.send_bytes(900, object_announcement("Traffic_Light", nullptr, identity, 0, 982));
  s.send_bytes(900, object_announcement("truck", "room", identity, 1, 1000));
  s.keep_for_latecomers(1000, 981, {1, 2, 3, 4});
  s.send_bytes(900, object_announcement("truck", "room", identity, 1, 1020));
  s.send_removal(1020);
  const auto announcement = [&](const char* kind, const char* room, int32_t base) {
    const std::vector<uint8_t> a = object_announcement(kind, room, identity, kind[0] == 't' ? 1 : 0, base);
    return bytes_packet(900, a.data(), a.size());
  };
  const std::vector<uint8_t> theirs = announcement("truck", "room", 3000);
  s.process_from(3, theirs.data(), theirs.size());
  ASSERT_EQ(s.told.size(), 3u);
  for (const auto& [player, bytes] : s.told) EXPECT_EQ(player, 3u);
  EXPECT_EQ(s.told[0].second, announcement("Traffic_Light", nullptr, 982));
  EXPECT_EQ(s.told[1].second, announcement("truck", "room", 1000));
  EXPECT_EQ(s.told[2].second, bytes_packet(981, "\x01\x02\x03\x04", 4));
  // Heard again (its own objects told once more), the player is not told again.
  s.process_from(3, theirs.data(), theirs.size());
  EXPECT_EQ(s.told.size(), 3u);
  // A restart (the next race) forgets what was kept and who was heard.
  s.restart();
  s.process_from(3, theirs.data(), theirs.size());
  EXPECT_EQ(s.told.size(), 3u);
}
