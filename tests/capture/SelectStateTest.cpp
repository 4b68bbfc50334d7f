// The rectangle selection's states fed with input events: drags in every
// direction, click, move and click, clicks that jitter less than the drag
// distance, stops in every phase, and inputs that come out of turn.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "capture/RVSelectState.h"

namespace {

using TPhase = TRectSelection::TPhase;

// One event: 'm' move, 'p' press, 'r' release, 's' stop.
struct TEvent {
  // The loop maps 'm', 'p' and 'r' to Move, Press and Release; any other letter calls Stop.
  char kind;
  // The coordinates are ignored for 's'.
  int32_t x, y;
};

struct TCase {
  const char* what;
  std::vector<TEvent> events;
  TPhase phase;
  // The area is compared only when the expected phase is Confirmed; other cases leave it empty.
  TSelectArea area;  // checked when confirmed
};

TEST(RectSelection, EventSequences) {
  // Right and bottom lie one past the corner pixels: a press at (10, 20) and a release at (41, 62)
  // give {10, 20, 42, 63}. From a press at (7, 9), a move of 4 on each axis is still a click,
  // ending in Band, while a move of 5 is a drag.
  const TCase cases[] = {
      {"drag down right",
       {{'m', 10, 20}, {'p', 10, 20}, {'m', 15, 22}, {'m', 40, 60}, {'r', 41, 62}},
       TPhase::Confirmed,
       {10, 20, 42, 63}},
      {"drag up left gives the same area",
       {{'p', 41, 62}, {'m', 30, 40}, {'m', 10, 20}, {'r', 10, 20}},
       TPhase::Confirmed,
       {10, 20, 42, 63}},
      {"drag up right", {{'p', 5, 50}, {'m', 25, 10}, {'r', 25, 10}}, TPhase::Confirmed, {5, 10, 26, 51}},
      {"click, move, click",
       {{'p', 30, 40}, {'r', 30, 40}, {'m', 20, 30}, {'m', 10, 20}, {'p', 10, 20}},
       TPhase::Confirmed,
       {10, 20, 31, 41}},
      {"two clicks at one point give 1 x 1", {{'p', 7, 9}, {'r', 7, 9}, {'p', 7, 9}}, TPhase::Confirmed, {7, 9, 8, 10}},
      {"a click that jitters by the drag distance is a click",
       {{'p', 7, 9}, {'m', 11, 5}, {'r', 11, 13}},
       TPhase::Band,
       {}},
      {"one pixel beyond the drag distance is a drag",
       {{'p', 7, 9}, {'m', 12, 9}, {'r', 12, 9}},
       TPhase::Confirmed,
       {7, 9, 13, 10}},
      {"a drag back to its start gives 1 x 1",
       {{'p', 7, 9}, {'m', 30, 30}, {'m', 7, 9}, {'r', 7, 9}},
       TPhase::Confirmed,
       {7, 9, 8, 10}},
      {"the second click confirms where it is pressed",
       {{'p', 0, 0}, {'r', 0, 0}, {'m', 50, 50}, {'p', 60, 70}},
       TPhase::Confirmed,
       {0, 0, 61, 71}},
      {"a release before any press does nothing", {{'r', 3, 3}, {'m', 4, 4}}, TPhase::Crosshair, {}},
      {"stop at the crosshair", {{'m', 4, 4}, {'s', 0, 0}}, TPhase::Aborted, {}},
      {"stop while dragging", {{'p', 4, 4}, {'m', 40, 40}, {'s', 0, 0}, {'r', 40, 40}}, TPhase::Aborted, {}},
      {"stop during the band",
       {{'p', 4, 4}, {'r', 4, 4}, {'m', 40, 40}, {'s', 0, 0}, {'p', 40, 40}},
       TPhase::Aborted,
       {}},
      {"nothing moves after the end",
       {{'p', 1, 1}, {'r', 1, 1}, {'p', 2, 2}, {'m', 9, 9}, {'s', 0, 0}},
       TPhase::Confirmed,
       {1, 1, 3, 3}},
  };
  for (const TCase& c : cases) {
    // Each case starts from a fresh selection, so no state carries between cases.
    TRectSelection s(4, 4);
    for (const TEvent& e : c.events) {
      const TSelectPoint p{e.x, e.y};
      switch (e.kind) {
        case 'm': s.Move(p); break;
        case 'p': s.Press(p); break;
        case 'r': s.Release(p); break;
        default: s.Stop(); break;
      }
    }
    // The phases are compared as int so a failure can print them.
    EXPECT_EQ(static_cast<int>(s.Phase()), static_cast<int>(c.phase)) << c.what;
    if (c.phase == TPhase::Confirmed) {
      const TSelectArea a = s.Area();
      // The actual corners are printed because the message alone shows only the case name.
      EXPECT_EQ(a, c.area) << c.what << ": " << a.Left << "," << a.Top << "," << a.Right << "," << a.Bottom;
    }
  }
}

TEST(RectSelection, BandShowsOnlyWhileDraggingOrAfterAClick) {
  TRectSelection s(4, 4);
  s.Move({10, 10});
  EXPECT_FALSE(s.BandShown());
  EXPECT_EQ(s.Pointer(), (TSelectPoint{10, 10}));
  s.Press({10, 10});
  // From (10, 10), a step of 2 stays within the drag distance.
  s.Move({12, 12});  // within the drag distance: still the crosshair
  EXPECT_FALSE(s.BandShown());
  // A step of 20 starts the drag, and the band is anchored at the press point.
  s.Move({30, 12});
  EXPECT_TRUE(s.BandShown());
  EXPECT_EQ(s.Anchor(), (TSelectPoint{10, 10}));
  EXPECT_EQ(s.Pointer(), (TSelectPoint{30, 12}));

  TRectSelection c(4, 4);
  c.Press({10, 10});
  c.Release({10, 10});
  // A press and release at one point shows the band and waits for the second click.
  EXPECT_TRUE(c.BandShown());
  EXPECT_EQ(c.Phase(), TPhase::Band);
}

TEST(RectSelection, AreaOfCornersKeepsBothCornerPixels) {
  // For example, (-20, 30) and (-30, 10) give left -30, top 10, right -20 + 1 = -19 and bottom 30
  // + 1 = 31.
  EXPECT_EQ(AreaOfCorners({5, 6}, {5, 6}), (TSelectArea{5, 6, 6, 7}));
  EXPECT_EQ(AreaOfCorners({-20, 30}, {-30, 10}), (TSelectArea{-30, 10, -19, 31}));
  // The opposite corners of a 1920 x 1080 screen cover it fully.
  EXPECT_EQ(AreaOfCorners({0, 0}, {1919, 1079}), (TSelectArea{0, 0, 1920, 1080}));
}

}  // namespace
