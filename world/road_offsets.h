// Road start offsets: from the finish, every road path that leads into a path already reached
// starts where that path ends, so that distances along the roads count from the finish room's
// first path. The walk is depth first in link order, with its own stack.
#pragma once

#include <algorithm>
#include <iterator>
#include <utility>
#include <vector>

// Path has startOffset (double), walkMark, startLinkCount, startLinks[] and length();
// leadsInto(link, path) is true when `link` leads into `path` (path is among link's end links).
template <class Path, class LeadsInto>
void road_set_offsets(Path* first, LeadsInto leadsInto) {
  if (!first || first->walkMark) return;
  first->walkMark = 1;
  struct Visit {
    Path* path;
    int next;
  };
  std::vector<Visit> stack{{first, 0}};
  while (!stack.empty()) {
    Visit& top = stack.back();
    Path* p = top.path;
    const int links = std::clamp(int(p->startLinkCount), 0, int(std::size(p->startLinks)));
    if (top.next >= links) {
      stack.pop_back();
      continue;
    }
    Path* link = p->startLinks[top.next++];
    // A path reached before keeps the offset of the first way that found it.
    if (!link || link->walkMark || !leadsInto(link, p)) continue;
    link->startOffset = p->startOffset + p->length();
    link->walkMark = 1;
    stack.push_back({link, 0});
  }
}
