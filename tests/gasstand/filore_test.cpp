/*
 * Checks how a raw Filore state block is turned into the texts, visibility and fault flags that
 * the window shows. The model decides how many readings are visible and how long the block must
 * be, while the decimal mark comes from the caller. Tests start from one good block and then
 * shorten it or set status bits in it.
 */
#include "gasstand/filore.h"

#include <gtest/gtest.h>

#include <vector>

namespace gasstand {
namespace {

// A Filore-2 state block: state 3, counter 7, time 10000 s, T1 = 0xFFF0.
std::vector<uint8_t> FiloreBlock() {
  // Temperatures are signed sixteenths of a degree: 0x0158 = 344, and 344 / 16 = 21.5. Currents
  // are tenths of an ampere, so 12 reads as 1.2 A.
  return {3,    7,    0x10, 0x27, 0x00, 0, 0, 0,  // state, counter, time, unused
          0xF0, 0xFF, 0x58, 0x01, 0x00, 0x00,     // T1 -1, T2 21.5, T3 0
          25,   0x00,                             // I1 2.5 A, status A
          0x10, 0x00, 0x20, 0x00, 0x30, 0x00,     // T4 1, T5 2, T6 3
          12,   3,    0x00};                      // I2, I3, status B
}

TEST(Filore, Model205ShowsNineReadings) {
  const auto view = ReadFiloreState(FiloreBlock(), kFilore2Model, ',');
  ASSERT_TRUE(view);
  EXPECT_EQ(view->length, "25");
  EXPECT_EQ(view->state, "Выполняется тестирование. НОРМА");
  EXPECT_EQ(view->counter, "QTest=7");
  EXPECT_EQ(view->time, "Time=10000[сек]");
  const char* expected[] = {"T1=-1[°C]", "T2=21,5[°C]", "T3=0[°C]", "I1=2,5[A]", "T4=1[°C]",
                            "T5=2[°C]",  "T6=3[°C]",    "I2=1,2[A]", "I3=0,3[A]"};
  for (int i = 0; i < 9; ++i) {
    EXPECT_EQ(view->readings[i].text, expected[i]) << i;
    EXPECT_TRUE(view->readings[i].visible) << i;
    EXPECT_FALSE(view->readings[i].faulty) << i;
  }
  EXPECT_EQ(ReadFiloreState(FiloreBlock(), kFilore2Model, '.')->readings[1].text, "T2=21.5[°C]");
}

TEST(Filore, OtherModelsShowFourAndAShortBlockIsRefused) {
  for (uint8_t model : {0, 204}) {
    const auto view = ReadFiloreState(FiloreBlock(), model, ',');
    ASSERT_TRUE(view);
    int visible = 0;
    for (const auto& r : view->readings) visible += r.visible;
    EXPECT_EQ(visible, 4) << int(model);
  }
  auto block = FiloreBlock();
  // 24 bytes lose status B at index 24, which the nine-reading model needs and model 204 does not.
  // 15 bytes lose status A at index 15, which model 204 needs as well.
  block.resize(24);
  EXPECT_FALSE(ReadFiloreState(block, kFilore2Model, ','));
  EXPECT_TRUE(ReadFiloreState(block, 204, ','));
  block.resize(15);
  EXPECT_FALSE(ReadFiloreState(block, 204, ','));
}

TEST(Filore, FaultBitsAndStates) {
  auto block = FiloreBlock();
  // Readings are indexed in display order, T1 to T3, I1, T4 to T6, I2, I3, so the currents sit at
  // 3, 7 and 8. One bit covers all three, though I2 and I3 come from the later part of the block.
  block[15] = 0x08;  // current faulty: I1, I2 and I3 together
  block[24] = 0x02;  // T5 faulty
  const auto view = ReadFiloreState(block, kFilore2Model, ',');
  ASSERT_TRUE(view);
  for (int i : {3, 7, 8}) EXPECT_TRUE(view->readings[i].faulty) << i;
  EXPECT_EQ(view->readings[3].text, "I1=Ошибка");
  EXPECT_EQ(view->readings[5].text, "T5=Ошибка");
  EXPECT_FALSE(view->readings[0].faulty);
  EXPECT_EQ(FiloreStateText(10), "Неизвестное состояние!");
  EXPECT_EQ(FiloreStateText(9), "Запрет ввода сканера штрих кода (кто-то вводит штрихкод)");
  EXPECT_EQ(FiloreCaption(205, 12), "Филоре-2 A=12");
  EXPECT_EQ(FiloreCaption(3, 12), "Филоре-1 A=12");
  // Only 205 is captioned as Filore-2; another known model gives Filore-1, and a model that was
  // never read gives a question mark.
  EXPECT_EQ(FiloreCaption(std::nullopt, 12), "филоре-? A=12");
}

}  // namespace
}  // namespace gasstand
