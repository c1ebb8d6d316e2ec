// The framework's tests share one application object, made before the first test as the program
// makes it (a widgets application): the toolkit allows one for the life of a process, and a test
// that needs windows cannot run after one made without them.
#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  ::testing::InitGoogleTest(&argc, argv);
  QApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
