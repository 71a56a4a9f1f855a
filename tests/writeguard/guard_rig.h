#pragma once
// A family's test fixture (a ::testing::Test with its simulator, line and
// session) used inside one row of the write guard: set up when made, torn
// down when it goes. The row's code derives from Rig<Fixture> to reach the
// fixture's members.

#include <gtest/gtest.h>

namespace writeguard {

template <class Fixture>
class Rig : public Fixture {
 public:
  Rig() { Fixture::SetUp(); }
  ~Rig() override { Fixture::TearDown(); }
  Rig(const Rig&) = delete;
  Rig& operator=(const Rig&) = delete;

 private:
  void TestBody() override {}
};

}  // namespace writeguard
