#pragma once

// Looks at and nudges the X server through a connection of the test's own,
// beside the facility under test.

namespace serindo::testing {

void move_pointer(int x, int y);
bool viewable(unsigned long window);

}  // namespace serindo::testing
