#pragma once

// Looks at and nudges the X server through a connection of the test's own,
// beside the facility under test.

namespace serindo::testsupport {

void move_pointer(int x, int y);
bool viewable(unsigned long window);

// Swaps the pointer mapping's buttons 1 and 3, as a left-handed setting
// does, for the object's life.
class LeftHandedPointer {
 public:
  LeftHandedPointer();
  ~LeftHandedPointer();
  LeftHandedPointer(const LeftHandedPointer&) = delete;
  LeftHandedPointer& operator=(const LeftHandedPointer&) = delete;
};

// Installs a process-wide X error handler that only counts what reaches it,
// and answers how many errors did so far.
void count_global_x_errors();
int global_x_errors();

}  // namespace serindo::testsupport
