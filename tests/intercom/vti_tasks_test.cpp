// The talk-unit worker's job queue: the records its adders make (memory
// blocks, playback) and the stop request around the long jobs.

#include "intercom/vti_tasks.h"

#include <gtest/gtest.h>

#include <vector>

#include "intercom/vti_thread.h"

namespace {

using intercom::VTI_TASK;

}  // namespace

// Checks the job queue of ThreadVti without a port or a running thread. The first test queues
// three jobs and takes them back in the same order, looking at how their arguments are packed; the
// second runs single jobs through RunTasks and looks at the stop request afterwards.
TEST(VtiTasks, MemoryBlocksAndPlaybackGoIntoTheirRecords) {
  intercom::ThreadVti worker(300, 99);
  uint8_t data[64];
  for (int i = 0; i < 64; ++i) data[i] = static_cast<uint8_t>(i + 1);
  worker.ReadSetupBlock(0x1234);
  worker.WriteSetupBlock(0x0400, data);
  worker.tasks.AddPlayback(515, 3);
  ASSERT_EQ(worker.tasks.Count(), 3u);

  VTI_TASK task;
  ASSERT_TRUE(worker.tasks.Get(task));
  EXPECT_EQ(task.code, 4);
  // The address and length follow the 64 data bytes, low byte first: 0x1234 is stored as 0x34,
  // 0x12.
  EXPECT_EQ(task.block[64], 0x34);
  EXPECT_EQ(task.block[65], 0x12);
  EXPECT_EQ(task.block[66], 64) << "the length, low byte";
  EXPECT_EQ(task.block[67], 0);
  EXPECT_EQ(task.block[0], 0) << "nothing to write";

  ASSERT_TRUE(worker.tasks.Get(task));
  EXPECT_EQ(task.code, 5);
  const intercom::VtiMemoryBlock block = intercom::MemoryBlockOf(task);
  EXPECT_EQ(block.address, 0x0400);
  EXPECT_EQ(block.length, 64);
  EXPECT_EQ(std::vector<uint8_t>(block.data, block.data + 64), std::vector<uint8_t>(data, data + 64));

  ASSERT_TRUE(worker.tasks.Get(task));
  EXPECT_EQ(task.code, 22);
  // 515 is 0x0203, so it would not survive being cut to one byte.
  EXPECT_EQ(task.word, 515);
  EXPECT_EQ(task.value, 3u);
  EXPECT_FALSE(worker.tasks.Get(task));
}

TEST(VtiTasks, FirmwareAndPanelListJobsStartWithoutAStopAskedFor) {
  // The worker has no port here: each job is taken and ends at once.
  struct Case {
    uint8_t code;
    bool stop_left;
  };
  for (const Case& c : std::vector<Case>{{1, false}, {2, false}, {3, false}, {41, false}, {42, false}, {20, true},
                                         {45, true}}) {
    intercom::ThreadVti worker(300, 99);
    // The stop request is raised before the job starts: the jobs marked false clear it, while 20
    // and 45 leave it standing.
    worker.stop_request = true;
    worker.tasks.AddTask(c.code);
    worker.RunTasks();
    EXPECT_EQ(worker.tasks.Count(), 0u) << static_cast<int>(c.code);
    EXPECT_EQ(worker.stop_request.load(), c.stop_left) << static_cast<int>(c.code);
  }
}
