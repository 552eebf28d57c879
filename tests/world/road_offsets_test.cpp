// Road start offsets: the walk from the finish over the paths that lead in.
#include <gtest/gtest.h>

#include <vector>

#include "world/road_offsets.h"

namespace {

// A path of a made-up network: its start links are the paths that meet its first key.
struct Path {
  double startOffset = 0.0;
  unsigned walkMark = 0;
  int startLinkCount = 0;
  Path* startLinks[10] = {};
  std::vector<Path*> endLinks;
  double len = 0.0;
  double length() const { return len; }
};

bool leads_into(Path* link, Path* path) {
  for (Path* e : link->endLinks)
    if (e == path) return true;
  return false;
}

// `from` leads into `to`: from's end meets to's start.
void join(Path& from, Path& to) {
  from.endLinks.push_back(&to);
  to.startLinks[to.startLinkCount++] = &from;
}

TEST(RoadOffsets, ChainsBackFromTheFinishDepthFirst) {
  // finish <- a <- b, finish <- c <- b (b reached twice), d leads nowhere, e leaves the finish.
  Path finish, a, b, c, d, e;
  finish.len = 100, a.len = 50, b.len = 30, c.len = 70, d.len = 10, e.len = 5;
  join(a, finish);
  join(c, finish);
  join(b, a);
  join(b, c);
  finish.startLinks[finish.startLinkCount++] = &e;  // a start link that does not lead in
  road_set_offsets(&finish, leads_into);
  EXPECT_DOUBLE_EQ(a.startOffset, 100);
  EXPECT_DOUBLE_EQ(b.startOffset, 150);  // the first way found, through a
  EXPECT_DOUBLE_EQ(c.startOffset, 100);
  EXPECT_DOUBLE_EQ(d.startOffset, 0);
  EXPECT_DOUBLE_EQ(e.startOffset, 0);
  EXPECT_EQ(d.walkMark, 0u);

  // Walked once: a second walk keeps the marks and the offsets.
  a.startOffset = -1;
  road_set_offsets(&finish, leads_into);
  EXPECT_DOUBLE_EQ(a.startOffset, -1);
}

TEST(RoadOffsets, LongLoopNeedsNoDeepRecursion) {
  // A closed circuit of many paths, each leading into the next; the walk goes all the way round.
  std::vector<Path> ring(200000);
  for (size_t i = 0; i < ring.size(); ++i) {
    ring[i].len = 1.0;
    join(ring[(i + 1) % ring.size()], ring[i]);
  }
  road_set_offsets(&ring[0], leads_into);
  EXPECT_DOUBLE_EQ(ring[1].startOffset, 1.0);
  EXPECT_DOUBLE_EQ(ring.back().startOffset, double(ring.size() - 1));
  EXPECT_DOUBLE_EQ(ring[0].startOffset, 0.0);  // the finish keeps its own
}

TEST(RoadOffsets, BadLinkCountsStayInsideTheSlots) {
  Path finish, a;
  finish.len = 10;
  join(a, finish);
  finish.startLinkCount = 1000;
  road_set_offsets(&finish, leads_into);
  EXPECT_DOUBLE_EQ(a.startOffset, 10);
  Path lone;
  lone.startLinkCount = -3;
  road_set_offsets(&lone, leads_into);
  EXPECT_EQ(lone.walkMark, 1u);
}

}  // namespace
