/*
 * Exercises a list that deletes the objects it points to, and a holder that does the same for one
 * object at the end of its scope. Tracked objects write their ids into a vector that outlives
 * them, so a test can read what was destroyed and in which order. Inner blocks end the life of the
 * list or holder before the log is checked.
 */
#include "foundation/owning_list.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace {

// Records the ids of destroyed objects.
struct Tracked {
  Tracked(int id, std::vector<int>* log) : id(id), log(log) {}
  virtual ~Tracked() { log->push_back(id); }
  int id;
  std::vector<int>* log;
};

// Logs the negated id before the base logs the plain one, so id 7 leaves -7, 7. A lone 7 would
// mean the object was deleted without its own destructor.
struct Derived final : Tracked {
  using Tracked::Tracked;
  ~Derived() override { log->push_back(-id); }
};

TEST(OwningList, ReadingPastTheEndGrowsWithNullEntries) {
  List<int> list;
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(list[5], nullptr);
  // Index 5 needs entries 0 to 5, so a mere read leaves six.
  EXPECT_EQ(list.Count(), 6);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(list[i], nullptr);
  // Assigning one past the end appends.
  list[list.Count()] = new int(42);
  EXPECT_EQ(list.Count(), 7);
  EXPECT_EQ(*list[6], 42);
  // Growth works only upwards: a negative index throws.
  EXPECT_THROW(list[-1], std::out_of_range);
}

TEST(OwningList, DeleteDestroysTheObjectAndMovesLaterEntriesDown) {
  std::vector<int> destroyed;
  {
    List<Tracked> list;
    for (int id = 1; id <= 3; ++id) list.Add(new Tracked(id, &destroyed));
    list.Delete(0);
    EXPECT_EQ(destroyed, std::vector<int>{1});
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list[0]->id, 2);
    EXPECT_EQ(list[1]->id, 3);
    // Deleting past the end grows first, then removes that (null) entry.
    list.Delete(4);
    // Two entries grow to five to reach index 4, and removing that one leaves four.
    EXPECT_EQ(list.Count(), 4);
    EXPECT_EQ(destroyed, std::vector<int>{1});
  }
  // Clear at destruction deletes from the front.
  EXPECT_EQ(destroyed, (std::vector<int>{1, 2, 3}));
}

TEST(OwningList, DestroyedWithNullEntriesDestroysOnlyTheObjects) {
  std::vector<int> destroyed;
  {
    List<Tracked> list;
    list[1] = new Derived(7, &destroyed);  // through the virtual destructor
    list[3] = new Tracked(8, &destroyed);
    list.Add(nullptr);
    // Index 1 grows the list to two entries, index 3 to four, and the added null makes five: null,
    // 7, null, 8, null.
    EXPECT_EQ(list.Count(), 5);
  }
  EXPECT_EQ(destroyed, (std::vector<int>{-7, 7, 8}));
}

TEST(OwningList, ListThatDoesNotOwnLeavesObjectsAlive) {
  std::vector<int> destroyed;
  // Lives on the stack, so an owning list would delete memory that was never allocated with new.
  // Without ownership the same pointer may also stand in the list twice.
  Tracked a(1, &destroyed);
  {
    List<Tracked> list;
    list.SetOwns(false);
    list.Add(&a);
    list.Add(&a);
    list.Delete(0);
    EXPECT_EQ(list.Count(), 1);
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
  }
  EXPECT_TRUE(destroyed.empty());
}

TEST(LocalHolder, DestroysItsObjectAtScopeEnd) {
  std::vector<int> destroyed;
  {
    Local<Tracked> held(new Tracked(5, &destroyed));
    EXPECT_EQ(held->id, 5);
    EXPECT_EQ((*held).id, 5);
    EXPECT_TRUE(destroyed.empty());
  }
  EXPECT_EQ(destroyed, std::vector<int>{5});
  {
    // Built without an argument, the holder makes its own object; given an explicit nullptr, it
    // stays empty.
    Local<std::vector<int>> made;
    ASSERT_NE(made.get(), nullptr);
    made->push_back(1);
    EXPECT_EQ(made->size(), 1u);
    Local<Tracked> empty(nullptr);
    EXPECT_EQ(empty.get(), nullptr);
  }
}

}  // namespace
