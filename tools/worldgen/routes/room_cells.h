// The rooms of a route as cells of its ground plan: each room is the convex region of the
// points nearer to its seed point than to any other, its doors lie on the edges it shares with
// its neighbours, and faces that cross a border are cut along it so that every piece lies
// wholly inside one room (seen through a door, nothing of a room reaches past the door's edge).
#pragma once
#include <utility>
#include <vector>

#include "tools/worldgen/formats/geometry.h"

namespace worldgen {

struct PlanRect {
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool contains(double x, double y) const { return x >= x0 && x <= x1 && y >= y0 && y <= y1; }
};

class RoomCells {
public:
    // One cell per seed (only x and y count), clipped to `bounds`.
    RoomCells(std::vector<Vec3> seeds, PlanRect bounds);

    int count() const { return static_cast<int>(cells_.size()); }
    int room_of(double x, double y) const;
    // The cell's outline, counter-clockwise seen from above (z = 0).
    const std::vector<Vec3>& outline(int room) const { return cells_[static_cast<size_t>(room)].outline; }
    const Vec3& seed(int room) const { return cells_[static_cast<size_t>(room)].seed; }

    // A border shared with a neighbour, from p to q counter-clockwise round `room`.
    struct Border {
        int neighbour = -1;
        Vec3 p, q;
    };
    std::vector<Border> borders(int room) const;
    // Horizontal distance from a point to the nearest border its room shares with another room.
    double border_distance(double x, double y) const;
    // The rooms a round place reaches into (seen from above), its own room first.
    std::vector<int> rooms_within(double x, double y, double radius) const;

    // A convex polygon with its texture coordinates, cut into the pieces that lie in each room.
    struct Piece {
        int room = 0;
        std::vector<Vec3> points;
        std::vector<TexCoord> uv;
    };
    std::vector<Piece> cut(const std::vector<Vec3>& points, const std::vector<TexCoord>& uv) const;

private:
    struct Cell {
        Vec3 seed;
        std::vector<Vec3> outline;
        std::vector<int> edge_owner;  // per outline edge: the neighbour across it, -1 at the bounds
    };
    std::vector<Cell> cells_;
};

}  // namespace worldgen
